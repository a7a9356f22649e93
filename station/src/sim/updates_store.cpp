// The update modules' rows and history in SQLite: one JSON record a row.
#include "updates_store.h"

#include "pellix/util.h"

namespace pellix::station {

namespace {

// The limit is per source: put_history trims after each insert, so a source's 61st entry pushes
// out its own oldest and leaves the others' alone.
constexpr int kHistoryKept = 60;

// Reads column 0 only, so a query passed here must select the JSON first. Text that does not parse
// to a record is skipped without an error, so a damaged row drops out of lists and looks absent to
// the single-row lookups.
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
  // IF NOT EXISTS keeps the rows of an earlier run, but it also means that a column changed here
  // does not reach a table that already exists.
  s.db.exec(
      "CREATE TABLE IF NOT EXISTS update_rows (kind TEXT NOT NULL, id TEXT NOT NULL, "
      "pos INTEGER NOT NULL, row TEXT NOT NULL, PRIMARY KEY (kind, id));"
      "CREATE TABLE IF NOT EXISTS rig_files (file TEXT PRIMARY KEY, pos INTEGER NOT NULL, "
      "row TEXT NOT NULL);"
      "CREATE TABLE IF NOT EXISTS update_history (id INTEGER PRIMARY KEY, source TEXT NOT NULL, "
      "entry TEXT NOT NULL);"
      "CREATE TABLE IF NOT EXISTS update_kept (what TEXT PRIMARY KEY, version TEXT NOT NULL, "
      "sha256 TEXT NOT NULL, bytes TEXT NOT NULL);");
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
  // The key comes from the record's own "kind" and "id", so a record saved with a changed id
  // becomes a second row instead of renaming the first.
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
  // rfind with position 0 is a prefix test: "sim_x" is dropped, "my_sim_x" stays. Only top-level
  // keys are tested; nested records are copied whole.
  for (auto& [k, v] : row.items())
    if (k.rfind("sim_", 0) != 0) out[k] = v;
  return out;
}

void put_history(SimStation::Impl& s, const std::string& source, const Value& entry) {
  // SQLite assigns the id, one above the largest present, so a higher id means a newer entry. The
  // trim below and history_of both rely on that.
  s.db.query("INSERT INTO update_history (source, entry) VALUES (?1, ?2)")
      .bind(1, source)
      .bind(2, dump(entry))
      .run();
  // Runs after the insert, so the new entry counts towards the limit. The inner SELECT needs its
  // own source filter, or another source's newer entries would take up the places kept.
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

void keep_copy(SimStation::Impl& s, const std::string& what, const KeptCopy& copy) {
  // There is one copy per `what`: keeping a newer one overwrites the older. The digest is stored
  // as the caller gave it, not computed here.
  s.db.query(
          "INSERT INTO update_kept (what, version, sha256, bytes) VALUES (?1, ?2, ?3, ?4) "
          "ON CONFLICT(what) DO UPDATE SET version = excluded.version, sha256 = excluded.sha256, "
          "bytes = excluded.bytes")
      .bind(1, what)
      .bind(2, copy.version)
      .bind(3, copy.sha256)
      .bind(4, util::base64(copy.bytes))
      .run();
}

std::optional<KeptCopy> kept_copy(SimStation::Impl& s, const std::string& what) {
  auto q = s.db.query("SELECT version, sha256, bytes FROM update_kept WHERE what = ?1");
  q.bind(1, what);
  if (!q.step()) return std::nullopt;
  // Bytes that do not decode count as no copy at all, which kept_copy_fault then reports as no
  // longer kept.
  auto bytes = util::unbase64(q.text(2));
  if (!bytes) return std::nullopt;
  return KeptCopy{q.text(0), q.text(1), std::move(*bytes)};
}

void drop_kept_copy(SimStation::Impl& s, const std::string& what) {
  s.db.query("DELETE FROM update_kept WHERE what = ?1").bind(1, what).run();
}

std::string sim_copy_bytes(const std::string& what, const std::string& version) {
  return "pellix simulated copy\n" + what + "\nversion " + version + "\n";
}

std::string kept_copy_fault(const std::optional<KeptCopy>& copy, const std::string& version) {
  // The empty case must be tested first, since the checks after it dereference the copy.
  if (!copy || copy->version != version) return "the copy of " + version + " is no longer kept";
  // Hashes the bytes afresh, so a change made since they were stored shows up here.
  if (util::sha256(copy->bytes) != copy->sha256)
    return "the kept copy of " + version +
           " does not match the one that was installed (its SHA-256 differs), so it stays out";
  return "";
}

}  // namespace pellix::station
