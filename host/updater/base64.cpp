/*
 * Decodes Base64 by checking the length, the padding and the caller's limit first, then turning
 * symbols into bytes through a lookup table built at compile time. Padding is stripped before
 * anything is counted, so the size calculation and the decoder work on the same symbols. The first
 * rule broken ends the work with its kind and position, and no partial result is returned.
 */
#include "updater/base64.hpp"

#include <array>
#include <cstdint>

namespace keyvane::updater {
namespace {

constexpr std::uint8_t kInvalid = 0xff;

constexpr std::array<std::uint8_t, 256> kValues = [] {
  std::array<std::uint8_t, 256> values{};
  values.fill(kInvalid);
  constexpr std::string_view kAlphabet =
      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  for (std::size_t i = 0; i < kAlphabet.size(); ++i) {
    values[static_cast<unsigned char>(kAlphabet[i])] = static_cast<std::uint8_t>(i);
  }
  return values;
}();

// Strips at most two '='; a third stays among the symbols, where the table has no value for it.
std::string_view without_padding(std::string_view text) {
  std::size_t padding = 0;
  while (padding < 2 && padding < text.size() && text[text.size() - 1 - padding] == '=') {
    ++padding;
  }
  return text.substr(0, text.size() - padding);
}

}  // namespace

std::size_t base64_decoded_length(std::string_view text) {
  const std::size_t symbols = without_padding(text).size();
  // Ten symbols give 10 / 4 * 3 = 6 bytes, plus 2 - 1 = 1 for the two left over: 7.
  return symbols / 4 * 3 + (symbols % 4 == 0 ? 0 : symbols % 4 - 1);
}

std::expected<std::string, Base64Failure> decode_base64(std::string_view text,
                                                        std::size_t max_decoded) {
  const std::string_view symbols = without_padding(text);
  const std::size_t padding = text.size() - symbols.size();
  if (symbols.size() % 4 == 1) {
    return std::unexpected(
        Base64Failure{.kind = Base64Failure::Kind::kPartialByte, .position = symbols.size()});
  }
  // Padding may be left out, but where present it must complete the last group of four: "TQ=="
  // passes, "TQ=" does not.
  if (padding > 0 && text.size() % 4 != 0) {
    return std::unexpected(
        Base64Failure{.kind = Base64Failure::Kind::kWrongPadding, .position = symbols.size()});
  }
  if (base64_decoded_length(text) > max_decoded) {
    return std::unexpected(
        Base64Failure{.kind = Base64Failure::Kind::kTooLong, .position = max_decoded});
  }
  std::string bytes;
  bytes.reserve(base64_decoded_length(text));
  std::uint32_t bits = 0;
  int bit_count = 0;
  for (std::size_t i = 0; i < symbols.size(); ++i) {
    const std::uint8_t value = kValues[static_cast<unsigned char>(symbols[i])];
    if (value == kInvalid) {
      return std::unexpected(Base64Failure{.kind = Base64Failure::Kind::kUnexpectedCharacter,
                                           .position = i,
                                           .character = symbols[i]});
    }
    // Bits already written out may shift off the top, since only the low bit_count bits are still
    // needed.
    bits = (bits << 6) | value;
    bit_count += 6;
    if (bit_count >= 8) {
      bit_count -= 8;
      bytes.push_back(static_cast<char>((bits >> bit_count) & 0xff));
    }
  }
  // The last symbol's unused low bits must be zero, or two texts would decode alike.
  if (bit_count > 0 && (bits & ((1u << bit_count) - 1)) != 0) {
    return std::unexpected(
        Base64Failure{.kind = Base64Failure::Kind::kStrayBits, .position = symbols.size() - 1});
  }
  return bytes;
}

}  // namespace keyvane::updater
