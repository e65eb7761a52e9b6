// The practice commands as the page calls them: argument texts, answers that arrive later
// from the record's thread, problems said once, and exports that never overwrite.

#include <gtest/gtest.h>
#include <sched.h>
#include <sys/mount.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <future>
#include <string>
#include <vector>

#include "bridge/command_registry.hpp"
#include "practice/chord_ids.hpp"
#include "practice/csv_export.hpp"
#include "practice/local_time.hpp"
#include "practice/practice_commands.hpp"
#include "practice/sqlite.hpp"
#include "test_files.hpp"

namespace keyvane::practice {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;
using testing_support::read_file;
using testing_support::TemporaryFolder;
using testing_support::write_file;
using namespace std::chrono_literals;

// 2025-03-10 12:00:00 UTC.
constexpr std::int64_t kNoon = 1'741'608'000'000;

// Arguments that record_answer accepts, from which each test changes what it needs. verdictMs must
// not be below firstKeyMs, so a test that lowers one has to mind the other. The optional
// downbeatOffsetMs and voicing are left out.
json good_answer() {
  return {{"root", "Eb"},      {"quality", "min7b5"}, {"inversion", 1},  {"mode", "random"},
          {"firstKeyMs", 420}, {"verdictMs", 1830},   {"correct", true}, {"wrongBefore", 0}};
}

class PracticeServiceTest : public ::testing::Test {
 protected:
  // Called by each test rather than from SetUp, so that a test can first damage the record file,
  // block its folder or point record_file_ elsewhere. The service and the commands get the same
  // clock, which moves only when a test changes now_.
  void start() {
    const auto now = [this] { return now_.load(); };
    service_.emplace("Practice record", SerialWorker::AtEnd::kRunQueued,
                     PracticeSettings{
                         .record_file = record_file_,
                         .exported = [this](const fs::path& file) { exported_.push_back(file); },
                         .now_ms = now,
                     });
    ASSERT_TRUE(add_practice_commands(
        registry_, *service_, {.documents_folder = [this] { return documents_; }, .now_ms = now}));
  }

  // Makes an asynchronous command look like a plain call: the reply fulfils a promise and the test
  // waits for it. One call is therefore finished before the next is sent, and the tests can rely
  // on that order. The callback refers to the local promise, so this function must not return
  // before the answer is in.
  bridge::CommandResult call(std::string_view name, const json& args = json::object()) {
    std::promise<bridge::CommandResult> answered;
    auto answer = answered.get_future();
    registry_.dispatch(
        "main", name, args,
        bridge::Reply(
            [&answered](bridge::CommandResult result) { answered.set_value(std::move(result)); },
            "no answer"));
    // An EXPECT, since ASSERT macros return without a value and cannot be used in a function that
    // returns one.
    EXPECT_EQ(answer.wait_for(10s), std::future_status::ready) << name;
    return answer.get();
  }

  // Declared first because the paths below are built from it, and so removed last, after the
  // service that uses the files has gone.
  TemporaryFolder folder_;
  // The `data` folder does not exist yet; opening the record has to create it.
  fs::path record_file_ = folder_.path() / "data" / "practice.sqlite3";
  fs::path documents_ = folder_.path() / "Documents";
  std::vector<fs::path> exported_;
  // Atomic because the clock can be read from the record's thread while the test sets it.
  std::atomic<std::int64_t> now_{kNoon};
  bridge::CommandRegistry registry_;
  // Declared last so that it is destroyed first: its callbacks use exported_ and now_ through
  // `this`, and its files lie in folder_.
  std::optional<PracticeWorker> service_;
};

// Changes one member of a valid answer per case and compares the whole message, since the page
// receives these texts as they are.
TEST_F(PracticeServiceTest, RefusesBadArgumentsWithExactTexts) {
  start();
  struct Case {
    std::string key;
    json value;  // null: the member is left out
    std::string text;
  };
  // Types are checked before ranges: -1 and 1.5 are refused as not unsigned integers, 4 as no
  // inversion. verdictMs 100 is in range by itself but lies below the firstKeyMs of 420. The
  // largest unsigned 64-bit number must be refused before any conversion to a signed one, where it
  // would wrap to -1, a valid offset. Ids are case-sensitive, and an empty string is not the same
  // as a member left out.
  const std::vector<Case> cases = {
      {"root", nullptr,
       "invalid args `root` for command `record_answer`: command record_answer "
       "missing required key root"},
      {"root", "H",
       "invalid args `root` for command `record_answer`: unknown root `H`, expected "
       "one of C, Db, D, Eb, E, F, Gb, G, Ab, A, Bb, B"},
      {"root", "C#",
       "invalid args `root` for command `record_answer`: unknown root `C#`, "
       "expected one of C, Db, D, Eb, E, F, Gb, G, Ab, A, Bb, B"},
      {"quality", "maj8",
       "invalid args `quality` for command `record_answer`: unknown chord "
       "quality `maj8`"},
      {"quality", 7,
       "invalid args `quality` for command `record_answer`: "
       "[json.exception.type_error.302] type must be string, but is number"},
      {"inversion", 4,
       "invalid args `inversion` for command `record_answer`: invalid value: 4, "
       "expected an inversion from 0 to 3"},
      {"inversion", -1,
       "invalid args `inversion` for command `record_answer`: invalid value: -1, "
       "expected an unsigned integer"},
      {"mode", "'; DROP TABLE answers; --",
       "invalid args `mode` for command `record_answer`: invalid mode `'; DROP TABLE answers; "
       "--`, expected \"random\" or a progression id of at most 32 letters, digits, `_` or `-`"},
      {"mode", "",
       "invalid args `mode` for command `record_answer`: invalid mode ``, expected "
       "\"random\" or a progression id of at most 32 letters, digits, `_` or `-`"},
      {"firstKeyMs", 1.5,
       "invalid args `firstKeyMs` for command `record_answer`: invalid value: "
       "1.5, expected an unsigned integer"},
      {"verdictMs", 86400001,
       "invalid args `verdictMs` for command `record_answer`: invalid "
       "value: 86400001, expected at most 86400000 milliseconds"},
      {"verdictMs", 100,
       "invalid args `verdictMs` for command `record_answer`: invalid value: "
       "100, expected at least firstKeyMs (420)"},
      {"correct", 1,
       "invalid args `correct` for command `record_answer`: "
       "[json.exception.type_error.302] type must be boolean, but is number"},
      {"wrongBefore", 10001,
       "invalid args `wrongBefore` for command `record_answer`: invalid "
       "value: 10001, expected at most 10000"},
      {"downbeatOffsetMs", 120001,
       "invalid args `downbeatOffsetMs` for command `record_answer`: invalid value: 120001, "
       "expected from -120000 to 120000 milliseconds"},
      {"downbeatOffsetMs", -120001,
       "invalid args `downbeatOffsetMs` for command `record_answer`: invalid value: -120001, "
       "expected from -120000 to 120000 milliseconds"},
      {"downbeatOffsetMs", -40.5,
       "invalid args `downbeatOffsetMs` for command `record_answer`: invalid value: -40.5, "
       "expected an integer"},
      {"downbeatOffsetMs", 18446744073709551615ULL,
       "invalid args `downbeatOffsetMs` for command `record_answer`: invalid value: "
       "18446744073709551615, expected an integer"},
      {"downbeatOffsetMs", "+120 ms",
       "invalid args `downbeatOffsetMs` for command `record_answer`: "
       "[json.exception.type_error.302] type must be number, but is string"},
      {"voicing", "quartal",
       "invalid args `voicing` for command `record_answer`: unknown voicing type `quartal`, "
       "expected one of close, shell, rootlessA, rootlessB, drop2, twoHanded"},
      {"voicing", "Drop2",
       "invalid args `voicing` for command `record_answer`: unknown voicing type `Drop2`, "
       "expected one of close, shell, rootlessA, rootlessB, drop2, twoHanded"},
      {"voicing", "",
       "invalid args `voicing` for command `record_answer`: unknown voicing type ``, "
       "expected one of close, shell, rootlessA, rootlessB, drop2, twoHanded"},
      {"voicing", 2,
       "invalid args `voicing` for command `record_answer`: "
       "[json.exception.type_error.302] type must be string, but is number"},
  };
  for (const Case& c : cases) {
    json args = good_answer();
    if (c.value.is_null()) {
      args.erase(c.key);
    } else {
      args[c.key] = c.value;
    }
    auto answer = call("record_answer", args);
    ASSERT_FALSE(answer.has_value()) << c.key << " " << c.value;
    EXPECT_EQ(answer.error(), c.text);
  }
  // Both commands take the same window of days, so they share the checks: one value just outside
  // each end, a string, and no argument at all.
  for (const char* command : {"practice_summary", "practice_days"}) {
    const std::string prefix = "invalid args `days` for command `" + std::string(command) + "`: ";
    EXPECT_EQ(call(command, {{"days", 0}}).error(),
              prefix + "invalid value: 0, expected a number of days from 1 to 36500");
    EXPECT_EQ(call(command, {{"days", 36501}}).error(),
              prefix + "invalid value: 36501, expected a number of days from 1 to 36500");
    EXPECT_EQ(call(command, {{"days", "30"}}).error(),
              prefix + "[json.exception.type_error.302] type must be number, but is string");
    EXPECT_EQ(call(command).error(), prefix + "command " + command + " missing required key days");
  }
  // Nothing of it reached the record.
  EXPECT_EQ(call("practice_summary", {{"days", 1}}).value(), json::array());
}

TEST_F(PracticeServiceTest, RecordsAnswersAndSummarisesThem) {
  start();
  EXPECT_EQ(call("practice_status").value(), (json{{"recording", true}, {"problem", nullptr}}));
  // Three correct answers for one chord, out of order, so that the median of 1830 has to come from
  // sorting.
  for (int verdict : {1830, 2400, 900}) {
    json args = good_answer();
    args["verdictMs"] = verdict;
    EXPECT_EQ(call("record_answer", args).value(),
              (json{{"recording", true}, {"problem", nullptr}}));
  }
  // A wrong answer for another root gets a row with a count but no times.
  json wrong = good_answer();
  wrong["correct"] = false;
  wrong["root"] = "C";
  wrong["wrongBefore"] = 2;
  ASSERT_TRUE(call("record_answer", wrong).has_value());
  // The same chord as a rootless voicing is a row of its own; null names no type, as absent.
  json rootless = good_answer();
  rootless["voicing"] = "rootlessB";
  rootless["verdictMs"] = 3000;
  ASSERT_TRUE(call("record_answer", rootless).has_value());
  // Lands in the `close` row, as the answers without a voicing do, and raises its count to 4 while
  // its correct answers stay at 3.
  json unnamed = good_answer();
  unnamed["voicing"] = nullptr;
  unnamed["correct"] = false;
  ASSERT_TRUE(call("record_answer", unnamed).has_value());

  // Only correct answers give times. For Eb in `close` these are 900, 1830 and 2400, so the median
  // is 1830 and the 90th percentile is the largest. The C row has none, hence null rather than 0.
  // The comparison also fixes the order of the rows.
  EXPECT_EQ(call("practice_summary", {{"days", 30}}).value(), json::parse(R"([
              {"root": "C", "quality": "min7b5", "inversion": 1, "voicing": "close",
               "answers": 1, "correct": 0, "medianMs": null, "p90Ms": null},
              {"root": "Eb", "quality": "min7b5", "inversion": 1, "voicing": "close",
               "answers": 4, "correct": 3, "medianMs": 1830.0, "p90Ms": 2400},
              {"root": "Eb", "quality": "min7b5", "inversion": 1, "voicing": "rootlessB",
               "answers": 1, "correct": 1, "medianMs": 3000.0, "p90Ms": 3000}
            ])"));
  // Worked out with this machine's own UTC offset, so the test holds in any time zone.
  const std::string today = day_label(local_day_number(kNoon, utc_offset_minutes(kNoon)));
  // Four correct answers took 900, 1830, 2400 and 3000 ms, so the median is the mean of the middle
  // two, 2115. Counting the two wrong ones, at 1830 each, would give 1830.
  EXPECT_EQ(
      call("practice_days", {{"days", 30}}).value(),
      (json::array({{{"day", today}, {"answers", 6}, {"correct", 4}, {"medianMs", 2115.0}}})));

  // A month later the answers have left a 30-day window but not a 31-day one.
  now_ += 30 * kMsPerDay;
  // The answers are now exactly 30 days old. Counting the day of practice as well as today makes
  // 31 days, the smallest window that still holds them.
  EXPECT_EQ(call("practice_days", {{"days", 30}}).value(), json::array());
  EXPECT_EQ(call("practice_days", {{"days", 31}}).value().size(), 1U);
}

// A run that record_run accepts. Its members depend on each other: correctCount may not exceed
// chordCount, meanOffsetMs needs at least one correct chord, and the slowest chord needs
// meanOffsetMs.
json good_run() {
  return {{"form", "jazzBlues"},      {"key", "F"},         {"chordCount", 17},
          {"correctCount", 15},       {"meanOffsetMs", 40}, {"slowestRoot", "G"},
          {"slowestQuality", "dom7"}, {"durationMs", 28800}};
}

TEST_F(PracticeServiceTest, RefusesBadRunsWithExactTexts) {
  start();
  struct Case {
    // A list, because some rules only show once two members are changed together.
    std::vector<std::pair<std::string, json>> changes;  // null: the member is left out
    std::string text;
  };
  const std::string run = "` for command `record_run`: ";
  // The message names the first member that breaks a rule. With correctCount 0, the offset of 40
  // left in place is the contradiction. Without meanOffsetMs the blame falls on slowestRoot, and
  // once that is gone too, on slowestQuality. Leaving out slowestQuality alone is a missing key,
  // because a slowest root was given. 18 correct chords are refused only because this run has 17.
  const std::vector<Case> cases = {
      {{{"form", nullptr}},
       "invalid args `form" + run + "command record_run missing required key form"},
      {{{"form", "blues 12"}},
       "invalid args `form" + run +
           "invalid form `blues 12`, expected a form id of at most 32 letters, digits, `_` or `-`"},
      {{{"form", std::string(33, 'a')}},
       "invalid args `form" + run + "invalid form `" + std::string(33, 'a') +
           "`, expected a form id of at most 32 letters, digits, `_` or `-`"},
      {{{"key", "F#"}},
       "invalid args `key" + run +
           "unknown root `F#`, expected one of C, Db, D, Eb, E, F, Gb, G, Ab, A, Bb, B"},
      {{{"chordCount", 0}},
       "invalid args `chordCount" + run +
           "invalid value: 0, expected a number of chords from 1 "
           "to 1024"},
      {{{"chordCount", 1025}},
       "invalid args `chordCount" + run +
           "invalid value: 1025, expected a number of chords from 1 to 1024"},
      {{{"correctCount", 18}},
       "invalid args `correctCount" + run + "invalid value: 18, expected at most chordCount (17)"},
      {{{"correctCount", -1}},
       "invalid args `correctCount" + run + "invalid value: -1, expected an unsigned integer"},
      {{{"meanOffsetMs", 120001}},
       "invalid args `meanOffsetMs" + run +
           "invalid value: 120001, expected from -120000 to 120000 milliseconds"},
      {{{"meanOffsetMs", 12.5}},
       "invalid args `meanOffsetMs" + run + "invalid value: 12.5, expected an integer"},
      {{{"correctCount", 0}},
       "invalid args `meanOffsetMs" + run +
           "invalid value: 40, expected none when no chord was correct (correctCount 0)"},
      {{{"meanOffsetMs", nullptr}},
       "invalid args `slowestRoot" + run + "expected no slowest chord without meanOffsetMs"},
      {{{"meanOffsetMs", nullptr}, {"slowestRoot", nullptr}},
       "invalid args `slowestQuality" + run + "expected no slowest chord without meanOffsetMs"},
      {{{"slowestQuality", nullptr}},
       "invalid args `slowestQuality" + run +
           "command record_run missing required key slowestQuality"},
      {{{"slowestRoot", "H"}},
       "invalid args `slowestRoot" + run +
           "unknown root `H`, expected one of C, Db, D, Eb, E, F, Gb, G, Ab, A, Bb, B"},
      {{{"slowestQuality", "G7"}},
       "invalid args `slowestQuality" + run + "unknown chord quality `G7`"},
      {{{"durationMs", 86400001}},
       "invalid args `durationMs" + run +
           "invalid value: 86400001, expected at most 86400000 milliseconds"},
      {{{"durationMs", "28 s"}},
       "invalid args `durationMs" + run +
           "[json.exception.type_error.302] type must be number, but is string"},
  };
  for (const Case& c : cases) {
    json args = good_run();
    for (const auto& [key, value] : c.changes) {
      if (value.is_null()) {
        args.erase(key);
      } else {
        args[key] = value;
      }
    }
    auto answer = call("record_run", args);
    // Prints all the arguments, since a case may have changed more than one.
    ASSERT_FALSE(answer.has_value()) << args.dump();
    EXPECT_EQ(answer.error(), c.text);
  }
  const std::string list = "` for command `list_runs`: ";
  // The limit runs from 1 to 500, and both neighbours are refused. Form and key filter only as a
  // pair; the message names the one that is missing, not the one that was sent.
  const std::vector<std::pair<json, std::string>> queries = {
      {json::object(),
       "invalid args `limit" + list + "command list_runs missing required key limit"},
      {{{"limit", 0}},
       "invalid args `limit" + list + "invalid value: 0, expected a number of runs from 1 to 500"},
      {{{"limit", 501}},
       "invalid args `limit" + list +
           "invalid value: 501, expected a number of runs from 1 to 500"},
      {{{"limit", 5}, {"form", "jazzBlues"}},
       "invalid args `key" + list + "expected form and key together, or neither"},
      {{{"limit", 5}, {"key", "C"}},
       "invalid args `form" + list + "expected form and key together, or neither"},
      {{{"limit", 5}, {"form", "jazz blues"}, {"key", "C"}},
       "invalid args `form" + list +
           "invalid form `jazz blues`, expected a form id of at most 32 letters, digits, `_` or "
           "`-`"},
      {{{"limit", 5}, {"form", "jazzBlues"}, {"key", "c"}},
       "invalid args `key" + list +
           "unknown root `c`, expected one of C, Db, D, Eb, E, F, Gb, G, Ab, A, Bb, B"},
  };
  for (const auto& [args, text] : queries) {
    auto answer = call("list_runs", args);
    ASSERT_FALSE(answer.has_value()) << args.dump();
    EXPECT_EQ(answer.error(), text);
  }
  // Nothing of it reached the record.
  EXPECT_EQ(call("list_runs", {{"limit", 500}}).value(), json::array());
}

// A run is recorded when its pass ends, so it started as long before as it lasted.
TEST_F(PracticeServiceTest, RecordsRunsAndListsThemPerFormAndKey) {
  start();
  EXPECT_EQ(call("record_run", good_run()).value(),
            (json{{"recording", true}, {"problem", nullptr}}));
  now_ += 60'000;
  // A run without a correct chord has no mean offset and no slowest chord. One member is erased
  // and the others set to null, since both ways of giving nothing must be accepted.
  json none_right = good_run();
  none_right["correctCount"] = 0;
  none_right["meanOffsetMs"] = nullptr;
  none_right.erase("slowestRoot");
  none_right["slowestQuality"] = nullptr;
  // With no duration, the start equals the time of recording.
  none_right["durationMs"] = 0;
  ASSERT_TRUE(call("record_run", none_right).has_value());
  now_ += 60'000;
  // A later run in another key, which the filtered list must leave out. Its negative offset also
  // shows that the sign survives storage.
  json in_c = good_run();
  in_c["key"] = "C";
  in_c["meanOffsetMs"] = -25;
  ASSERT_TRUE(call("record_run", in_c).has_value());

  // Newest first. Run 2 was recorded at noon plus 60000 ms and lasted 0, so that is its start; run
  // 1 was recorded at noon after 28800 ms and so began before noon. The two slowest members come
  // back as one object, or as null when there is no slowest chord.
  EXPECT_EQ(call("list_runs", {{"limit", 10}, {"form", "jazzBlues"}, {"key", "F"}}).value(),
            json::parse(R"([
              {"id": 2, "form": "jazzBlues", "key": "F", "startedAt": )" +
                        std::to_string(kNoon + 60'000) + R"(, "chordCount": 17,
               "correctCount": 0, "meanOffsetMs": null, "slowest": null, "durationMs": 0},
              {"id": 1, "form": "jazzBlues", "key": "F", "startedAt": )" +
                        std::to_string(kNoon - 28'800) + R"(, "chordCount": 17,
               "correctCount": 15, "meanOffsetMs": 40,
               "slowest": {"root": "G", "quality": "dom7"}, "durationMs": 28800}
            ])"));
  // Without a filter the limit applies across all forms and keys, so the one run returned is the
  // last recorded.
  auto newest = call("list_runs", {{"limit", 1}}).value();
  ASSERT_EQ(newest.size(), 1U);
  EXPECT_EQ(newest[0]["key"], "C");
  EXPECT_EQ(newest[0]["meanOffsetMs"], -25);
  // Runs are not answers: the chords of a pass come through record_answer, one by one.
  EXPECT_EQ(call("practice_summary", {{"days", 1}}).value(), json::array());
}

TEST_F(PracticeServiceTest, SaysOnceThatADamagedRecordWasReplaced) {
  // The folder has to exist before the damaged file can be put in it, and both must be there
  // before start() opens the record.
  fs::create_directories(record_file_.parent_path());
  write_file(record_file_, "SQLite format 2 and then some nonsense ..........................");
  start();
  auto first = call("practice_status").value();
  EXPECT_EQ(first["recording"], true);
  EXPECT_EQ(first["problem"]["kind"], "damaged");
  // Only the beginning is compared; the rest of the moved file's name is left open.
  EXPECT_TRUE(first["problem"]["message"].get<std::string>().starts_with(
      "The practice record was damaged; it has been moved aside to " + record_file_.string() +
      ".damaged-"));
  // Practice goes on in the new record, and the problem is not said again.
  EXPECT_EQ(call("record_answer", good_answer()).value(),
            (json{{"recording", true}, {"problem", nullptr}}));
  EXPECT_EQ(call("practice_status").value()["problem"], nullptr);
  EXPECT_EQ(call("practice_summary", {{"days", 1}}).value().size(), 1U);
}

// Damage found while the program runs: the answer goes into a new record all the same.
TEST_F(PracticeServiceTest, StartsOverWhenTheRecordIsDamagedWhileInUse) {
  // The first answer makes a sound record with something in it, so the damage below meets a
  // database already in use.
  start();
  ASSERT_TRUE(call("record_answer", good_answer()).has_value());
  {
    // Everything into the main file, whose pages after the first are then overwritten.
    auto db =
        sqlite::Connection::open(record_file_.string(), sqlite::Connection::Mode::kReadWriteCreate);
    // SQLite reads newer pages from the write-ahead log before the main file. Unless the log is
    // emptied into that file first, intact copies there could hide the damage.
    ASSERT_TRUE(db->execute("PRAGMA wal_checkpoint(TRUNCATE)"));
  }
  std::string bytes = read_file(record_file_);
  // Guards the fill below, whose start would lie beyond the end of a shorter file.
  ASSERT_GT(bytes.size(), 4096U);
  // The first 4096 bytes keep the SQLite header, so the file still passes for a database and the
  // damage shows only when later pages are read.
  std::fill(bytes.begin() + 4096, bytes.end(), '\x5a');
  write_file(record_file_, bytes);

  // A single call meets the damage, moves to a new record and stores its answer there, so it
  // reports recording and the problem together.
  auto status = call("record_answer", good_answer()).value();
  EXPECT_EQ(status["recording"], true);
  EXPECT_EQ(status["problem"]["kind"], "damaged");
  // One answer, not two: the earlier one stayed behind in the damaged file.
  EXPECT_EQ(call("practice_summary", {{"days", 1}}).value()[0]["answers"], 1);
}

// A record that could not be opened at start is tried again at the next answer; failing
// the same way again is not said again.
TEST_F(PracticeServiceTest, ARecordThatCouldNotBeOpenedIsTriedAgainAtTheNextAnswer) {
  // A plain file at the folder's path keeps the folder from being created, and with it the record.
  // Unlike file permissions, this also stops root.
  write_file(record_file_.parent_path(), "a file where the folder should be");
  start();
  auto status = call("practice_status").value();
  EXPECT_EQ(status["recording"], false);
  EXPECT_EQ(status["problem"]["kind"], "unwritable");
  // The record is tried again here and fails in the same way, so recording stays false but no
  // problem is repeated.
  EXPECT_EQ(call("record_answer", good_answer()).value(),
            (json{{"recording", false}, {"problem", nullptr}}));

  // Clears the path; the next answer opens the record without a restart.
  fs::remove(record_file_.parent_path());
  EXPECT_EQ(call("record_answer", good_answer()).value(),
            (json{{"recording", true}, {"problem", nullptr}}));
  // Only the answer given after the path was cleared counts. The one refused before it was not
  // kept for later.
  EXPECT_EQ(call("practice_summary", {{"days", 1}}).value()[0]["answers"], 1);
}

// A full disk, freed again: the status follows the last write, whether the record could not
// be opened at start or an answer could not be written. The disk is a small tmpfs mounted in
// a mount namespace of the child process's own, gone with it.
TEST_F(PracticeServiceTest, RecordsAgainOnceAFullDiskIsFreed) {
  if (geteuid() != 0) {
    GTEST_SKIP() << "mounting a small tmpfs needs root";
  }
  // In this style the child starts the test program anew and runs this test up to EXPECT_EXIT,
  // instead of forking a process that may have threads. Everything above that line therefore runs
  // in both processes, and the service is started only inside in_child.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  const fs::path disk = folder_.path() / "disk";
  fs::create_directories(disk);
  record_file_ = disk / "data" / "practice.sqlite3";
  const fs::path filler = disk / "filler";
  // Fills the disk to the last byte.
  const auto fill = [&filler] {
    std::FILE* file = std::fopen(filler.c_str(), "ab");
    const std::string block(4096, 'x');
    // Flushes after every block so that a full disk shows at once; otherwise stdio could hold the
    // data and report success.
    while (std::fwrite(block.data(), 1, block.size(), file) == block.size() &&
           std::fflush(file) == 0) {
    }
    std::fclose(file);
  };
  const auto in_child = [&] {
    // The order matters. The child first gets its own mount namespace, then makes all mounts
    // private so that nothing spreads back to the system, and only then mounts the 512 KiB disk.
    if (unshare(CLONE_NEWNS) != 0 ||
        mount("none", "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
        mount("tmpfs", disk.c_str(), "tmpfs", 0, "size=512k") != 0) {
      std::fprintf(stderr, "cannot mount a tmpfs: %s\n", std::strerror(errno));
      // Exit code 2 tells a failed mount from code 1, a wrong sequence of answers. Either one
      // fails the test.
      std::_Exit(2);
    }
    // The disk is full before the service starts, so the first failure is in opening the record.
    fill();
    start();
    std::vector<json> seen;
    seen.push_back(call("practice_status").value());
    fs::remove(filler);
    // With space again, this answer opens the record and is the first one stored.
    seen.push_back(call("record_answer", good_answer()).value());
    // Full once more, but now with the record open, so the failures come from writing: the first
    // is reported, the second is the same and stays silent.
    fill();
    seen.push_back(call("record_answer", good_answer()).value());
    seen.push_back(call("record_answer", good_answer()).value());
    fs::remove(filler);
    seen.push_back(call("record_answer", good_answer()).value());
    // Counts 2, the answers sent while there was space. Those refused on the full disk are not
    // made up for later.
    seen.push_back(call("practice_summary", {{"days", 1}}).value()[0]["answers"]);
    fill();
    // A successful write came in between, so this failure is new and is told again, this time
    // naming the run.
    seen.push_back(call("record_run", good_run()).value());
    // One entry for each step above, in the same order; a step added there needs its entry here.
    const std::vector<json> expected = {
        {{"recording", false},
         {"problem",
          {{"kind", "unwritable"},
           {"message", "The practice record " + record_file_.string() +
                           " cannot be written (database or disk is full); practice goes "
                           "on unrecorded"}}}},
        {{"recording", true}, {"problem", nullptr}},
        {{"recording", false},
         {"problem",
          {{"kind", "notRecorded"},
           {"message", "The answer could not be recorded: database or disk is full"}}}},
        {{"recording", false}, {"problem", nullptr}},
        {{"recording", true}, {"problem", nullptr}},
        2,
        {{"recording", false},
         {"problem",
          {{"kind", "notRecorded"},
           {"message", "The run could not be recorded: database or disk is full"}}}},
    };
    // The child's results reach the parent only as an exit code, so the answers are printed for
    // the failure report.
    for (const json& status : seen) {
      std::fprintf(stderr, "%s\n", status.dump().c_str());
    }
    // _Exit runs no destructors, so the service has to be shut down by hand.
    service_.reset();
    std::_Exit(seen == expected ? 0 : 1);
  };
  EXPECT_EXIT(in_child(), ::testing::ExitedWithCode(0), "");
}

TEST_F(PracticeServiceTest, ExportsEveryAnswerAsCsvWithoutOverwriting) {
  start();
  // Three answers that differ in the optional columns: none given, an offset of null, and both an
  // offset and a voicing. The first and second must export alike there, with an empty offset and
  // `close`.
  json progression = good_answer();
  progression["mode"] = "251";
  progression["correct"] = false;
  progression["downbeatOffsetMs"] = nullptr;
  json in_time = good_answer();
  in_time["downbeatOffsetMs"] = -40;
  in_time["voicing"] = "drop2";
  ASSERT_TRUE(call("record_answer", good_answer()).has_value());
  // Moves the clock by a fraction of a minute, so that seconds and milliseconds both show in the
  // later two rows.
  now_ += 1500;
  ASSERT_TRUE(call("record_answer", progression).has_value());
  ASSERT_TRUE(call("record_answer", in_time).has_value());

  auto first = call("export_practice");
  ASSERT_TRUE(first.has_value()) << first.error();
  const std::string day = day_label(local_day_number(kNoon, utc_offset_minutes(kNoon)));
  // The name carries the local day, not the UTC one, as do the times in the rows.
  const fs::path first_file = documents_ / ("keyvane-practice-" + day + ".csv");
  EXPECT_EQ(first.value(), first_file.string());
  const std::string at = iso_local_time(kNoon, utc_offset_minutes(kNoon));
  const std::string later = iso_local_time(kNoon + 1500, utc_offset_minutes(kNoon));
  // An answer given without the metronome has an empty offset. The voicing type came last,
  // after the columns that readers may take by position.
  const std::string csv =
      "answered_at,root,quality,inversion,mode,first_key_ms,verdict_ms,correct,wrong_before,"
      "downbeat_offset_ms,voicing\r\n" +
      at + ",Eb,min7b5,1,random,420,1830,true,0,,close\r\n" + later +
      ",Eb,min7b5,1,251,420,1830,false,0,,close\r\n" + later +
      ",Eb,min7b5,1,random,420,1830,true,0,-40,drop2\r\n";
  // Compared byte for byte, including the CR LF line ends and the one after the last row.
  EXPECT_EQ(read_file(first_file), csv);

  // The second export of the day gets a name of its own; the first file stays as it was.
  auto second = call("export_practice");
  ASSERT_TRUE(second.has_value());
  const fs::path second_file = documents_ / ("keyvane-practice-" + day + "-2.csv");
  EXPECT_EQ(second.value(), second_file.string());
  EXPECT_EQ(read_file(first_file), csv);
  // An export holds the whole record each time, not only what is new since the last one.
  EXPECT_EQ(read_file(second_file), csv);
  // A link planted under the next name is not followed.
  fs::create_symlink(folder_.path() / "elsewhere",
                     documents_ / ("keyvane-practice-" + day + "-3.csv"));
  // The link points at nothing, so a test for existence that follows links would call the name
  // free. It has to count as taken, which moves the export on to -4.
  EXPECT_EQ(call("export_practice").value(),
            (documents_ / ("keyvane-practice-" + day + "-4.csv")).string());
  // Writing through the link would have created this file.
  EXPECT_FALSE(fs::exists(folder_.path() / "elsewhere"));

  // One report for each export that succeeded; the name skipped over is not reported.
  EXPECT_EQ(exported_.size(), 3U);
  EXPECT_EQ(exported_[0], first_file);
}

TEST(PracticeCsv, QuotesFieldsAsRfc4180Says) {
  struct Case {
    std::string in, out;
  };
  // A comma, a double quote, CR or LF puts the field in quotes, and inner quotes are doubled.
  // Everything else passes unchanged, including an empty field and one in single quotes.
  for (const Case& c : std::vector<Case>{
           {"random", "random"},
           {"", ""},
           {"a,b", "\"a,b\""},
           {"say \"hi\"", "\"say \"\"hi\"\"\""},
           {"two\nlines", "\"two\nlines\""},
           {"cr\r", "\"cr\r\""},
           {"'=1+1'", "'=1+1'"},
       }) {
    EXPECT_EQ(csv_field(c.in), c.out) << c.in;
  }
}

TEST(PracticeLocalTime, FormatsLocalTimesFromTheRecordedOffset) {
  struct Case {
    std::int64_t at;
    int offset;
    std::string iso, day, stamp;
  };
  // The offset in minutes is added to the UTC time before the date is taken: noon plus 13 hours is
  // 01:00 on the 11th, noon minus 12:30 is 23:30 on the 9th. The milliseconds appear in the ISO
  // form only. The last row is a leap day in a century year, which exists because 2000 is
  // divisible by 400.
  for (const Case& c : std::vector<Case>{
           {kNoon + 123, 0, "2025-03-10T12:00:00.123+00:00", "2025-03-10", "20250310-120000"},
           {kNoon, 13 * 60, "2025-03-11T01:00:00.000+13:00", "2025-03-11", "20250311-010000"},
           {kNoon, -(12 * 60 + 30), "2025-03-09T23:30:00.000-12:30", "2025-03-09",
            "20250309-233000"},
           {951'825'600'000, 0, "2000-02-29T12:00:00.000+00:00", "2000-02-29", "20000229-120000"},
       }) {
    // All three texts come from the same time and offset, so they must agree on the day.
    EXPECT_EQ(iso_local_time(c.at, c.offset), c.iso);
    EXPECT_EQ(day_label(local_day_number(c.at, c.offset)), c.day);
    EXPECT_EQ(file_stamp(c.at, c.offset), c.stamp);
  }
}

// The ids come from the page's theory tables; the record takes those and nothing near them.
TEST(PracticeChordIds, AcceptThePagesIdsOnly) {
  for (const std::string_view id : {"C", "Db", "F", "Bb", "B"}) {
    EXPECT_TRUE(is_root_id(id)) << id;
  }
  // Near misses: lower case, a sharp, a trailing space, a letter that names no root here, another
  // spelling of B, and an id from the quality table.
  for (const std::string_view id : {"", "c", "C#", "Db ", "H", "Cb", "maj7"}) {
    EXPECT_FALSE(is_root_id(id)) << id;
  }
  for (const std::string_view id : {"maj7", "dom7s9", "min7b5", "69", "m69", "add9"}) {
    EXPECT_TRUE(is_quality_id(id)) << id;
  }
  // A prefix such as `maj` is not enough, and `dom7#9` is refused although `dom7s9` is an id.
  for (const std::string_view id : {"", "Maj7", "maj7 ", "maj", "7", "dom7#9", "C"}) {
    EXPECT_FALSE(is_quality_id(id)) << id;
  }
  for (const std::string_view id :
       {"close", "shell", "rootlessA", "rootlessB", "drop2", "twoHanded"}) {
    EXPECT_TRUE(is_voicing_type_id(id)) << id;
  }
  // Matching is exact and case-sensitive, so `rootlessa` and the bare `rootless` are both refused.
  for (const std::string_view id : {"", "Close", "rootless", "rootlessa", "drop3", "maj7"}) {
    EXPECT_FALSE(is_voicing_type_id(id)) << id;
  }
}

}  // namespace
}  // namespace keyvane::practice
