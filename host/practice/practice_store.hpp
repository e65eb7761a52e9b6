#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "practice/answer.hpp"
#include "practice/form_run.hpp"
#include "practice/sqlite.hpp"

namespace keyvane::practice {

// Why practice is not being recorded as it should, for the page to say once.
struct Problem {
  enum class Kind {
    kDamaged,     // the file was moved aside and a new record started
    kUnwritable,  // the folder or the file cannot be written: practice goes on unrecorded
    kNewer,       // written by a newer version of the program: left as it is, unrecorded
    kNotRecorded  // one answer could not be written
  };
  Kind kind;
  std::string message;
};

// The practice record in one SQLite file, used from one thread.
class PracticeStore {
 public:
  struct Opened;

  // Opens the file, creating it and its folder when missing, in WAL mode, and migrates it. A
  // file SQLite finds damaged is moved aside as "<name>.damaged-<stamp>" and a new one is
  // started; `now_ms` gives the stamp. One that cannot be opened is left as it is.
  static Opened open(const std::filesystem::path& file, std::int64_t now_ms);

  PracticeStore(PracticeStore&&) = default;
  PracticeStore& operator=(PracticeStore&&) = default;

  sqlite::Result<void> record(const RecordedAnswer& answer);

  // Answers on local days from `first_day` (a day number) on, per chord and voicing type in
  // the page's order of roots, qualities, inversions and types; those without answers are
  // left out.
  sqlite::Result<std::vector<ChordSummary>> summary(std::int64_t first_day);

  // The same answers per local day, oldest first; days without answers are left out.
  sqlite::Result<std::vector<DaySummary>> days(std::int64_t first_day);

  // A pass through a form; answers its id.
  sqlite::Result<std::int64_t> record_run(std::int64_t started_at_ms, const FormRun& run);

  // The runs the query asks for, newest first.
  sqlite::Result<std::vector<RecordedRun>> runs(const RunsQuery& query);

  // Every answer, oldest first.
  sqlite::Result<void> each_answer(const std::function<bool(const RecordedAnswer&)>& visit);

  const std::filesystem::path& file() const { return file_; }

 private:
  PracticeStore(sqlite::Connection db, std::filesystem::path file)
      : db_(std::move(db)), file_(std::move(file)) {}

  sqlite::Connection db_;
  std::filesystem::path file_;
};

struct PracticeStore::Opened {
  std::optional<PracticeStore> store;  // empty: practice goes on unrecorded
  std::optional<Problem> problem;
};

// Moves the file and its -wal and -shm companions aside under one time stamp; answers the
// new name of the main file.
std::expected<std::filesystem::path, std::string> move_aside(const std::filesystem::path& file,
                                                             std::int64_t now_ms);

}  // namespace keyvane::practice
