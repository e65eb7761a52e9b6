#pragma once

// Calendar arithmetic for the record. Every answer carries the local clock's offset from UTC
// at its time, so days and time stamps follow from the two numbers alone; only the offset
// itself comes from the system's time zone.

#include <cstdint>
#include <string>

namespace keyvane::practice {

inline constexpr std::int64_t kMsPerMinute = 60'000;
inline constexpr std::int64_t kMsPerDay = 86'400'000;

// Minutes east of UTC on the local clock at that moment, from the system's time zone.
int utc_offset_minutes(std::int64_t epoch_ms);

// Days since 1970-01-01 of the local calendar day the moment falls on.
std::int64_t local_day_number(std::int64_t epoch_ms, int offset_min);

// The first local day of the window of `days` days that ends on the day of `epoch_ms`.
std::int64_t first_day_of_window(std::int64_t epoch_ms, int offset_min, std::int64_t days);

// "YYYY-MM-DD".
std::string day_label(std::int64_t day_number);

// "YYYYMMDD-HHMMSS" in local time, for names of files.
std::string file_stamp(std::int64_t epoch_ms, int offset_min);

// ISO 8601 with milliseconds and the offset: "2025-03-01T14:03:22.123+01:00".
std::string iso_local_time(std::int64_t epoch_ms, int offset_min);

}  // namespace keyvane::practice
