#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace keyvane::text {

// The value of one hexadecimal digit, either case; nothing for any other character.
std::optional<std::uint8_t> hex_digit(char c);

// Exactly two hexadecimal digits as one byte; nothing for another length or a non-digit.
std::optional<char> hex_byte(std::string_view digits);

// "%XX" escapes decoded; a '%' without two hexadecimal digits after it stays as it is.
std::string percent_decode(std::string_view text);

}  // namespace keyvane::text
