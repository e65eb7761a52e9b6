#include "start_trace.hpp"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace keyvane {

void mark_start(std::string_view step) {
  const char* const file_name = std::getenv(std::string(kStartTraceVariable).c_str());
  if (file_name == nullptr || *file_name == '\0') {
    return;
  }
  const auto micros = [](auto clock_now) {
    return static_cast<long long>(
        std::chrono::duration_cast<std::chrono::microseconds>(clock_now.time_since_epoch())
            .count());
  };
  // Opened per mark: there are a dozen, and a mark must land even if the program dies next.
  if (std::FILE* file = std::fopen(file_name, "a"); file != nullptr) {
    std::fprintf(file, "%lld %lld %.*s\n", micros(std::chrono::system_clock::now()),
                 micros(std::chrono::steady_clock::now()), static_cast<int>(step.size()),
                 step.data());
    std::fclose(file);
  }
}

}  // namespace keyvane
