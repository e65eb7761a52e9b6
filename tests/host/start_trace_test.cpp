/*
 * Checks that start marks go to the file named by an environment variable and nowhere while it is
 * unset. The test sets and clears the variable around four marks in one process, so each mark has
 * to look at its current value. It then reads the file back and splits each line into two times
 * and a step.
 */
#include "start_trace.hpp"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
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
  // A file left by an earlier process with the same id could add to the two lines expected.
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
  // "<wall-clock µs> <monotonic µs> <step>"
  struct Mark {
    long long wall = -1;
    long long monotonic = -1;
    std::string step;
  };
  const auto parse = [](const std::string& line) {
    Mark mark;
    std::istringstream in(line);
    in >> mark.wall >> mark.monotonic;
    // Skips the one space after the second number, so that getline takes the rest whole, including
    // the space in "GTK initialised".
    in.ignore(1);
    std::getline(in, mark.step);
    return mark;
  };
  const Mark first = parse(lines[0]);
  const Mark second = parse(lines[1]);
  EXPECT_EQ(first.step, "main");
  EXPECT_EQ(second.step, "GTK initialised");
  // Wall-clock microseconds, so a benchmark can line them up with the time it spawned us.
  const long long since =
      std::chrono::duration_cast<std::chrono::microseconds>(before.time_since_epoch()).count();
  EXPECT_GE(first.wall, since);
  // Ten seconds allows for a slow machine and still exposes a wrong unit, as nanoseconds would be
  // a thousand times larger.
  EXPECT_LT(first.wall - since, 10'000'000);
  EXPECT_GE(first.monotonic, 0);
  // Two marks may fall in the same microsecond, so equal is allowed.
  EXPECT_LE(first.monotonic, second.monotonic);
}

}  // namespace
}  // namespace keyvane
