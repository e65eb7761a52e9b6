#include "start_trace.hpp"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <regex>
#include <string>
#include <vector>

namespace keyvane {
namespace {

std::vector<std::string> lines_of(const std::filesystem::path& file) {
  std::ifstream in(file);
  std::vector<std::string> lines;
  for (std::string line; std::getline(in, line);) {
    lines.push_back(line);
  }
  return lines;
}

TEST(StartTrace, MarksGoToTheNamedFileInOrderAndNowhereWithoutIt) {
  const auto file = std::filesystem::temp_directory_path() /
                    ("keyvane-start-trace-" + std::to_string(::getpid()) + ".txt");
  std::filesystem::remove(file);
  const std::string variable(kStartTraceVariable);

  ::unsetenv(variable.c_str());
  mark_start("not traced");
  ::setenv(variable.c_str(), file.c_str(), 1);
  const auto before = std::chrono::system_clock::now();
  mark_start("main");
  mark_start("GTK initialised");
  ::unsetenv(variable.c_str());
  mark_start("not traced either");

  const std::vector<std::string> lines = lines_of(file);
  std::filesystem::remove(file);
  ASSERT_EQ(lines.size(), 2U);
  const std::regex line_shape(R"((\d+) (\d+) (.+))");
  std::smatch first;
  std::smatch second;
  ASSERT_TRUE(std::regex_match(lines[0], first, line_shape)) << lines[0];
  ASSERT_TRUE(std::regex_match(lines[1], second, line_shape)) << lines[1];
  EXPECT_EQ(first[3], "main");
  EXPECT_EQ(second[3], "GTK initialised");
  // Wall-clock microseconds, so a benchmark can line them up with the time it spawned us.
  const long long wall = std::stoll(first[1]);
  const long long since =
      std::chrono::duration_cast<std::chrono::microseconds>(before.time_since_epoch()).count();
  EXPECT_GE(wall, since);
  EXPECT_LT(wall - since, 10'000'000);
  EXPECT_LE(std::stoll(first[2]), std::stoll(second[2]));
}

}  // namespace
}  // namespace keyvane
