/*
 * Percent-decoding in three steps: a character gives a value from 0 to 15, two such values give a
 * byte, and an escape is replaced only where that byte exists.
 */
#include "text/hex.hpp"

namespace keyvane::text {

std::optional<std::uint8_t> hex_digit(char c) {
  if (c >= '0' && c <= '9') {
    return static_cast<std::uint8_t>(c - '0');
  }
  if (c >= 'a' && c <= 'f') {
    return static_cast<std::uint8_t>(c - 'a' + 10);
  }
  if (c >= 'A' && c <= 'F') {
    return static_cast<std::uint8_t>(c - 'A' + 10);
  }
  return std::nullopt;
}

std::optional<char> hex_byte(std::string_view digits) {
  if (digits.size() != 2) {
    return std::nullopt;
  }
  const auto high = hex_digit(digits[0]);
  const auto low = hex_digit(digits[1]);
  if (!high || !low) {
    return std::nullopt;
  }
  return static_cast<char>(*high * 16 + *low);
}

std::string percent_decode(std::string_view text) {
  std::string decoded;
  decoded.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '%') {
      // Near the end substr gives fewer than two characters, which hex_byte refuses, so "%4" is
      // copied unchanged while "%4a" becomes 4 * 16 + 10 = 74, 'J'.
      if (const auto byte = hex_byte(text.substr(i + 1, 2))) {
        decoded.push_back(*byte);
        i += 2;
        continue;
      }
    }
    decoded.push_back(text[i]);
  }
  return decoded;
}

}  // namespace keyvane::text
