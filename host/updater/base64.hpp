#pragma once

#include <cstddef>
#include <expected>
#include <string>
#include <string_view>

namespace keyvane::updater {

// Why a text is not canonical Base64; the updater words it.
struct Base64Failure {
  enum class Kind {
    kPartialByte,          // `position` symbols cannot encode whole bytes
    kWrongPadding,         // padding after `position` symbols
    kTooLong,              // decodes to more than `position` bytes
    kUnexpectedCharacter,  // `character` at `position`
    kStrayBits,            // unused bits set in the last symbol, at `position`
  };
  Kind kind = Kind::kPartialByte;
  std::size_t position = 0;
  char character = 0;

  bool operator==(const Base64Failure&) const = default;
};

// Standard Base64 (RFC 4648, '+' and '/'), padded or not, in canonical form only: no
// characters outside the alphabet, no bits left over in the last character. The decoded bytes
// are at most three quarters of the input, so a caller that bounds the text bounds the result;
// `max_decoded` refuses anything longer before a byte is decoded.
std::expected<std::string, Base64Failure> decode_base64(std::string_view text,
                                                        std::size_t max_decoded);

// How many bytes `text` decodes to, padded or not.
std::size_t base64_decoded_length(std::string_view text);

}  // namespace keyvane::updater
