#pragma once

#include <filesystem>
#include <string_view>

namespace keyvane::platform {

// The folder in which the web view keeps this application's profile (local storage with the
// saved settings): the user's data folder, then the application id. The window shell uses
// the same folder.
std::filesystem::path profile_folder(std::string_view application_id);

}  // namespace keyvane::platform
