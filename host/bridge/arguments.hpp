#pragma once

#include <cstdint>
#include <expected>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>

namespace keyvane::bridge {

// Readers for the members of a command's argument object. Members a command does not take
// are ignored. Failures carry the text the page sees:
// "invalid args `key` for command `command`: <reason>".

std::expected<std::string, std::string> string_argument(const nlohmann::json& args,
                                                        std::string_view command,
                                                        std::string_view key);

// A whole number >= 0; strings, negative and fractional numbers are refused.
std::expected<std::uint64_t, std::string> unsigned_argument(const nlohmann::json& args,
                                                            std::string_view command,
                                                            std::string_view key);

// A whole number, negative or not, or nothing when the member is absent or null; strings and
// fractional numbers are refused.
std::expected<std::optional<std::int64_t>, std::string> optional_integer_argument(
    const nlohmann::json& args, std::string_view command, std::string_view key);

// true or false; numbers and strings are refused.
std::expected<bool, std::string> bool_argument(const nlohmann::json& args, std::string_view command,
                                               std::string_view key);

}  // namespace keyvane::bridge
