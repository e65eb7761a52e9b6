#pragma once

#include <sys/types.h>

#include <expected>
#include <string>
#include <vector>

namespace keyvane::platform {

// How the program in `argv[0]` is found: as a path, or looked up in PATH like a shell would.
enum class ProgramLookup { kPath, kSearchPath };

// Starts `argv[0]` with `argv` (never through a shell) in a session of its own, so it outlives
// this program, with no signal blocked and no descriptor beyond the standard three inherited.
// Does not wait for it; the caller reaps it if it outlives the caller's need. On failure, the
// errno value posix_spawn gave.
std::expected<pid_t, int> spawn_detached(const std::vector<std::string>& argv,
                                         ProgramLookup lookup);

}  // namespace keyvane::platform
