#pragma once

#include <string_view>

namespace keyvane {

// Writes "<product name>: <message>" to standard error: for problems nobody else can be told.
void report_problem(std::string_view message);

}  // namespace keyvane
