/*
 * Converts between moments in epoch milliseconds, local day numbers and printed dates. Apart from
 * utc_offset_minutes, which asks the system's time zone, the functions work only from their
 * arguments, so a stored moment and offset give the same text on any machine. They share one
 * method: add the offset to the moment, then divide by the length of a day, rounding down.
 */
#include "practice/local_time.hpp"

#include <chrono>
#include <cstdio>
#include <ctime>

namespace keyvane::practice {
namespace {

struct LocalParts {
  std::chrono::year_month_day date;
  std::int64_t ms_of_day = 0;
};

// Floor division, so moments before 1970 land on the right day too.
std::int64_t floor_div(std::int64_t a, std::int64_t b) {
  // C++ division rounds towards zero, so one is taken off when there is a remainder and the signs
  // differ: -1 / 86,400,000 gives 0, corrected to -1.
  return a / b - ((a % b != 0) && ((a < 0) != (b < 0)) ? 1 : 0);
}

// The time of day is never negative, thanks to the floor: for -1 ms at offset 0 the day is -1 and
// ms_of_day is 86,399,999, the last millisecond of 1969-12-31.
LocalParts local_parts(std::int64_t epoch_ms, int offset_min) {
  const std::int64_t local_ms = epoch_ms + offset_min * kMsPerMinute;
  const std::int64_t day = floor_div(local_ms, kMsPerDay);
  return {std::chrono::year_month_day{std::chrono::sys_days{std::chrono::days{day}}},
          local_ms - day * kMsPerDay};
}

}  // namespace

int utc_offset_minutes(std::int64_t epoch_ms) {
  const std::int64_t minutes = floor_div(epoch_ms, kMsPerMinute);
  const std::time_t seconds = static_cast<std::time_t>(minutes * 60);
  std::tm local{};
#ifdef _WIN32
  // The C runtime's thread-safe form on Windows, with its arguments the other way round.
  if (localtime_s(&local, &seconds) != 0) {
    return 0;
  }
#else
  if (localtime_r(&seconds, &local) == nullptr) {
    return 0;
  }
#endif
  // The local calendar reading minus the UTC one; tm_gmtoff would do, but not everywhere.
  const std::chrono::sys_days local_day{
      std::chrono::year{local.tm_year + 1900} /
      std::chrono::month{static_cast<unsigned>(local.tm_mon + 1)} /
      std::chrono::day{static_cast<unsigned>(local.tm_mday)}};
  // Both readings are counted in minutes from 1970-01-01, so a date that differs from the UTC one
  // needs no special case: at epoch 0 one hour east, 60 - 0 gives 60; five hours west, the local
  // day is -1 and -1440 + 19 * 60 gives -300.
  const std::int64_t local_minutes =
      local_day.time_since_epoch().count() * 1440LL + local.tm_hour * 60 + local.tm_min;
  return static_cast<int>(local_minutes - minutes);
}

std::int64_t local_day_number(std::int64_t epoch_ms, int offset_min) {
  return floor_div(epoch_ms + offset_min * kMsPerMinute, kMsPerDay);
}

// The last day counts as part of the window, hence days - 1: 7 days ending on day 100 start on day
// 94.
std::int64_t first_day_of_window(std::int64_t epoch_ms, int offset_min, std::int64_t days) {
  return local_day_number(epoch_ms, offset_min) - (days - 1);
}

std::string day_label(std::int64_t day_number) {
  const std::chrono::year_month_day date{std::chrono::sys_days{std::chrono::days{day_number}}};
  char text[16];
  std::snprintf(text, sizeof text, "%04d-%02u-%02u", static_cast<int>(date.year()),
                static_cast<unsigned>(date.month()), static_cast<unsigned>(date.day()));
  return text;
}

std::string file_stamp(std::int64_t epoch_ms, int offset_min) {
  const LocalParts parts = local_parts(epoch_ms, offset_min);
  const std::int64_t seconds = parts.ms_of_day / 1000;
  char text[32];
  std::snprintf(text, sizeof text, "%04d%02u%02u-%02d%02d%02d", static_cast<int>(parts.date.year()),
                static_cast<unsigned>(parts.date.month()), static_cast<unsigned>(parts.date.day()),
                static_cast<int>(seconds / 3600), static_cast<int>(seconds / 60 % 60),
                static_cast<int>(seconds % 60));
  return text;
}

std::string iso_local_time(std::int64_t epoch_ms, int offset_min) {
  const LocalParts parts = local_parts(epoch_ms, offset_min);
  const std::int64_t seconds = parts.ms_of_day / 1000;
  // The sign is printed on its own and the digits come from the absolute value: -210 gives
  // "-03:30", and -30 gives "-00:30", where a plain division would lose the sign.
  const int offset = offset_min < 0 ? -offset_min : offset_min;
  char text[48];
  std::snprintf(text, sizeof text, "%04d-%02u-%02uT%02d:%02d:%02d.%03d%c%02d:%02d",
                static_cast<int>(parts.date.year()), static_cast<unsigned>(parts.date.month()),
                static_cast<unsigned>(parts.date.day()), static_cast<int>(seconds / 3600),
                static_cast<int>(seconds / 60 % 60), static_cast<int>(seconds % 60),
                static_cast<int>(parts.ms_of_day % 1000), offset_min < 0 ? '-' : '+', offset / 60,
                offset % 60);
  return text;
}

}  // namespace keyvane::practice
