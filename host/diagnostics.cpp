/*
 * Builds the whole line first, so that one fputs call hands it to standard error.
 */
#include "diagnostics.hpp"

#include <cstdio>
#include <string>

#include "app_config.hpp"

namespace keyvane {

void report_problem(std::string_view message) {
  const std::string line = std::string(config::kProductName) + ": " + std::string(message) + "\n";
  std::fputs(line.c_str(), stderr);
}

}  // namespace keyvane
