#pragma once

#include <string>
#include <string_view>

#include "assets/packed_asset.hpp"

namespace keyvane::assets {

// The entry stored under exactly this key, or nullptr.
const PackedAsset* find_asset(AssetTable table, std::string_view key);

// Decodes every well-formed "%XX" escape; a malformed one is kept as it stands, so it
// simply matches no key.
std::string percent_decode(std::string_view text);

// The entry that answers a request path: the path itself, then path + ".html", then
// path + "/index.html", then "/index.html". Returns nullptr only if the table lacks
// "/index.html".
const PackedAsset* resolve_request(AssetTable table, std::string_view request_path);

}  // namespace keyvane::assets
