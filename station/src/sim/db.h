// A small SQLite wrapper: one database file, prepared statements only, each made once.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

struct sqlite3;
struct sqlite3_stmt;

namespace pellix::station {

class DbError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

class Db;

// A prepared statement in use: bind, step, read, and it resets itself when it goes.
class Query {
 public:
  Query(Db& db, sqlite3_stmt* stmt) : db_(db), stmt_(stmt) {}
  Query(const Query&) = delete;
  Query& operator=(const Query&) = delete;
  ~Query();

  Query& bind(int i, int64_t v);
  Query& bind(int i, double v);
  Query& bind(int i, std::string_view v);
  Query& bind(int i, const char* v) { return bind(i, std::string_view(v)); }
  Query& bind(int i, int v) { return bind(i, static_cast<int64_t>(v)); }
  Query& bind_null(int i);

  // True while there is a row to read.
  bool step();
  // Runs a statement that gives no rows.
  void run();

  int64_t integer(int col);
  double real(int col);
  std::string text(int col);
  bool null(int col);

 private:
  Db& db_;
  sqlite3_stmt* stmt_;
};

class Db {
 public:
  // "" keeps the database in memory.
  explicit Db(const std::string& path);
  ~Db();
  Db(const Db&) = delete;
  Db& operator=(const Db&) = delete;

  Query query(const char* sql);
  // The schema: fixed text of our own, never built from input.
  void exec(const char* sql);
  int64_t last_id();
  std::string error();

 private:
  sqlite3* db_ = nullptr;
  std::map<std::string, sqlite3_stmt*> cache_;
};

}  // namespace pellix::station
