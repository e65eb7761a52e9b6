#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace keyvane::practice {

// A chord by its ids, as the page names it.
struct ChordName {
  std::string root;
  std::string quality;

  bool operator==(const ChordName&) const = default;
};

// One scored pass through a form in the Quiz, as the page reports it at the end of the pass.
// Its chords are recorded as answers of their own.
struct FormRun {
  std::string form;  // the form's id
  std::string key;   // the root the pass was played in
  std::int64_t chord_count = 0;
  std::int64_t correct_count = 0;
  // The mean offset from their downbeats of the right chords that had one (negative: early);
  // empty when none had. The slowest chord is the one latest on average; empty with it.
  std::optional<std::int64_t> mean_offset_ms;
  std::optional<ChordName> slowest;
  std::int64_t duration_ms = 0;
};

// A run as the record keeps it: its id and when it started, on the host's clock.
struct RecordedRun {
  std::int64_t id = 0;
  std::int64_t started_at_ms = 0;
  FormRun run;
};

// Which runs to list: those of one form and key when given, newest first, at most `limit`.
struct RunsQuery {
  std::optional<std::string> form;
  std::optional<std::string> key;
  std::int64_t limit = 0;
};

}  // namespace keyvane::practice
