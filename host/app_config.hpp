#pragma once

// Everything the host is told about itself is fixed here when it is built; it reads no
// configuration file and no command-line option at run time.

#include <string_view>

namespace keyvane::config {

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
inline constexpr std::string_view kAppOrigin = "keyvane://localhost";
inline constexpr std::string_view kStartUrl = "keyvane://localhost/";

}  // namespace keyvane::config
