// Writes a practice record of made-up answers, for bench/progress-view.mjs:
//   practice_fill <file> <answers> <days>

#include <chrono>
#include <cstdio>
#include <string>

#include "practice/practice_store.hpp"
#include "practice_fixture.hpp"

int main(int argc, char** argv) {
  using namespace keyvane::practice;
  if (argc != 4) {
    std::fputs("usage: practice_fill <file> <answers> <days>\n", stderr);
    return 2;
  }
  const std::int64_t now = std::chrono::duration_cast<std::chrono::milliseconds>(
                               std::chrono::system_clock::now().time_since_epoch())
                               .count();
  std::filesystem::create_directories(std::filesystem::path(argv[1]).parent_path());
  fill_first_version(argv[1], std::stoi(argv[2]), std::stoll(argv[3]), now);
  // Opened once, so the program finds it at the current version.
  auto opened = PracticeStore::open(argv[1], now);
  return opened.store && !opened.problem ? 0 : 1;
}
