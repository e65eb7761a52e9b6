#pragma once

#include <string_view>

#include "assets/packed_asset.hpp"

namespace keyvane::assets {

// The entry stored under exactly this key, or nullptr.
const PackedAsset* find_asset(AssetTable table, std::string_view key);

// The entry that answers a request path: the path itself, then path + ".html", then
// path + "/index.html", then "/index.html". Returns nullptr only if the table lacks
// "/index.html".
const PackedAsset* resolve_request(AssetTable table, std::string_view request_path);

}  // namespace keyvane::assets
