// Publication dates: RFC 3339 only, every field in range, written back in one form.

#include "updater/rfc3339.hpp"

#include <gtest/gtest.h>

#include "updater/failure_texts.hpp"

namespace keyvane::updater {
namespace {

TEST(Rfc3339, ReadsAndWritesBack) {
  // The written form has capital T and Z, no trailing zeros in the fraction (".500" becomes ".5",
  // ".0" disappears) and Z for a zero offset of either sign. Other offsets are kept, not converted
  // to UTC. Second 60 is accepted as a leap second, and 2000 has a February 29 because it divides
  // by 400.
  const struct {
    std::string_view text;
    std::string_view written;
  } cases[] = {
      {"2024-03-01T12:30:00Z", "2024-03-01T12:30:00Z"},
      {"2024-03-01t12:30:00z", "2024-03-01T12:30:00Z"},
      {"2024-02-29T23:59:60+09:00", "2024-02-29T23:59:60+09:00"},
      {"2000-02-29T00:00:00-05:30", "2000-02-29T00:00:00-05:30"},
      {"2024-03-01T12:30:00.500Z", "2024-03-01T12:30:00.5Z"},
      {"2024-03-01T12:30:00.000000001+00:00", "2024-03-01T12:30:00.000000001Z"},
      {"2024-03-01T12:30:00.0-00:00", "2024-03-01T12:30:00Z"},
  };
  for (const auto& c : cases) {
    const auto parsed = parse_rfc3339(c.text);
    // Stops the test at a failed parse, because the next line dereferences the result.
    ASSERT_TRUE(parsed.has_value()) << c.text << ": " << text_of(parsed.error());
    EXPECT_EQ(to_rfc3339(*parsed), c.written) << c.text;
  }
}

TEST(Rfc3339, SaysWhatIsWrong) {
  // Positions count from 0: in "+0900" the sign is at 19 and the hour at 20 and 21, so the missing
  // ':' is reported at 22. A two-digit year fails at position 2, where a third digit was due. 1900
  // divides by 100 but not by 400, so it has no February 29.
  const struct {
    std::string_view text;
    std::string_view error;
  } cases[] = {
      {"2024-03-01", "premature end of input, expected 'T' between date and time"},
      {"2024-03-01 12:30:00Z", "expected 'T' between date and time at position 10"},
      {"2024-03-01T12:30:00", "premature end of input, expected 'Z' or a UTC offset"},
      {"2024-13-01T12:30:00Z", "the month 13 is out of range"},
      {"2023-02-29T12:30:00Z", "the day 29 does not exist in month 2 of 2023"},
      {"1900-02-29T12:30:00Z", "the day 29 does not exist in month 2 of 1900"},
      {"2024-04-31T12:30:00Z", "the day 31 does not exist in month 4 of 2024"},
      {"2024-03-01T24:00:00Z", "the hour 24 is out of range"},
      {"2024-03-01T12:60:00Z", "the minute 60 is out of range"},
      {"2024-03-01T12:30:61Z", "the second 61 is out of range"},
      {"2024-03-01T12:30:00.Z", "expected a digit after the decimal point"},
      {"2024-03-01T12:30:00.1234567890Z", "more than nine digits in the fraction of a second"},
      {"2024-03-01T12:30:00+0900", "expected ':' in the UTC offset at position 22"},
      {"2024-03-01T12:30:00+24:00", "the offset hour 24 is out of range"},
      {"2024-03-01T12:30:00Zjunk", "unexpected trailing characters at position 20"},
      {"24-03-01T12:30:00Z", "expected a digit for the year at position 2"},
      {"March 1, 2024", "expected a digit for the year at position 0"},
  };
  for (const auto& c : cases) {
    const auto parsed = parse_rfc3339(c.text);
    // error() may only be read when there is no value, so a text that parses after all ends the
    // test here.
    ASSERT_FALSE(parsed.has_value()) << c.text;
    EXPECT_EQ(text_of(parsed.error()), c.error) << c.text;
  }
}

}  // namespace
}  // namespace keyvane::updater
