// Seen markers: small numbers under keys, shared by every seat of the station.
#include "pellix/util.h"
#include "station_impl.h"

namespace pellix::station {

namespace {

constexpr size_t kKeyMax = 96;

Value get_markers(SimStation::Impl& s, Call& c) {
  std::string scope = need_text(c.params, "scope", kKeyMax, true);
  Value markers = Value::object();
  auto q = s.db.query(
      "SELECT key, value FROM markers WHERE substr(key, 1, length(?1)) = ?1 ORDER BY key");
  q.bind(1, scope);
  while (q.step()) markers[q.text(0)] = q.integer(1);
  return Value{{"markers", markers}};
}

Value set_marker(SimStation::Impl& s, Call& c) {
  std::string key = need_text(c.params, "key", kKeyMax);
  int64_t value = need_whole(c.params, "value", 0, INT64_MAX / 2);
  s.db.query(
          "INSERT INTO markers (key, value) VALUES (?1, ?2) "
          "ON CONFLICT(key) DO UPDATE SET value = excluded.value")
      .bind(1, key)
      .bind(2, value)
      .run();
  s.emit("marker", Value{{"key", key}, {"value", value}});
  return Value::object();
}

Value clear_markers(SimStation::Impl& s, Call& c) {
  std::string scope = need_text(c.params, "scope", kKeyMax);
  s.db.query("DELETE FROM markers WHERE substr(key, 1, length(?1)) = ?1").bind(1, scope).run();
  s.emit("marker", Value{{"type", "markers_cleared"}, {"scope", scope}});
  return Value::object();
}

}  // namespace

void install_markers(SimStation::Impl& s) {
  s.db.exec("CREATE TABLE IF NOT EXISTS markers (key TEXT PRIMARY KEY, value INTEGER NOT NULL)");
  s.handlers["get_markers"] = [&s](Call& c) { return get_markers(s, c); };
  s.handlers["set_marker"] = [&s](Call& c) { return set_marker(s, c); };
  s.handlers["clear_markers"] = [&s](Call& c) { return clear_markers(s, c); };
}

}  // namespace pellix::station
