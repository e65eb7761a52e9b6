#include "practice/schema.hpp"

#include <array>
#include <string>
#include <string_view>

namespace keyvane::practice {
namespace {

// Migration i takes a file from version i to version i + 1. Never edit one that has shipped;
// add the next instead.
constexpr std::array<std::string_view, kSchemaVersion> kMigrations = {
    // 1: one row per judgement. Times are milliseconds; answered_at is since the Unix epoch.
    R"sql(
      CREATE TABLE answers (
        id INTEGER PRIMARY KEY,
        answered_at INTEGER NOT NULL,
        root TEXT NOT NULL,
        quality TEXT NOT NULL,
        inversion INTEGER NOT NULL CHECK (inversion BETWEEN 0 AND 3),
        mode TEXT NOT NULL,
        first_key_ms INTEGER NOT NULL CHECK (first_key_ms >= 0),
        verdict_ms INTEGER NOT NULL CHECK (verdict_ms >= first_key_ms),
        correct INTEGER NOT NULL CHECK (correct IN (0, 1)),
        wrong_before INTEGER NOT NULL CHECK (wrong_before >= 0)
      ) STRICT;
      CREATE INDEX answers_by_time ON answers (answered_at);
    )sql",
    // 2: the local clock's offset at the time of each answer, so an answer stays on the day
    // it was played on after a change of time zone; rows from before take the offset the
    // zone had at their time. Summaries come from chord_days, one row per local day and
    // chord, kept with every answer: a month of practice is a few thousand rows to read
    // however many answers it holds. correct_times lists the verdict times of the correct
    // answers, comma-separated, so medians stay exact. The answers are read whole only (for
    // an export), so their index goes.
    R"sql(
      ALTER TABLE answers ADD COLUMN utc_offset_min INTEGER NOT NULL DEFAULT 0;
      UPDATE answers SET utc_offset_min =
        (strftime('%s', answered_at / 1000, 'unixepoch', 'localtime') - answered_at / 1000) / 60;
      DROP INDEX answers_by_time;
      CREATE TABLE chord_days (
        day INTEGER NOT NULL,
        root TEXT NOT NULL,
        quality TEXT NOT NULL,
        inversion INTEGER NOT NULL,
        answers INTEGER NOT NULL,
        correct INTEGER NOT NULL,
        correct_times TEXT NOT NULL,
        PRIMARY KEY (day, root, quality, inversion)
      ) STRICT, WITHOUT ROWID;
      INSERT INTO chord_days
        SELECT (answered_at + utc_offset_min * 60000) / 86400000, root, quality, inversion,
               count(*), sum(correct),
               coalesce(group_concat(verdict_ms, ',') FILTER (WHERE correct = 1), '')
        FROM answers GROUP BY 1, 2, 3, 4;
    )sql",
    // 3: how far from the metronome's downbeat a correct chord was completed, in
    // milliseconds (negative when early); NULL when the metronome was not running.
    R"sql(
      ALTER TABLE answers ADD COLUMN downbeat_offset_ms INTEGER;
    )sql",
    // 4: the voicing type each chord was shown in; every answer from before was played in
    // close position, the only voicing there was. chord_days keeps a row per type, so the
    // type joins its key; a key cannot change in place, so the table is made anew.
    R"sql(
      ALTER TABLE answers ADD COLUMN voicing TEXT NOT NULL DEFAULT 'close';
      CREATE TABLE chord_days_by_voicing (
        day INTEGER NOT NULL,
        root TEXT NOT NULL,
        quality TEXT NOT NULL,
        inversion INTEGER NOT NULL,
        voicing TEXT NOT NULL,
        answers INTEGER NOT NULL,
        correct INTEGER NOT NULL,
        correct_times TEXT NOT NULL,
        PRIMARY KEY (day, root, quality, inversion, voicing)
      ) STRICT, WITHOUT ROWID;
      INSERT INTO chord_days_by_voicing
        SELECT day, root, quality, inversion, 'close', answers, correct, correct_times
        FROM chord_days;
      DROP TABLE chord_days;
      ALTER TABLE chord_days_by_voicing RENAME TO chord_days;
    )sql",
    // 5: one row per scored pass through a form; its chords are answers like any other.
    // started_at is milliseconds since the Unix epoch; a pass with no timed right chord has
    // no mean offset and no slowest chord. Runs are listed per form and key, newest first.
    R"sql(
      CREATE TABLE runs (
        id INTEGER PRIMARY KEY,
        started_at INTEGER NOT NULL,
        form_id TEXT NOT NULL,
        key_root TEXT NOT NULL,
        chord_count INTEGER NOT NULL CHECK (chord_count >= 1),
        correct_count INTEGER NOT NULL CHECK (correct_count BETWEEN 0 AND chord_count),
        mean_offset_ms INTEGER,
        slowest_root TEXT,
        slowest_quality TEXT,
        duration_ms INTEGER NOT NULL CHECK (duration_ms >= 0),
        CHECK ((slowest_root IS NULL) = (slowest_quality IS NULL)),
        CHECK ((mean_offset_ms IS NULL) = (slowest_root IS NULL))
      ) STRICT;
      CREATE INDEX runs_by_form_and_key ON runs (form_id, key_root, started_at);
      CREATE INDEX runs_by_time ON runs (started_at);
    )sql",
};

}  // namespace

sqlite::Result<int> schema_version(sqlite::Connection& db) {
  auto query = db.prepare("PRAGMA user_version");
  if (!query) {
    return std::unexpected(query.error());
  }
  auto row = query->step();
  if (!row) {
    return std::unexpected(row.error());
  }
  return *row ? static_cast<int>(query->integer(0)) : 0;
}

sqlite::Result<void> migrate_to(sqlite::Connection& db, int version) {
  for (;;) {
    // The version is read inside the write transaction, so two programs opening the same
    // file never run one migration twice.
    auto transaction = sqlite::Transaction::begin(db);
    if (!transaction) {
      return std::unexpected(transaction.error());
    }
    auto from = schema_version(db);
    if (!from) {
      return std::unexpected(from.error());
    }
    if (*from >= version) {
      return transaction->commit();
    }
    if (auto done = db.execute(kMigrations[static_cast<std::size_t>(*from)]); !done) {
      return done;
    }
    // A pragma takes no bound values; the number is ours, not input.
    if (auto set = db.execute("PRAGMA user_version = " + std::to_string(*from + 1)); !set) {
      return set;
    }
    if (auto committed = transaction->commit(); !committed) {
      return committed;
    }
  }
}

sqlite::Result<SchemaState> migrate(sqlite::Connection& db) {
  auto current = schema_version(db);
  if (!current) {
    return std::unexpected(current.error());
  }
  if (*current > kSchemaVersion) {
    return SchemaState::kNewer;
  }
  if (auto done = migrate_to(db, kSchemaVersion); !done) {
    return std::unexpected(done.error());
  }
  return SchemaState::kCurrent;
}

}  // namespace keyvane::practice
