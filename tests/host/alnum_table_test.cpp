// The build-time letter-and-digit table against ICU itself, over every code point: a range
// cut short or merged across a gap by the generator shows here.
#include <gtest/gtest.h>
#include <unicode/uchar.h>

#include <cstdint>

#include "text/alnum.hpp"

namespace {

TEST(LetterOrDigitTable, AgreesWithIcuOnEveryCodePoint) {
  int disagreements = 0;
  for (char32_t c = 0; c <= 0x10FFFF; ++c) {
    if (keyvane::text::is_letter_or_digit(c) !=
        static_cast<bool>(u_isalnum(static_cast<UChar32>(c)))) {
      if (++disagreements <= 5) {
        ADD_FAILURE() << "U+" << std::hex << static_cast<std::uint32_t>(c);
      }
    }
  }
  EXPECT_EQ(disagreements, 0);
  EXPECT_FALSE(keyvane::text::is_letter_or_digit(0x110000));
}

}  // namespace
