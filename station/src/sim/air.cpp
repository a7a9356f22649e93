// Text lines on the air: the store of heard and sent lines, our outbox moving each line
// through its marks, and the heard traffic of the simulated stations.
#include <climits>

#include "../link/records.h"
#include "pellix/util.h"
#include "station_impl.h"

namespace pellix::station {

namespace {

constexpr size_t kAirMax = 160;
constexpr size_t kPreviewMax = 96;
constexpr int64_t kPageMax = 500;
// The store keeps a week of default traffic (a line every 30 s) and at most a month: what an
// operator may scroll back to, and no more for a flood to fill.
constexpr size_t kAirKept = 20000;
constexpr int64_t kAirKeptMs = 30LL * 24 * 3600 * 1000;
constexpr int64_t kAirTrimEvery = 500;  // lines added between trims by count: 2.5 % over
// Ready rows kept for get_messages: five full pages, the newest lines every seat reads.
constexpr size_t kReadyKept = 1000;

bool room_address(const std::string& to) { return to.empty() || to[0] == '0'; }

bool working(const std::string& mark) {
  return mark == "queued" || mark == "on_air" || mark == "retry" || mark == "relay_wait";
}

std::string random_hex(SimStation::Impl& s, int digits) {
  static const char* hex = "0123456789abcdef";
  std::string out;
  for (int i = 0; i < digits; ++i) out += hex[s.pick(16)];
  return out;
}

// --- the store ---

// A stored row is a line only with its own id and a sender; anything else (a row a crash
// cut short, say) is never handed out.
bool whole_line(int64_t id, const Value& row) {
  return is_record(row) && whole(row, "id") == id && !text(row, "sender").empty();
}

std::optional<Value> line_of(int64_t id, const std::string& stored) {
  auto row = parse(stored);
  if (!row || !whole_line(id, *row)) return std::nullopt;
  return row;
}

std::optional<Value> load(SimStation::Impl& s, int64_t id) {
  auto q = s.db.query("SELECT row FROM air_lines WHERE id = ?1");
  q.bind(1, id);
  if (!q.step()) return std::nullopt;
  return line_of(id, q.text(0));
}

void save(SimStation::Impl& s, const Value& row) {
  int64_t id = whole(row, "id");
  s.db.query("UPDATE air_lines SET row = ?2 WHERE id = ?1").bind(1, id).bind(2, dump(row)).run();
  s.air_ready.erase(id);
}

void trim(SimStation::Impl& s, bool by_age);

int64_t add(SimStation::Impl& s, Value row) {
  // One write, so the row is never stored without its line. The newest row is never trimmed,
  // so an id is never given twice.
  auto last = s.db.query("SELECT coalesce(max(id), 0) FROM air_lines");
  int64_t id = last.step() ? last.integer(0) + 1 : 1;
  row["id"] = id;
  s.db.query("INSERT INTO air_lines (id, content_id, row) VALUES (?1, ?2, ?3)")
      .bind(1, id)
      .bind(2, text(row, "content_id"))
      .bind(3, dump(row))
      .run();
  if (++s.air_added % kAirTrimEvery == 0) trim(s, false);
  return id;
}

// The row as the station hands it out, but for what moves with the clock.
Value ready_row(Value row) {
  std::string text_of = text(row, "body");
  row.erase("body");
  row.erase("seat");  // whose it is stays with the station
  row["preview"] = util::cut_utf8(text_of, kPreviewMax);
  row["body_b64"] = util::base64(text_of);
  if (text(row, "mark") != "relay_wait" || !field(row, "kept_until_ms").is_number()) {
    for (const char* k : {"kept_until_ms", "wait_why", "wait_for", "note"}) row.erase(k);
  }
  return row;
}

// A ready row as it goes out now.
Value row_out(SimStation::Impl& s, Value row, bool body) {
  if (!body) row.erase("body_b64");
  if (row.contains("kept_until_ms"))
    row["kept_for_ms"] = std::max<int64_t>(0, whole(row, "kept_until_ms") - s.now());
  return row;
}

// The ready row of a stored line, kept for the next page; none for a row that is no line.
using ReadyLine = SimStation::Impl::ReadyLine;
const ReadyLine* ready(SimStation::Impl& s, int64_t id, Query& q, int col) {
  auto it = s.air_ready.find(id);
  if (it != s.air_ready.end()) return &it->second;
  auto row = line_of(id, q.text(col));
  if (!row) return nullptr;
  ReadyLine line;
  line.row = ready_row(std::move(*row));
  line.timed = line.row.contains("kept_until_ms");
  if (!line.timed) {
    line.with_body = dump(line.row);
    line.without_body = dump(row_out(s, line.row, false));
  }
  while (s.air_ready.size() >= kReadyKept) s.air_ready.erase(s.air_ready.begin());
  return &s.air_ready.emplace(id, std::move(line)).first->second;
}

// The store's bound: by count after every kAirTrimEvery lines, by age too at start and every
// hour. Our own lines still on their way are kept whatever their age, and so is the newest
// row (it holds the highest id given, so no id is given twice).
void trim(SimStation::Impl& s, bool by_age) {
  auto edge = s.db.query("SELECT id FROM air_lines ORDER BY id DESC LIMIT 1 OFFSET ?1");
  edge.bind(1, static_cast<int64_t>(kAirKept - 1));
  if (edge.step()) {
    s.db.query(
            "DELETE FROM air_lines WHERE id < ?1 AND NOT ("
            "coalesce(json_extract(row, '$.mine'), 0) = 1 AND json_extract(row, '$.mark') IN "
            "('queued', 'on_air', 'retry', 'relay_wait', 'next_hop'))")
        .bind(1, edge.integer(0))
        .run();
  }
  if (by_age) {
    s.db.query(
            "DELETE FROM air_lines WHERE id < (SELECT max(id) FROM air_lines) "
            "AND coalesce(json_extract(row, '$.arrived_ms'), 0) < ?1 AND NOT ("
            "coalesce(json_extract(row, '$.mine'), 0) = 1 AND json_extract(row, '$.mark') IN "
            "('queued', 'on_air', 'retry', 'relay_wait', 'next_hop'))")
        .bind(1, s.now() - kAirKeptMs)
        .run();
  }
  s.air_ready.clear();
}

void announce_new(SimStation::Impl& s, int64_t id) {
  s.emit("chat", Value{{"change", "new"}, {"id", id}});
}

// Moves our line on and tells the seats; `changes` replaces fields of the row.
void move(SimStation::Impl& s, Value& row, const Value& changes) {
  for (auto& [k, v] : changes.items()) row[k] = v;
  if (text(row, "mark") != "relay_wait") {
    for (const char* k : {"kept_until_ms", "wait_why", "wait_for", "note"}) row.erase(k);
  }
  save(s, row);
  Value ev{{"change", "state"},
           {"id", row["id"]},
           {"state", text(row, "state")},
           {"tries", whole(row, "tries")},
           {"mark", text(row, "mark")}};
  if (text(row, "mark") == "relay_wait") {
    for (const char* k : {"kept_until_ms", "wait_why", "wait_for", "note"}) {
      if (row.contains(k)) ev[k] = row[k];
    }
    ev["kept_for_ms"] = std::max<int64_t>(0, whole(row, "kept_until_ms") - s.now());
  }
  s.emit("chat", ev);
}

// --- the outbox ---

void step(SimStation::Impl& s, int64_t id, const std::string& expect, int64_t tries_expect);

// Runs the next step of a line later, if it has not moved otherwise meanwhile.
void next(SimStation::Impl& s, int64_t id, int64_t ms) {
  auto row = load(s, id);
  if (!row) return;
  std::string mark = text(*row, "mark");
  int64_t tries = whole(*row, "tries");
  s.after(ms, [&s, id, mark, tries] { step(s, id, mark, tries); });
}

// What becomes of a line to a station that is not on the air: tries, a wait for the
// addressee, then giving up.
void unanswered(SimStation::Impl& s, Value& row) {
  int64_t tries = whole(row, "tries");
  std::string to = text(row, "receiver");
  if (tries < 3) {
    move(s, row, Value{{"mark", "retry"}, {"state", "pending"}, {"tries", tries + 1}});
    next(s, whole(row, "id"), 6000);
    return;
  }
  move(s, row,
       Value{{"mark", "relay_wait"},
             {"state", "held"},
             {"kept_until_ms", s.now() + 120000},
             {"wait_why", "addressee"},
             {"wait_for", to},
             {"note", "no answer after 3 tries; it goes out again when " + to + " is heard"}});
  next(s, whole(row, "id"), 120000);
}

// The simulated stations answer as the seed decides.
void sim_answer(SimStation::Impl& s, Value& row) {
  double r = s.chance();
  int64_t id = whole(row, "id");
  if (r < 0.45) {
    move(s, row, Value{{"mark", "acked"}, {"state", "delivered"}});
  } else if (r < 0.65) {
    move(s, row, Value{{"mark", "next_hop"}, {"state", "pending"}});
    next(s, id, 4000);
  } else if (r < 0.85) {
    move(s, row, Value{{"mark", "retry"}, {"state", "pending"}, {"tries", 2}});
    next(s, id, 5000);
  } else {
    move(s, row,
         Value{{"mark", "relay_wait"},
               {"state", "held"},
               {"kept_until_ms", s.now() + 90000},
               {"wait_why", "relay"},
               {"wait_for", ""}});
    next(s, id, 20000);
  }
}

bool is_sim_call(const std::string& to) {
  for (const SimCall& c : sim_calls())
    if (util::iequals(c.call, to)) return true;
  return false;
}

void step(SimStation::Impl& s, int64_t id, const std::string& expect, int64_t tries_expect) {
  auto found = load(s, id);
  if (!found) return;
  Value& row = *found;
  if (text(row, "mark") != expect || whole(row, "tries") != tries_expect) return;  // moved on
  std::string to = text(row, "receiver");
  if (expect == "queued") {
    if (s.tx_inhibited || !s.radio_held_by.empty()) {
      next(s, id, 5000);  // waits while transmit is off or a radio test holds it
      return;
    }
    move(s, row, Value{{"mark", "on_air"}, {"state", "sending"}, {"tries", tries_expect + 1}});
    s.transmitting = true;
    s.push_state();
    s.transmit(Value{{"type", "line"},
                     {"from", s.call},
                     {"to", to},
                     {"text", text(row, "body")},
                     {"content_id", text(row, "content_id")},
                     {"written_ms", whole(row, "arrived_ms")},
                     {"grid", s.grid}});
    s.after(2000, [&s] {
      s.transmitting = false;
      s.push_state();
    });
    next(s, id, room_address(to) ? 2500 : 6000);
  } else if (expect == "on_air") {
    if (room_address(to))
      move(s, row, Value{{"mark", "sent"}, {"state", "sent"}});
    else if (is_sim_call(to))
      sim_answer(s, row);
    else
      unanswered(s, row);
  } else if (expect == "retry") {
    if (is_sim_call(to))
      move(s, row, Value{{"mark", "acked"}, {"state", "delivered"}});
    else
      unanswered(s, row);
  } else if (expect == "next_hop") {
    move(s, row, Value{{"mark", "acked"}, {"state", "delivered"}});
  } else if (expect == "relay_wait") {
    if (text(row, "wait_why") == "relay") {
      move(s, row, Value{{"mark", "handed_on"}, {"state", "deposited"}});
    } else if (whole(row, "kept_until_ms") <= s.now()) {
      move(s, row, Value{{"mark", "gave_up"}, {"state", "expired"}});
    } else {
      next(s, id, whole(row, "kept_until_ms") - s.now());
    }
  }
}

// Lines that were on their way when the station stopped go on where they were.
void resume(SimStation::Impl& s) {
  auto q = s.db.query("SELECT id, row FROM air_lines ORDER BY id");
  std::vector<int64_t> ids;
  while (q.step()) {
    auto row = parse(q.text(1));
    if (row && flag(*row, "mine") &&
        (working(text(*row, "mark")) || text(*row, "mark") == "next_hop"))
      ids.push_back(q.integer(0));
  }
  for (int64_t id : ids) next(s, id, 3000);
}

// --- commands ---

// The page of ready lines a get_messages asks for, oldest first.
void page(SimStation::Impl& s, const Value& params,
          const std::function<void(const ReadyLine&)>& take) {
  int64_t limit = std::clamp<int64_t>(whole(params, "limit", 200), 1, kPageMax);
  auto each = [&](Query& q) {
    while (q.step())
      if (const ReadyLine* line = ready(s, q.integer(0), q, 1)) take(*line);
  };
  if (auto after = as_whole(field(params, "after_id"))) {
    auto q = s.db.query("SELECT id, row FROM air_lines WHERE id > ?1 ORDER BY id LIMIT ?2");
    q.bind(1, *after).bind(2, limit);
    each(q);
  } else {
    auto q = s.db.query(
        "SELECT id, row FROM (SELECT id, row FROM air_lines ORDER BY id DESC LIMIT ?1) "
        "ORDER BY id");
    q.bind(1, limit);
    each(q);
  }
}

Value get_messages(SimStation::Impl& s, Call& c) {
  bool body = flag(c.params, "include_body");
  Value rows = Value::array();
  page(s, c.params, [&](const ReadyLine& line) { rows.push_back(row_out(s, line.row, body)); });
  return Value{{"messages", std::move(rows)}};
}

// The same answer written out, for a seat that sends text: the rows are spliced as they
// were written when they became ready.
std::string get_messages_text(SimStation::Impl& s, Call& c) {
  bool body = flag(c.params, "include_body");
  std::string out = "{\"messages\":[";
  bool first = true;
  page(s, c.params, [&](const ReadyLine& line) {
    if (!first) out += ',';
    first = false;
    if (line.timed)
      out += dump(row_out(s, line.row, body));
    else
      out += body ? line.with_body : line.without_body;
  });
  return out + "]}";
}

Value get_message(SimStation::Impl& s, Call& c) {
  auto row = load(s, need_whole(c.params, "id", 1, INT64_MAX));
  if (!row) throw CommandError("no such message");
  return Value{{"message", row_out(s, ready_row(std::move(*row)), true)}};
}

Value get_message_thread(SimStation::Impl& s, Call& c) {
  std::string cid = need_text(c.params, "content_id", 64);
  auto q = s.db.query("SELECT id FROM air_lines WHERE content_id = ?1 ORDER BY id");
  q.bind(1, cid);
  Value ids = Value::array();
  while (q.step()) ids.push_back(q.integer(0));
  return Value{{"count", static_cast<int64_t>(ids.size())}, {"ids", ids}};
}

std::string need_address(const Value& params) {
  std::string to = util::upper(util::trim(text(params, "to")));
  if (to.empty()) to = "0CQCQCQ";
  if (to.size() > 12) throw CommandError("an address holds at most 12 characters");
  if (!room_address(to) && !valid_callsign(to)) throw CommandError("not a callsign: " + to);
  return to;
}

Value send_chat(SimStation::Impl& s, Call& c) {
  if (s.tx_inhibited) throw CommandError("transmit is turned off at this station");
  std::string to = need_address(c.params);
  std::string body = need_text(c.params, "text", kAirMax);
  Value row{{"kind_name", "TEXT"},
            {"sender", s.call},
            {"receiver", to},
            {"body", body},
            {"mine", true},
            {"arrived_ms", s.now()},
            {"mark", "queued"},
            {"state", "queued"},
            {"tries", 0},
            {"outbox_id", s.counter("outbox")},
            {"content_id", random_hex(s, 12)},
            {"seat", c.owner}};
  int64_t id = add(s, row);
  announce_new(s, id);
  next(s, id, 1500);
  return Value{{"id", id}};
}

Value stop_message(SimStation::Impl& s, Call& c) {
  auto row = load(s, need_whole(c.params, "id", 1, INT64_MAX));
  if (!row || !flag(*row, "mine")) throw CommandError("no such message of ours");
  // Lines kept before seats had owners have none: any seat may stop those.
  const Value& seat = field(*row, "seat");
  if (seat.is_string() && seat.get<std::string>() != c.owner) {
    throw CommandError("that message was sent from another seat");
  }
  if (!working(text(*row, "mark"))) throw CommandError("that message is no longer being sent");
  move(s, *row, Value{{"mark", "aborted"}, {"state", "aborted"}});
  return Value::object();
}

// --- heard traffic ---

const char* kWords[] = {
    "good morning all, band is open to EU", "qrv on the net tonight?",
    "73 and thanks for the contact",        "anyone copy? testing the new antenna",
    "wx here sunny 18C, wind light",        "power is back on at the shelter",
    "checking in, nothing to report",       "heading out, will be back on later",
    "signals are strong here today",        "can you relay to the county EOC?",
    "the repeater is down for maintenance", "nice to hear you again",
};

Value heard_row(SimStation::Impl& s, const std::string& from, const std::string& to,
                const std::string& body, double snr) {
  return Value{{"kind_name", "TEXT"}, {"sender", from},
               {"receiver", to},      {"body", body},
               {"mine", false},       {"arrived_ms", s.now()},
               {"snr_db", snr},       {"content_id", random_hex(s, 12)}};
}

void hear_one(SimStation::Impl& s) {
  const SimCall& who = sim_calls()[s.pick(static_cast<int>(sim_calls().size()))];
  std::string from = who.call;
  if (util::iequals(from, s.call)) return;
  double snr = std::round((s.chance() * 30 - 18) * 10) / 10;
  std::string body = kWords[s.pick(12)];
  double r = s.chance();
  Value net = s.kv("net");
  std::string net_name = is_record(net) ? text(net, "net_name") : "EMCOMM";
  std::string to = "0CQCQCQ";
  if (r < 0.15 && !net_name.empty())
    to = "0" + net_name;
  else if (r < 0.35)
    to = s.call;
  else if (r < 0.4)
    to = "0CQQTH";
  Value row = heard_row(s, from, to, body, snr);
  if (r >= 0.4 && r < 0.55) {
    // A relayed line that reached us late: placed at its writing time.
    row["written_ms"] = s.now() - 45000 - s.pick(240) * 1000;
    row["hops"] = 1 + s.pick(2);
  }
  if (r >= 0.55 && r < 0.6) row["kind_name"] = "BEACON";
  int64_t id = add(s, row);
  announce_new(s, id);
  if (r >= 0.6 && r < 0.68) {
    // The same content heard again through a relay.
    Value copy = row;
    copy["arrived_ms"] = s.now();
    copy["hops"] = 1;
    copy["snr_db"] = snr - 4;
    int64_t id2 = add(s, copy);
    announce_new(s, id2);
  }
  s.mark_heard(from, who.grid, snr);
}

void traffic_loop(SimStation::Impl& s) {
  if (s.traffic) hear_one(s);
  s.after(15000 + s.pick(30) * 1000, [&s] { traffic_loop(s); });
}

// A first history: heard lines and our own lines in every ending.
void seed_history(SimStation::Impl& s) {
  auto q = s.db.query("SELECT count(*) FROM air_lines");
  if (q.step() && q.integer(0) > 0) return;
  int64_t now = s.now();
  for (int i = 0; i < 10; ++i) {
    const SimCall& who = sim_calls()[s.pick(static_cast<int>(sim_calls().size()))];
    Value row = heard_row(s, who.call, i % 3 == 0 ? s.call : "0CQCQCQ", kWords[s.pick(12)],
                          -10 + s.pick(20));
    row["arrived_ms"] = now - (60 - i * 5) * 60000;
    add(s, row);
  }
  struct Ours {
    const char* to;
    const char* mark;
    const char* state;
    int tries;
  };
  const Ours ours[] = {{"0CQCQCQ", "sent", "sent", 1},
                       {"N1CALL", "acked", "delivered", 1},
                       {"K9ZZZ", "gave_up", "expired", 3},
                       {"W3CALL", "failed", "failed", 0},
                       {"K2CALL", "interrupted", "interrupted", 1},
                       {"VE3CALL", "aborted", "aborted", 0},
                       {"G4CALL", "handed_on", "transferred", 2},
                       {"DL2CALL", "next_hop", "pending", 1}};
  int k = 0;
  for (const Ours& o : ours) {
    Value row{{"kind_name", "TEXT"},
              {"sender", s.call},
              {"receiver", o.to},
              {"body", kWords[k % 12]},
              {"mine", true},
              {"arrived_ms", now - (40 - k * 4) * 60000},
              {"mark", o.mark},
              {"state", o.state},
              {"tries", o.tries},
              {"outbox_id", s.counter("outbox")},
              {"content_id", random_hex(s, 12)}};
    add(s, row);
    ++k;
  }
}

}  // namespace

std::optional<Value> air_found_row(SimStation::Impl& s, int64_t id, Value stored) {
  if (!whole_line(id, stored)) return std::nullopt;
  std::string words = text(stored, "body");
  Value row = row_out(s, ready_row(std::move(stored)), false);
  row["text"] = std::move(words);
  return row;
}

void install_air(SimStation::Impl& s) {
  s.db.exec(
      "CREATE TABLE IF NOT EXISTS air_lines (id INTEGER PRIMARY KEY, content_id TEXT, "
      "row TEXT NOT NULL);"
      "CREATE INDEX IF NOT EXISTS air_lines_content ON air_lines (content_id);");
  s.handlers["get_messages"] = [&s](Call& c) { return get_messages(s, c); };
  s.text_handlers["get_messages"] = [&s](Call& c) { return get_messages_text(s, c); };
  s.handlers["get_message"] = [&s](Call& c) { return get_message(s, c); };
  s.handlers["get_message_thread"] = [&s](Call& c) { return get_message_thread(s, c); };
  s.handlers["send_chat"] = [&s](Call& c) { return send_chat(s, c); };
  s.handlers["stop_message"] = [&s](Call& c) { return stop_message(s, c); };
  s.trimmers.push_back([&s] { trim(s, true); });
  resume(s);
}

void start_air_traffic(SimStation::Impl& s) {
  seed_history(s);
  s.after(5000 + s.pick(10) * 1000, [&s] { traffic_loop(s); });
}

// A line or an acknowledgment from another station on the air.
void air_heard(SimStation::Impl& s, const Value& frame) {
  std::string from = util::upper(text(frame, "from"));
  std::string to = util::upper(text(frame, "to"));
  if (from.empty() || util::iequals(from, s.call) || !valid_callsign(from)) return;
  std::string cid = util::cut_utf8(text(frame, "content_id"), 64);
  double snr = std::round((s.chance() * 20 - 8) * 10) / 10;
  if (text(frame, "type") == "ack") {
    if (!util::iequals(to, s.call)) return;
    ++s.tally.acks_received;
    auto q = s.db.query("SELECT id FROM air_lines WHERE content_id = ?1");
    q.bind(1, cid);
    std::vector<int64_t> ids;
    while (q.step()) ids.push_back(q.integer(0));
    for (int64_t id : ids) {
      auto row = load(s, id);
      if (row && flag(*row, "mine") && working(text(*row, "mark")))
        move(s, *row, Value{{"mark", "acked"}, {"state", "delivered"}});
    }
    s.mark_heard(from, util::cut_utf8(text(frame, "grid"), 8), snr);
    return;
  }
  std::string body = text(frame, "text");
  if (body.size() > kAirMax || !util::valid_utf8(body)) return;
  if (to.empty()) to = "0CQCQCQ";
  Value row = heard_row(s, from, util::cut_utf8(to, 12), body, snr);
  if (!cid.empty()) row["content_id"] = cid;
  int64_t id = add(s, row);
  announce_new(s, id);
  s.mark_heard(from, util::cut_utf8(text(frame, "grid"), 8), snr);
  if (util::iequals(to, s.call)) {
    s.transmit(Value{{"type", "ack"}, {"from", s.call}, {"to", from}, {"content_id", cid}});
  }
}

}  // namespace pellix::station
