#pragma once

#include <string>
#include <vector>

namespace keyvane::platform {

// The program's arguments as UTF-8, its own name first, whatever the system's code page.
#ifdef _WIN32
std::vector<std::string> program_arguments(int argc, char** argv);
#else
// Linux hands them over as they were given.
inline std::vector<std::string> program_arguments(int argc, char** argv) {
  return {argv, argv + argc};
}
#endif

}  // namespace keyvane::platform
