/*
 * Builds the command lines that start an NSIS or msiexec installer, as strings only; nothing is
 * launched here. Both builders grow one line through append, which sets the spaces, and pass
 * caller-supplied arguments through quote_windows_argument so that each survives the installer's
 * own parsing. The install mode only selects the switches.
 */
#include "platform/windows/installer_command.hpp"

#include <vector>

namespace keyvane::platform::windows {
namespace {

std::vector<std::string_view> nsis_switches(InstallMode mode) {
  switch (mode) {
    case InstallMode::kBasicUi:
      return {};
    case InstallMode::kQuiet:
      return {"/S", "/R"};
    case InstallMode::kPassive:
      return {"/P", "/R"};
  }
  return {};
}

std::string_view msiexec_switch(InstallMode mode) {
  switch (mode) {
    case InstallMode::kBasicUi:
      return "/qb+";
    case InstallMode::kQuiet:
      return "/quiet";
    case InstallMode::kPassive:
      return "/passive";
  }
  // Reached only by a value outside the enumerators, which is then treated as passive.
  return "/passive";
}

// The space goes in only before a later part, so the line never starts with one; an empty part
// would still add a space, hence the callers' empty checks.
void append(std::string& line, std::string_view part) {
  if (!line.empty()) {
    line += ' ';
  }
  line += part;
}

std::string quoted_and_joined(std::span<const std::string> arguments) {
  std::string joined;
  for (const std::string& argument : arguments) {
    append(joined, quote_windows_argument(argument));
  }
  return joined;
}

}  // namespace

std::string quote_windows_argument(std::string_view argument) {
  // An empty argument must go on to be quoted as "", or it would vanish from the line.
  if (!argument.empty() && argument.find_first_of(" \t\n\v\"") == std::string_view::npos) {
    return std::string(argument);
  }
  std::string quoted = "\"";
  std::size_t backslashes = 0;
  for (char c : argument) {
    // Backslashes are held back, since how many to write depends on what follows the run: a\"b
    // becomes "a\\\"b", while the one in C:\my dir stays single.
    if (c == '\\') {
      ++backslashes;
      continue;
    }
    if (c == '"') {
      // Backslashes before a quote escape each other, then one more escapes the quote.
      quoted.append(backslashes * 2 + 1, '\\');
    } else {
      quoted.append(backslashes, '\\');
    }
    backslashes = 0;
    quoted += c;
  }
  // Before the closing quote they would escape it; doubled they stand for themselves.
  quoted.append(backslashes * 2, '\\');
  quoted += '"';
  return quoted;
}

std::string nsis_parameters(InstallMode mode, std::span<const std::string> program_arguments,
                            std::span<const std::string> installer_arguments) {
  std::string line;
  for (std::string_view flag : nsis_switches(mode)) {
    append(line, flag);
  }
  append(line, "/UPDATE");
  append(line, "/ARGS");
  // With no arguments the join is empty, and appending it would leave a stray space.
  if (!program_arguments.empty()) {
    append(line, quoted_and_joined(program_arguments));
  }
  if (!installer_arguments.empty()) {
    append(line, quoted_and_joined(installer_arguments));
  }
  return line;
}

InstallerCommand msiexec_command(std::optional<std::string_view> system_root,
                                 std::string_view package_path, InstallMode mode,
                                 std::span<const std::string> program_arguments,
                                 std::span<const std::string> installer_arguments) {
  InstallerCommand command;
  command.program = system_root ? std::string(*system_root) + "\\System32\\msiexec.exe"
                                : std::string("msiexec.exe");
  std::string& line = command.parameters;
  append(line, "/i");
  append(line, quote_windows_argument(package_path));
  append(line, msiexec_switch(mode));
  append(line, "/promptrestart");
  if (!installer_arguments.empty()) {
    append(line, quoted_and_joined(installer_arguments));
  }
  append(line, "AUTOLAUNCHAPP=True");
  std::string value;
  // Doubling comes after the per-argument quoting: the argument a b is first "a b", then ""a b"",
  // and ends as LAUNCHAPPARGS="""a b""".
  for (char c : quoted_and_joined(program_arguments)) {
    value += c;
    if (c == '"') {
      value += '"';
    }
  }
  append(line, "LAUNCHAPPARGS=\"" + value + "\"");
  return command;
}

}  // namespace keyvane::platform::windows
