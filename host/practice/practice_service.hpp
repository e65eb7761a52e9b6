#pragma once

#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "practice/answer.hpp"
#include "practice/practice_store.hpp"

namespace keyvane::practice {

struct PracticeSettings {
  std::filesystem::path record_file;
  // Told the path of every export written, so it may be revealed.
  std::function<void(const std::filesystem::path&)> exported;
  // Milliseconds since the Unix epoch.
  std::function<std::int64_t()> now_ms;
};

// What the page is told after each answer and when it asks. recording follows the last
// write; a problem is handed out once, by the first status after it arose.
struct PracticeStatus {
  bool recording = false;
  std::optional<Problem> problem;
};

// The practice record's workflow: opens the record (and opens it again while it could not be),
// starts over when it is found damaged, says each problem once, summarises and exports.
// Used from one thread only; the record is opened when the service is made.
class PracticeService {
 public:
  explicit PracticeService(PracticeSettings settings);
  PracticeService(const PracticeService&) = delete;
  PracticeService& operator=(const PracticeService&) = delete;

  PracticeStatus record(const RecordedAnswer& answer);
  // A pass through a form that ended now and lasted run.duration_ms.
  PracticeStatus record_run(const FormRun& run);
  PracticeStatus take_status();
  // Over the `days` local days that end today.
  std::expected<std::vector<ChordSummary>, std::string> summary(std::int64_t days);
  std::expected<std::vector<DaySummary>, std::string> days(std::int64_t days);
  std::expected<std::vector<RecordedRun>, std::string> runs(const RunsQuery& query);
  // Writes every answer as CSV into a new file in `folder`; answers its path.
  std::expected<std::filesystem::path, std::string> write_export(
      const std::filesystem::path& folder);

 private:
  // Writes with `into` into the record, opening it again first while it could not be, and
  // once more into a new record when the write found it damaged.
  // `not_recorded` words the failure.
  template <typename Write>
  PracticeStatus write(Write into, std::string (*not_recorded)(std::string_view));
  // At start, and again at an answer while the record could not be opened.
  void open_record();
  // After a read or write found the file damaged: moves it aside and starts a new one.
  void start_over();
  // Rows read from the record by `read`; a read that finds the file damaged starts a new
  // record.
  template <typename Row, typename Read>
  std::expected<std::vector<Row>, std::string> read_rows(Read read);
  std::int64_t first_day_of(std::int64_t days) const;

  PracticeSettings settings_;
  std::optional<PracticeStore> store_;
  std::optional<Problem> pending_problem_;
  bool last_write_failed_ = false;
  bool may_open_later_ = false;
  std::string last_open_problem_;
};

}  // namespace keyvane::practice
