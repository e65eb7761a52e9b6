#pragma once

#include <expected>
#include <functional>
#include <nlohmann/json.hpp>
#include <string>

namespace keyvane::bridge {

// A command's answer: a JSON result, or the error text the page's promise rejects with.
using CommandResult = std::expected<nlohmann::json, std::string>;

// Runs one command or operation with its argument object.
using CommandFunction = std::function<CommandResult(const nlohmann::json& args)>;

}  // namespace keyvane::bridge
