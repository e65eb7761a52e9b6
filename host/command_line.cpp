/*
 * Looks through the arguments for a question that text alone can answer. main prints that text and
 * exits before any part is built; on nullopt it starts the window.
 */
#include "command_line.hpp"

#include <vector>

#include "app_config.hpp"

namespace keyvane {
namespace {

std::string version_text() {
  return std::string(config::kProductName) + " " + std::string(config::kVersion) + "\n";
}

std::string usage_text() {
  return "Usage: keyvane [--version | --help]\n"
         "\n"
         "Practise jazz piano chords: opens the Keyvane window. Other arguments are ignored.\n"
         "\n"
         "  --version  print the version and exit\n"
         "  --help     print this help and exit\n";
}

}  // namespace

std::optional<std::string> command_line_answer(std::span<const std::string_view> arguments) {
  for (std::string_view argument : arguments) {
    if (argument == "--version") {
      return version_text();
    }
    if (argument == "--help") {
      return usage_text();
    }
  }
  return std::nullopt;
}

std::optional<std::string> command_line_answer(int argc, const char* const* argv) {
  std::vector<std::string_view> arguments;
  // Begins at 1 to leave out the program's name, so an argc of 0 or 1 gives an empty list and
  // nullopt.
  for (int index = 1; index < argc; ++index) {
    arguments.emplace_back(argv[index]);
  }
  return command_line_answer(arguments);
}

}  // namespace keyvane
