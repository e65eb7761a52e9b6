#pragma once

#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>

#include "bridge/command_registry.hpp"
#include "practice/practice_store.hpp"
#include "serial_worker.hpp"

namespace keyvane::practice {

struct PracticeSettings {
  std::filesystem::path record_file;
  // The folder exports go to; asked on the main thread at each export.
  std::function<std::filesystem::path()> documents_folder;
  // Told the path of every export written (on the worker thread), so it may be revealed.
  std::function<void(const std::filesystem::path&)> exported;
  // Milliseconds since the Unix epoch.
  std::function<std::int64_t()> now_ms;
};

// The host's practice commands. The record is opened, written and read on a thread of its
// own; the commands check their arguments on the main thread and answer from that thread
// through their deferred replies.
//
//   record_answer {root, quality, inversion, mode, firstKeyMs, verdictMs, correct,
//                  wrongBefore, downbeatOffsetMs?}           -> status
//   practice_status {}                                        -> status
//   practice_summary {days}  -> [{root, quality, inversion, answers, correct, medianMs, p90Ms}]
//   practice_days {days}     -> [{day, answers, correct, medianMs}]
//   export_practice {}       -> the path of the CSV file written
//
// status: {recording: bool, problem: null | {kind, message}}. recording follows the last
// write. A problem is handed out once, by the first status after it arose; kind is "damaged",
// "unwritable", "newer" or "notRecorded".
class PracticeService {
 public:
  explicit PracticeService(PracticeSettings settings);
  PracticeService(const PracticeService&) = delete;
  PracticeService& operator=(const PracticeService&) = delete;
  ~PracticeService() = default;

  std::expected<void, std::string> add_commands(bridge::CommandRegistry& registry);

 private:
  // Everything below runs on the worker thread only.
  // At start, and again at an answer while the record could not be opened.
  void open_record();
  // After a read or write found the file damaged: moves it aside and starts a new one.
  void start_over();
  nlohmann::json take_status();
  nlohmann::json record(const RecordedAnswer& answer);
  // Rows read from the record by `read`, each turned into JSON by `to_json`; a read that finds
  // the file damaged starts a new record.
  template <typename Read, typename ToJson>
  bridge::CommandResult read_rows(Read read, ToJson to_json);
  bridge::CommandResult summary(std::int64_t first_day);
  bridge::CommandResult days(std::int64_t first_day);
  bridge::CommandResult write_export(const std::filesystem::path& folder, std::int64_t now_ms);
  std::int64_t first_day_of(std::int64_t days) const;

  PracticeSettings settings_;
  std::optional<PracticeStore> store_;
  std::optional<Problem> pending_problem_;
  bool last_write_failed_ = false;
  bool may_open_later_ = false;
  std::string last_open_problem_;
  // Last: ends, finishing its queue, before the state above goes.
  SerialWorker worker_{"Practice record", SerialWorker::AtEnd::kRunQueued};
};

}  // namespace keyvane::practice
