#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace keyvane::platform::windows {

// How much of the installer the user sees; this program installs passively.
enum class InstallMode { kBasicUi, kQuiet, kPassive };

// One argument as a Windows program's command-line parser reads it back: left alone when it
// has no space, tab, line feed, vertical tab or '"' (and is not empty), otherwise in double
// quotes with backslashes doubled before a quote and at the end.
std::string quote_windows_argument(std::string_view argument);

// The NSIS installer's parameters: the mode's switches, "/UPDATE", "/ARGS", the running
// program's arguments (its own path left out), then the configured installer arguments, each
// quoted where needed, separated by single spaces.
std::string nsis_parameters(InstallMode mode, std::span<const std::string> program_arguments,
                            std::span<const std::string> installer_arguments);

struct InstallerCommand {
  std::string program;
  std::string parameters;

  bool operator==(const InstallerCommand&) const = default;
};

// msiexec.exe from the system directory (plain "msiexec.exe" without SYSTEMROOT) with "/i",
// the package, the mode's switch, "/promptrestart", the installer arguments,
// "AUTOLAUNCHAPP=True" and LAUNCHAPPARGS: the program's arguments quoted and joined by spaces,
// the whole value in double quotes with its own quotes doubled, as msiexec reads properties.
InstallerCommand msiexec_command(std::optional<std::string_view> system_root,
                                 std::string_view package_path, InstallMode mode,
                                 std::span<const std::string> program_arguments,
                                 std::span<const std::string> installer_arguments);

}  // namespace keyvane::platform::windows
