// The update modules' rows and history in SQLite: one JSON record a row.
#include "updates_store.h"

namespace pellix::station {

namespace {

constexpr int kHistoryKept = 60;

std::vector<Value> parsed(Query& q) {
  std::vector<Value> out;
  while (q.step())
    if (auto r = parse(q.text(0)); r && is_record(*r)) out.push_back(std::move(*r));
  return out;
}

// The first row the query finds, or none.
std::optional<Value> first_parsed(Query& q) {
  auto rows = parsed(q);
  if (rows.empty()) return std::nullopt;
  return rows[0];
}

}  // namespace

void install_update_store(SimStation::Impl& s) {
  s.db.exec(
      "CREATE TABLE IF NOT EXISTS update_rows (kind TEXT NOT NULL, id TEXT NOT NULL, "
      "pos INTEGER NOT NULL, row TEXT NOT NULL, PRIMARY KEY (kind, id));"
      "CREATE TABLE IF NOT EXISTS rig_files (file TEXT PRIMARY KEY, pos INTEGER NOT NULL, "
      "row TEXT NOT NULL);"
      "CREATE TABLE IF NOT EXISTS update_history (id INTEGER PRIMARY KEY, source TEXT NOT NULL, "
      "entry TEXT NOT NULL);");
}

std::vector<Value> update_rows(SimStation::Impl& s, const std::string& kind) {
  auto q = s.db.query("SELECT row FROM update_rows WHERE kind = ?1 ORDER BY pos, id");
  q.bind(1, kind);
  return parsed(q);
}

std::optional<Value> update_row(SimStation::Impl& s, const std::string& kind,
                                const std::string& id) {
  auto q = s.db.query("SELECT row FROM update_rows WHERE kind = ?1 AND id = ?2");
  q.bind(1, kind).bind(2, id);
  return first_parsed(q);
}

void put_update_row(SimStation::Impl& s, const Value& row, int64_t pos) {
  s.db.query(
          "INSERT INTO update_rows (kind, id, pos, row) VALUES (?1, ?2, ?3, ?4) "
          "ON CONFLICT(kind, id) DO UPDATE SET row = excluded.row")
      .bind(1, text(row, "kind"))
      .bind(2, text(row, "id"))
      .bind(3, pos)
      .bind(4, dump(row))
      .run();
}

std::vector<Value> rig_rows(SimStation::Impl& s) {
  auto q = s.db.query("SELECT row FROM rig_files ORDER BY pos, file");
  return parsed(q);
}

std::optional<Value> rig_row(SimStation::Impl& s, const std::string& file) {
  auto q = s.db.query("SELECT row FROM rig_files WHERE file = ?1");
  q.bind(1, file);
  return first_parsed(q);
}

void put_rig_row(SimStation::Impl& s, const Value& row, int64_t pos) {
  s.db.query(
          "INSERT INTO rig_files (file, pos, row) VALUES (?1, ?2, ?3) "
          "ON CONFLICT(file) DO UPDATE SET row = excluded.row")
      .bind(1, text(row, "rig_file"))
      .bind(2, pos)
      .bind(3, dump(row))
      .run();
}

Value shown_row(const Value& row) {
  Value out = Value::object();
  for (auto& [k, v] : row.items())
    if (k.rfind("sim_", 0) != 0) out[k] = v;
  return out;
}

void put_history(SimStation::Impl& s, const std::string& source, const Value& entry) {
  s.db.query("INSERT INTO update_history (source, entry) VALUES (?1, ?2)")
      .bind(1, source)
      .bind(2, dump(entry))
      .run();
  s.db.query(
          "DELETE FROM update_history WHERE source = ?1 AND id NOT IN "
          "(SELECT id FROM update_history WHERE source = ?1 ORDER BY id DESC LIMIT ?2)")
      .bind(1, source)
      .bind(2, kHistoryKept)
      .run();
}

Value history_of(SimStation::Impl& s, const std::string& source) {
  auto q = s.db.query("SELECT entry FROM update_history WHERE source = ?1 ORDER BY id DESC");
  q.bind(1, source);
  Value out = Value::array();
  for (Value& e : parsed(q)) out.push_back(std::move(e));
  return out;
}

}  // namespace pellix::station
