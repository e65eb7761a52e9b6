/*
 * Decodes one sequence at a time and checks the resulting code point; empty input is valid.
 */
#include "updater/utf8.hpp"

#include <cstdint>

namespace keyvane::updater {

bool is_valid_utf8(std::string_view bytes) {
  std::size_t i = 0;
  while (i < bytes.size()) {
    const auto lead = static_cast<std::uint8_t>(bytes[i]);
    if (lead < 0x80) {
      ++i;
      continue;
    }
    std::size_t length = 0;
    std::uint32_t code = 0;
    std::uint32_t smallest = 0;
    if ((lead & 0xe0) == 0xc0) {
      length = 2;
      code = lead & 0x1f;
      smallest = 0x80;
    } else if ((lead & 0xf0) == 0xe0) {
      length = 3;
      code = lead & 0x0f;
      smallest = 0x800;
    } else if ((lead & 0xf8) == 0xf0) {
      length = 4;
      code = lead & 0x07;
      smallest = 0x10000;
    } else {
      // A stray continuation byte (0x80 to 0xbf) or a lead from 0xf8 up.
      return false;
    }
    // Keeps the reads at i + k inside the input.
    if (bytes.size() - i < length) {
      return false;
    }
    for (std::size_t k = 1; k < length; ++k) {
      const auto next = static_cast<std::uint8_t>(bytes[i + k]);
      if ((next & 0xc0) != 0x80) {
        return false;
      }
      code = (code << 6) | (next & 0x3f);
    }
    // The bytes C0 AF decode to 0x2f, below the smallest 0x80 for two bytes, so they are overlong;
    // F4 90 80 80 gives 0x110000, above the limit.
    if (code < smallest || code > 0x10ffff || (code >= 0xd800 && code <= 0xdfff)) {
      return false;
    }
    i += length;
  }
  return true;
}

}  // namespace keyvane::updater
