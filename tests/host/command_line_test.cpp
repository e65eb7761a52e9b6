#include "command_line.hpp"

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

namespace {

using keyvane::command_line_answer;

TEST(CommandLine, VersionAndHelpAnswerBeforeAnythingStarts) {
  const std::string usage = *command_line_answer(std::vector<std::string_view>{"--help"});
  EXPECT_TRUE(usage.starts_with("Usage: keyvane [--version | --help]\n")) << usage;
  EXPECT_NE(usage.find("--version  print the version and exit\n"), std::string::npos) << usage;
  const std::string version = "Keyvane " KEYVANE_PROJECT_VERSION "\n";

  struct Case {
    std::vector<std::string_view> arguments;
    std::optional<std::string> answer;
  };
  const std::vector<Case> cases = {
      {{"--version"}, version},
      {{"--help"}, usage},
      // The first of the two wins, wherever it stands among other arguments.
      {{"--automation", "--version", "--help"}, version},
      {{"--help", "--version"}, usage},
      // Everything else starts the program as before: nothing is printed.
      {{}, std::nullopt},
      {{"--automation"}, std::nullopt},
      {{"-v", "-h", "--Version", "version", "--version=1", "--versions"}, std::nullopt},
  };
  for (const auto& [arguments, answer] : cases) {
    EXPECT_EQ(command_line_answer(arguments), answer) << (arguments.empty() ? "" : arguments[0]);
  }

  const char* argv[] = {"keyvane", "--version", nullptr};
  EXPECT_EQ(command_line_answer(2, argv), version);
  // The program's own name is not an argument.
  const char* named_like_an_option[] = {"--help", nullptr};
  EXPECT_EQ(command_line_answer(1, named_like_an_option), std::nullopt);
}

}  // namespace
