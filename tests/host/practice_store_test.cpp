// The practice record against real files: migrations, summaries from inserted answers (those
// of tests/fixtures/practice-summary.json), a damaged file moved aside, a folder that cannot
// be written.

#include "practice/practice_store.hpp"

#include <gtest/gtest.h>
#ifndef _WIN32
#include <unistd.h>
#endif

#include <algorithm>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "practice/local_time.hpp"
#include "practice/schema.hpp"
#include "test_files.hpp"

namespace keyvane::practice {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;
using testing_support::read_file;
using testing_support::TemporaryFolder;
using testing_support::write_file;

// 2025-03-10 00:00:00 UTC, a Monday.
constexpr std::int64_t kMarch10 = 1'741'564'800'000;
constexpr std::int64_t kHour = 3'600'000;

// Every test runs in a fixed zone, two hours ahead of UTC unless it says otherwise, whatever
// the machine's.
class FixedZone {
 public:
  explicit FixedZone(const char* zone = "XST-02") {
    const char* saved = std::getenv("TZ");
    saved_ = saved != nullptr ? std::optional<std::string>(saved) : std::nullopt;
    testing_support::set_environment("TZ", zone);
    testing_support::reread_time_zone();
  }
  ~FixedZone() {
    if (saved_) {
      testing_support::set_environment("TZ", saved_->c_str());
    } else {
      testing_support::unset_environment("TZ");
    }
    testing_support::reread_time_zone();
  }

 private:
  std::optional<std::string> saved_;
};

RecordedAnswer answer_at(std::int64_t at, std::string root, std::string quality, int inversion,
                         bool correct, std::int64_t verdict_ms, int offset_min = 120) {
  return {.answer = {.root = std::move(root),
                     .quality = std::move(quality),
                     .inversion = inversion,
                     .mode = "random",
                     .first_key_ms = verdict_ms / 2,
                     .verdict_ms = verdict_ms,
                     .correct = correct,
                     .wrong_before = 0,
                     .downbeat_offset_ms = std::nullopt},
          .answered_at_ms = at,
          .utc_offset_min = offset_min};
}

template <typename T>
json or_null(const std::optional<T>& value) {
  return value ? json(*value) : json(nullptr);
}

std::int64_t count_rows(const fs::path& file) {
  auto db = sqlite::Connection::open(file.string(), sqlite::Connection::Mode::kReadOnly);
  auto query = db->prepare("SELECT count(*) FROM answers");
  EXPECT_TRUE(query.has_value());
  EXPECT_TRUE(query->step().value_or(false));
  return query->integer(0);
}

class PracticeStoreTest : public ::testing::Test {
 protected:
  FixedZone zone_;
  TemporaryFolder folder_;
  fs::path file_ = folder_.path() / "app" / "practice.sqlite3";
};

TEST_F(PracticeStoreTest, StartsAnEmptyRecordInWalModeAtTheCurrentVersion) {
  auto opened = PracticeStore::open(file_, kMarch10);
  ASSERT_TRUE(opened.store.has_value());
  EXPECT_FALSE(opened.problem.has_value());
  ASSERT_TRUE(opened.store->record(answer_at(kMarch10, "C", "maj7", 0, true, 900)));

  auto db = sqlite::Connection::open(file_.string(), sqlite::Connection::Mode::kReadOnly);
  auto version = db->prepare("PRAGMA user_version");
  ASSERT_TRUE(version->step().value_or(false));
  EXPECT_EQ(version->integer(0), kSchemaVersion);
  auto journal = db->prepare("PRAGMA journal_mode");
  ASSERT_TRUE(journal->step().value_or(false));
  EXPECT_EQ(journal->text(0), "wal");
  EXPECT_EQ(count_rows(file_), 1);
  // The summaries read a range of the per-day table's key, not the answers.
  auto plan = db->prepare(
      "EXPLAIN QUERY PLAN SELECT root, quality, inversion, answers, correct, "
      "correct_times FROM chord_days WHERE day >= 20000");
  ASSERT_TRUE(plan->step().value_or(false));
  EXPECT_EQ(plan->text(3), "SEARCH chord_days USING PRIMARY KEY (day>?)");
}

TEST_F(PracticeStoreTest, MigratesAnOldFileKeepingItsAnswers) {
  fs::create_directories(file_.parent_path());
  {
    auto db = sqlite::Connection::open(file_.string(), sqlite::Connection::Mode::kReadWriteCreate);
    ASSERT_TRUE(migrate_to(*db, 1));
    auto insert = db->prepare(
        "INSERT INTO answers (answered_at, root, quality, inversion, mode, first_key_ms, "
        "verdict_ms, correct, wrong_before) VALUES (?1, 'Eb', 'min7', 2, '251', 300, 1200, 1, 0)");
    // 23:00 UTC on the 9th is 01:00 on the 10th two hours east.
    insert->bind(1, kMarch10 - kHour);
    ASSERT_TRUE(insert->run());
  }
  auto opened = PracticeStore::open(file_, kMarch10);
  ASSERT_TRUE(opened.store.has_value());
  EXPECT_FALSE(opened.problem.has_value());

  // The old row took the zone's offset at its time, which puts it on the 10th.
  auto days = opened.store->days(local_day_number(kMarch10, 120));
  ASSERT_TRUE(days.has_value());
  ASSERT_EQ(days->size(), 1U);
  EXPECT_EQ((*days)[0].day, "2025-03-10");
  std::vector<RecordedAnswer> all;
  ASSERT_TRUE(opened.store->each_answer([&](const RecordedAnswer& a) {
    all.push_back(a);
    return true;
  }));
  ASSERT_EQ(all.size(), 1U);
  EXPECT_EQ(all[0].utc_offset_min, 120);
  EXPECT_EQ(all[0].answer.mode, "251");
  EXPECT_EQ(all[0].answer.verdict_ms, 1200);
  EXPECT_FALSE(all[0].answer.downbeat_offset_ms.has_value());

  // Answers recorded after the migration keep their offset from the downbeat.
  RecordedAnswer in_time = answer_at(kMarch10, "C", "maj7", 0, true, 900);
  in_time.answer.downbeat_offset_ms = -35;
  ASSERT_TRUE(opened.store->record(in_time));
  all.clear();
  ASSERT_TRUE(opened.store->each_answer([&](const RecordedAnswer& a) {
    all.push_back(a);
    return true;
  }));
  ASSERT_EQ(all.size(), 2U);
  EXPECT_EQ(all[1].answer.downbeat_offset_ms, -35);
}

// A record of the last version before voicing types, made as that version wrote it: every
// answer comes back, in close position, and the summaries tell the types apart from then on.
TEST_F(PracticeStoreTest, MigratesARecordFromBeforeVoicingTypesKeepingEveryRow) {
  fs::create_directories(file_.parent_path());
  const std::int64_t day = local_day_number(kMarch10, 120);
  {
    auto db = sqlite::Connection::open(file_.string(), sqlite::Connection::Mode::kReadWriteCreate);
    ASSERT_TRUE(migrate_to(*db, 3));
    ASSERT_TRUE(db->execute(
        "INSERT INTO answers (answered_at, utc_offset_min, root, quality, inversion, mode, "
        "first_key_ms, verdict_ms, correct, wrong_before, downbeat_offset_ms) VALUES "
        "(1741564800000, 120, 'Eb', 'min7', 2, 'random', 300, 700, 0, 0, NULL), "
        "(1741564801000, 120, 'Eb', 'min7', 2, 'random', 300, 1200, 1, 1, NULL), "
        "(1741564802000, 120, 'D', 'dom7', 0, '251', 200, 900, 1, 0, -20)"));
    auto tally = db->prepare(
        "INSERT INTO chord_days VALUES (?1, 'Eb', 'min7', 2, 2, 1, '1200'), "
        "(?1, 'D', 'dom7', 0, 1, 1, '900')");
    tally->bind(1, day);
    ASSERT_TRUE(tally->run());
  }
  auto opened = PracticeStore::open(file_, kMarch10);
  ASSERT_TRUE(opened.store.has_value());
  EXPECT_FALSE(opened.problem.has_value());
  PracticeStore& store = *opened.store;

  std::vector<std::string> rows;
  ASSERT_TRUE(store.each_answer([&](const RecordedAnswer& a) {
    rows.push_back(a.answer.root + " " + a.answer.mode + " " + std::to_string(a.answer.verdict_ms) +
                   " " + std::to_string(a.answer.downbeat_offset_ms.value_or(0)) + " " +
                   a.answer.voicing);
    return true;
  }));
  EXPECT_EQ(rows, (std::vector<std::string>{"Eb random 700 0 close", "Eb random 1200 0 close",
                                            "D 251 900 -20 close"}));

  // The same chord on the same day: in close position it adds to the old row, as a shell it
  // is a row of its own.
  RecordedAnswer close = answer_at(kMarch10 + kHour, "Eb", "min7", 2, true, 1000);
  RecordedAnswer shell = answer_at(kMarch10 + kHour, "Eb", "min7", 2, true, 2000);
  shell.answer.voicing = "shell";
  ASSERT_TRUE(store.record(close));
  ASSERT_TRUE(store.record(shell));
  auto summary = store.summary(day);
  ASSERT_TRUE(summary.has_value());
  std::vector<std::string> got;
  for (const ChordSummary& chord : *summary) {
    got.push_back(chord.root + " " + chord.quality + " " + std::to_string(chord.inversion) + " " +
                  chord.voicing + " " + std::to_string(chord.answers) + "/" +
                  std::to_string(chord.correct) + " " +
                  std::to_string(chord.median_ms.value_or(-1)));
  }
  EXPECT_EQ(got, (std::vector<std::string>{"D dom7 0 close 1/1 900.000000",
                                           "Eb min7 2 close 3/2 1100.000000",
                                           "Eb min7 2 shell 1/1 2000.000000"}));
  auto days = store.days(day);
  ASSERT_TRUE(days.has_value());
  ASSERT_EQ(days->size(), 1U);
  EXPECT_EQ((*days)[0].answers, 5);
  EXPECT_EQ(count_rows(file_), 5);
}

// A record from before runs were kept: its answers stay, and runs are kept and listed from
// then on, per form and key, newest first.
TEST_F(PracticeStoreTest, MigratesARecordFromBeforeRunsAndListsRunsNewestFirst) {
  fs::create_directories(file_.parent_path());
  {
    auto db = sqlite::Connection::open(file_.string(), sqlite::Connection::Mode::kReadWriteCreate);
    ASSERT_TRUE(migrate_to(*db, 4));
    ASSERT_TRUE(db->execute(
        "INSERT INTO answers (answered_at, utc_offset_min, root, quality, inversion, mode, "
        "first_key_ms, verdict_ms, correct, wrong_before, downbeat_offset_ms, voicing) VALUES "
        "(1741564800000, 120, 'G', 'dom7', 0, 'jazzBlues', 100, 400, 1, 0, 40, 'shell')"));
  }
  auto opened = PracticeStore::open(file_, kMarch10);
  ASSERT_TRUE(opened.store.has_value());
  EXPECT_FALSE(opened.problem.has_value());
  PracticeStore& store = *opened.store;
  EXPECT_EQ(count_rows(file_), 1);
  auto none = store.runs({.form = std::nullopt, .key = std::nullopt, .limit = 10});
  ASSERT_TRUE(none.has_value());
  EXPECT_TRUE(none->empty());

  const FormRun blues{.form = "jazzBlues",
                      .key = "F",
                      .chord_count = 17,
                      .correct_count = 15,
                      .mean_offset_ms = -12,
                      .slowest = ChordName{"Gb", "dim7"},
                      .duration_ms = 28'800};
  FormRun missed = blues;
  missed.correct_count = 0;
  missed.mean_offset_ms = std::nullopt;
  missed.slowest = std::nullopt;
  FormRun in_bb = blues;
  in_bb.key = "Bb";
  // Recorded out of order of their start: the list goes by when each started.
  ASSERT_TRUE(store.record_run(kMarch10 + 2 * kHour, blues));
  ASSERT_TRUE(store.record_run(kMarch10 + 3 * kHour, in_bb));
  ASSERT_TRUE(store.record_run(kMarch10 + kHour, missed));
  ASSERT_TRUE(store.record_run(kMarch10 + 4 * kHour, blues));

  auto in_f = store.runs({.form = "jazzBlues", .key = "F", .limit = 10});
  ASSERT_TRUE(in_f.has_value());
  std::vector<std::string> got;
  for (const RecordedRun& r : *in_f) {
    got.push_back(std::to_string((r.started_at_ms - kMarch10) / kHour) + " " + r.run.key + " " +
                  std::to_string(r.run.correct_count) + "/" + std::to_string(r.run.chord_count) +
                  " " + std::to_string(r.run.mean_offset_ms.value_or(999)) + " " +
                  (r.run.slowest ? r.run.slowest->root + r.run.slowest->quality : "-") + " " +
                  std::to_string(r.run.duration_ms));
  }
  EXPECT_EQ(got, (std::vector<std::string>{"4 F 15/17 -12 Gbdim7 28800",
                                           "2 F 15/17 -12 Gbdim7 28800", "1 F 0/17 999 - 28800"}));
  // Ids as the answers have them: one per row, in the order written.
  EXPECT_GT((*in_f)[0].id, (*in_f)[1].id);

  auto newest_two = store.runs({.form = std::nullopt, .key = std::nullopt, .limit = 2});
  ASSERT_TRUE(newest_two.has_value());
  ASSERT_EQ(newest_two->size(), 2U);
  EXPECT_EQ((*newest_two)[0].run.key, "F");
  EXPECT_EQ((*newest_two)[1].run.key, "Bb");
  auto other_form = store.runs({.form = "rhythmChanges", .key = "F", .limit = 10});
  ASSERT_TRUE(other_form.has_value());
  EXPECT_TRUE(other_form->empty());

  // The listing of one form and key reads its index in order: no sort of the whole table.
  auto db = sqlite::Connection::open(file_.string(), sqlite::Connection::Mode::kReadOnly);
  auto plan = db->prepare(
      "EXPLAIN QUERY PLAN SELECT duration_ms FROM runs WHERE form_id = 'a' AND key_root = 'C' "
      "ORDER BY started_at DESC, id DESC LIMIT 5");
  ASSERT_TRUE(plan->step().value_or(false));
  EXPECT_EQ(plan->text(3),
            "SEARCH runs USING INDEX runs_by_form_and_key (form_id=? AND key_root=?)");
  EXPECT_FALSE(plan->step().value_or(true)) << plan->text(3);
}

TEST_F(PracticeStoreTest, LeavesAFileOfANewerVersionAlone) {
  fs::create_directories(file_.parent_path());
  {
    auto db = sqlite::Connection::open(file_.string(), sqlite::Connection::Mode::kReadWriteCreate);
    ASSERT_TRUE(db->execute("CREATE TABLE future (x); PRAGMA user_version = 99"));
  }
  const std::string before = read_file(file_);
  auto opened = PracticeStore::open(file_, kMarch10);
  EXPECT_FALSE(opened.store.has_value());
  ASSERT_TRUE(opened.problem.has_value());
  EXPECT_EQ(opened.problem->kind, Problem::Kind::kNewer);
  EXPECT_EQ(opened.problem->message,
            "The practice record " + file_.string() +
                " was written by a newer version of Keyvane; practice goes on unrecorded");
  EXPECT_TRUE(read_file(file_) == before);
}

// The answers and summaries the page's own summaries are held to as well.
TEST_F(PracticeStoreTest, SummarisesAsTheSharedFixtureSays) {
#ifdef _WIN32
  // The fixture's zone is an IANA name with its summer time; the Windows C runtime reads
  // only "XST-02"-style offsets from TZ and takes summer time from the system's zone.
  GTEST_SKIP() << "needs the system's time zone set to Europe/Berlin";
#endif
  std::ifstream file(KEYVANE_PRACTICE_SUMMARY_FIXTURE);
  ASSERT_TRUE(file) << KEYVANE_PRACTICE_SUMMARY_FIXTURE;
  const json fixture = json::parse(file);
  const std::string zone = fixture.at("timeZone");
  FixedZone in_zone(zone.c_str());
  const std::int64_t now = fixture.at("now");

  auto opened = PracticeStore::open(file_, now);
  ASSERT_TRUE(opened.store.has_value());
  PracticeStore& store = *opened.store;
  for (const json& answer : fixture.at("answers")) {
    const std::int64_t at = answer.at("at");
    const std::int64_t verdict_ms = answer.at("verdictMs");
    RecordedAnswer recorded =
        answer_at(at, answer.at("root"), answer.at("quality"), answer.at("inversion"),
                  answer.at("correct"), verdict_ms, utc_offset_minutes(at));
    recorded.answer.wrong_before = answer.at("wrongBefore");
    recorded.answer.voicing = answer.value("voicing", "close");
    ASSERT_TRUE(store.record(recorded)) << answer;
  }

  for (const json& window : fixture.at("windows")) {
    const std::int64_t days = window.at("days");
    const std::int64_t first_day = first_day_of_window(now, utc_offset_minutes(now), days);
    auto summary = store.summary(first_day);
    ASSERT_TRUE(summary.has_value());
    json got = json::array();
    for (const ChordSummary& chord : *summary) {
      got.push_back({{"root", chord.root},
                     {"quality", chord.quality},
                     {"inversion", chord.inversion},
                     {"voicing", chord.voicing},
                     {"answers", chord.answers},
                     {"correct", chord.correct},
                     {"medianMs", or_null(chord.median_ms)},
                     {"p90Ms", or_null(chord.p90_ms)}});
    }
    EXPECT_EQ(got, window.at("summary")) << days << " days";

    auto per_day = store.days(first_day);
    ASSERT_TRUE(per_day.has_value());
    got = json::array();
    for (const DaySummary& day : *per_day) {
      got.push_back({{"day", day.day},
                     {"answers", day.answers},
                     {"correct", day.correct},
                     {"medianMs", or_null(day.median_ms)}});
    }
    EXPECT_EQ(got, window.at("perDay")) << days << " days";
  }
}

// An answer belongs to the local day of the clock it was given on, even when the clock has
// moved since (a journey east): something the page, which keeps one session, never sees.
TEST_F(PracticeStoreTest, AnAnswerKeepsTheDayOfTheClockItWasGivenOn) {
  auto opened = PracticeStore::open(file_, kMarch10);
  ASSERT_TRUE(opened.store.has_value());
  PracticeStore& store = *opened.store;
  // 22:30 UTC on the 9th: 00:30 on the 10th here (two hours east), 03:30 five hours east.
  const std::int64_t at = kMarch10 - kHour - kHour / 2;
  ASSERT_TRUE(store.record(answer_at(at, "Gb", "alt", 2, true, 1500, 300)));
  ASSERT_TRUE(store.record(answer_at(at - 2 * kHour, "Gb", "alt", 2, true, 900, 120)));
  const std::int64_t today = local_day_number(kMarch10 + 10 * kHour, 120);

  auto today_only = store.summary(today);
  ASSERT_TRUE(today_only.has_value());
  ASSERT_EQ(today_only->size(), 1U);
  EXPECT_EQ((*today_only)[0].answers, 1);
  EXPECT_EQ((*today_only)[0].median_ms, 1500.0);

  auto days = store.days(today - 1);
  ASSERT_TRUE(days.has_value());
  ASSERT_EQ(days->size(), 2U);
  EXPECT_EQ((*days)[0].day, "2025-03-09");
  EXPECT_EQ((*days)[1].day, "2025-03-10");
  EXPECT_EQ((*days)[1].median_ms, 1500.0);
}

TEST(PracticePercentiles, MedianAndNearestRankP90) {
  struct Case {
    std::vector<std::int64_t> values;
    std::optional<double> median;
    std::optional<std::int64_t> p90;
  };
  const std::vector<Case> cases = {
      {{}, std::nullopt, std::nullopt},
      {{5}, 5.0, 5},
      {{3, 1}, 2.0, 3},
      {{10, 9, 8, 7, 6, 5, 4, 3, 2, 1}, 5.5, 9},
      {{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11}, 6.0, 10},
  };
  for (Case c : cases) {
    EXPECT_EQ(median_of(c.values), c.median);
    EXPECT_EQ(p90_of_sorted(c.values), c.p90);
  }
}

TEST_F(PracticeStoreTest, MovesADamagedFileAsideAndStartsANewRecord) {
  fs::create_directories(file_.parent_path());
  const std::string garbage(8192, 'x');
  write_file(file_, garbage);

  // 2025-03-10 14:05:09 local.
  auto opened = PracticeStore::open(file_, kMarch10 + 12 * kHour + 5 * 60'000 + 9'000);
  ASSERT_TRUE(opened.store.has_value());
  ASSERT_TRUE(opened.problem.has_value());
  EXPECT_EQ(opened.problem->kind, Problem::Kind::kDamaged);
  const fs::path moved = file_.parent_path() / "practice.sqlite3.damaged-20250310-140509";
  EXPECT_EQ(opened.problem->message,
            "The practice record was damaged; it has been moved aside to " + moved.string() +
                " and a new record has been started");
  EXPECT_TRUE(read_file(moved) == garbage);
  ASSERT_TRUE(opened.store->record(answer_at(kMarch10, "C", "maj7", 0, true, 900)));
  EXPECT_EQ(count_rows(file_), 1);
}

TEST_F(PracticeStoreTest, FindsDamageInsideARealRecord) {
  {
    auto opened = PracticeStore::open(file_, kMarch10);
    ASSERT_TRUE(opened.store.has_value());
    auto db = sqlite::Connection::open(file_.string(), sqlite::Connection::Mode::kReadWriteCreate);
    ASSERT_TRUE(db->execute(
        "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 2000) "
        "INSERT INTO answers (answered_at, utc_offset_min, root, quality, inversion, mode, "
        "first_key_ms, verdict_ms, correct, wrong_before) "
        "SELECT 1741564800000 + i, 120, 'D', 'min9', 1, 'random', 300, 600 + i, 1, 0 FROM n"));
  }
  // The pages after the first (the header stays valid) overwritten.
  std::string bytes = read_file(file_);
  ASSERT_GT(bytes.size(), 16384U);
  for (std::size_t i = 4096; i < bytes.size(); i += 7) {
    bytes[i] = static_cast<char>(i * 31);
  }
  write_file(file_, bytes);

  auto opened = PracticeStore::open(file_, kMarch10);
  ASSERT_TRUE(opened.store.has_value());
  ASSERT_TRUE(opened.problem.has_value());
  EXPECT_EQ(opened.problem->kind, Problem::Kind::kDamaged);
  EXPECT_EQ(count_rows(file_), 0);
  // The damaged bytes are kept aside, untouched.
  const fs::path moved = file_.parent_path() / "practice.sqlite3.damaged-20250310-020000";
  EXPECT_TRUE(read_file(moved) == bytes);
}

// Refusal through POSIX owners and modes; on Windows a folder or file is refused through its
// access list, which these tests do not set.
#ifndef _WIN32
// A folder that refuses new files. Root writes anywhere, so the check runs in a child
// process that has become an ordinary user.
TEST_F(PracticeStoreTest, AReadOnlyFolderLeavesPracticeUnrecorded) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  const fs::path folder = file_.parent_path();
  fs::create_directories(folder);
  EXPECT_EXIT(
      {
        if (geteuid() == 0) {
          constexpr uid_t kNobody = 65534;
          if (chown(folder_.path().c_str(), kNobody, kNobody) != 0 ||
              chown(folder.c_str(), kNobody, kNobody) != 0 || setgid(kNobody) != 0 ||
              setuid(kNobody) != 0) {
            std::_Exit(2);
          }
        }
        fs::permissions(folder, fs::perms::owner_read | fs::perms::owner_exec);
        auto opened = PracticeStore::open(file_, kMarch10);
        const bool unrecorded =
            !opened.store && opened.problem && opened.problem->kind == Problem::Kind::kUnwritable &&
            opened.problem->message.starts_with("The practice record " + file_.string() +
                                                " cannot be written (") &&
            opened.problem->message.ends_with("; practice goes on unrecorded");
        std::fprintf(stderr, "%s\n", opened.problem ? opened.problem->message.c_str() : "-");
        const bool nothing_written = !fs::exists(file_);
        // This process never returns to the fixture, so it tidies its own copy up.
        std::error_code ignored;
        fs::permissions(folder, fs::perms::owner_all, ignored);
        fs::remove_all(folder_.path(), ignored);
        std::_Exit(unrecorded && nothing_written ? 0 : 1);
      },
      ::testing::ExitedWithCode(0), "cannot be written");
}

// A record its user cannot open (its permissions changed) still holds the history: it is left
// where and as it is, and practice goes on unrecorded with the reason. Root opens anything, so
// the check runs in a child process that has become an ordinary user.
TEST_F(PracticeStoreTest, AnUnreadableRecordIsLeftAsItIs) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  const fs::path folder = file_.parent_path();
  {
    auto opened = PracticeStore::open(file_, kMarch10);
    ASSERT_TRUE(opened.store.has_value());
    ASSERT_TRUE(opened.store->record(answer_at(kMarch10, "C", "maj7", 0, true, 900)));
  }
  EXPECT_EXIT(
      {
        if (geteuid() == 0) {
          constexpr uid_t kNobody = 65534;
          for (const auto& entry : fs::recursive_directory_iterator(folder_.path())) {
            if (chown(entry.path().c_str(), kNobody, kNobody) != 0) {
              std::_Exit(2);
            }
          }
          if (chown(folder_.path().c_str(), kNobody, kNobody) != 0 || setgid(kNobody) != 0 ||
              setuid(kNobody) != 0) {
            std::_Exit(2);
          }
        }
        fs::permissions(file_, fs::perms::none);
        auto opened = PracticeStore::open(file_, kMarch10);
        std::fprintf(stderr, "%s\n", opened.problem ? opened.problem->message.c_str() : "-");
        const bool unrecorded =
            !opened.store && opened.problem && opened.problem->kind == Problem::Kind::kUnwritable &&
            opened.problem->message ==
                "The practice record " + file_.string() +
                    " cannot be opened (Permission denied); it is left as it is and practice "
                    "goes on unrecorded";
        std::vector<std::string> names;
        for (const auto& entry : fs::directory_iterator(folder)) {
          names.push_back(entry.path().filename().string());
        }
        const bool untouched =
            std::ranges::none_of(names,
                                 [](const std::string& name) {
                                   return name.find("damaged") != std::string::npos;
                                 }) &&
            (fs::status(file_).permissions() & fs::perms::all) == fs::perms::none;
        fs::permissions(file_, fs::perms::owner_read | fs::perms::owner_write);
        const bool history_kept = count_rows(file_) == 1;
        std::error_code ignored;
        fs::remove_all(folder_.path(), ignored);
        std::_Exit(unrecorded && untouched && history_kept ? 0 : 1);
      },
      ::testing::ExitedWithCode(0), "cannot be opened \\(Permission denied\\)");
}
#endif

}  // namespace
}  // namespace keyvane::practice
