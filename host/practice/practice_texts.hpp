/*
 * Builds the sentences shown for rejected arguments and for trouble with the record, its runs and
 * its export. Each function only puts text together: the caller has already made the check and
 * passes in the offending value and, where it can vary, the limit. Messages with nothing to insert
 * are constants. The functions are inline because a header may be included by several source
 * files.
 */
#pragma once

// The practice record's texts: the arguments of record_answer, practice_summary,
// practice_days, record_run and list_runs, and what the page is told when the record cannot be
// kept. The page and its tests rely on them word for word.

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "practice/chord_id_tables.hpp"

namespace keyvane::practice::texts {

// The ids of one of the page's tables, as listed there: "expected one of C, Db, D, ..., B".
inline std::string expected_one_of(std::span<const std::string_view> ids) {
  std::string text = "expected one of ";
  for (const std::string_view id : ids) {
    text += id;
    // The separator is left out wherever an id equals the last one, so the ids must differ from
    // each other: C, Db, B gives "expected one of C, Db, B". An empty table never reaches back().
    text += id == ids.back() ? "" : ", ";
  }
  return text;
}

inline std::string unknown_root(std::string_view root) {
  return "unknown root `" + std::string(root) + "`, " + expected_one_of(kRootIds);
}

// Unlike the root and voicing messages, this one does not list the ids that are accepted.
inline std::string unknown_quality(std::string_view quality) {
  return "unknown chord quality `" + std::string(quality) + "`";
}

inline std::string unknown_voicing_type(std::string_view voicing) {
  return "unknown voicing type `" + std::string(voicing) + "`, " + expected_one_of(kVoicingTypeIds);
}

inline std::string invalid_mode(std::string_view mode) {
  return "invalid mode `" + std::string(mode) +
         "`, expected \"random\" or a progression id of at most 32 letters, digits, `_` or `-`";
}

inline std::string inversion_out_of_range(std::uint64_t value) {
  return "invalid value: " + std::to_string(value) + ", expected an inversion from 0 to 3";
}

inline std::string milliseconds_out_of_range(std::uint64_t value, std::uint64_t most) {
  return "invalid value: " + std::to_string(value) + ", expected at most " + std::to_string(most) +
         " milliseconds";
}

// A verdict at 300 with the first key at 450 gives "invalid value: 300, expected at least
// firstKeyMs (450)".
inline std::string verdict_before_first_key(std::uint64_t verdict_ms, std::uint64_t first_key_ms) {
  return "invalid value: " + std::to_string(verdict_ms) + ", expected at least firstKeyMs (" +
         std::to_string(first_key_ms) + ")";
}

// The range is symmetric and the minus sign is part of the text, so most must not be negative:
// 2000 gives "from -2000 to 2000 milliseconds".
inline std::string offset_out_of_range(std::int64_t value, std::int64_t most) {
  return "invalid value: " + std::to_string(value) + ", expected from -" + std::to_string(most) +
         " to " + std::to_string(most) + " milliseconds";
}

inline std::string count_out_of_range(std::uint64_t value, std::uint64_t most) {
  return "invalid value: " + std::to_string(value) + ", expected at most " + std::to_string(most);
}

// The lower bound of 1 is fixed in the text and only the upper one is passed in, so the caller's
// check has to refuse 0 as well.
inline std::string days_out_of_range(std::uint64_t value, std::uint64_t most) {
  return "invalid value: " + std::to_string(value) + ", expected a number of days from 1 to " +
         std::to_string(most);
}

// Says that a new record has been started, so PracticeStore::open and PracticeService::start_over
// pass it on only once the new file is open.
inline std::string practice_record_damaged(std::string_view moved_to) {
  return "The practice record was damaged; it has been moved aside to " + std::string(moved_to) +
         " and a new record has been started";
}

// PracticeService::open_record compares the whole message with the last one to decide whether a
// failure is news, so a different reason for the same file is told again.
inline std::string practice_record_unwritable(std::string_view file, std::string_view reason) {
  return "The practice record " + std::string(file) + " cannot be written (" + std::string(reason) +
         "); practice goes on unrecorded";
}

inline std::string practice_record_unopenable(std::string_view file, std::string_view reason) {
  return "The practice record " + std::string(file) + " cannot be opened (" + std::string(reason) +
         "); it is left as it is and practice goes on unrecorded";
}

inline std::string practice_record_newer(std::string_view file) {
  return "The practice record " + std::string(file) +
         " was written by a newer version of Keyvane; practice goes on unrecorded";
}

// This and run_not_recorded are handed to PracticeService::write as function pointers, so both
// must keep the same signature.
inline std::string answer_not_recorded(std::string_view reason) {
  return "The answer could not be recorded: " + std::string(reason);
}

inline std::string run_not_recorded(std::string_view reason) {
  return "The run could not be recorded: " + std::string(reason);
}

inline std::string invalid_form(std::string_view form) {
  return "invalid form `" + std::string(form) +
         "`, expected a form id of at most 32 letters, digits, `_` or `-`";
}

inline std::string chord_count_out_of_range(std::uint64_t value, std::uint64_t most) {
  return "invalid value: " + std::to_string(value) + ", expected a number of chords from 1 to " +
         std::to_string(most);
}

// Ten right chords in a run of eight give "invalid value: 10, expected at most chordCount (8)".
inline std::string more_correct_than_chords(std::uint64_t correct, std::uint64_t chords) {
  return "invalid value: " + std::to_string(correct) + ", expected at most chordCount (" +
         std::to_string(chords) + ")";
}

// A mean offset is of right chords, and the slowest chord is the latest of them.
inline std::string mean_without_correct(std::int64_t value) {
  return "invalid value: " + std::to_string(value) +
         ", expected none when no chord was correct (correctCount 0)";
}

inline constexpr std::string_view kSlowestWithoutMean =
    "expected no slowest chord without meanOffsetMs";

inline std::string runs_limit_out_of_range(std::uint64_t value, std::uint64_t most) {
  return "invalid value: " + std::to_string(value) + ", expected a number of runs from 1 to " +
         std::to_string(most);
}

inline constexpr std::string_view kFormWithoutKey = "expected form and key together, or neither";

// Given by reads and exports when no record is open; they return it at once, without trying to
// open one.
inline constexpr std::string_view kPracticeRecordUnavailable =
    "The practice record is not available; practice goes on unrecorded";

inline std::string practice_record_unreadable(std::string_view reason) {
  return "The practice record could not be read: " + std::string(reason);
}

// The path may be one that was only intended, since the export can fail before its file exists.
inline std::string export_failed(std::string_view path, std::string_view reason) {
  return "Cannot write the practice export " + std::string(path) + ": " + std::string(reason);
}

}  // namespace keyvane::practice::texts
