/*
 * Stores answers and runs in a SQLite file and reads them back as chord summaries, day lists, run
 * lists and a full walk. open goes through try_open, which sorts a failure by what may be done
 * with the file; only damage leads to move_aside and a second try. record writes an answer to two
 * tables in one transaction: as a row of answers, which each_answer reads, and as a count in
 * chord_days, from which summary and days are built through Tally. Runs have a table of their own,
 * which those summaries do not read.
 */
#include "practice/practice_store.hpp"

#include <array>
#include <cerrno>
#include <cstdio>
#include <system_error>

#include "c_file.hpp"
#include "practice/chord_ids.hpp"
#include "practice/local_time.hpp"
#include "practice/practice_texts.hpp"
#include "practice/schema.hpp"

namespace keyvane::practice {
namespace {

namespace fs = std::filesystem;

// How open must treat the file: kDamage is the one kind that lets it be moved aside. kUnopenable
// and kUnwritable both become Problem::Kind::kUnwritable and differ only in the text shown.
enum class Failure { kDamage, kUnwritable, kUnopenable, kNewer };

// A set db means success. failure and reason count only while db is empty, so the kind that
// try_open returns beside an open connection has no meaning.
struct Attempt {
  std::optional<sqlite::Connection> db;
  Failure failure = Failure::kUnwritable;
  std::string reason;
};

// Why a file that exists cannot be opened for reading and writing, in the system's words.
std::optional<std::string> why_unopenable(const fs::path& file) {
  std::error_code ignored;
  if (!fs::exists(file, ignored)) {
    return std::nullopt;
  }
  // The C library need not set errno when an open fails, so it is cleared first. If it is still 0
  // afterwards, EACCES is used, and the message is not the one for success.
  errno = 0;
  // The mode r+b asks for reading and writing without creating or emptying the file, so this probe
  // leaves the contents alone.
  std::FILE* opened = open_c_file(file, "r+b");
  if (opened != nullptr) {
    std::fclose(opened);
    return std::nullopt;
  }
  return std::generic_category().message(errno != 0 ? errno : EACCES);
}

// Damage is judged first, since a damaged file may open perfectly well as a plain file. The probe
// then tells a file the system refuses from other trouble, for which SQLite's own text is the
// reason.
Attempt failed(const sqlite::Error& error, const fs::path& file) {
  if (error.is_damage()) {
    return {std::nullopt, Failure::kDamage, error.text};
  }
  // Only what SQLite finds damaged goes aside. A file it cannot open (its permissions, say)
  // holds a history that is still there: it is left exactly as it is.
  if (auto reason = why_unopenable(file)) {
    return {std::nullopt, Failure::kUnopenable, *reason};
  }
  return {std::nullopt, Failure::kUnwritable, error.text};
}

// Answers the first column of the first row and ignores further rows; no row at all gives an empty
// string, not an error. For the quick check this means that only the first fault listed becomes
// the reason, and that an empty answer does not pass for "ok".
sqlite::Result<std::string> single_text(sqlite::Connection& db, std::string_view sql) {
  auto query = db.prepare(sql);
  if (!query) {
    return std::unexpected(query.error());
  }
  auto row = query->step();
  if (!row) {
    return std::unexpected(row.error());
  }
  return *row ? query->text(0) : std::string();
}

// The order matters: an existing file is checked for damage and for its version before the journal
// mode and the migration may change it. The connection is local until the last line, so every
// failure lets go of it on return, before open moves the file.
Attempt try_open(const fs::path& file) {
  auto db = sqlite::Connection::open(file.string(), sqlite::Connection::Mode::kReadWriteCreate);
  if (!db) {
    return failed(db.error(), file);
  }
  // The quick check reads every page, so a damaged file is found now and not in the middle
  // of a practice session.
  auto checked = single_text(*db, "PRAGMA quick_check");
  if (!checked) {
    return failed(checked.error(), file);
  }
  if (*checked != "ok") {
    return {std::nullopt, Failure::kDamage, *checked};
  }
  // A newer program's file is left exactly as it is, journal mode included.
  auto version = schema_version(*db);
  if (!version) {
    return failed(version.error(), file);
  }
  if (*version > kSchemaVersion) {
    return {std::nullopt, Failure::kNewer, {}};
  }
  auto journal = single_text(*db, "PRAGMA journal_mode = WAL");
  if (!journal) {
    return failed(journal.error(), file);
  }
  if (*journal != "wal") {
    return {std::nullopt, Failure::kUnwritable, "the journal cannot be kept beside it"};
  }
  // Each answer is on disk when record() returns: a crash or a kill loses none. The page
  // cache may grow to hold the summaries of a large record, so they are not read from the
  // file again each time.
  if (auto set = db->execute("PRAGMA synchronous = FULL; PRAGMA cache_size = -32768"); !set) {
    return failed(set.error(), file);
  }
  auto migrated = migrate(*db);
  if (!migrated) {
    return failed(migrated.error(), file);
  }
  // migrate reports the version for itself, so a schema raised by another program after the check
  // above still ends as kNewer.
  if (*migrated == SchemaState::kNewer) {
    return {std::nullopt, Failure::kNewer, {}};
  }
  return {std::move(*db), Failure::kUnwritable, {}};
}

// Counts and times gathered over several chord_days rows. correct_times holds the times of right
// answers only, in no useful order, since each row's list is simply appended.
struct Tally {
  std::int64_t answers = 0;
  std::int64_t correct = 0;
  std::vector<std::int64_t> correct_times;

  // One chord_days row: its counts and its comma-separated times.
  void add(std::int64_t more_answers, std::int64_t more_correct, std::string_view times) {
    answers += more_answers;
    correct += more_correct;
    std::int64_t value = 0;
    bool digits = false;
    // A number ends at the first character that is not a digit: "820,1040" pushes 820 at the comma
    // and 1040 after the loop. The digits flag keeps an empty list, or two separators in a row,
    // from adding a 0.
    for (const char c : times) {
      if (c >= '0' && c <= '9') {
        value = value * 10 + (c - '0');
        digits = true;
      } else if (digits) {
        correct_times.push_back(value);
        value = 0;
        digits = false;
      }
    }
    if (digits) {
      correct_times.push_back(value);
    }
  }
};

// Position of the id in its table, or -1 when it is not there. summary uses the position to place
// a chord, so the order of the tables decides the order of its output.
template <std::size_t N>
int index_of(const std::array<std::string_view, N>& ids, std::string_view id) {
  for (std::size_t i = 0; i < N; ++i) {
    if (ids[i] == id) {
      return static_cast<int>(i);
    }
  }
  return -1;
}

}  // namespace

std::expected<fs::path, std::string> move_aside(const fs::path& file, std::int64_t now_ms) {
  const std::string stamp = file_stamp(now_ms, utc_offset_minutes(now_ms));
  fs::path target;
  std::error_code error;
  // The first name tried has no number and the next ones end in -2, -3 and so on, so files set
  // aside under the same stamp are all kept. The test is needed because a rename may silently
  // replace an existing file. symlink_status also counts a link whose target is gone as a name in
  // use.
  for (int n = 1;; ++n) {
    target = file;
    target += ".damaged-" + stamp + (n > 1 ? "-" + std::to_string(n) : "");
    if (!fs::exists(fs::symlink_status(target, error))) {
      break;
    }
  }
  // The main file moves first: if that fails, its companions have not been touched and the record
  // is still whole in its old place.
  fs::rename(file, target, error);
  if (error) {
    return std::unexpected(error.message());
  }
  // The journal and the shared-memory index go with it, under names SQLite pairs with it.
  for (const char* companion : {"-wal", "-shm"}) {
    fs::path from = file;
    from += companion;
    fs::path to = target;
    to += companion;
    if (fs::exists(fs::symlink_status(from, error))) {
      fs::rename(from, to, error);
    }
  }
  return target;
}

PracticeStore::Opened PracticeStore::open(const fs::path& file, std::int64_t now_ms) {
  std::error_code error;
  fs::create_directories(file.parent_path(), error);
  if (error) {
    return {std::nullopt, Problem{Problem::Kind::kUnwritable, texts::practice_record_unwritable(
                                                                  file.string(), error.message())}};
  }
  Attempt attempt = try_open(file);
  std::optional<Problem> problem;
  if (!attempt.db && attempt.failure == Failure::kDamage) {
    auto moved = move_aside(file, now_ms);
    if (!moved) {
      return {std::nullopt, Problem{Problem::Kind::kUnwritable, texts::practice_record_unwritable(
                                                                    file.string(), moved.error())}};
    }
    problem = Problem{Problem::Kind::kDamaged, texts::practice_record_damaged(moved->string())};
    // The old name is free now, so this try creates a new file. It is not repeated: whatever goes
    // wrong this time is returned as a problem without a store.
    attempt = try_open(file);
  }
  if (!attempt.db) {
    if (attempt.failure == Failure::kNewer) {
      return {std::nullopt,
              Problem{Problem::Kind::kNewer, texts::practice_record_newer(file.string())}};
    }
    if (attempt.failure == Failure::kUnopenable) {
      return {std::nullopt,
              Problem{Problem::Kind::kUnwritable,
                      texts::practice_record_unopenable(file.string(), attempt.reason)}};
    }
    return {std::nullopt, Problem{Problem::Kind::kUnwritable, texts::practice_record_unwritable(
                                                                  file.string(), attempt.reason)}};
  }
  return {PracticeStore(std::move(*attempt.db), file), std::move(problem)};
}

// The answer and its count share one transaction, and every error returns before commit.
// chord_days must stay in step with answers, or the summaries would disagree with the export.
sqlite::Result<void> PracticeStore::record(const RecordedAnswer& recorded) {
  auto transaction = sqlite::Transaction::begin(db_);
  if (!transaction) {
    return std::unexpected(transaction.error());
  }
  auto insert = db_.prepare(
      "INSERT INTO answers (answered_at, utc_offset_min, root, quality, inversion, mode, "
      "first_key_ms, verdict_ms, correct, wrong_before, downbeat_offset_ms, voicing) "
      "VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11, ?12)");
  if (!insert) {
    return std::unexpected(insert.error());
  }
  const Answer& answer = recorded.answer;
  insert->bind(1, recorded.answered_at_ms)
      .bind(2, std::int64_t{recorded.utc_offset_min})
      .bind(3, answer.root)
      .bind(4, answer.quality)
      .bind(5, std::int64_t{answer.inversion})
      .bind(6, answer.mode)
      .bind(7, answer.first_key_ms)
      .bind(8, answer.verdict_ms)
      .bind(9, std::int64_t{answer.correct ? 1 : 0})
      .bind(10, answer.wrong_before)
      .bind(11, answer.downbeat_offset_ms)
      .bind(12, answer.voicing);
  if (auto inserted = insert->run(); !inserted) {
    return inserted;
  }
  // One row gathers all answers of a day, chord and voicing type. Right answers at 820 and 1040 ms
  // with a wrong one between them leave answers 3, correct 2 and correct_times "820,1040"; the
  // CASE keeps the wrong one from adding a stray comma.
  auto tally = db_.prepare(
      "INSERT INTO chord_days (day, root, quality, inversion, voicing, answers, correct, "
      "correct_times) VALUES (?1, ?2, ?3, ?4, ?5, 1, ?6, ?7) "
      "ON CONFLICT (day, root, quality, inversion, voicing) DO UPDATE SET "
      "answers = answers + 1, correct = correct + excluded.correct, "
      "correct_times = CASE WHEN excluded.correct_times = '' THEN correct_times "
      "WHEN correct_times = '' THEN excluded.correct_times "
      "ELSE correct_times || ',' || excluded.correct_times END");
  if (!tally) {
    return std::unexpected(tally.error());
  }
  // The day follows the offset stored with the answer, so a later change of time zone does not
  // move answers already counted.
  tally->bind(1, local_day_number(recorded.answered_at_ms, recorded.utc_offset_min))
      .bind(2, answer.root)
      .bind(3, answer.quality)
      .bind(4, std::int64_t{answer.inversion})
      .bind(5, answer.voicing)
      .bind(6, std::int64_t{answer.correct ? 1 : 0})
      .bind(7, answer.correct ? std::to_string(answer.verdict_ms) : std::string());
  if (auto counted = tally->run(); !counted) {
    return counted;
  }
  return transaction->commit();
}

sqlite::Result<std::vector<ChordSummary>> PracticeStore::summary(std::int64_t first_day) {
  // A range of chord_days' primary key.
  auto query = db_.prepare(
      "SELECT root, quality, inversion, voicing, answers, correct, correct_times "
      "FROM chord_days WHERE day >= ?1");
  if (!query) {
    return std::unexpected(query.error());
  }
  query->bind(1, first_day);

  // Must agree with the range 0 to 3 that the row callback accepts, or the slots of neighbouring
  // chords would overlap.
  constexpr std::size_t kInversions = 4;
  constexpr std::size_t kVoicings = kVoicingTypeIds.size();
  // One tally for each possible combination, laid out so that walking the slots gives the order
  // wanted without a sort.
  std::vector<Tally> tallies(kRootIds.size() * kQualityIds.size() * kInversions * kVoicings);
  auto read = query->each_row([&tallies](const sqlite::Statement& row) {
    const int root = index_of(kRootIds, row.text_view(0));
    const int quality = index_of(kQualityIds, row.text_view(1));
    const std::int64_t inversion = row.integer(2);
    const int voicing = index_of(kVoicingTypeIds, row.text_view(3));
    if (root < 0 || quality < 0 || inversion < 0 || inversion > 3 || voicing < 0) {
      return true;  // not a chord this program knows
    }
    // With 10 qualities and 3 voicing types, say, root 2, quality 5, inversion 1 and type 2 give
    // chord 25 and slot (25 * 4 + 1) * 3 + 2 = 305. The loop below undoes this: 305 / 3 is 101
    // remainder 2, 101 / 4 is 25 remainder 1, and 25 / 10 is 2 remainder 5.
    const std::size_t chord =
        static_cast<std::size_t>(root) * kQualityIds.size() + static_cast<std::size_t>(quality);
    const std::size_t slot =
        (chord * kInversions + static_cast<std::size_t>(inversion)) * kVoicings +
        static_cast<std::size_t>(voicing);
    tallies[slot].add(row.integer(4), row.integer(5), row.text_view(6));
    return true;
  });
  if (!read) {
    return std::unexpected(read.error());
  }

  std::vector<ChordSummary> chords;
  for (std::size_t slot = 0; slot < tallies.size(); ++slot) {
    Tally& tally = tallies[slot];
    if (tally.answers == 0) {
      continue;
    }
    const std::size_t voiced = slot / kVoicings;
    const std::size_t chord = voiced / kInversions;
    // Braced initializers are evaluated in the order written, so median_of handles the times
    // before p90_of_sorted, which expects them sorted. Keep the two in this order.
    chords.push_back({
        .root = std::string(kRootIds[chord / kQualityIds.size()]),
        .quality = std::string(kQualityIds[chord % kQualityIds.size()]),
        .inversion = static_cast<int>(voiced % kInversions),
        .voicing = std::string(kVoicingTypeIds[slot % kVoicings]),
        .answers = tally.answers,
        .correct = tally.correct,
        .median_ms = median_of(tally.correct_times),
        .p90_ms = p90_of_sorted(tally.correct_times),
    });
  }
  return chords;
}

sqlite::Result<std::vector<DaySummary>> PracticeStore::days(std::int64_t first_day) {
  // In key order, so the days come out oldest first.
  auto query = db_.prepare(
      "SELECT day, answers, correct, correct_times FROM chord_days WHERE day >= ?1 "
      "ORDER BY day");
  if (!query) {
    return std::unexpected(query.error());
  }
  query->bind(1, first_day);
  std::vector<std::pair<std::int64_t, Tally>> tallies;
  auto read = query->each_row([&tallies](const sqlite::Statement& row) {
    const std::int64_t day = row.integer(0);
    // ORDER BY puts the rows of one day next to each other, so comparing with the last entry is
    // enough: days 5, 5, 7 make two tallies. Without it a day could appear twice.
    if (tallies.empty() || tallies.back().first != day) {
      tallies.emplace_back(day, Tally{});
    }
    tallies.back().second.add(row.integer(1), row.integer(2), row.text_view(3));
    return true;
  });
  if (!read) {
    return std::unexpected(read.error());
  }
  std::vector<DaySummary> days;
  days.reserve(tallies.size());
  for (auto& [day, tally] : tallies) {
    days.push_back({.day = day_label(day),
                    .answers = tally.answers,
                    .correct = tally.correct,
                    .median_ms = median_of(tally.correct_times)});
  }
  return days;
}

// NULLIF stores a run without a slowest chord as NULL in both columns. RETURNING hands back the
// new id as a row, so the insert is stepped like a query.
sqlite::Result<std::int64_t> PracticeStore::record_run(std::int64_t started_at_ms,
                                                       const FormRun& run) {
  auto insert = db_.prepare(
      "INSERT INTO runs (started_at, form_id, key_root, chord_count, correct_count, "
      "mean_offset_ms, slowest_root, slowest_quality, duration_ms) "
      "VALUES (?1, ?2, ?3, ?4, ?5, ?6, NULLIF(?7, ''), NULLIF(?8, ''), ?9) RETURNING id");
  if (!insert) {
    return std::unexpected(insert.error());
  }
  insert->bind(1, started_at_ms)
      .bind(2, run.form)
      .bind(3, run.key)
      .bind(4, run.chord_count)
      .bind(5, run.correct_count)
      .bind(6, run.mean_offset_ms)
      .bind(7, run.slowest ? std::string_view(run.slowest->root) : std::string_view())
      .bind(8, run.slowest ? std::string_view(run.slowest->quality) : std::string_view())
      .bind(9, run.duration_ms);
  auto row = insert->step();
  if (!row) {
    return std::unexpected(row.error());
  }
  // The id is read before the next step, which moves past the row that holds it.
  const std::int64_t id = *row ? insert->integer(0) : 0;
  // Stepped to its end, so the statement lets go of the write.
  if (auto done = insert->step(); !done) {
    return std::unexpected(done.error());
  }
  return id;
}

sqlite::Result<std::vector<RecordedRun>> PracticeStore::runs(const RunsQuery& query) {
  // Both filters or neither: each way reads an index in order.
  const bool filtered = query.form.has_value();
  // Numbered parameters let both texts use ?1 for the limit, although it stands last in them. Runs
  // that started in the same millisecond are ordered by id, highest first.
  auto select = db_.prepare(
      filtered ? "SELECT id, started_at, form_id, key_root, chord_count, correct_count, "
                 "mean_offset_ms, slowest_root, slowest_quality, duration_ms FROM runs "
                 "WHERE form_id = ?2 AND key_root = ?3 "
                 "ORDER BY started_at DESC, id DESC LIMIT ?1"
               : "SELECT id, started_at, form_id, key_root, chord_count, correct_count, "
                 "mean_offset_ms, slowest_root, slowest_quality, duration_ms FROM runs "
                 "ORDER BY started_at DESC, id DESC LIMIT ?1");
  if (!select) {
    return std::unexpected(select.error());
  }
  select->bind(1, query.limit);
  if (filtered) {
    // Only form decides whether to filter, so a key is expected to come with it; without one the
    // filter looks for an empty key.
    select->bind(2, *query.form).bind(3, query.key.value_or(std::string()));
  }
  std::vector<RecordedRun> runs;
  auto read = select->each_row([&runs](const sqlite::Statement& row) {
    RecordedRun recorded{.id = row.integer(0),
                         .started_at_ms = row.integer(1),
                         .run = {.form = row.text(2),
                                 .key = row.text(3),
                                 .chord_count = row.integer(4),
                                 .correct_count = row.integer(5),
                                 .mean_offset_ms = row.optional_integer(6),
                                 .slowest = std::nullopt,
                                 .duration_ms = row.integer(9)}};
    // record_run writes NULL for a run that had no slowest chord; an empty root read here leaves
    // slowest unset.
    if (!row.text_view(7).empty()) {
      recorded.run.slowest = ChordName{row.text(7), row.text(8)};
    }
    runs.push_back(std::move(recorded));
    return true;
  });
  if (!read) {
    return std::unexpected(read.error());
  }
  return runs;
}

// The id breaks ties between answers given at the same time, so repeated walks keep one order. The
// result of visit goes straight back to each_row, and the answer it is shown lives only for that
// call.
sqlite::Result<void> PracticeStore::each_answer(
    const std::function<bool(const RecordedAnswer&)>& visit) {
  auto query = db_.prepare(
      "SELECT answered_at, utc_offset_min, root, quality, inversion, mode, first_key_ms, "
      "verdict_ms, correct, wrong_before, downbeat_offset_ms, voicing FROM answers "
      "ORDER BY answered_at, id");
  if (!query) {
    return std::unexpected(query.error());
  }
  return query->each_row([&visit](const sqlite::Statement& row) {
    const RecordedAnswer recorded{
        .answer = {.root = row.text(2),
                   .quality = row.text(3),
                   .inversion = static_cast<int>(row.integer(4)),
                   .mode = row.text(5),
                   .first_key_ms = row.integer(6),
                   .verdict_ms = row.integer(7),
                   .correct = row.integer(8) != 0,
                   .wrong_before = row.integer(9),
                   .downbeat_offset_ms = row.optional_integer(10),
                   .voicing = row.text(11)},
        .answered_at_ms = row.integer(0),
        .utc_offset_min = static_cast<int>(row.integer(1)),
    };
    return visit(recorded);
  });
}

}  // namespace keyvane::practice
