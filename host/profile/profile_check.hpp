#pragma once

#include <expected>
#include <filesystem>
#include <string>

#include "bridge/command_registry.hpp"

namespace keyvane::profile {

// Whether what the page saves in the profile folder will still be there at the next start:
// the folder is created when missing, then a probe file is written and removed. Fails with
// "<folder>: <the system's reason>" (read-only, no space left, not a folder, ...).
std::expected<void, std::string> check_profile_writable(const std::filesystem::path& folder);

// settings_storage_problem: answers null when settings can be saved, else the reason they
// cannot, which the page shows as one quiet line.
bridge::Command settings_storage_problem_command(std::expected<void, std::string> checked);

}  // namespace keyvane::profile
