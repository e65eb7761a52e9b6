/*
 * Keeps one practice record open and runs the writes, queries and CSV export on it. record and
 * record_run go through write, while summary, days and runs go through read_rows; both helpers
 * call start_over when the store reports damage. Problems wait in pending_problem_ until a status
 * carries them out, so a later problem replaces one not yet fetched. Reads and exports answer with
 * their own error text and do not try to open a record that is closed; only a write does.
 */
#include "practice/practice_service.hpp"

#include <system_error>
#include <utility>

#include "practice/csv_export.hpp"
#include "practice/local_time.hpp"
#include "practice/practice_texts.hpp"

namespace keyvane::practice {

PracticeService::PracticeService(PracticeSettings settings) : settings_(std::move(settings)) {
  open_record();
}

void PracticeService::open_record() {
  PracticeStore::Opened opened = PracticeStore::open(settings_.record_file, settings_.now_ms());
  store_ = std::move(opened.store);
  // A newer program's record stays so for this run; anything else may mend (a disk freed, a
  // folder or file made writable), so the next answer tries again.
  may_open_later_ = !store_ && !(opened.problem && opened.problem->kind == Problem::Kind::kNewer);
  // Trying again and failing the same way is not news.
  if (opened.problem && opened.problem->message != last_open_problem_) {
    last_open_problem_ = opened.problem->message;
    pending_problem_ = std::move(opened.problem);
  }
  // Once a record opens, the last message is forgotten, so the same failure later counts as news
  // again.
  if (store_) {
    last_open_problem_.clear();
  }
}

void PracticeService::start_over() {
  store_.reset();  // closes the file before it moves
  auto moved = move_aside(settings_.record_file, settings_.now_ms());
  if (!moved) {
    pending_problem_ =
        Problem{Problem::Kind::kUnwritable,
                texts::practice_record_unwritable(settings_.record_file.string(), moved.error())};
    return;
  }
  open_record();
  // The damage is told only when a new record exists; otherwise whatever open_record reported
  // stands.
  if (store_) {
    pending_problem_ =
        Problem{Problem::Kind::kDamaged, texts::practice_record_damaged(moved->string())};
  }
}

// The exchange leaves pending_problem_ empty, so a second call right after the first brings no
// problem, while recording still follows the last write.
PracticeStatus PracticeService::take_status() {
  return {.recording = store_.has_value() && !last_write_failed_,
          .problem = std::exchange(pending_problem_, std::nullopt)};
}

// The callable may run twice, on the old store and then on the new one after damage, so it must
// not use up what it captures. There is no third try.
template <typename Write>
PracticeStatus PracticeService::write(Write into, std::string (*not_recorded)(std::string_view)) {
  if (!store_ && may_open_later_) {
    open_record();
  }
  if (!store_) {
    return take_status();
  }
  auto written = into(*store_);
  if (!written && written.error().is_damage()) {
    start_over();
    // start_over can leave no store. written then still holds the damage error, and the store_
    // test below keeps its text from replacing the problem start_over set.
    if (store_) {
      written = into(*store_);
    }
  }
  if (written) {
    last_write_failed_ = false;
  } else if (!last_write_failed_ && store_) {
    // Said once for a run of failures (a full disk fails every write), not at every answer.
    last_write_failed_ = true;
    pending_problem_ = Problem{Problem::Kind::kNotRecorded, not_recorded(written.error().text)};
  }
  return take_status();
}

PracticeStatus PracticeService::record(const RecordedAnswer& answer) {
  return write([&answer](PracticeStore& store) { return store.record(answer); },
               texts::answer_not_recorded);
}

PracticeStatus PracticeService::record_run(const FormRun& run) {
  // Taken once, before the write, so a retry stores the same start: with now at 1,000,000 and a
  // duration of 45,000 it is 955,000.
  const std::int64_t started_at = settings_.now_ms() - run.duration_ms;
  return write([&](PracticeStore& store) { return store.record_run(started_at, run); },
               texts::run_not_recorded);
}

std::int64_t PracticeService::first_day_of(std::int64_t days) const {
  const std::int64_t now = settings_.now_ms();
  return first_day_of_window(now, utc_offset_minutes(now), days);
}

template <typename Row, typename Read>
std::expected<std::vector<Row>, std::string> PracticeService::read_rows(Read read) {
  if (!store_) {
    return std::unexpected(std::string(texts::kPracticeRecordUnavailable));
  }
  auto rows = read(*store_);
  if (!rows) {
    // The query is not run again on the new record, which has no rows yet: this call still answers
    // with the error.
    if (rows.error().is_damage()) {
      start_over();
    }
    return std::unexpected(texts::practice_record_unreadable(rows.error().text));
  }
  return std::move(*rows);
}

std::expected<std::vector<ChordSummary>, std::string> PracticeService::summary(std::int64_t days) {
  const std::int64_t first_day = first_day_of(days);
  return read_rows<ChordSummary>(
      [first_day](PracticeStore& store) { return store.summary(first_day); });
}

std::expected<std::vector<DaySummary>, std::string> PracticeService::days(std::int64_t days) {
  const std::int64_t first_day = first_day_of(days);
  return read_rows<DaySummary>([first_day](PracticeStore& store) { return store.days(first_day); });
}

std::expected<std::vector<RecordedRun>, std::string> PracticeService::runs(const RunsQuery& query) {
  return read_rows<RecordedRun>([&query](PracticeStore& store) { return store.runs(query); });
}

std::expected<std::filesystem::path, std::string> PracticeService::write_export(
    const std::filesystem::path& folder) {
  if (!store_) {
    return std::unexpected(std::string(texts::kPracticeRecordUnavailable));
  }
  const std::string name = export_file_name(settings_.now_ms());
  std::error_code error;
  std::filesystem::create_directories(folder, error);
  if (error) {
    return std::unexpected(texts::export_failed((folder / name).string(), error.message()));
  }
  auto file = NewFile::create(folder, name);
  if (!file) {
    return std::unexpected(texts::export_failed((folder / name).string(), file.error()));
  }
  bool written = file->write(csv_header());
  auto read = store_->each_answer([&](const RecordedAnswer& answer) {
    // After one failed write the && skips the others, and the false returned asks the walk to
    // stop.
    written = written && file->write(csv_row(answer));
    return written;
  });
  if (!read) {
    return std::unexpected(texts::export_failed(file->path().string(), read.error().text));
  }
  auto finished = written ? file->finish() : std::unexpected(std::string("write error"));
  if (!finished) {
    return std::unexpected(texts::export_failed(file->path().string(), finished.error()));
  }
  // The callback may be left empty; one that is set hears of the file only after finish has
  // succeeded.
  if (settings_.exported) {
    settings_.exported(file->path());
  }
  return file->path();
}

}  // namespace keyvane::practice
