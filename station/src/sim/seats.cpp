// Chat between the station's operator seats; never transmitted.
#include "pellix/util.h"
#include "station_impl.h"

namespace pellix::station {

namespace {

constexpr size_t kSeatMax = 256;
constexpr int kSeatRows = 200;
// Talk between the seats of one station: five times what a seat reads, for a week.
constexpr int64_t kSeatKept = 1000;
constexpr int64_t kSeatKeptMs = 7LL * 24 * 3600 * 1000;
constexpr int64_t kSeatTrimEvery = 100;  // lines between trims

// The newest line always stays: its time keeps the next one's apart.
void trim(SimStation::Impl& s) {
  auto edge = s.db.query("SELECT id FROM seat_lines ORDER BY id DESC LIMIT 1 OFFSET ?1");
  edge.bind(1, kSeatKept - 1);
  int64_t below = edge.step() ? edge.integer(0) : 0;
  s.db.query(
          "DELETE FROM seat_lines WHERE id < (SELECT max(id) FROM seat_lines) "
          "AND (id < ?1 OR ms < ?2)")
      .bind(1, below)
      .bind(2, s.now() - kSeatKeptMs)
      .run();
}

Value seat_row(const std::string& from, int64_t session, int64_t ms, const std::string& text) {
  return Value{{"from", from}, {"client_id", session}, {"ms", ms}, {"text", text}};
}

Value get_station_chat(SimStation::Impl& s) {
  Value rows = Value::array();
  auto q = s.db.query(
      "SELECT row FROM (SELECT id, row FROM seat_lines ORDER BY id DESC LIMIT ?1) ORDER BY id");
  q.bind(1, kSeatRows);
  while (q.step()) {
    if (auto row = parse(q.text(0)); row && is_record(*row)) rows.push_back(*row);
  }
  return Value{{"rows", rows}};
}

Value send_station_chat(SimStation::Impl& s, Call& c, int64_t& added) {
  std::string text = need_text(c.params, "text", kSeatMax);
  if (util::trim(text).empty()) throw CommandError("there is nothing to send");
  // Two lines in the same millisecond would share an id at the seats: keep times apart.
  int64_t ms = s.now();
  auto last = s.db.query("SELECT max(ms) FROM seat_lines");
  if (last.step() && !last.null(0) && last.integer(0) >= ms) ms = last.integer(0) + 1;
  Value row = seat_row(util::format("%s seat %lld", s.call.c_str(), (long long)c.session),
                       c.session, ms, text);
  s.db.query("INSERT INTO seat_lines (ms, row) VALUES (?1, ?2)")
      .bind(1, ms)
      .bind(2, dump(row))
      .run();
  if (++added % kSeatTrimEvery == 0) trim(s);
  s.emit("station_chat", row);
  return Value::object();
}

}  // namespace

void install_seats(SimStation::Impl& s) {
  s.db.exec(
      "CREATE TABLE IF NOT EXISTS seat_lines (id INTEGER PRIMARY KEY, ms INTEGER NOT NULL, "
      "row TEXT NOT NULL);"
      "CREATE INDEX IF NOT EXISTS seat_lines_ms ON seat_lines (ms);");
  s.handlers["get_station_chat"] = [&s](Call&) { return get_station_chat(s); };
  s.handlers["send_station_chat"] = [&s, added = int64_t{0}](Call& c) mutable {
    return send_station_chat(s, c, added);
  };
  s.trimmers.push_back([&s] { trim(s); });
}

}  // namespace pellix::station
