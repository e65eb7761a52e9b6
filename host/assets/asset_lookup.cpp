#include "assets/asset_lookup.hpp"

#include <algorithm>
#include <array>
#include <optional>

namespace keyvane::assets {
namespace {

constexpr std::string_view kIndexKey = "/index.html";

std::optional<int> hex_value(char c) {
  if (c >= '0' && c <= '9') {
    return c - '0';
  }
  if (c >= 'a' && c <= 'f') {
    return c - 'a' + 10;
  }
  if (c >= 'A' && c <= 'F') {
    return c - 'A' + 10;
  }
  return std::nullopt;
}

}  // namespace

const PackedAsset* find_asset(AssetTable table, std::string_view key) {
  const auto found = std::ranges::lower_bound(table, key, {}, &PackedAsset::path);
  return found != table.end() && found->path == key ? &*found : nullptr;
}

std::string percent_decode(std::string_view text) {
  std::string decoded;
  decoded.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '%' && i + 2 < text.size()) {
      const auto high = hex_value(text[i + 1]);
      const auto low = hex_value(text[i + 2]);
      if (high && low) {
        decoded.push_back(static_cast<char>(*high * 16 + *low));
        i += 2;
        continue;
      }
    }
    decoded.push_back(text[i]);
  }
  return decoded;
}

const PackedAsset* resolve_request(AssetTable table, std::string_view request_path) {
  if (request_path.ends_with('/')) {
    request_path.remove_suffix(1);
  }
  std::string path = percent_decode(request_path);
  if (path.empty()) {
    path = "index.html";
  } else if (path.starts_with('/')) {
    path.erase(0, 1);
  }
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
