#pragma once

#include <cstddef>
#include <expected>
#include <string>
#include <string_view>

namespace keyvane::updater {

// Standard Base64 (RFC 4648, '+' and '/'), padded or not, in canonical form only: no
// characters outside the alphabet, no bits left over in the last character. The decoded bytes
// are at most three quarters of the input, so a caller that bounds the text bounds the result;
// `max_decoded` refuses anything longer before a byte is decoded.
std::expected<std::string, std::string> decode_base64(std::string_view text,
                                                      std::size_t max_decoded);

// How many bytes `text` decodes to, padded or not.
std::size_t base64_decoded_length(std::string_view text);

}  // namespace keyvane::updater
