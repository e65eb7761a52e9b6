#pragma once

#include <cstdint>
#include <expected>
#include <string>
#include <string_view>
#include <vector>

#include "assets/packed_asset.hpp"

namespace keyvane::assets {

struct ServedAsset {
  std::string_view key;  // the table entry that answered
  std::string_view content_type;
  std::vector<std::uint8_t> body;
};

// Answers a request path of the application's origin from the table, decompressed.
std::expected<ServedAsset, std::string> serve_asset(AssetTable table,
                                                    std::string_view request_path);

}  // namespace keyvane::assets
