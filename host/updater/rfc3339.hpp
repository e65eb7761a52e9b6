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

// "2024-03-01T12:30:00Z", "2024-03-01t12:30:00.5+09:00": date, 'T', time, optional
// fraction of up to nine digits, then 'Z' or an offset. The error says what is wrong.
std::expected<Timestamp, std::string> parse_rfc3339(std::string_view text);

// The same instant written again: upper-case 'T', 'Z' for a zero offset, the fraction
// without trailing zeros.
std::string to_rfc3339(const Timestamp& timestamp);

}  // namespace keyvane::updater
