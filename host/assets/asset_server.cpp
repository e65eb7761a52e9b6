/*
 * Answers a request in three steps: find the entry, unpack it, label it. A missing entry or a
 * failed unpacking comes back as error text.
 */
#include "assets/asset_server.hpp"

#include "assets/asset_lookup.hpp"
#include "assets/brotli_decode.hpp"
#include "assets/content_type.hpp"

namespace keyvane::assets {

std::expected<ServedAsset, std::string> serve_asset(AssetTable table,
                                                    std::string_view request_path) {
  const PackedAsset* asset = resolve_request(table, request_path);
  if (asset == nullptr) {
    return std::unexpected(std::string("The asset table has no /index.html"));
  }
  auto body = brotli_decode(asset->compressed, asset->size);
  if (!body) {
    return std::unexpected("Cannot unpack " + std::string(asset->path) + ": " + body.error());
  }
  // The type follows the entry found, not the request: "/about" answered by "/about.html" is sent
  // as HTML.
  return ServedAsset{asset->path, content_type_for(asset->path), std::move(*body)};
}

}  // namespace keyvane::assets
