/*
 * Turns the JSON arguments of the practice commands into typed values. Each parser takes one
 * argument at a time through the bridge helpers, then checks its range or id, and returns the
 * first error it meets, so the caller gets either a complete value or an error text. Counts and
 * durations are compared with their bounds while still unsigned, which is why the later casts to
 * signed types cannot overflow. Some checks build on earlier ones, such as the correct count on
 * the chord count, so their order matters.
 */
#include "practice/practice_arguments.hpp"

#include "bridge/arguments.hpp"
#include "bridge/error_texts.hpp"
#include "practice/chord_ids.hpp"
#include "practice/practice_texts.hpp"

namespace keyvane::practice {
namespace {

constexpr std::string_view kRecordAnswer = "record_answer";

// Reads an unsigned argument of record_answer and refuses values above `most`, which is itself
// allowed. An error from reading the argument passes through unchanged; `reason` is called only
// for a value that is too large, with that value and the bound.
std::expected<std::uint64_t, std::string> bounded(const nlohmann::json& args, std::string_view key,
                                                  std::uint64_t most,
                                                  std::string (*reason)(std::uint64_t,
                                                                        std::uint64_t)) {
  auto value = bridge::unsigned_argument(args, kRecordAnswer, key);
  if (value && *value > most) {
    return std::unexpected(bridge::texts::invalid_args(kRecordAnswer, key, reason(*value, most)));
  }
  return value;
}

}  // namespace

// Fills `answer` field by field, but a caller sees it only if all checks pass. Each id is checked
// before it is moved out of its result, because the error text still needs the string.
std::expected<Answer, std::string> answer_argument(const nlohmann::json& args) {
  Answer answer;

  auto root = bridge::string_argument(args, kRecordAnswer, "root");
  if (!root) {
    return std::unexpected(root.error());
  }
  if (!is_root_id(*root)) {
    return std::unexpected(
        bridge::texts::invalid_args(kRecordAnswer, "root", texts::unknown_root(*root)));
  }
  answer.root = std::move(*root);

  auto quality = bridge::string_argument(args, kRecordAnswer, "quality");
  if (!quality) {
    return std::unexpected(quality.error());
  }
  if (!is_quality_id(*quality)) {
    return std::unexpected(
        bridge::texts::invalid_args(kRecordAnswer, "quality", texts::unknown_quality(*quality)));
  }
  answer.quality = std::move(*quality);

  auto inversion = bridge::unsigned_argument(args, kRecordAnswer, "inversion");
  if (!inversion) {
    return std::unexpected(inversion.error());
  }
  // The value is unsigned, so this one comparison limits it to 0 to 3 and makes the cast to int
  // below lossless.
  if (*inversion > 3) {
    return std::unexpected(bridge::texts::invalid_args(kRecordAnswer, "inversion",
                                                       texts::inversion_out_of_range(*inversion)));
  }
  answer.inversion = static_cast<int>(*inversion);

  auto mode = bridge::string_argument(args, kRecordAnswer, "mode");
  if (!mode) {
    return std::unexpected(mode.error());
  }
  if (!is_mode_id(*mode)) {
    return std::unexpected(
        bridge::texts::invalid_args(kRecordAnswer, "mode", texts::invalid_mode(*mode)));
  }
  answer.mode = std::move(*mode);

  auto first_key = bounded(args, "firstKeyMs", kLongestAnswerMs, texts::milliseconds_out_of_range);
  if (!first_key) {
    return std::unexpected(first_key.error());
  }
  auto verdict = bounded(args, "verdictMs", kLongestAnswerMs, texts::milliseconds_out_of_range);
  if (!verdict) {
    return std::unexpected(verdict.error());
  }
  // The first key comes before the verdict it leads to.
  if (*verdict < *first_key) {
    return std::unexpected(bridge::texts::invalid_args(
        kRecordAnswer, "verdictMs", texts::verdict_before_first_key(*verdict, *first_key)));
  }
  // Both values are at most kLongestAnswerMs here, so they fit the signed fields. Equal times pass
  // the check above: a first key at 800 ms with a verdict at 800 ms is accepted, a verdict at 799
  // ms is not.
  answer.first_key_ms = static_cast<std::int64_t>(*first_key);
  answer.verdict_ms = static_cast<std::int64_t>(*verdict);

  auto correct = bridge::bool_argument(args, kRecordAnswer, "correct");
  if (!correct) {
    return std::unexpected(correct.error());
  }
  answer.correct = *correct;

  auto wrong_before = bounded(args, "wrongBefore", kMostWrongBefore, texts::count_out_of_range);
  if (!wrong_before) {
    return std::unexpected(wrong_before.error());
  }
  answer.wrong_before = static_cast<std::int64_t>(*wrong_before);

  auto offset = bridge::optional_integer_argument(args, kRecordAnswer, "downbeatOffsetMs");
  if (!offset) {
    return std::unexpected(offset.error());
  }
  // Two layers are unwrapped here: *offset is the optional, empty when no offset was given, and
  // **offset is the number. Both ends of the range are allowed, so -120,000 passes and -120,001 is
  // refused. The bound is signed, which keeps the comparison with negative values correct.
  if (*offset && (**offset > kMostDownbeatOffsetMs || **offset < -kMostDownbeatOffsetMs)) {
    return std::unexpected(
        bridge::texts::invalid_args(kRecordAnswer, "downbeatOffsetMs",
                                    texts::offset_out_of_range(**offset, kMostDownbeatOffsetMs)));
  }
  answer.downbeat_offset_ms = *offset;

  // Absent (a page from before voicing types) or null: close position, the only voicing then.
  if (const auto member = args.find("voicing"); member != args.end() && !member->is_null()) {
    auto voicing = bridge::string_argument(args, kRecordAnswer, "voicing");
    if (!voicing) {
      return std::unexpected(voicing.error());
    }
    if (!is_voicing_type_id(*voicing)) {
      return std::unexpected(bridge::texts::invalid_args(kRecordAnswer, "voicing",
                                                         texts::unknown_voicing_type(*voicing)));
    }
    // When the argument is absent or null this is skipped and the field keeps the value that
    // Answer starts with.
    answer.voicing = std::move(*voicing);
  }
  return answer;
}

namespace {

constexpr std::string_view kRecordRun = "record_run";
constexpr std::string_view kListRuns = "list_runs";

// A null member counts as absent, so the page may send null for an optional argument instead of
// leaving it out.
bool present(const nlohmann::json& args, std::string_view key) {
  const auto member = args.find(key);
  return member != args.end() && !member->is_null();
}

// Forms follow the same spelling rule as modes, so is_mode_id does the check; it tests only the
// shape, and an id of no existing form passes. A read error skips the check and is returned as it
// came.
std::expected<std::string, std::string> form_argument(const nlohmann::json& args,
                                                      std::string_view command) {
  auto form = bridge::string_argument(args, command, "form");
  if (form && !is_mode_id(*form)) {
    return std::unexpected(
        bridge::texts::invalid_args(command, "form", texts::invalid_form(*form)));
  }
  return form;
}

// `key` is the name of the argument that holds the root, "key" or "slowestRoot" for record_run, so
// that the error points at the right one.
std::expected<std::string, std::string> root_argument(const nlohmann::json& args,
                                                      std::string_view command,
                                                      std::string_view key) {
  auto root = bridge::string_argument(args, command, key);
  if (root && !is_root_id(*root)) {
    return std::unexpected(bridge::texts::invalid_args(command, key, texts::unknown_root(*root)));
  }
  return root;
}

}  // namespace

// Parses one finished pass. The counts come first because the mean offset depends on the correct
// count, and the slowest chord in turn depends on the mean offset.
std::expected<FormRun, std::string> run_argument(const nlohmann::json& args) {
  FormRun run;
  auto form = form_argument(args, kRecordRun);
  if (!form) {
    return std::unexpected(form.error());
  }
  run.form = std::move(*form);
  auto key = root_argument(args, kRecordRun, "key");
  if (!key) {
    return std::unexpected(key.error());
  }
  run.key = std::move(*key);

  auto chords = bridge::unsigned_argument(args, kRecordRun, "chordCount");
  if (!chords) {
    return std::unexpected(chords.error());
  }
  // Zero is refused as well, so a run that gets through has at least one chord to divide by.
  if (*chords < 1 || *chords > kMostRunChords) {
    return std::unexpected(bridge::texts::invalid_args(
        kRecordRun, "chordCount", texts::chord_count_out_of_range(*chords, kMostRunChords)));
  }
  auto correct = bridge::unsigned_argument(args, kRecordRun, "correctCount");
  if (!correct) {
    return std::unexpected(correct.error());
  }
  // The chord count has already passed its bound, so this comparison also limits the correct
  // count: with 12 chords, 0 to 12 are accepted and 13 is refused.
  if (*correct > *chords) {
    return std::unexpected(bridge::texts::invalid_args(
        kRecordRun, "correctCount", texts::more_correct_than_chords(*correct, *chords)));
  }
  run.chord_count = static_cast<std::int64_t>(*chords);
  run.correct_count = static_cast<std::int64_t>(*correct);

  auto mean = bridge::optional_integer_argument(args, kRecordRun, "meanOffsetMs");
  if (!mean) {
    return std::unexpected(mean.error());
  }
  if (*mean && (**mean > kMostDownbeatOffsetMs || **mean < -kMostDownbeatOffsetMs)) {
    return std::unexpected(bridge::texts::invalid_args(
        kRecordRun, "meanOffsetMs", texts::offset_out_of_range(**mean, kMostDownbeatOffsetMs)));
  }
  // The mean is taken over right chords only, so a run without one cannot have it. A mean of 0 ms
  // is still a value: *mean tests whether the optional is filled, not the number in it.
  if (*mean && run.correct_count == 0) {
    return std::unexpected(bridge::texts::invalid_args(kRecordRun, "meanOffsetMs",
                                                       texts::mean_without_correct(**mean)));
  }
  run.mean_offset_ms = *mean;

  // With a mean offset the slowest chord is required, root and quality; without one, refused.
  const bool slowest_named = present(args, "slowestRoot") || present(args, "slowestQuality");
  // Either id alone is enough to trigger the refusal, and the error names the one that was sent,
  // slowestRoot first if both were.
  if (slowest_named && !run.mean_offset_ms) {
    const std::string_view named = present(args, "slowestRoot") ? "slowestRoot" : "slowestQuality";
    return std::unexpected(
        bridge::texts::invalid_args(kRecordRun, named, texts::kSlowestWithoutMean));
  }
  // Both ids are read before the chord is built, so run.slowest never holds a root without its
  // quality.
  if (run.mean_offset_ms) {
    auto root = root_argument(args, kRecordRun, "slowestRoot");
    if (!root) {
      return std::unexpected(root.error());
    }
    auto quality = bridge::string_argument(args, kRecordRun, "slowestQuality");
    if (!quality) {
      return std::unexpected(quality.error());
    }
    if (!is_quality_id(*quality)) {
      return std::unexpected(bridge::texts::invalid_args(kRecordRun, "slowestQuality",
                                                         texts::unknown_quality(*quality)));
    }
    run.slowest = ChordName{std::move(*root), std::move(*quality)};
  }

  auto duration = bridge::unsigned_argument(args, kRecordRun, "durationMs");
  if (!duration) {
    return std::unexpected(duration.error());
  }
  // A whole pass has the same limit as a single answer: 86,400,000 ms, which is one day.
  if (*duration > kLongestAnswerMs) {
    return std::unexpected(bridge::texts::invalid_args(
        kRecordRun, "durationMs", texts::milliseconds_out_of_range(*duration, kLongestAnswerMs)));
  }
  run.duration_ms = static_cast<std::int64_t>(*duration);
  return run;
}

std::expected<RunsQuery, std::string> runs_query_argument(const nlohmann::json& args) {
  RunsQuery query;
  auto limit = bridge::unsigned_argument(args, kListRuns, "limit");
  if (!limit) {
    return std::unexpected(limit.error());
  }
  if (*limit < 1 || *limit > kMostRunsListed) {
    return std::unexpected(bridge::texts::invalid_args(
        kListRuns, "limit", texts::runs_limit_out_of_range(*limit, kMostRunsListed)));
  }
  query.limit = static_cast<std::int64_t>(*limit);
  const bool form = present(args, "form");
  // Unequal presence means that just one of the two was given, and the error names the missing
  // one: a query with only "form" is told about "key".
  if (form != present(args, "key")) {
    return std::unexpected(
        bridge::texts::invalid_args(kListRuns, form ? "key" : "form", texts::kFormWithoutKey));
  }
  // Without a form, both filters stay empty and the query covers runs of all forms and keys.
  if (form) {
    auto form_id = form_argument(args, kListRuns);
    if (!form_id) {
      return std::unexpected(form_id.error());
    }
    auto key = root_argument(args, kListRuns, "key");
    if (!key) {
      return std::unexpected(key.error());
    }
    query.form = std::move(*form_id);
    query.key = std::move(*key);
  }
  return query;
}

// More than one command takes a day window, so the caller passes its own name for the error text.
// The lower bound of 1 matters to window arithmetic that subtracts days - 1: a window of one day
// is the current day alone.
std::expected<std::int64_t, std::string> days_argument(const nlohmann::json& args,
                                                       std::string_view command) {
  auto days = bridge::unsigned_argument(args, command, "days");
  if (!days) {
    return std::unexpected(days.error());
  }
  if (*days < 1 || *days > kMostDays) {
    return std::unexpected(
        bridge::texts::invalid_args(command, "days", texts::days_out_of_range(*days, kMostDays)));
  }
  return static_cast<std::int64_t>(*days);
}

}  // namespace keyvane::practice
