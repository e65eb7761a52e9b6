/*
 * Turns SQLite's result codes into Result values and ties the life of each handle to an object. A
 * Connection is opened first and then gives out Statements and Transactions, which point back to
 * it or its handle, so it has to outlive both. A Statement is bound, stepped and read column by
 * column, then reset before it is bound again; a bind that fails is remembered and comes out at
 * the next step(). Transaction sends its BEGIN, COMMIT and ROLLBACK through execute().
 */
#include "practice/sqlite.hpp"

namespace keyvane::practice::sqlite {
namespace {

// With a handle, the text comes from the connection's latest call, so this has to run before
// anything else uses the connection.
Error error_of(sqlite3* db, int code) {
  const char* message = db != nullptr ? sqlite3_errmsg(db) : sqlite3_errstr(code);
  return Error{code, message != nullptr ? message : sqlite3_errstr(code)};
}

}  // namespace

// Extended codes keep the primary code in their low byte: SQLITE_CORRUPT_VTAB is 267, and 267 &
// 0xff is 11, SQLITE_CORRUPT.
bool Error::is_damage() const {
  const int primary = code & 0xff;
  return primary == SQLITE_CORRUPT || primary == SQLITE_NOTADB;
}

Result<Connection> Connection::open(const std::string& path, Mode mode) {
  const int flags = (mode == Mode::kReadOnly ? SQLITE_OPEN_READONLY
                                             : SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE) |
                    SQLITE_OPEN_NOMUTEX | SQLITE_OPEN_EXRESCODE;
  sqlite3* db = nullptr;
  const int code = sqlite3_open_v2(path.c_str(), &db, flags, nullptr);
  if (code != SQLITE_OK) {
    // A failed open can still hand back a handle. The message lives in it, so it is read before
    // the close.
    Error error = error_of(db, code);
    sqlite3_close(db);
    return std::unexpected(std::move(error));
  }
  // A second process (or a checkpoint) holding the file briefly is waited for, not an error.
  sqlite3_busy_timeout(db, 2000);
  return Connection(db);
}

Connection& Connection::operator=(Connection&& other) noexcept {
  if (this != &other) {
    sqlite3_close(db_);
    db_ = std::exchange(other.db_, nullptr);
  }
  return *this;
}

Connection::~Connection() {
  // Every statement is finalized by its owner first; close_v2 would leave a zombie otherwise.
  sqlite3_close(db_);
}

Result<void> Connection::execute(std::string_view sql) {
  // sqlite3_exec needs a terminated string, which a string_view does not promise.
  const std::string text(sql);
  const int code = sqlite3_exec(db_, text.c_str(), nullptr, nullptr, nullptr);
  if (code != SQLITE_OK) {
    return std::unexpected(error_of(db_, code));
  }
  return {};
}

Result<Statement> Connection::prepare(std::string_view sql) {
  sqlite3_stmt* stmt = nullptr;
  const int code =
      sqlite3_prepare_v3(db_, sql.data(), static_cast<int>(sql.size()), 0, &stmt, nullptr);
  if (code != SQLITE_OK) {
    return std::unexpected(error_of(db_, code));
  }
  return Statement(db_, stmt);
}

Error Connection::last_error(int code) const {
  return error_of(db_, code);
}

Statement::~Statement() {
  sqlite3_finalize(stmt_);
}

Statement& Statement::bind(int index, std::int64_t value) {
  const int code = sqlite3_bind_int64(stmt_, index, value);
  // Only the first failure is kept, so binds can be chained and step() reports the one that came
  // first.
  if (bind_error_ == SQLITE_OK) {
    bind_error_ = code;
  }
  return *this;
}

Statement& Statement::bind(int index, std::string_view value) {
  // SQLITE_TRANSIENT makes SQLite copy the bytes, so the caller's text may go away before step().
  const int code =
      sqlite3_bind_text64(stmt_, index, value.data(), value.size(), SQLITE_TRANSIENT, SQLITE_UTF8);
  if (bind_error_ == SQLITE_OK) {
    bind_error_ = code;
  }
  return *this;
}

Statement& Statement::bind(int index, std::optional<std::int64_t> value) {
  if (value) {
    return bind(index, *value);
  }
  const int code = sqlite3_bind_null(stmt_, index);
  if (bind_error_ == SQLITE_OK) {
    bind_error_ = code;
  }
  return *this;
}

Result<bool> Statement::step() {
  if (bind_error_ != SQLITE_OK) {
    return std::unexpected(error_of(db_, bind_error_));
  }
  const int code = sqlite3_step(stmt_);
  if (code == SQLITE_ROW) {
    return true;
  }
  if (code == SQLITE_DONE) {
    return false;
  }
  Error error = error_of(db_, code);
  sqlite3_reset(stmt_);
  return std::unexpected(std::move(error));
}

Result<void> Statement::run() {
  return each_row([](const Statement&) { return true; });
}

Result<void> Statement::each_row(const std::function<bool(const Statement&)>& on_row) {
  for (;;) {
    auto row = step();
    if (!row) {
      return std::unexpected(row.error());
    }
    // Stopping early leaves the statement on its current row until reset() or its destructor.
    if (!*row || !on_row(*this)) {
      return {};
    }
  }
}

void Statement::reset() {
  sqlite3_reset(stmt_);
  // sqlite3_reset keeps the bound values, so they are cleared separately; a parameter not bound
  // again is then NULL.
  sqlite3_clear_bindings(stmt_);
  bind_error_ = SQLITE_OK;
}

std::int64_t Statement::integer(int column) const {
  return sqlite3_column_int64(stmt_, column);
}

std::optional<std::int64_t> Statement::optional_integer(int column) const {
  // sqlite3_column_int64 gives 0 for NULL, so only the type tells the two apart.
  if (sqlite3_column_type(stmt_, column) == SQLITE_NULL) {
    return std::nullopt;
  }
  return sqlite3_column_int64(stmt_, column);
}

std::string Statement::text(int column) const {
  return std::string(text_view(column));
}

std::string_view Statement::text_view(int column) const {
  const auto* bytes = sqlite3_column_text(stmt_, column);
  // Asked for after the text, since that call may convert the value to UTF-8 and change its
  // length.
  const int size = sqlite3_column_bytes(stmt_, column);
  if (bytes == nullptr) {
    return {};
  }
  return {reinterpret_cast<const char*>(bytes), static_cast<std::size_t>(size)};
}

Result<Transaction> Transaction::begin(Connection& connection) {
  if (auto begun = connection.execute("BEGIN IMMEDIATE"); !begun) {
    return std::unexpected(begun.error());
  }
  // Keeps the address of the Connection object, which must not be moved while the transaction is
  // open.
  return Transaction(&connection);
}

Transaction::~Transaction() {
  if (connection_ != nullptr) {
    (void)connection_->execute("ROLLBACK");
  }
}

Result<void> Transaction::commit() {
  auto committed = connection_->execute("COMMIT");
  // A failed COMMIT leaves connection_ set, so the destructor still rolls back.
  if (committed) {
    connection_ = nullptr;
  }
  return committed;
}

}  // namespace keyvane::practice::sqlite
