#pragma once

#include <expected>
#include <string>

#include "bridge/command_registry.hpp"

namespace keyvane::profile {

// settings_storage_problem: answers null when the page's settings can be saved, else the
// reason they cannot (from check_profile_writable at start), which the page shows as one
// quiet line.
std::expected<void, std::string> add_profile_commands(bridge::CommandRegistry& registry,
                                                      std::expected<void, std::string> checked);

}  // namespace keyvane::profile
