// Seen markers: small numbers under keys, kept for each seat's owner, so the clients of one
// owner share them and no other seat reads or clears them.
#include "pellix/util.h"
#include "station_impl.h"

namespace pellix::station {

namespace {

constexpr size_t kKeyMax = 96;
// Markers kept for one owner: one a thread, far more threads than an operator reads. The
// least recently written go first, checked every kTrimEvery writes of that owner.
constexpr int64_t kMarkersKept = 5000;
constexpr int64_t kTrimEvery = 100;

void trim(SimStation::Impl& s, const std::string& owner) {
  s.db.query(
          "DELETE FROM seat_markers WHERE owner = ?1 AND rowid <= (SELECT rowid FROM seat_markers "
          "WHERE owner = ?1 ORDER BY rowid DESC LIMIT 1 OFFSET ?2)")
      .bind(1, owner)
      .bind(2, kMarkersKept)
      .run();
}

Value get_markers(SimStation::Impl& s, Call& c) {
  std::string scope = need_text(c.params, "scope", kKeyMax, true);
  Value markers = Value::object();
  auto q = s.db.query(
      "SELECT key, value FROM seat_markers WHERE owner = ?1 AND substr(key, 1, length(?2)) = ?2 "
      "ORDER BY key");
  q.bind(1, c.owner).bind(2, scope);
  while (q.step()) markers[q.text(0)] = q.integer(1);
  return Value{{"markers", markers}};
}

Value set_marker(SimStation::Impl& s, Call& c, std::map<std::string, int64_t>& written) {
  std::string key = need_text(c.params, "key", kKeyMax);
  int64_t value = need_whole(c.params, "value", 0, INT64_MAX / 2);
  // A written marker takes a new rowid, so the rowids keep the order of writing.
  s.db.query("INSERT OR REPLACE INTO seat_markers (owner, key, value) VALUES (?1, ?2, ?3)")
      .bind(1, c.owner)
      .bind(2, key)
      .bind(3, value)
      .run();
  if (++written[c.owner] % kTrimEvery == 0) trim(s, c.owner);
  s.emit_to(c.owner, "marker", Value{{"key", key}, {"value", value}});
  return Value::object();
}

// Markers kept before they had owners go to the local seat (the in-process station's one);
// a daemon's clients, which name themselves, start afresh.
void adopt_old_markers(SimStation::Impl& s) {
  bool old = false;
  {
    auto q =
        s.db.query("SELECT count(*) FROM sqlite_master WHERE type = 'table' AND name = 'markers'");
    old = q.step() && q.integer(0) > 0;
  }
  if (!old) return;
  s.db.exec(
      "BEGIN;"
      "INSERT OR IGNORE INTO seat_markers (owner, key, value) SELECT 'local', key, value FROM "
      "markers;"
      "DROP TABLE markers;"
      "COMMIT;");
}

Value clear_markers(SimStation::Impl& s, Call& c) {
  std::string scope = need_text(c.params, "scope", kKeyMax);
  s.db.query("DELETE FROM seat_markers WHERE owner = ?1 AND substr(key, 1, length(?2)) = ?2")
      .bind(1, c.owner)
      .bind(2, scope)
      .run();
  s.emit_to(c.owner, "marker", Value{{"type", "markers_cleared"}, {"scope", scope}});
  return Value::object();
}

}  // namespace

void install_markers(SimStation::Impl& s) {
  s.db.exec(
      "CREATE TABLE IF NOT EXISTS seat_markers (owner TEXT NOT NULL, key TEXT NOT NULL, "
      "value INTEGER NOT NULL, PRIMARY KEY (owner, key))");
  adopt_old_markers(s);
  s.handlers["get_markers"] = [&s](Call& c) { return get_markers(s, c); };
  s.handlers["set_marker"] = [&s, written = std::map<std::string, int64_t>()](Call& c) mutable {
    return set_marker(s, c, written);
  };
  s.handlers["clear_markers"] = [&s](Call& c) { return clear_markers(s, c); };
}

}  // namespace pellix::station
