#pragma once

#include <cstddef>
#include <cstdint>
#include <expected>
#include <span>
#include <string>
#include <vector>

namespace keyvane::assets {

// Decompresses a whole Brotli stream in memory; the result must be exactly
// `expected_size` bytes long.
std::expected<std::vector<std::uint8_t>, std::string> brotli_decode(
    std::span<const unsigned char> compressed, std::size_t expected_size);

}  // namespace keyvane::assets
