#pragma once

#include <string_view>

namespace keyvane {

// The environment variable naming the file start-up marks go to (the benchmarks set it).
inline constexpr std::string_view kStartTraceVariable = "KEYVANE_START_TRACE";

// With KEYVANE_START_TRACE naming a file, appends "<wall-clock µs> <monotonic µs> <step>" to
// it: where the host's start-up time goes, lined up with the spawn time a benchmark records.
// Without it, does nothing. Main thread only; a dozen marks per start.
void mark_start(std::string_view step);

}  // namespace keyvane
