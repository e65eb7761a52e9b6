#pragma once

#include <cstdint>
#include <expected>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>

#include "practice/answer.hpp"
#include "practice/form_run.hpp"

namespace keyvane::practice {

// Bounds that keep nonsense out of the record: no chord is looked for for a day, and no
// chord draws ten thousand wrong verdicts.
inline constexpr std::uint64_t kLongestAnswerMs = 86'400'000;
inline constexpr std::uint64_t kMostWrongBefore = 10'000;
// The nearest downbeat is at most half a bar away: half of four beats at 1 BPM.
inline constexpr std::int64_t kMostDownbeatOffsetMs = 120'000;
inline constexpr std::uint64_t kMostDays = 36'500;
// Rhythm changes through all twelve keys is under 800 chords.
inline constexpr std::uint64_t kMostRunChords = 1'024;
inline constexpr std::uint64_t kMostRunsListed = 500;

// record_answer {root, quality, inversion, mode, firstKeyMs, verdictMs, correct, wrongBefore,
// downbeatOffsetMs?, voicing?}; voicing is a voicing type id, "close" when absent.
std::expected<Answer, std::string> answer_argument(const nlohmann::json& args);

// record_run {form, key, chordCount, correctCount, meanOffsetMs?, slowestRoot?,
// slowestQuality?, durationMs}: a mean offset only with a right chord, the slowest chord (both
// ids) exactly when there is a mean offset.
std::expected<FormRun, std::string> run_argument(const nlohmann::json& args);

// list_runs {limit, form?, key?}: form and key together or neither.
std::expected<RunsQuery, std::string> runs_query_argument(const nlohmann::json& args);

// {days}: a whole number from 1 to kMostDays.
std::expected<std::int64_t, std::string> days_argument(const nlohmann::json& args,
                                                       std::string_view command);

}  // namespace keyvane::practice
