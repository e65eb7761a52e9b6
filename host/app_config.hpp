#pragma once

// Everything the host is told about itself is fixed here when it is built; it reads no
// configuration file and no command-line option at run time.

#include <algorithm>
#include <array>
#include <string_view>

namespace keyvane::config {
namespace detail {

// Joins string constants at compile time, so derived names cannot drift from their parts.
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

inline constexpr std::string_view kSchemeSeparator = "://";
inline constexpr std::string_view kRootPath = "/";

}  // namespace detail

inline constexpr std::string_view kProductName = "Keyvane";
inline constexpr std::string_view kVersion = "0.1.1";
inline constexpr int kVersionMajor = 0;
inline constexpr int kVersionMinor = 1;
inline constexpr int kVersionMicro = 1;

// Also names the folders that hold the web view's profile and cache.
inline constexpr std::string_view kApplicationId = "app.keyvane.desktop";

// The one window opened at start; the permission set is granted under its label.
inline constexpr std::string_view kWindowLabel = "main";
inline constexpr std::string_view kWindowTitle = "Keyvane";
inline constexpr int kWindowWidth = 1200;
inline constexpr int kWindowHeight = 800;
inline constexpr int kWindowMinWidth = 900;
inline constexpr int kWindowMinHeight = 600;

// The document is served under this scheme and host; only pages of this origin reach the
// bridge.
inline constexpr std::string_view kAssetScheme = "keyvane";
inline constexpr std::string_view kAssetHost = "localhost";
inline constexpr std::string_view kAppOrigin =
    detail::Joined<kAssetScheme, detail::kSchemeSeparator, kAssetHost>::kValue;
inline constexpr std::string_view kStartUrl =
    detail::Joined<kAssetScheme, detail::kSchemeSeparator, kAssetHost, detail::kRootPath>::kValue;

}  // namespace keyvane::config
