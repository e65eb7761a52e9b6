// The practice record with 100,000 answers over 30 days: how long practice_summary and
// practice_days take (the store alone, and the whole command with its JSON answer), how large
// the file is, and how long the first open takes when it migrates such a record.

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <future>
#include <string>

#include "bridge/command_registry.hpp"
#include "practice/chord_ids.hpp"
#include "practice/local_time.hpp"
#include "practice/practice_commands.hpp"
#include "practice/practice_store.hpp"
#include "practice_fixture.hpp"

namespace {

namespace fs = std::filesystem;
using namespace keyvane;
using namespace keyvane::practice;

// The count passed to the fill and the divisor of the file size counter, so the reported size per
// 100,000 answers follows a change made here.
constexpr int kAnswers = 100'000;
// Used for the fill, for first_day and for the commands' days argument, so the span asked for
// stays in step with the span filled.
constexpr std::int64_t kDays = 30;

std::int64_t now_ms() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(
             std::chrono::system_clock::now().time_since_epoch())
      .count();
}

// A record of kAnswers answers over the last 30 days, made once for all benchmarks.
class Record {
 public:
  // The static local is built on the first call. Callers reach it before their timing loops, so
  // neither the fill nor the migration counts towards an iteration.
  static Record& get() {
    static Record record;
    return record;
  }
  const fs::path& file() const { return file_; }
  double migration_ms() const { return migration_ms_; }

 private:
  Record() {
    // mkdtemp overwrites the six X's in place, hence a string of its own and not a temporary path.
    std::string folder = (fs::temp_directory_path() / "keyvane-bench-XXXXXX").string();
    if (mkdtemp(folder.data()) == nullptr) {
      std::abort();
    }
    folder_ = folder;
    file_ = folder_ / "practice.sqlite3";
    const std::int64_t now = now_ms();
    fill_first_version(file_, kAnswers, kDays, now);
    // Only the open is timed, as the fill has already ended; this is the open that finds the file
    // at the first version.
    const auto started = std::chrono::steady_clock::now();
    auto opened = PracticeStore::open(file_, now);
    migration_ms_ =
        std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - started)
            .count();
    // The checkpoint moves what is still in the write-ahead log into the main file, the only one
    // that file_size measures later.
    auto db = sqlite::Connection::open(file_.string(), sqlite::Connection::Mode::kReadWriteCreate);
    if (!opened.store || opened.problem || !db->execute("PRAGMA wal_checkpoint(TRUNCATE)")) {
      std::abort();
    }
  }
  ~Record() {
    // With an error code remove_all reports failure without throwing a filesystem error, which
    // would end the program if it left a destructor.
    std::error_code ignored;
    fs::remove_all(folder_, ignored);
  }
  fs::path folder_;
  fs::path file_;
  double migration_ms_ = 0;
};

// Today counts as one of the days, hence the minus one: if today is day 20,000, the result is
// 19,971, and 19,971 to 20,000 are 30 days.
std::int64_t first_day() {
  const std::int64_t now = now_ms();
  return local_day_number(now, utc_offset_minutes(now)) - (kDays - 1);
}

void BM_PracticeStoreSummary(benchmark::State& state) {
  auto opened = PracticeStore::open(Record::get().file(), now_ms());
  const std::int64_t from = first_day();
  for (auto _ : state) {
    auto chords = opened.store->summary(from);
    benchmark::DoNotOptimize(chords);
  }
  // Multiplying before dividing keeps the integer division from losing the fraction: 50,000
  // answers in 10,000,000 bytes would give 20,000,000.
  state.counters["file_bytes_per_100k_answers"] =
      static_cast<double>(fs::file_size(Record::get().file()) * 100'000 / kAnswers);
  // Measured once while the record was built, so each repetition reports the same number.
  state.counters["first_open_with_migration_ms"] = Record::get().migration_ms();
}

void BM_PracticeStoreDays(benchmark::State& state) {
  auto opened = PracticeStore::open(Record::get().file(), now_ms());
  const std::int64_t from = first_day();
  for (auto _ : state) {
    auto days = opened.store->days(from);
    benchmark::DoNotOptimize(days);
  }
}

// The command as the page calls it: arguments, the hop to the record's thread and back, and
// the JSON answer.
void command(benchmark::State& state, const char* name) {
  PracticeWorker worker("Practice record", SerialWorker::AtEnd::kRunQueued,
                        PracticeSettings{
                            .record_file = Record::get().file(),
                            .exported = {},
                            .now_ms = now_ms,
                        });
  bridge::CommandRegistry registry;
  if (!add_practice_commands(
          registry, worker,
          {.documents_folder = [] { return fs::temp_directory_path(); }, .now_ms = now_ms})) {
    state.SkipWithError("registration failed");
    return;
  }
  const nlohmann::json args = {{"days", kDays}};
  for (auto _ : state) {
    // A promise takes one value only, so each iteration needs a new one.
    std::promise<bridge::CommandResult> answered;
    registry.dispatch("main", name, args,
                      bridge::Reply([&](bridge::CommandResult r) { answered.set_value(r); }, "-"));
    // Blocks until the reply has set the value, which puts the hop to the worker and back inside
    // the measured time.
    auto answer = answered.get_future().get();
    benchmark::DoNotOptimize(answer);
  }
}

void BM_PracticeSummaryCommand(benchmark::State& state) {
  command(state, "practice_summary");
}

void BM_PracticeDaysCommand(benchmark::State& state) {
  command(state, "practice_days");
}

}  // namespace

BENCHMARK(BM_PracticeStoreSummary)
    ->Unit(benchmark::kMillisecond)
    ->Repetitions(9)
    ->ReportAggregatesOnly(true);
BENCHMARK(BM_PracticeStoreDays)
    ->Unit(benchmark::kMillisecond)
    ->Repetitions(9)
    ->ReportAggregatesOnly(true);
// CPU time covers the calling thread alone by default, so work on the record's thread shows up in
// the wall time.
BENCHMARK(BM_PracticeSummaryCommand)
    ->Unit(benchmark::kMillisecond)
    ->Repetitions(9)
    ->ReportAggregatesOnly(true);
BENCHMARK(BM_PracticeDaysCommand)
    ->Unit(benchmark::kMillisecond)
    ->Repetitions(9)
    ->ReportAggregatesOnly(true);
