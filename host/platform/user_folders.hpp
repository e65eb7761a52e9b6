#pragma once

#include <filesystem>

namespace keyvane::platform {

// The user's documents folder as the desktop names it (XDG_DOCUMENTS_DIR in
// user-dirs.dirs), else the home folder. Call on the main thread.
std::filesystem::path documents_folder();

}  // namespace keyvane::platform
