#pragma once

#include <expected>
#include <filesystem>
#include <string>

namespace keyvane::profile {

// Whether what the page saves in the profile folder will still be there at the next start:
// the folder is created when missing, then a probe file is written and removed. Fails with
// "<folder>: <the system's reason>" (read-only, no space left, not a folder, ...).
std::expected<void, std::string> check_profile_writable(const std::filesystem::path& folder);

}  // namespace keyvane::profile
