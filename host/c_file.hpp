#pragma once

#include <cstdio>
#include <filesystem>

namespace keyvane {

// std::fopen for a path in the system's own encoding (UTF-16 on Windows, whose narrow fopen
// takes the ANSI code page). "x" in the mode (create a new file or fail with EEXIST) holds on
// every system; errno says why on failure.
std::FILE* open_c_file(const std::filesystem::path& path, const char* mode);

}  // namespace keyvane
