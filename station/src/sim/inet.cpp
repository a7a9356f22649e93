// Internet rooms at the mailserver: lines kept per room with their `seq`, fetched by
// command and delivered later in an event, as the mailserver answers.
#include "../link/records.h"
#include "pellix/util.h"
#include "station_impl.h"

namespace pellix::station {

namespace {

constexpr size_t kInetMax = 160;
constexpr int kRowsMax = 200;

bool registered(SimStation::Impl& s) {
  if (s.irc) return s.irc_rooms.registered;
  Value m = s.kv("mailserver");
  return !is_record(m) || flag(m, "registered");
}

std::string need_room(const Value& params) {
  std::string room = util::lower(need_text(params, "channel", 32));
  for (char c : room) {
    if (!((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '_'))
      throw CommandError("a room name is letters, digits, - and _");
  }
  return room;
}

// The rooms' lines together: a month, and at most what a busy mailserver day brings.
constexpr int64_t kInetKept = 20000;
constexpr int64_t kInetKeptMs = 30LL * 24 * 3600 * 1000;
constexpr int64_t kInetTrimEvery = 500;  // lines between trims by count

// By count, and by age too at start and every hour; our lines still waiting for the server
// stay. A room's `seq` rises across every room (the counter "inet_seq"), so no trim ever
// gives a number twice.
void trim(SimStation::Impl& s, bool by_age) {
  auto edge = s.db.query("SELECT seq FROM inet_lines ORDER BY seq DESC LIMIT 1 OFFSET ?1");
  edge.bind(1, kInetKept - 1);
  if (edge.step()) {
    s.db.query(
            "DELETE FROM inet_lines WHERE seq < ?1 "
            "AND coalesce(json_extract(row, '$.state'), '') != 'waiting'")
        .bind(1, edge.integer(0))
        .run();
  }
  if (by_age) {
    s.db.query(
            "DELETE FROM inet_lines WHERE coalesce(json_extract(row, '$.ts_ms'), 0) < ?1 "
            "AND coalesce(json_extract(row, '$.state'), '') != 'waiting'")
        .bind(1, s.now() - kInetKeptMs)
        .run();
  }
}

Value chat_fetch(SimStation::Impl& s, Call& c) {
  std::string room = need_room(c.params);
  int64_t after = std::max<int64_t>(0, whole(c.params, "after_seq"));
  if (s.irc) irc_room_used(s, room);
  // The mailserver answers a moment later, in an event; the IRC rooms are our own store.
  s.after(s.irc ? 0 : 300, [&s, room, after] {
    std::string refusal;
    if (!s.irc && !registered(s))
      refusal = "this station is not registered with the mailserver";
    else if (s.irc && s.irc_rooms.error.count(room))
      refusal = s.irc_rooms.error[room];
    if (!refusal.empty()) {
      s.emit("inet_chat",
             Value{{"what", "chat_rows"}, {"channel", room}, {"ok", false}, {"reason", refusal}});
      return;
    }
    Value rows = Value::array();
    auto q = s.db.query(
        "SELECT row FROM inet_lines WHERE channel = ?1 AND seq > ?2 ORDER BY seq LIMIT ?3");
    q.bind(1, room).bind(2, after).bind(3, kRowsMax);
    while (q.step()) {
      if (auto row = parse(q.text(0)); row && is_record(*row)) rows.push_back(*row);
    }
    s.emit("inet_chat",
           Value{{"what", "chat_rows"}, {"channel", room}, {"ok", true}, {"rows", rows}});
  });
  return Value::object();
}

Value chat_post(SimStation::Impl& s, Call& c) {
  std::string room = need_room(c.params);
  std::string body = need_text(c.params, "text", kInetMax);
  if (s.irc) {
    irc_post(s, room, body);
    return Value::object();
  }
  if (!registered(s)) throw CommandError("this station is not registered with the mailserver");
  inet_append(s, room, s.call, body, s.now());
  s.transmit(Value{
      {"type", "inet"}, {"from", s.call}, {"channel", room}, {"text", body}, {"ts_ms", s.now()}});
  inet_posted(s, room);
  return Value::object();
}

const char* kLines[] = {"anyone around this morning?",     "just worked a station in Japan on 20m",
                        "the mailserver is fast today",    "test test, please ignore",
                        "who is on the net tonight?",      "thanks for the help earlier",
                        "new antenna is up, 30 ft dipole", "73 all, off to work"};

void say_one(SimStation::Impl& s) {
  const SimCall& who = sim_calls()[s.pick(static_cast<int>(sim_calls().size()))];
  if (util::iequals(who.call, s.call)) return;
  const char* rooms[] = {"cq", "cq", "cq", "dx", "pellix"};
  std::string room = rooms[s.pick(5)];
  inet_append(s, room, who.call, kLines[s.pick(8)], s.now());
  inet_posted(s, room);
}

void traffic_loop(SimStation::Impl& s) {
  if (s.traffic) say_one(s);
  s.after(40000 + s.pick(50) * 1000, [&s] { traffic_loop(s); });
}

}  // namespace

int64_t inet_append(SimStation::Impl& s, const std::string& room, const std::string& from,
                    const std::string& body, int64_t ts_ms, const std::string& state) {
  int64_t seq = s.counter("inet_seq");
  Value row{{"seq", seq}, {"from", from}, {"ts_ms", ts_ms}, {"text", body}};
  if (!state.empty()) row["state"] = state;
  s.db.query("INSERT INTO inet_lines (channel, seq, row) VALUES (?1, ?2, ?3)")
      .bind(1, room)
      .bind(2, seq)
      .bind(3, dump(row))
      .run();
  int64_t id = s.db.last_id();
  if (seq % kInetTrimEvery == 0) trim(s, false);
  return id;
}

void inet_posted(SimStation::Impl& s, const std::string& room) {
  s.emit("inet_chat", Value{{"what", "chat_posted"}, {"channel", room}});
}

void install_inet(SimStation::Impl& s) {
  s.db.exec(
      "CREATE TABLE IF NOT EXISTS inet_lines (channel TEXT NOT NULL, seq INTEGER NOT NULL, "
      "row TEXT NOT NULL, PRIMARY KEY (channel, seq));"
      "CREATE INDEX IF NOT EXISTS inet_lines_seq ON inet_lines (seq);"
      // A store from before the counter: it starts past every number given.
      "INSERT INTO counters (name, value) SELECT 'inet_seq', coalesce(max(seq), 0) "
      "FROM inet_lines WHERE true "
      "ON CONFLICT(name) DO UPDATE SET value = max(value, excluded.value);");
  s.trimmers.push_back([&s] { trim(s, true); });
  s.handlers["chat_fetch"] = [&s](Call& c) { return chat_fetch(s, c); };
  s.handlers["chat_post"] = [&s](Call& c) { return chat_post(s, c); };
  if (!s.opt.inet.empty()) start_irc(s);
}

void start_inet_traffic(SimStation::Impl& s) {
  if (s.irc) return;  // real rooms have traffic of their own
  auto q = s.db.query("SELECT count(*) FROM inet_lines");
  if (q.step() && q.integer(0) == 0) {
    for (int i = 0; i < 8; ++i) {
      const SimCall& who = sim_calls()[s.pick(static_cast<int>(sim_calls().size()))];
      inet_append(s, "cq", who.call, kLines[i], s.now() - (80 - i * 10) * 60000);
    }
  }
  s.after(20000 + s.pick(20) * 1000, [&s] { traffic_loop(s); });
}

// A line another station posted to the same mailserver.
void inet_heard(SimStation::Impl& s, const Value& frame) {
  if (s.irc) return;  // the simulated mailserver's lines are not the IRC server's
  std::string from = util::upper(text(frame, "from"));
  if (from.empty() || util::iequals(from, s.call) || !valid_callsign(from)) return;
  std::string room;
  try {
    room = need_room(frame);
  } catch (const CommandError&) {
    return;
  }
  std::string body = text(frame, "text");
  if (body.empty() || body.size() > kInetMax || !util::valid_utf8(body)) return;
  inet_append(s, room, from, body, s.now());
  inet_posted(s, room);
}

}  // namespace pellix::station
