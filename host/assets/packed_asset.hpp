#pragma once

#include <cstddef>
#include <span>
#include <string_view>

namespace keyvane::assets {

// One file compiled into the executable, stored Brotli-compressed.
struct PackedAsset {
  std::string_view path;  // URL path with a leading "/"
  std::span<const unsigned char> compressed;
  std::size_t size;  // bytes after decompression
};

// A read-only table sorted by path, so lookups can use binary search.
using AssetTable = std::span<const PackedAsset>;

}  // namespace keyvane::assets
