#pragma once

#include <expected>
#include <nlohmann/json.hpp>
#include <string>

namespace keyvane::bridge {

// A command's answer: a JSON result, or the error text the page's promise rejects with.
using CommandResult = std::expected<nlohmann::json, std::string>;

}  // namespace keyvane::bridge
