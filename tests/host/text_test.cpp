// The shared text utilities: hex digits, percent escapes, UTF-8 and compile-time joining.

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <string_view>

#include "text/hex.hpp"
#include "text/joined.hpp"
#include "text/utf8.hpp"

namespace keyvane::text {
namespace {

TEST(Hex, DecodesTwoDigitsAndRefusesTheRest) {
  const struct {
    std::string_view digits;
    // Empty means refused, which is not the same as '\0', the valid result of "00".
    std::optional<char> byte;
  } cases[] = {
      {"41", 'A'},           {"7e", '~'},          {"7E", '~'},
      {"00", '\0'},          {"ff", '\xff'},       {"Af", '\xaf'},
      {"", std::nullopt},    {"4", std::nullopt},  // odd length
      {"414", std::nullopt},                       // odd length
      {"g1", std::nullopt},                        // invalid digit
      {"1G", std::nullopt},  {"1 ", std::nullopt}, {"-1", std::nullopt},
      {"0x", std::nullopt},
  };
  for (const auto& [digits, byte] : cases) {
    EXPECT_EQ(hex_byte(digits), byte) << "decoding \"" << digits << '"';
  }
  // Every character just outside the ranges '0'-'9', 'a'-'f', 'A'-'F'.
  for (const char c : std::string_view("/:`g@G")) {
    // '/' and ':' enclose the digits, '`' and 'g' the small letters, '@' and 'G' the capitals, so
    // a bound that is off by one shows here.
    EXPECT_EQ(hex_digit(c), std::nullopt) << c;
  }
}

// There is no failure result: a % without two hex digits after it is copied, and reading goes on
// with the next character. In "%%41" the first % is kept and the second starts a good escape,
// which gives "%A".
TEST(PercentDecode, DecodesWellFormedEscapesAndKeepsTheRest) {
  const struct {
    std::string_view encoded;
    // The case for "%00" builds its view with a length, since a plain literal would end before the
    // zero byte.
    std::string_view decoded;
  } cases[] = {
      {"", ""},
      {"plain", "plain"},
      {"%41%62", "Ab"},
      {"%e2%99%ad", "\xe2\x99\xad"},  // ♭ in UTF-8
      {"%", "%"},
      {"%4", "%4"},
      {"a%4", "a%4"},
      {"a%g1b", "a%g1b"},
      {"%%41", "%A"},
      {"%2541", "%41"},  // decoded once, not again
      {"%00", std::string_view("\0", 1)},
  };
  for (const auto& [encoded, decoded] : cases) {
    EXPECT_EQ(percent_decode(encoded), decoded) << "decoding " << encoded;
  }
}

// The good cases sit on the edges: U+007F and U+0080 where one byte becomes two, U+D7FF and U+E000
// on either side of the surrogates, and U+10FFFF at the top.
TEST(Utf8, TakesOneCodePointOrNothing) {
  const struct {
    std::string_view bytes;
    std::optional<char32_t> code_point;
    std::size_t length;  // bytes taken
  } cases[] = {
      {"A", U'A', 1},
      {"\x7f", U'\x7f', 1},
      {"\xc2\x80", U'\x80', 2},
      {"\xe2\x99\xad", U'\u266d', 3},
      {"\xf0\x9f\x8e\xb9", U'\U0001f3b9', 4},
      {"\xf4\x8f\xbf\xbf", U'\U0010ffff', 4},
      {"\xed\x9f\xbf", U'\ud7ff', 3},
      {"\xee\x80\x80", U'\ue000', 3},
      {"", std::nullopt, 0},
      {"\x80", std::nullopt, 0},              // stray continuation byte
      {"\xff", std::nullopt, 0},              // never a lead byte
      {"\xc0\xaf", std::nullopt, 0},          // overlong '/'
      {"\xc1\xbf", std::nullopt, 0},          // overlong
      {"\xe0\x9f\xbf", std::nullopt, 0},      // overlong, three bytes
      {"\xf0\x8f\xbf\xbf", std::nullopt, 0},  // overlong, four bytes
      {"\xed\xa0\x80", std::nullopt, 0},      // surrogate U+D800
      {"\xed\xbf\xbf", std::nullopt, 0},      // surrogate U+DFFF
      {"\xf4\x90\x80\x80", std::nullopt, 0},  // above U+10FFFF
      {"\xe2\x99", std::nullopt, 0},          // truncated
      {"\xf0\x9f\x8e", std::nullopt, 0},      // truncated
      {"\xe2\x41\xad", std::nullopt, 0},      // continuation missing
  };
  for (const auto& [bytes, code_point, length] : cases) {
    // A copy, because take_code_point shortens the view it is given. On a refusal the view must
    // keep its full size, so the two bytes of a truncated "\xe2\x99" both remain.
    std::string_view rest = bytes;
    EXPECT_EQ(take_code_point(rest), code_point) << testing::PrintToString(std::string(bytes));
    EXPECT_EQ(rest.size(), bytes.size() - length) << testing::PrintToString(std::string(bytes));
    // No case holds more than one code point, so the text is valid exactly when one could be
    // taken. The empty text is the exception: nothing to take, yet valid.
    EXPECT_EQ(is_valid_utf8(bytes), code_point.has_value() || bytes.empty());
  }
}

TEST(Utf8, ValidatesWholeTexts) {
  EXPECT_TRUE(
      is_valid_utf8("C\xe2\x99\xad"
                    "7 \xe2\x80\x94 min"));
  // One bad sequence anywhere spoils the whole text.
  EXPECT_FALSE(
      is_valid_utf8("C\xe2\x99\xad"
                    "7\xed\xa0\x80"));
  EXPECT_FALSE(is_valid_utf8("abc\xe2\x99"));
  // The explicit length carries the check past the zero byte to the stray 0x80. A plain literal
  // would end after "a" and be valid.
  EXPECT_FALSE(is_valid_utf8(std::string_view("a\0\x80", 3)));
}

// A string_view can't be passed as a template argument by value, so these are named objects with
// static storage that Joined can refer to.
constexpr std::string_view kScheme = "keyvane";
constexpr std::string_view kSeparator = "://";
constexpr std::string_view kEmpty;
constexpr std::string_view kHost = "localhost";

TEST(Joined, JoinsAtCompileTime) {
  static_assert(Joined<kScheme, kSeparator, kHost>::kValue == "keyvane://localhost");
  static_assert(Joined<kScheme, kEmpty, kHost>::kValue == "keyvanelocalhost");
  static_assert(Joined<kEmpty>::kValue.empty());
  // The extra parentheses keep the macro from splitting its arguments at the comma between the
  // template arguments.
  EXPECT_EQ((Joined<kHost, kSeparator>::kValue), "localhost://");
}

}  // namespace
}  // namespace keyvane::text
