#pragma once

#include <cstdint>
#include <expected>
#include <string>

namespace keyvane::updater {

// An archive never unpacks to more than this.
inline constexpr std::uint64_t kMaxUnpackedBytes = std::uint64_t{512} << 20;

// The program a verified download holds for this platform, ready for the self-installer: an
// AppImage as it came, or the first file named *.AppImage inside a zip archive, itself an
// AppImage; on Windows the same with an installer ("MZ", named *.exe) or a Windows Installer
// package (named *.msi). Otherwise the page's text ("invalid updater binary format", "binary for
// the current target not found in the archive", or what the zip reader says).
std::expected<std::string, std::string> program_in_download(std::string download);

}  // namespace keyvane::updater
