#pragma once

#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <string>

#include "bridge/command_registry.hpp"
#include "practice/practice_service.hpp"
#include "serial_worker.hpp"

namespace keyvane::practice {

// The record is opened, written and read on a thread of its own; queued writes finish before
// it goes.
using PracticeWorker = ServiceWorker<PracticeService>;

// What the commands ask on the main thread, as each call arrives.
struct PracticeCommandSettings {
  // The folder exports go to.
  std::function<std::filesystem::path()> documents_folder;
  // Milliseconds since the Unix epoch: the moment an answer reached the host.
  std::function<std::int64_t()> now_ms;
};

// The practice commands. Arguments are checked on the main thread; the work runs on the
// worker, which answers through the deferred replies.
//
//   record_answer {root, quality, inversion, mode, firstKeyMs, verdictMs, correct,
//                  wrongBefore, downbeatOffsetMs?, voicing?}  -> status
//   practice_status {}                                        -> status
//   practice_summary {days}  -> [{root, quality, inversion, voicing, answers, correct,
//                                medianMs, p90Ms}]
//   practice_days {days}     -> [{day, answers, correct, medianMs}]
//   export_practice {}       -> the path of the CSV file written
//   record_run {form, key, chordCount, correctCount, meanOffsetMs?, slowestRoot?,
//               slowestQuality?, durationMs}                 -> status
//   list_runs {limit, form?, key?}  -> [{id, form, key, startedAt, chordCount, correctCount,
//                                       meanOffsetMs, slowest: null | {root, quality},
//                                       durationMs}], newest first
//
// status: {recording: bool, problem: null | {kind, message}}; kind is "damaged",
// "unwritable", "newer" or "notRecorded".
std::expected<void, std::string> add_practice_commands(bridge::CommandRegistry& registry,
                                                       PracticeWorker& practice,
                                                       PracticeCommandSettings settings);

}  // namespace keyvane::practice
