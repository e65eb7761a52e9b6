#pragma once

#include <expected>
#include <filesystem>
#include <string>
#include <string_view>

namespace keyvane::platform::windows {

// The kernel object names of one user's instance for one profile folder (made when missing):
// the mutex whose owner is the running instance, and the pipe it listens on. Both carry the
// user, the logon session and the folder.
struct InstanceNames {
  std::wstring mutex;
  std::wstring pipe;
};

std::expected<InstanceNames, std::string> instance_names(
    std::string_view application_id, const std::filesystem::path& profile_folder);

}  // namespace keyvane::platform::windows
