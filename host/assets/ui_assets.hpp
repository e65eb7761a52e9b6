#pragma once

#include "assets/packed_asset.hpp"

namespace keyvane::assets {

// The UI folder at "/" and the vendored third-party files at "/vendor/", generated at build
// time.
AssetTable ui_asset_table();

}  // namespace keyvane::assets
