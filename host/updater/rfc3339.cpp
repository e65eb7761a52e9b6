/*
 * Reads RFC 3339 times into a Timestamp and writes them back in one normal form. Parsing drives a
 * small cursor over the text through chains of `&&`: each step consumes its characters or records
 * a reason and answers false, which stops the chain with that reason intact. Checks that need
 * several fields at once, such as the day against its month, run after the fields are read. The
 * offset is kept as signed minutes, and no conversion to UTC takes place.
 */
#include "updater/rfc3339.hpp"

#include <cstdio>

namespace keyvane::updater {
namespace {

bool is_leap_year(int year) {
  // Centuries are leap years only when divisible by 400: 2000 is one, 1900 is not.
  return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
}

int days_in_month(int year, int month) {
  constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  // `month` must be 1 to 12, since it indexes the table; parse_rfc3339 has checked that range
  // before it calls this.
  return month == 2 && is_leap_year(year) ? 29 : kDays[month - 1];
}

using Kind = TimestampFailure::Kind;

// Reads left to right; a failed step leaves its reason in error().
class Reader {
 public:
  explicit Reader(std::string_view text) : text_(text) {}

  // Exactly `width` digits, within [low, high].
  bool field(int& target, std::size_t width, std::string_view what, int low, int high) {
    int value = 0;
    for (std::size_t i = 0; i < width; ++i) {
      if (at_end()) {
        return fail({.kind = Kind::kEndIn, .part = std::string(what)});
      }
      if (!peek_digit()) {
        // `pos_` still points at the offending character, because it moves only when a digit is
        // taken.
        return fail({.kind = Kind::kExpectedDigit, .part = std::string(what), .position = pos_});
      }
      value = value * 10 + (text_[pos_++] - '0');
    }
    // The range is checked after the full width is read, and `target` is written only on success,
    // so a failed field leaves it as it was.
    if (value < low || value > high) {
      return fail({.kind = Kind::kOutOfRange, .part = std::string(what), .value = value});
    }
    target = value;
    return true;
  }

  // One of the accepted characters; answers which one, or '\0' after a failure.
  char literal(std::string_view accepted, std::string_view what) {
    if (at_end()) {
      fail({.kind = Kind::kEndExpecting, .part = std::string(what)});
      return '\0';
    }
    if (accepted.find(text_[pos_]) == std::string_view::npos) {
      fail({.kind = Kind::kExpected, .part = std::string(what), .position = pos_});
      return '\0';
    }
    // The returned character also works as a truth value in the callers' chains, since none of the
    // accepted characters is '\0'.
    return text_[pos_++];
  }

  // Up to nine digits after the decimal point, as nanoseconds.
  bool fraction(std::uint32_t& nanos) {
    std::size_t digits = 0;
    nanos = 0;
    for (; peek_digit(); ++digits) {
      // A tenth digit is refused before it is added, so `nanos` stays at or below 999999999 and
      // fits 32 bits.
      if (digits == 9) {
        return fail({.kind = Kind::kFractionTooLong});
      }
      nanos = nanos * 10 + static_cast<std::uint32_t>(text_[pos_++] - '0');
    }
    if (digits == 0) {
      return fail({.kind = Kind::kFractionEmpty});
    }
    // Scales to nine places: ".5" gives 5 after one digit, and eight multiplications make it
    // 500000000.
    for (; digits < 9; ++digits) {
      nanos *= 10;
    }
    return true;
  }

  // For optional parts: unlike literal(), a mismatch records no failure and consumes nothing.
  bool take(std::string_view accepted) {
    if (!at_end() && accepted.find(text_[pos_]) != std::string_view::npos) {
      ++pos_;
      return true;
    }
    return false;
  }

  bool finish() { return at_end() || fail({.kind = Kind::kTrailing, .position = pos_}); }

  bool at_end() const { return pos_ == text_.size(); }
  const TimestampFailure& error() const { return error_; }

 private:
  bool peek_digit() const { return !at_end() && text_[pos_] >= '0' && text_[pos_] <= '9'; }
  bool fail(TimestampFailure reason) {
    error_ = std::move(reason);
    return false;
  }

  std::string_view text_;
  std::size_t pos_ = 0;
  TimestampFailure error_;
};

bool read_offset(Reader& in, int& offset_minutes) {
  if (in.take("Zz")) {
    offset_minutes = 0;
    return true;
  }
  const char sign = in.literal("+-", "'Z' or a UTC offset");
  int hours = 0;
  int minutes = 0;
  if (sign == '\0' || !in.field(hours, 2, "offset hour", 0, 23) ||
      !in.literal(":", "':' in the UTC offset") || !in.field(minutes, 2, "offset minute", 0, 59)) {
    return false;
  }
  // The sign applies to the sum, so that "-05:30" becomes -330 and "-00:30" becomes -30; a sign on
  // the hours alone would be lost at zero hours.
  offset_minutes = (sign == '-' ? -1 : 1) * (hours * 60 + minutes);
  return true;
}

}  // namespace

std::expected<Timestamp, TimestampFailure> parse_rfc3339(std::string_view text) {
  Reader in(text);
  Timestamp t;
  const bool date = in.field(t.year, 4, "year", 0, 9999) && in.literal("-", "'-' after the year") &&
                    in.field(t.month, 2, "month", 1, 12) &&
                    in.literal("-", "'-' after the month") && in.field(t.day, 2, "day", 1, 31);
  if (!date) {
    return std::unexpected(in.error());
  }
  // The field check allowed days up to 31 for any month; this catches the rest, such as
  // 2023-02-29.
  if (t.day > days_in_month(t.year, t.month)) {
    return std::unexpected(TimestampFailure{
        .kind = Kind::kNoSuchDay, .value = t.day, .month = t.month, .year = t.year});
  }
  const bool time =
      in.literal("Tt", "'T' between date and time") && in.field(t.hour, 2, "hour", 0, 23) &&
      in.literal(":", "':' after the hour") && in.field(t.minute, 2, "minute", 0, 59) &&
      in.literal(":", "':' after the minute") && in.field(t.second, 2, "second", 0, 60) &&
      (!in.take(".") || in.fraction(t.nanos)) && read_offset(in, t.offset_minutes) && in.finish();
  if (!time) {
    return std::unexpected(in.error());
  }
  return t;
}

std::string to_rfc3339(const Timestamp& t) {
  char buffer[64];
  std::snprintf(buffer, sizeof buffer, "%04d-%02d-%02dT%02d:%02d:%02d", t.year, t.month, t.day,
                t.hour, t.minute, t.second);
  std::string text = buffer;
  // Nine padded digits keep leading zeros: 5000000 is written ".005000000" and trimmed to ".005".
  // A nonzero value leaves at least one digit after the point.
  if (t.nanos != 0) {
    std::snprintf(buffer, sizeof buffer, ".%09u", static_cast<unsigned>(t.nanos));
    std::string fraction = buffer;
    fraction.erase(fraction.find_last_not_of('0') + 1);
    text += fraction;
  }
  if (t.offset_minutes == 0) {
    text += 'Z';
  } else {
    // Splitting the magnitude keeps both parts positive: -330 gives 5 and 30, written "-05:30".
    const int magnitude = t.offset_minutes < 0 ? -t.offset_minutes : t.offset_minutes;
    std::snprintf(buffer, sizeof buffer, "%c%02d:%02d", t.offset_minutes < 0 ? '-' : '+',
                  magnitude / 60, magnitude % 60);
    text += buffer;
  }
  return text;
}

}  // namespace keyvane::updater
