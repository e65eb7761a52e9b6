#pragma once

#include "practice/sqlite.hpp"

namespace keyvane::practice {

// The schema version this program writes; PRAGMA user_version holds the file's.
inline constexpr int kSchemaVersion = 5;

// What the file's version says about it.
enum class SchemaState { kCurrent, kNewer };

// Brings an empty or older file up to kSchemaVersion, one migration per transaction, so a
// crash in between leaves a file at a version that the next start continues from. A file of
// a newer version is left untouched.
sqlite::Result<SchemaState> migrate(sqlite::Connection& db);

// PRAGMA user_version: 0 for a new file.
sqlite::Result<int> schema_version(sqlite::Connection& db);

// Runs the migrations up to `version` only; tests make older files with it.
sqlite::Result<void> migrate_to(sqlite::Connection& db, int version);

}  // namespace keyvane::practice
