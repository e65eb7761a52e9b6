#pragma once

// The two questions the command line can ask before anything starts: the version and the
// usage. Every other argument is ignored (WebKitWebDriver passes some of its own).

#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace keyvane {

// The text to print for the first "--version" or "--help" among `arguments` (the program's
// name left out), or nothing when the program should start as usual.
std::optional<std::string> command_line_answer(std::span<const std::string_view> arguments);

// The same for main's argc and argv.
std::optional<std::string> command_line_answer(int argc, const char* const* argv);

}  // namespace keyvane
