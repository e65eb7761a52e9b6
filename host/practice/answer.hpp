#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace keyvane::practice {

// The voicing type of an answer that names none, and of every answer recorded before the
// record kept one: the only voicing there was then.
inline constexpr std::string_view kDefaultVoicingType = "close";

// One judgement of the quiz, as the page reports it. Times are milliseconds from the chord
// being shown: to the first key struck and to this verdict.
struct Answer {
  std::string root;
  std::string quality;
  int inversion = 0;
  std::string mode;  // "random" or the progression's id
  std::int64_t first_key_ms = 0;
  std::int64_t verdict_ms = 0;
  bool correct = false;
  // Wrong verdicts given before this one while the same chord was shown.
  std::int64_t wrong_before = 0;
  // With the metronome running, how far from the nearest downbeat a correct chord was
  // completed; negative when early. Empty otherwise.
  std::optional<std::int64_t> downbeat_offset_ms;
  // The voicing type the chord was shown in; `inversion` is that type's inversion or variant.
  std::string voicing{kDefaultVoicingType};
};

// An answer as the record keeps it: with its moment and the local clock's offset then.
struct RecordedAnswer {
  Answer answer;
  std::int64_t answered_at_ms = 0;
  int utc_offset_min = 0;
};

// Median and 90th percentile are over the correct answers' time to the verdict: how long
// finding the chord took, wrong tries included. Empty when none was correct.
struct ChordSummary {
  std::string root;
  std::string quality;
  int inversion = 0;
  std::string voicing{kDefaultVoicingType};
  std::int64_t answers = 0;
  std::int64_t correct = 0;
  std::optional<double> median_ms;
  std::optional<std::int64_t> p90_ms;
};

struct DaySummary {
  std::string day;  // "YYYY-MM-DD", local
  std::int64_t answers = 0;
  std::int64_t correct = 0;
  std::optional<double> median_ms;
};

// The median of the values (the mean of the middle two for an even count); they are sorted
// in place. Empty for no values.
std::optional<double> median_of(std::vector<std::int64_t>& values);

// The 90th percentile by nearest rank: the smallest value that at least 90 % of the values
// do not exceed. `values` must be sorted.
std::optional<std::int64_t> p90_of_sorted(const std::vector<std::int64_t>& values);

}  // namespace keyvane::practice
