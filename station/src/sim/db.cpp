/*
 * Runs SQL through SQLite statements that are prepared once and cached by their text. Db::query
 * lends the cached statement to a Query, the caller binds, steps and reads, and the Query's end
 * readies it for the next use. Two live queries with the same text would share one statement, so
 * the first must end before the second begins.
 */
#include "db.h"

#include <sqlite3.h>

namespace pellix::station {

// A reset alone keeps the bound values, so they are cleared separately and cannot leak into the
// next use.
Query::~Query() {
  sqlite3_reset(stmt_);
  sqlite3_clear_bindings(stmt_);
}

Query& Query::bind(int i, int64_t v) {
  sqlite3_bind_int64(stmt_, i, v);
  return *this;
}

Query& Query::bind(int i, double v) {
  sqlite3_bind_double(stmt_, i, v);
  return *this;
}

Query& Query::bind(int i, std::string_view v) {
  // SQLITE_TRANSIENT makes SQLite copy the text, so the caller's buffer may go before step.
  sqlite3_bind_text(stmt_, i, v.data(), static_cast<int>(v.size()), SQLITE_TRANSIENT);
  return *this;
}

Query& Query::bind_null(int i) {
  sqlite3_bind_null(stmt_, i);
  return *this;
}

bool Query::step() {
  int rc = sqlite3_step(stmt_);
  if (rc == SQLITE_ROW) return true;
  if (rc == SQLITE_DONE) return false;
  throw DbError("sqlite: " + db_.error());
}

void Query::run() {
  while (step()) {
  }
}

int64_t Query::integer(int col) { return sqlite3_column_int64(stmt_, col); }
double Query::real(int col) { return sqlite3_column_double(stmt_, col); }
bool Query::null(int col) { return sqlite3_column_type(stmt_, col) == SQLITE_NULL; }

std::string Query::text(int col) {
  const unsigned char* p = sqlite3_column_text(stmt_, col);
  // Asked after the text, because fetching it may convert the value and change its length.
  int n = sqlite3_column_bytes(stmt_, col);
  return p ? std::string(reinterpret_cast<const char*>(p), static_cast<size_t>(n)) : "";
}

Db::Db(const std::string& path) {
  const std::string name = path.empty() ? ":memory:" : path;
  if (sqlite3_open(name.c_str(), &db_) != SQLITE_OK) {
    // The message belongs to the handle, so it is copied before the close.
    std::string why = db_ ? sqlite3_errmsg(db_) : "out of memory";
    sqlite3_close(db_);
    db_ = nullptr;
    throw DbError("cannot open " + name + ": " + why);
  }
  sqlite3_busy_timeout(db_, 2000);
  exec("PRAGMA journal_mode=WAL; PRAGMA synchronous=NORMAL;");
}

Db::~Db() {
  // sqlite3_close refuses while prepared statements remain.
  for (auto& [sql, stmt] : cache_) sqlite3_finalize(stmt);
  sqlite3_close(db_);
}

Query Db::query(const char* sql) {
  auto it = cache_.find(sql);
  if (it == cache_.end()) {
    sqlite3_stmt* stmt = nullptr;
    if (sqlite3_prepare_v2(db_, sql, -1, &stmt, nullptr) != SQLITE_OK) {
      throw DbError(std::string("sqlite: ") + error() + " in: " + sql);
    }
    it = cache_.emplace(sql, stmt).first;
  }
  return Query(*this, it->second);
}

void Db::exec(const char* sql) {
  char* msg = nullptr;
  if (sqlite3_exec(db_, sql, nullptr, nullptr, &msg) != SQLITE_OK) {
    std::string why = msg ? msg : "error";
    sqlite3_free(msg);
    throw DbError("sqlite: " + why);
  }
}

int64_t Db::last_id() { return sqlite3_last_insert_rowid(db_); }
std::string Db::error() { return sqlite3_errmsg(db_); }

}  // namespace pellix::station
