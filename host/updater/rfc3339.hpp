#pragma once

#include <cstdint>
#include <expected>
#include <string>
#include <string_view>

namespace keyvane::updater {

// A date and time with its UTC offset, as RFC 3339 writes it.
struct Timestamp {
  int year = 0;
  int month = 0;
  int day = 0;
  int hour = 0;
  int minute = 0;
  int second = 0;           // 60 for a leap second
  std::uint32_t nanos = 0;  // the fraction, up to nine digits
  int offset_minutes = 0;   // east of UTC

  bool operator==(const Timestamp&) const = default;
};

// Why a text is not an RFC 3339 time; the updater words it. `part` names what was expected.
struct TimestampFailure {
  enum class Kind {
    kEndIn,            // the text ends inside the number `part`
    kExpectedDigit,    // no digit for `part` at `position`
    kOutOfRange,       // `part` is `value`, outside its range
    kEndExpecting,     // the text ends where `part` belongs
    kExpected,         // not `part` at `position`
    kFractionTooLong,  // more than nine digits
    kFractionEmpty,    // no digit after the decimal point
    kTrailing,         // more text from `position` on
    kNoSuchDay,        // day `value` of `month` in `year`
  };
  Kind kind = Kind::kEndIn;
  std::string part{};
  std::size_t position = 0;
  int value = 0;
  int month = 0;
  int year = 0;

  bool operator==(const TimestampFailure&) const = default;
};

// "2024-03-01T12:30:00Z", "2024-03-01t12:30:00.5+09:00": date, 'T', time, optional
// fraction of up to nine digits, then 'Z' or an offset.
std::expected<Timestamp, TimestampFailure> parse_rfc3339(std::string_view text);

// The same instant written again: upper-case 'T', 'Z' for a zero offset, the fraction
// without trailing zeros.
std::string to_rfc3339(const Timestamp& timestamp);

}  // namespace keyvane::updater
