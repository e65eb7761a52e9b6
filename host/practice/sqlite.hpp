#pragma once

// A thin owner of SQLite's C API: one connection, its prepared statements and transactions.
// Nothing here builds SQL from values; every value is bound to a prepared statement.

#include <sqlite3.h>

#include <cstdint>
#include <expected>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

namespace keyvane::practice::sqlite {

// What went wrong, with SQLite's result code so callers can tell damage from a full disk.
struct Error {
  int code = SQLITE_ERROR;
  std::string text;

  // The file is not a database, or its pages no longer hang together.
  bool is_damage() const;
};

template <typename T>
using Result = std::expected<T, Error>;

class Statement;

class Connection {
 public:
  enum class Mode { kReadWriteCreate, kReadOnly };

  static Result<Connection> open(const std::string& path, Mode mode);

  Connection(Connection&& other) noexcept : db_(std::exchange(other.db_, nullptr)) {}
  Connection& operator=(Connection&& other) noexcept;
  Connection(const Connection&) = delete;
  Connection& operator=(const Connection&) = delete;
  ~Connection();

  // For schema changes and pragmas that take no values; never for anything with input in it.
  Result<void> execute(std::string_view sql);
  Result<Statement> prepare(std::string_view sql);

  Error last_error(int code) const;

 private:
  explicit Connection(sqlite3* db) : db_(db) {}
  sqlite3* db_ = nullptr;
};

// A prepared statement. Parameters are numbered from 1, columns from 0, as in SQLite.
class Statement {
 public:
  Statement(Statement&& other) noexcept
      : db_(other.db_), stmt_(std::exchange(other.stmt_, nullptr)) {}
  Statement& operator=(Statement&&) = delete;
  Statement(const Statement&) = delete;
  Statement& operator=(const Statement&) = delete;
  ~Statement();

  Statement& bind(int index, std::int64_t value);
  Statement& bind(int index, std::string_view value);
  // NULL when empty.
  Statement& bind(int index, std::optional<std::int64_t> value);

  // True while a row is there to read, false once the statement is done.
  Result<bool> step();
  // Steps a statement that returns no rows.
  Result<void> run();
  // Steps through the rows, calling `on_row` with each one there to read; stops early when it
  // returns false.
  Result<void> each_row(const std::function<bool(const Statement&)>& on_row);
  // Clears the bindings' use so the statement runs again with new ones.
  void reset();

  std::int64_t integer(int column) const;
  std::optional<std::int64_t> optional_integer(int column) const;
  std::string text(int column) const;
  // Valid until the next step or reset.
  std::string_view text_view(int column) const;

 private:
  friend class Connection;
  Statement(sqlite3* db, sqlite3_stmt* stmt) : db_(db), stmt_(stmt) {}
  sqlite3* db_ = nullptr;
  sqlite3_stmt* stmt_ = nullptr;
  int bind_error_ = SQLITE_OK;
};

// BEGIN IMMEDIATE on construction; rolled back unless commit() succeeded.
class Transaction {
 public:
  static Result<Transaction> begin(Connection& connection);

  Transaction(Transaction&& other) noexcept
      : connection_(std::exchange(other.connection_, nullptr)) {}
  Transaction& operator=(Transaction&&) = delete;
  Transaction(const Transaction&) = delete;
  Transaction& operator=(const Transaction&) = delete;
  ~Transaction();

  Result<void> commit();

 private:
  explicit Transaction(Connection* connection) : connection_(connection) {}
  Connection* connection_ = nullptr;
};

}  // namespace keyvane::practice::sqlite
