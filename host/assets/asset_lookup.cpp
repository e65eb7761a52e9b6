/*
 * Maps a request path to a table entry by trying a few exact keys in turn, each through a binary
 * search that relies on the table's order by path.
 */
#include "assets/asset_lookup.hpp"

#include <algorithm>
#include <array>
#include <string>

#include "text/hex.hpp"

namespace keyvane::assets {
namespace {

constexpr std::string_view kIndexKey = "/index.html";

}  // namespace

const PackedAsset* find_asset(AssetTable table, std::string_view key) {
  // lower_bound gives the first path not less than the key, which may be a neighbour or the end,
  // so both are ruled out.
  const auto found = std::ranges::lower_bound(table, key, {}, &PackedAsset::path);
  return found != table.end() && found->path == key ? &*found : nullptr;
}

const PackedAsset* resolve_request(AssetTable table, std::string_view request_path) {
  if (request_path.ends_with('/')) {
    request_path.remove_suffix(1);
  }
  // A malformed escape is kept as it stands, so it simply matches no key.
  std::string path = text::percent_decode(request_path);
  if (path.empty()) {
    path = "index.html";
  } else if (path.starts_with('/')) {
    path.erase(0, 1);
  }
  // A request for "/docs/" has become "docs" by now and tries "/docs", "/docs.html" and
  // "/docs/index.html".
  const std::string key = "/" + path;
  const std::array candidates{key, key + ".html", key + "/index.html"};
  for (const std::string& candidate : candidates) {
    if (const PackedAsset* asset = find_asset(table, candidate)) {
      return asset;
    }
  }
  return find_asset(table, kIndexKey);
}

}  // namespace keyvane::assets
