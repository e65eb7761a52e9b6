#pragma once

#include <array>
#include <string_view>

namespace keyvane::updater {

// The manifest keys under which this build looks for its download, most specific first:
// operating system, architecture and installer kind joined by hyphens, then without the
// installer kind. Windows: "windows-x86_64-nsis", "windows-x86_64"; the Linux build
// updates AppImages: "linux-x86_64-appimage", "linux-x86_64". They are listed in
// update_platforms.json.
std::array<std::string_view, 2> platform_keys();

}  // namespace keyvane::updater
