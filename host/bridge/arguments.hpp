#pragma once

#include <expected>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>

namespace keyvane::bridge {

// Reads a required string member of a command's argument object. Failures carry the text
// the page sees: "invalid args `key` for command `command`: <reason>".
std::expected<std::string, std::string> string_argument(const nlohmann::json& args,
                                                        std::string_view command,
                                                        std::string_view key);

}  // namespace keyvane::bridge
