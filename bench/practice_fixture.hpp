#pragma once

// A practice record full of made-up answers for the benchmarks.

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <random>

#include "practice/chord_ids.hpp"
#include "practice/local_time.hpp"
#include "practice/schema.hpp"
#include "practice/sqlite.hpp"

namespace keyvane::practice {

// `answers` answers spread over the `days` days up to `now_ms`, a fifth of them wrong, with
// times around two seconds, over the chords of the qualities active at start. They are
// written as the first version of the file held them; the program's own migration then
// brings the file up to date when it is opened, building its summaries from them.
inline void fill_first_version(const std::filesystem::path& file, int answers, std::int64_t days,
                               std::int64_t now_ms) {
  auto db = sqlite::Connection::open(file.string(), sqlite::Connection::Mode::kReadWriteCreate);
  if (!db || !migrate_to(*db, 1)) {
    std::abort();
  }
  auto transaction = sqlite::Transaction::begin(*db);
  auto insert = db->prepare(
      "INSERT INTO answers (answered_at, root, quality, inversion, mode, first_key_ms, "
      "verdict_ms, correct, wrong_before) VALUES (?1, ?2, ?3, ?4, 'random', ?5, ?6, ?7, ?8)");
  std::mt19937_64 random(12345);
  std::lognormal_distribution<double> seconds(0.8, 0.6);
  for (int i = 0; i < answers; ++i) {
    const std::int64_t at = now_ms - static_cast<std::int64_t>(random() % (days * kMsPerDay));
    const auto verdict = static_cast<std::int64_t>(seconds(random) * 1000);
    const bool correct = random() % 5 != 0;
    insert->bind(1, at)
        .bind(2, kRootIds[random() % kRootIds.size()])
        .bind(3, kQualityIds[random() % 8])
        .bind(4, static_cast<std::int64_t>(random() % 4))
        .bind(5, verdict / 3)
        .bind(6, verdict)
        .bind(7, std::int64_t{correct ? 1 : 0})
        .bind(8, static_cast<std::int64_t>(correct ? random() % 2 : 0));
    if (!insert->run()) {
      std::abort();
    }
    insert->reset();
  }
  if (!transaction->commit()) {
    std::abort();
  }
}

}  // namespace keyvane::practice
