#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace keyvane::updater {

enum class InstallerKind {
  kZip,   // "PK" then 3 4, 5 6 or 7 8
  kNsis,  // "MZ": a Windows executable
  kMsi,   // the compound-file signature of a Windows Installer package
  kElf,   // "\x7fELF": an AppImage on Linux
  kUnknown,
};

// What a download is, from its first bytes.
InstallerKind detect_installer(std::string_view bytes);

// Whether the name's extension (after the last '.' of its last path part, compared without
// regard to ASCII case) is one of `extensions`.
bool has_extension(std::string_view name, std::span<const std::string_view> extensions);

// The first name whose extension (after the last '.', compared without regard to ASCII case)
// is one of `extensions`; nothing when there is none.
std::optional<std::string> first_with_extension(std::span<const std::string> names,
                                                std::span<const std::string_view> extensions);

}  // namespace keyvane::updater
