#pragma once

#include <algorithm>
#include <array>
#include <string_view>

namespace keyvane::text {

// String constants joined at compile time, so a derived name cannot drift from its parts:
// Joined<kScheme, kSeparator, kHost>::kValue.
template <const std::string_view&... kParts>
struct Joined {
  static constexpr auto kStorage = [] {
    std::array<char, (kParts.size() + ... + 0)> joined{};
    auto out = joined.begin();
    ((out = std::copy(kParts.begin(), kParts.end(), out)), ...);
    return joined;
  }();
  static constexpr std::string_view kValue{kStorage.data(), kStorage.size()};
};

}  // namespace keyvane::text
