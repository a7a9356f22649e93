// The MeshCore board: its status and settings, channel slots, contacts and lines, and the
// actions on the radio, each answered at once with a request id and later by the radio.
#include <cmath>

#include "pellix/util.h"
#include "station_impl.h"

namespace pellix::station {

namespace {

// Length limit for the text of a line sent from here, handed to need_text in send_meshcore_text.
constexpr size_t kMcMax = 160;
// Slots run from 0 to 7: set_meshcore_channel takes 0 to kMaxChannels - 1, and the status reports
// the count.
constexpr int kMaxChannels = 8;
// The slot that seed_board gives to "#pellixdata". own_channel refuses to remove it by number,
// whatever name it has by then.
constexpr int kPellixData = 3;
constexpr int64_t kRadioMs = 800;             // how long the board takes to answer an action
constexpr int64_t kStatsEveryMs = 60000;      // the station reads the radio's counters this often
constexpr int64_t kContactsEveryMs = 300000;  // and its contacts this often
constexpr int64_t kContactsMax = 100;         // the board's contact table
// Where the simulated board can be reached; on any other port nothing answers.
const char* kBoardPort = "/dev/ttyACM0";
// The Bluetooth listing cuts the first four characters ("ble:") off this to get the bare address,
// so the prefix must keep that length.
const char* kBoardBle = "ble:C0:FF:EE:12:34:56";
// Key of the seeded "Public" channel. Its row is stored as shown, so the plain status carries this
// key while the other seeded keys are left out.
const char* kPublicSecret = "8b3f796cb46e7e773cc7a93b0dd6d6af";

// Draws n random hex digits, two to a byte: 64 make a public key and 32 a channel key.
std::string hex_digits(SimStation::Impl& s, int n) {
  static const char* hex = "0123456789abcdef";
  std::string out;
  for (int i = 0; i < n; ++i) out += hex[s.pick(16)];
  return out;
}

// The key follows from the name alone, so two boards that use the same name share a channel
// without passing a key. The name is hashed as written, "#" and case included: "#Club" and "#club"
// get different keys.
std::string hashtag_secret(const std::string& name) { return util::sha256(name).substr(0, 32); }

// Takes capitals too, so the caller lowers the key first. The cast below matters because isxdigit
// is undefined for a negative char, which a byte above 127 can be.
bool is_hex32(const std::string& k) {
  if (k.size() != 32) return false;
  for (char c : k)
    if (!std::isxdigit(static_cast<unsigned char>(c))) return false;
  return true;
}

// --- the board record ---

Value board(SimStation::Impl& s) {
  Value b = s.kv("mc");
  if (is_record(b)) return b;
  // First use of this store: a new board is made up, with its own random public key.
  b = Value{{"enabled", true},
            {"connected", true},
            {"port", "/dev/ttyACM0"},
            {"name", s.call + " mesh"},
            {"public_key", hex_digits(s, 64)},
            {"firmware", "v1.18.0 (sim)"},
            {"manufacturer", "Heltec V3 (simulated)"},
            {"freq_mhz", 910.525},
            {"bw_khz", 62.5},
            {"sf", 7},
            {"cr", 5},
            {"tx_power_dbm", 20},
            {"max_tx_power_dbm", 22},
            {"lat", 0.0},
            {"lon", 0.0},
            {"share_position", false},
            {"manual_add_contacts", false},
            {"multi_acks", false},
            {"connects", 1},
            {"error", ""}};
  // Stored at once, or the next read would draw another public key and the board would seem to be
  // a different one.
  s.kv_put("mc", b);
  return b;
}

// Replaces the whole record. Read board() right before changing it: a copy held across another
// write, such as one by count, would put the old values back.
void put_board(SimStation::Impl& s, const Value& b) { s.kv_put("mc", b); }

// Two flags must hold: "enabled" is the operator's switch, "connected" is whether the board
// answers.
bool connected(SimStation::Impl& s) {
  Value b = board(s);
  return flag(b, "enabled") && flag(b, "connected");
}

Value channel_rows(SimStation::Impl& s, bool with_hidden_secrets) {
  Value rows = Value::array();
  auto q = s.db.query("SELECT slot, name, secret, shown FROM mc_channels ORDER BY slot");
  while (q.step()) {
    Value r{{"slot", q.integer(0)}, {"name", q.text(1)}};
    // A hidden channel's row has no "secret" field at all, rather than an empty one, unless the
    // caller asks for hidden secrets.
    if (q.integer(3) || with_hidden_secrets) r["secret"] = q.text(2);
    rows.push_back(r);
  }
  return rows;
}

// Finds a channel by its secret, in either case, or by its slot in plain decimal: "3" finds slot
// 3, "03" does not. Rows come in slot order, so if two slots hold the same secret the lower one is
// taken.
std::optional<Value> channel_by(SimStation::Impl& s, const std::string& key_or_slot) {
  for (const Value& r : records(channel_rows(s, true))) {
    if (text(r, "secret") == util::lower(key_or_slot) ||
        std::to_string(whole(r, "slot")) == key_or_slot)
      return r;
  }
  return std::nullopt;
}

void put_channel(SimStation::Impl& s, int64_t slot, const std::string& name,
                 const std::string& secret, bool shown) {
  // A slot already in use is overwritten whole, so its old name and secret are gone.
  s.db.query(
          "INSERT INTO mc_channels (slot, name, secret, shown) VALUES (?1, ?2, ?3, ?4) "
          "ON CONFLICT(slot) DO UPDATE SET name = excluded.name, secret = excluded.secret, "
          "shown = excluded.shown")
      .bind(1, slot)
      .bind(2, name)
      .bind(3, secret)
      .bind(4, shown ? 1 : 0)
      .run();
}

Value requests(SimStation::Impl& s) {
  Value out = Value::array();
  auto q = s.db.query("SELECT row FROM mc_requests ORDER BY id DESC");
  // Unfinished actions are skipped here rather than cut by a LIMIT in the query, so they don't
  // take up any of the eight places for results.
  while (out.size() < 8 && q.step()) {
    auto r = parse(q.text(0));
    if (r && flag(*r, "done"))
      out.push_back(Value{{"id", (*r)["id"]}, {"ok", (*r)["ok"]}, {"reason", (*r)["reason"]}});
  }
  return out;
}

// The slot of the channel of that name, -1 when the board has none.
int64_t slot_named(SimStation::Impl& s, const std::string& name) {
  // Names compare without regard to case, and the lowest slot wins if two share a name.
  for (const Value& r : records(channel_rows(s, false)))
    if (util::iequals(text(r, "name"), name)) return whole(r, "slot");
  return -1;
}

bool own_channel(SimStation::Impl& s, int64_t slot) {
  // With no "#pellix" on the board slot_named gives -1, which equals no real slot, so that test
  // then matches nothing.
  if (slot == kPellixData || slot == slot_named(s, "#pellix")) return true;
  for (const Value& r : records(channel_rows(s, false)))
    if (whole(r, "slot") == slot && util::iequals(text(r, "name"), "#pellixdata")) return true;
  return false;
}

// How long ago the station last read something from the radio: it reads again every
// `every` while the radio is connected; -1 before the first read.
int64_t read_age_s(SimStation::Impl& s, const char* key, int64_t every, bool up) {
  int64_t at = whole(s.kv("mc_read"), key);
  // A missing record or key reads as 0 and counts as not read yet.
  if (at <= 0) return -1;
  int64_t age = s.now() - at;
  // No timer does the reading. The time of the latest read is worked out when somebody asks: with
  // `every` at 60000 and an age of 150000 ms, reads fell due at 60 and 120 s, so the last was
  // 150000 % 60000 = 30000 ms ago and the age becomes 30 s. While the radio is down the stored
  // time stands and the age keeps growing.
  if (up && age >= every) {
    at = s.now() - age % every;
    // The record holds both times, so it is read again and one key changed; writing just this key
    // would lose the other.
    Value read = s.kv("mc_read");
    if (!is_record(read)) read = Value::object();
    read[key] = at;
    s.kv_put("mc_read", read);
    age = s.now() - at;
  }
  return age / 1000;
}

// The station has just read the radio's counters and contacts.
void read_now(SimStation::Impl& s) {
  s.kv_put("mc_read", Value{{"stats", s.now()}, {"contacts", s.now()}});
}

Value status(SimStation::Impl& s) {
  Value b = board(s);
  bool on = flag(b, "enabled"), up = on && flag(b, "connected");
  std::string key = text(b, "public_key");
  // The status starts as a copy of the board record, so radio settings, position and options pass
  // through as stored; the lines below add to it or replace what must be worked out.
  Value st = b;
  st["connected"] = up;
  // A link switched off reads as "off" even if the record still says connected.
  st["state"] = !on ? "off" : up ? "connected" : "disconnected";
  // The stored error shows just while the link is on but down, so an old error left in the record
  // does not appear once the link is up or off.
  st["error"] = up || !on ? "" : text(b, "error", "the radio is not answering");
  st["board"] = key;
  st["self"] = Value{{"public_key", key}, {"name", text(b, "name")}};
  st["reached_through"] = Value{{"kind", "usb"}, {"port", text(b, "port")}};
  st["bluetooth"] = "BlueZ";
  // Hidden keys stay out of the status; get_meshcore_channel_keys is the call that gives them.
  st["channels"] = channel_rows(s, false);
  st["max_channels"] = kMaxChannels;
  st["pellix_channel"] = slot_named(s, "#pellix");
  st["pellixdata_channel"] = kPellixData;
  st["requests"] = requests(s);
  // Counts from the later of the station's start and the board's last reboot. Started at 10000 ms,
  // rebooted at 70000 and asked at 130000, it gives 60 s.
  int64_t up_s = (s.now() - std::max(s.started_ms, whole(b, "booted_ms"))) / 1000;
  st["battery_mv"] = 3900;
  st["storage_used_kb"] = 412;
  st["storage_total_kb"] = 1408;
  st["uptime_s"] = up_s;
  st["queue_len"] = 0;
  for (const char* k : {"packets_recv", "recv_flood", "recv_direct", "packets_sent", "sent_flood",
                        "sent_direct", "recv_errors", "rx_channel_text", "rx_channel_data",
                        "rx_direct_text", "rx_adverts", "bad_frames", "junk_bytes"}) {
    // A new board record has none of these counters; they read as 0 until count first adds to
    // them.
    st[k] = whole(b, k);
  }
  // Air time is reckoned at one second a packet.
  st["tx_air_s"] = whole(b, "packets_sent") * 1;
  st["rx_air_s"] = whole(b, "packets_recv") * 1;
  st["noise_floor_dbm"] = -118;
  st["last_rssi_dbm"] = -92;
  st["last_snr_db"] = 6.5;
  st["stats_age_s"] = read_age_s(s, "stats", kStatsEveryMs, up);
  return st;
}

// Raises several counters with one write. It loads and stores the board itself, so a caller must
// not put back a copy taken before this call.
void count(SimStation::Impl& s, std::initializer_list<const char*> names) {
  Value b = board(s);
  for (const char* n : names) b[n] = whole(b, n) + 1;
  put_board(s, b);
}

// --- lines ---

// The board's lines: a month, and as many as a busy board holds; lines still on their way
// stay whatever their age, and so does the newest (it holds the highest id given).
constexpr int64_t kLinesKept = 5000;
constexpr int64_t kLinesKeptMs = 30LL * 24 * 3600 * 1000;
constexpr int64_t kLinesTrimEvery = 250;  // lines between trims by count
// Results of the radio's actions: the status shows 8; the rest is history.
constexpr int64_t kRequestsKept = 100;

void trim_lines(SimStation::Impl& s, bool by_age) {
  auto edge = s.db.query("SELECT id FROM mc_lines ORDER BY id DESC LIMIT 1 OFFSET ?1");
  // The offset lands on the 5000th newest line. Ids strictly below it go, so the 5000 newest stay,
  // plus older ones still on their way; with fewer lines there is no edge and nothing goes by
  // count.
  edge.bind(1, kLinesKept - 1);
  if (edge.step()) {
    s.db.query(
            "DELETE FROM mc_lines WHERE id < ?1 AND coalesce(json_extract(row, '$.state'), '') "
            "NOT IN ('queued', 'waiting_link', 'sending', 'awaiting_ack')")
        .bind(1, edge.integer(0))
        .run();
  }
  if (by_age) {
    // The newest id must survive because add_line numbers from max(id) + 1: without it an old id
    // would be given again. A row with no rx_ms counts as time 0 and so goes as too old.
    s.db.query(
            "DELETE FROM mc_lines WHERE id < (SELECT max(id) FROM mc_lines) "
            "AND coalesce(json_extract(row, '$.rx_ms'), 0) < ?1 "
            "AND coalesce(json_extract(row, '$.state'), '') "
            "NOT IN ('queued', 'waiting_link', 'sending', 'awaiting_ack')")
        .bind(1, s.now() - kLinesKeptMs)
        .run();
  }
}

// Stores a new line under two numbers: `id` names the line for good, `seq` is its place in the
// stream of changes and moves with each change.
int64_t add_line(SimStation::Impl& s, Value row) {
  int64_t seq = s.counter("mc_seq");
  // One write, so the row is never stored without its line.
  auto last = s.db.query("SELECT coalesce(max(id), 0) FROM mc_lines");
  // On an empty table coalesce gives 0, so the first line gets id 1.
  int64_t id = last.step() ? last.integer(0) + 1 : 1;
  // Both numbers go into the JSON as well as the columns; get_meshcore_messages compares the two
  // ids before it hands a row out.
  row["id"] = id;
  row["seq"] = seq;
  s.db.query("INSERT INTO mc_lines (id, seq, row) VALUES (?1, ?2, ?3)")
      .bind(1, id)
      .bind(2, seq)
      .bind(3, dump(row))
      .run();
  if (id % kLinesTrimEvery == 0) trim_lines(s, false);
  // The event carries no data: it tells clients to fetch with get_meshcore_messages from their
  // last seq.
  s.emit("meshcore", Value::object());
  return id;
}

// Gives nothing both for a line that has been trimmed away and for a row that does not parse.
std::optional<Value> load_line(SimStation::Impl& s, int64_t id) {
  auto q = s.db.query("SELECT row FROM mc_lines WHERE id = ?1");
  q.bind(1, id);
  if (!q.step()) return std::nullopt;
  return parse(q.text(0));
}

// A change gets its own seq, so one cursor brings new lines and changes alike.
void move_line(SimStation::Impl& s, Value row, const Value& changes) {
  // The whole row is written back from the caller's copy, so that copy must be freshly loaded. A
  // line at seq 10 that changes when the counter stands at 11 moves to 12 and leaves nothing at
  // 10, so a reader sees it once, in its latest state.
  for (auto& [k, v] : changes.items()) row[k] = v;
  int64_t seq = s.counter("mc_seq");
  row["seq"] = seq;
  s.db.query("UPDATE mc_lines SET seq = ?2, row = ?3 WHERE id = ?1")
      .bind(1, whole(row, "id"))
      .bind(2, seq)
      .bind(3, dump(row))
      .run();
  s.emit("meshcore", Value::object());
}

// Declared ahead because later and step_line call each other.
void step_line(SimStation::Impl& s, int64_t id, const std::string& expect);

// `expect` is the state the line must still be in when the timer fires. Everything but the station
// is captured by value, as the caller has returned by then.
void later(SimStation::Impl& s, int64_t id, const std::string& expect, int64_t ms) {
  s.after(ms, [&s, id, expect] { step_line(s, id, expect); });
}

// Moves one line a step on its way. A channel line goes queued, sending, sent. A direct line goes
// queued, sending, awaiting_ack, and from there to acked, back to sending, or to failed. While the
// radio is down a line is parked in waiting_link.
void step_line(SimStation::Impl& s, int64_t id, const std::string& expect) {
  auto row = load_line(s, id);
  // Drops a timer that has been overtaken. If the link goes down and up quickly, two timers can
  // wait for the same parked line: the first moves it to "sending", the second finds the state
  // changed and stops.
  if (!row || text(*row, "state") != expect) return;
  bool direct = text(*row, "kind") == "direct";
  int64_t attempt = whole(*row, "attempt");
  if (!connected(s)) {
    // A line already parked is left alone, so it gets no new seq for nothing. No timer is set
    // here: set_connected starts the parked lines when the link returns.
    if (expect != "waiting_link") move_line(s, *row, Value{{"state", "waiting_link"}});
    return;  // goes on when the radio is back
  }
  if (expect == "queued" || expect == "waiting_link") {
    // The attempt number rises on each entry into "sending", so a line parked by a lost link uses
    // up a further attempt when it goes on.
    move_line(s, *row, Value{{"state", "sending"}, {"attempt", attempt + 1}});
    count(s, {"packets_sent", direct ? "sent_direct" : "sent_flood"});
    later(s, id, "sending", 1500);
  } else if (expect == "sending") {
    // A channel line has no single receiver to acknowledge it, so "sent" is its last state.
    if (!direct) {
      move_line(s, *row, Value{{"state", "sent"}});
    } else {
      move_line(s, *row, Value{{"state", "awaiting_ack"}});
      later(s, id, "awaiting_ack", 3000);
    }
  } else if (expect == "awaiting_ack") {
    // One draw decides. On attempts 1 and 2 a draw under 0.6 is an acknowledgment and anything
    // else a resend. From attempt 3 on there is no resend: under 0.85 is acknowledged, the rest
    // fail. So 0.7 means resend on attempt 2 but acked on attempt 3, and 0.9 on attempt 3 means
    // failed.
    double r = s.chance();
    if (r < 0.6 || attempt >= 3) {
      if (r < 0.85 || attempt < 3)
        move_line(s, *row, Value{{"state", "acked"}});
      else
        move_line(s, *row,
                  Value{{"state", "failed"}, {"error", "no acknowledgment from the other radio"}});
    } else {
      move_line(s, *row, Value{{"state", "sending"}, {"attempt", attempt + 1}});
      later(s, id, "sending", 1500);
    }
  }
}

Value channel_line(SimStation::Impl& s, const Value& ch, const std::string& from,
                   const std::string& body, bool mine) {
  Value b = board(s);
  // The channel's name and secret are copied into the line, so it still tells which channel it
  // belonged to after the slot is given to another. rx_ms is in milliseconds, sender_time in
  // seconds.
  return Value{{"board", text(b, "public_key")},
               {"kind", "channel"},
               {"channel_slot", whole(ch, "slot")},
               {"channel_secret", text(ch, "secret")},
               {"channel_name", text(ch, "name")},
               {"sender_name", from},
               {"text", body},
               {"rx_ms", s.now()},
               {"sender_time", s.now() / 1000},
               {"mine", mine}};
}

// --- contacts ---

std::vector<Value> contacts(SimStation::Impl& s) {
  // Rows that don't parse to a record are passed over.
  std::vector<Value> out;
  auto q = s.db.query("SELECT row FROM mc_contacts ORDER BY public_key");
  while (q.step())
    if (auto r = parse(q.text(0)); r && is_record(*r)) out.push_back(*r);
  return out;
}

int64_t contact_count(SimStation::Impl& s) {
  auto q = s.db.query("SELECT count(*) FROM mc_contacts");
  return q.step() ? q.integer(0) : 0;
}

bool table_full(SimStation::Impl& s) { return contact_count(s) >= kContactsMax; }

// The public key decides whether this adds a contact or replaces one; on a replacement the old row
// is lost whole, so pass a complete one.
void put_contact(SimStation::Impl& s, const Value& row) {
  s.db.query(
          "INSERT INTO mc_contacts (public_key, row) VALUES (?1, ?2) "
          "ON CONFLICT(public_key) DO UPDATE SET row = excluded.row")
      .bind(1, text(row, "public_key"))
      .bind(2, dump(row))
      .run();
}

// A node heard only by its adverts: its key comes from its name, so it is the same node
// each time it is heard.
Value advert_node(SimStation::Impl& s, const std::string& name) {
  // Hops are drawn anew at each call, from 1 to 3, while the key stays the same for the same name.
  return Value{{"public_key", util::sha256("node:" + name)},
               {"name", name},
               {"kind", "chat"},
               {"hops", 1 + s.pick(3)},
               {"last_advert_unix", s.now() / 1000},
               {"lat", 0.0},
               {"lon", 0.0}};
}

// An advert heard: a contact in the table is brought up to date; a new node is added
// unless the operator adds contacts by hand or the table is full.
void hear_advert(SimStation::Impl& s, const std::string& name) {
  // Counted before the table is looked at, so an advert that is not added still shows as received.
  count(s, {"packets_recv", "recv_flood", "rx_adverts"});
  // Contacts are matched by key, not name. The contacts from seed_board have random keys, so an
  // advert under one of their names comes in as a separate contact.
  Value node = advert_node(s, name);
  for (Value ct : contacts(s)) {
    if (text(ct, "public_key") != text(node, "public_key")) continue;
    // Just the time is taken over. The stored hops and position stay, since those in `node` are
    // made up anew for each advert.
    ct["last_advert_unix"] = node["last_advert_unix"];
    put_contact(s, ct);
    return;
  }
  // Comes after the search above, so contacts already in the table are still refreshed when new
  // ones are added by hand.
  if (flag(board(s), "manual_add_contacts")) return;
  if (table_full(s)) {
    s.log("warn", "meshcore",
          util::format("the contact table is full (%lld of %lld): the advert from %s was not added",
                       static_cast<long long>(contact_count(s)),
                       static_cast<long long>(kContactsMax), name.c_str()));
    return;
  }
  put_contact(s, node);
}

// The table holds n contacts: the first ones kept, nodes heard by advert to fill it.
void fill_contacts(SimStation::Impl& s, int64_t n) {
  // The first n go by the order of their public keys, not by when they were heard.
  s.db.query(
          "DELETE FROM mc_contacts WHERE public_key NOT IN "
          "(SELECT public_key FROM mc_contacts ORDER BY public_key LIMIT ?1)")
      .bind(1, n)
      .run();
  // Loops on the count, not on i: if "Node 1" is already there, writing it again adds nothing and
  // the loop goes on to "Node 2". With n = 3 and two contacts kept, it stops at the first name
  // that is new.
  for (int64_t i = 1; contact_count(s) < n; ++i)
    put_contact(s, advert_node(s, util::format("Node %lld", static_cast<long long>(i))));
}

void seed_board(SimStation::Impl& s) {
  // Any channel in the store means it was set up before, so the operator's channels and contacts
  // are left as they are.
  auto q = s.db.query("SELECT count(*) FROM mc_channels");
  if (q.step() && q.integer(0) > 0) return;
  board(s);
  put_channel(s, 0, "Public", kPublicSecret, true);
  put_channel(s, 1, "#hamradio", hashtag_secret("#hamradio"), false);
  put_channel(s, 2, "Club", hex_digits(s, 32), false);
  put_channel(s, kPellixData, "#pellixdata", hashtag_secret("#pellixdata"), false);
  struct C {
    const char* name;
    const char* kind;
    int hops;
    double lat, lon;
  };
  const C cs[] = {{"Alice portable", "chat", 1, 41.76, -72.68},
                  {"Bob base", "chat", 2, 0, 0},
                  {"Carol", "chat", -1, 41.5, -72.9},
                  {"Hilltop rptr", "repeater", 1, 41.9, -72.5},
                  {"Club room", "room", 3, 0, 0}};
  for (const C& c : cs) {
    Value row{{"public_key", hex_digits(s, 64)},
              {"name", c.name},
              {"kind", c.kind},
              {"last_advert_unix", s.now() / 1000 - s.pick(86400)},
              {"lat", c.lat},
              {"lon", c.lon}};
    // A negative value in the table above means the hops are not known; the field is then left out
    // of the row.
    if (c.hops >= 0) row["hops"] = c.hops;
    s.db.query("INSERT INTO mc_contacts (public_key, row) VALUES (?1, ?2)")
        .bind(1, text(row, "public_key"))
        .bind(2, dump(row))
        .run();
  }
}

// --- actions on the radio ---

using Apply = std::function<std::string()>;  // "" when the radio took it, else why not

// Called twice for an action, first as waiting and then with its result, under the same id. Each
// call also drops old results: storing id 250 removes finished rows up to 150. A row without
// "done" counts as finished.
void put_request(SimStation::Impl& s, const Value& r) {
  s.db.query(
          "INSERT INTO mc_requests (id, row) VALUES (?1, ?2) "
          "ON CONFLICT(id) DO UPDATE SET row = excluded.row")
      .bind(1, whole(r, "id"))
      .bind(2, dump(r))
      .run();
  // Results only: an action still waiting for the radio stays.
  s.db.query(
          "DELETE FROM mc_requests WHERE id <= ?1 AND coalesce(json_extract(row, '$.done'), 1) = 1")
      .bind(1, whole(r, "id") - kRequestsKept)
      .run();
}

// Common path of the radio's actions. The caller gets a request id at once; `apply` runs kRadioMs
// later and its answer goes out as a "meshcore_request" event. By then the Call is over, so
// `apply` must own copies of the values it needs.
Value act(SimStation::Impl& s, const std::string& cmd, Apply apply) {
  if (!flag(board(s), "enabled")) throw CommandError("the MeshCore link is off");
  int64_t id = s.counter("mc_request");
  // Stored before the timer is set, so if the station stops in between, install_meshcore finds the
  // open row at the next start and settles it.
  put_request(s, Value{{"id", id}, {"cmd", cmd}, {"done", false}});
  s.after(kRadioMs, [&s, id, cmd, apply] {
    // The link is looked at when the radio would answer, not when the action was asked for: an
    // action accepted while the radio was up fails if it has gone since, and `apply` does not run.
    std::string why = connected(s) ? apply() : "the radio is not connected";
    Value r{{"id", id}, {"cmd", cmd}, {"done", true}, {"ok", why.empty()}, {"reason", why}};
    // Stored before the event, so a client that reads the status on hearing the event finds the
    // result there.
    put_request(s, r);
    s.emit("meshcore_request", Value{{"id", id}, {"ok", why.empty()}, {"reason", why}});
  });
  return Value{{"id", id}};
}

void set_connected(SimStation::Impl& s, bool up, const std::string& why) {
  Value b = board(s);
  // No change, no effect: a repeated call neither adds to "connects" nor sends events nor starts
  // parked lines twice.
  if (flag(b, "connected") == up) return;
  // A radio that comes back is read at once, so the ages in the status start again from zero.
  if (up) read_now(s);
  b["connected"] = up;
  b["error"] = up ? "" : why;
  if (up) b["connects"] = whole(b, "connects") + 1;
  put_board(s, b);
  s.emit("station", Value::object());
  s.emit("meshcore", Value::object());
  if (up) {
    // Lines that waited for the radio go out now.
    auto q = s.db.query("SELECT id, row FROM mc_lines");
    std::vector<int64_t> waiting;
    while (q.step()) {
      auto r = parse(q.text(1));
      if (r && text(*r, "state") == "waiting_link") waiting.push_back(q.integer(0));
    }
    // Timers, not direct steps, so each line goes through step_line's checks and is dropped there
    // if it has changed meanwhile.
    for (int64_t id : waiting) later(s, id, "waiting_link", 500);
  }
}

Value set_meshcore_channel(SimStation::Impl& s, Call& c) {
  int64_t slot = need_whole(c.params, "slot", 0, kMaxChannels - 1);
  if (flag(c.params, "remove")) {
    return act(s, "set_meshcore_channel", [&s, slot]() -> std::string {
      // Checked when the action runs rather than when it is asked for, as the slot may get another
      // name during the wait. The text returned becomes the request's reason.
      if (own_channel(s, slot)) return "that slot carries Pellix's own traffic";
      s.db.query("DELETE FROM mc_channels WHERE slot = ?1").bind(1, slot).run();
      return "";
    });
  }
  std::string name = need_text(c.params, "name", 31);
  if (name.size() < 2) throw CommandError("a channel name has at least 2 bytes");
  std::string key;
  // A "#" name makes its own key, so a "key" given along with it is not read.
  if (name[0] == '#') {
    key = hashtag_secret(name);
  } else {
    // Kept in small letters because channel_by lowers what it is given before it compares.
    key = util::lower(text(c.params, "key"));
    if (!is_hex32(key)) throw CommandError("a private channel needs a key of 32 hex digits");
  }
  // The exact name "Public" marks the key as one to show in the status; other channels' keys are
  // stored hidden.
  return act(s, "set_meshcore_channel", [&s, slot, name, key, shown = name == "Public"] {
    put_channel(s, slot, name, key, shown);
    return std::string();
  });
}

Value send_meshcore_text(SimStation::Impl& s, Call& c) {
  Value b = board(s);
  // Just the switch is checked here. With the link on but the radio down the line is still taken,
  // and step_line parks it until the radio is back.
  if (!flag(b, "enabled")) throw CommandError("no MeshCore radio is set up at this station");
  std::string body = need_text(c.params, "text", kMcMax);
  Value row;
  if (c.params.contains("contact")) {
    // The contact may be given by the start of its key, at least 12 digits. Lines heard from a
    // contact carry exactly the first 12, so a client can answer with what it received.
    std::string prefix = util::lower(need_text(c.params, "contact", 64));
    std::optional<Value> found;
    for (const Value& ct : contacts(s))
      if (util::starts_with(text(ct, "public_key"), prefix) && prefix.size() >= 12) found = ct;
    // A full table gets its own message, since the radio then has no room to learn the missing
    // contact.
    if (!found && table_full(s)) {
      throw CommandError(util::format(
          "the MeshCore radio's contact table is full (%lld of %lld) and this contact is not "
          "in it, so the radio cannot send it a direct line",
          static_cast<long long>(contact_count(s)), static_cast<long long>(kContactsMax)));
    }
    if (!found) throw CommandError("no such contact on the MeshCore radio");
    row = Value{{"board", text(b, "public_key")},
                {"kind", "direct"},
                {"contact", text(*found, "public_key")},
                {"sender_name", text(b, "name")},
                {"text", body},
                {"rx_ms", s.now()},
                {"mine", true}};
  } else {
    std::string ch = need_text(c.params, "channel", 32);
    auto found = channel_by(s, ch);
    if (!found) throw CommandError("the MeshCore radio has no such channel");
    row = channel_line(s, *found, text(b, "name"), body, true);
  }
  row["state"] = "queued";
  // Counts sends begun; the first entry into "sending" makes it 1.
  row["attempt"] = 0;
  int64_t id = add_line(s, row);
  later(s, id, "queued", 700);
  return Value{{"id", id}};
}

Value get_meshcore_messages(SimStation::Impl& s, Call& c) {
  int64_t after = std::max<int64_t>(0, whole(c.params, "after_seq"));
  // 200 lines when no limit is given, and a limit outside 1 to 500 is brought into that range
  // rather than refused.
  int64_t limit = std::clamp<int64_t>(whole(c.params, "limit", 200), 1, 500);
  Value rows = Value::array();
  auto q = s.db.query("SELECT id, row FROM mc_lines WHERE seq > ?1 ORDER BY seq LIMIT ?2");
  q.bind(1, after).bind(2, limit);
  while (q.step()) {
    // A row without its own id is no line (a crash cut it short): never handed out.
    auto r = parse(q.text(1));
    if (r && is_record(*r) && whole(*r, "id") == q.integer(0)) rows.push_back(std::move(*r));
  }
  // The newest number given, trimmed or not.
  auto last = s.db.query("SELECT value FROM counters WHERE name = 'mc_seq'");
  // The counter, not the end of this page: with 300 lines to fetch and a limit of 200, last_seq is
  // the newest number while the page ends a hundred lines earlier.
  int64_t last_seq = last.step() ? last.integer(0) : 0;
  return Value{{"messages", rows}, {"last_seq", last_seq}};
}

Value set_meshcore(SimStation::Impl& s, Call& c) {
  const Value& en = field(c.params, "enabled");
  // Checked first because get<bool>() further down throws an error of its own on any other type.
  if (!en.is_boolean()) throw CommandError("`enabled` must be true or false");
  std::string port = text(c.params, "port");
  std::string pin = text(c.params, "pin");
  if (!pin.empty() && (pin.size() != 6 || pin.find_first_not_of("0123456789") != std::string::npos))
    throw CommandError("the PIN is six digits");
  Value b = board(s);
  if (en.get<bool>()) {
    if (port.empty() || port.size() > 128) throw CommandError("no port given");
    b["enabled"] = true;
    b["port"] = port;
    // Set to down even if the link was up. set_connected does nothing when the flag already
    // matches, so without this a change of port would not count as a new connection or send its
    // events.
    b["connected"] = false;
    bool board_there = port == kBoardPort || port == kBoardBle;
    b["error"] = board_there ? "" : "no MeshCore radio answers on " + port;
    put_board(s, b);
    if (board_there) {
      s.after(1500, [&s, port] {
        // In the meantime the operator may have picked another port or switched the link off; this
        // timer then no longer applies.
        if (text(board(s), "port") != port || !flag(board(s), "enabled")) return;
        set_connected(s, true, "");
        if (port == kBoardBle) s.kv_put("mc_ble_paired", Value{{"paired", true}});
      });
    }
  } else {
    // The port stays in the record. Lines under way park themselves at their next step, as
    // connected() is now false.
    b["enabled"] = false;
    b["connected"] = false;
    put_board(s, b);
  }
  s.emit("station", Value::object());
  return Value::object();
}

// Makes up one thing heard by the radio: a channel line or a direct line from a known chat
// contact. Nothing is heard while the link is down.
void hear_mc(SimStation::Impl& s) {
  if (!connected(s)) return;
  static const char* names[] = {"Alice portable", "Bob base", "Carol", "Dave mobile", "Erin"};
  static const char* words[] = {"anyone on the mesh tonight?", "repeater on the hill is up",
                                "test from the car",           "good signal here, 3 hops",
                                "meeting at 7pm at the club",  "snow on the ridge already"};
  double r = s.chance();
  std::string from = names[s.pick(5)];
  std::string body = words[s.pick(6)];
  if (r < 0.7) {
    // One draw picks both kind and slot: up to 0.35 slot 0, to 0.55 slot 1, to 0.62 slot 2, to 0.7
    // the data slot, and above that a direct line. So 0.6 is a line in slot 2.
    int slot = r < 0.35 ? 0 : r < 0.55 ? 1 : r < 0.62 ? 2 : kPellixData;
    auto ch = channel_by(s, std::to_string(slot));
    // The operator may have removed the channel; a radio without it hears nothing there.
    if (!ch) return;
    if (slot == kPellixData) body = "PXD1 " + hex_digits(s, 40);
    Value row = channel_line(s, *ch, from, body, false);
    // Between -8 and 12 dB, rounded to one decimal: a draw of 0.777 gives 7.54, times ten 75.4,
    // rounded 75, so 7.5.
    row["snr"] = std::round((s.chance() * 20 - 8) * 10) / 10;
    row["state"] = "received";
    add_line(s, row);
    count(s, {"packets_recv", "recv_flood",
              slot == kPellixData ? "rx_channel_data" : "rx_channel_text"});
  } else {
    std::vector<Value> chat;
    for (const Value& ct : contacts(s))
      if (text(ct, "kind") == "chat") chat.push_back(ct);
    // Repeaters and rooms don't write direct lines, and pick needs at least one contact to choose
    // from.
    if (chat.empty()) return;
    const Value& ct = chat[s.pick(static_cast<int>(chat.size()))];
    Value b = board(s);
    add_line(s, Value{{"board", text(b, "public_key")},
                      {"kind", "direct"},
                      {"contact", text(ct, "public_key").substr(0, 12)},
                      {"sender_name", text(ct, "name")},
                      {"text", body},
                      {"rx_ms", s.now()},
                      {"sender_time", s.now() / 1000 - 2},
                      {"mine", false},
                      {"snr", std::round((s.chance() * 20 - 8) * 10) / 10},
                      {"state", "received"}});
    count(s, {"packets_recv", "recv_direct", "rx_direct_text"});
  }
}

void traffic_loop(SimStation::Impl& s) {
  // The switch is read on each round and the loop sets its timer again either way, so traffic can
  // be turned on and off while the station runs.
  if (s.traffic) hear_mc(s);
  if (s.traffic && connected(s) && s.chance() < 0.25) {
    static const char* nodes[] = {"Dave mobile", "Erin", "Frank hilltop", "Gail"};
    hear_advert(s, nodes[s.pick(4)]);
  }
  // The next round comes 25 to 69 seconds later.
  s.after(25000 + s.pick(45) * 1000, [&s] { traffic_loop(s); });
}

}  // namespace

void install_meshcore(SimStation::Impl& s) {
  s.db.exec(
      "CREATE TABLE IF NOT EXISTS mc_channels (slot INTEGER PRIMARY KEY, name TEXT NOT NULL, "
      "secret TEXT NOT NULL, shown INTEGER NOT NULL);"
      "CREATE TABLE IF NOT EXISTS mc_contacts (public_key TEXT PRIMARY KEY, row TEXT NOT NULL);"
      "CREATE TABLE IF NOT EXISTS mc_lines (id INTEGER PRIMARY KEY, seq INTEGER NOT NULL, "
      "row TEXT NOT NULL);"
      "CREATE INDEX IF NOT EXISTS mc_lines_seq ON mc_lines (seq);"
      "CREATE TABLE IF NOT EXISTS mc_requests (id INTEGER PRIMARY KEY, row TEXT NOT NULL);");
  // Needs the tables made above, and must run before the lines below, which read the board.
  seed_board(s);
  // On a first start with the radio up, the counters and contacts count as read now; a store that
  // has read times keeps them.
  if (!is_record(s.kv("mc_read")) && connected(s)) read_now(s);
  // Actions the radio never answered before the station stopped are settled as failed.
  {
    // The open actions are gathered first and changed afterwards, so the table is not rewritten
    // while the query still walks it. Their timers ended with the old process, so nothing else
    // would finish them.
    std::vector<Value> open;
    auto q = s.db.query("SELECT row FROM mc_requests");
    while (q.step())
      if (auto r = parse(q.text(0)); r && !flag(*r, "done")) open.push_back(*r);
    for (Value r : open) {
      r["done"] = true;
      r["ok"] = false;
      r["reason"] = "the station restarted before the radio answered";
      put_request(s, r);
    }
  }
  s.trimmers.push_back([&s] { trim_lines(s, true); });
  s.handlers["get_meshcore_status"] = [&s](Call&) { return status(s); };
  s.handlers["get_meshcore_contacts"] = [&s](Call&) {
    Value list = Value::array();
    for (const Value& c : contacts(s)) list.push_back(c);
    return Value{{"contacts", list},
                 {"contacts_max", kContactsMax},
                 {"age_s", read_age_s(s, "contacts", kContactsEveryMs, connected(s))}};
  };
  // Every slot's key, for the operator's own copy of the settings.
  s.handlers["get_meshcore_channel_keys"] = [&s](Call&) {
    Value rows = Value::array();
    for (const Value& r : records(channel_rows(s, true)))
      rows.push_back(Value{{"slot", r["slot"]}, {"name", r["name"]}, {"key", r["secret"]}});
    return Value{{"channels", rows}};
  };
  s.handlers["get_meshcore_messages"] = [&s](Call& c) { return get_meshcore_messages(s, c); };
  s.handlers["send_meshcore_text"] = [&s](Call& c) { return send_meshcore_text(s, c); };
  s.handlers["refresh_meshcore"] = [&s](Call&) {
    // The read happens when the radio answers, so the ages in the status drop after the request is
    // done, not when it is made.
    return act(s, "refresh_meshcore", [&s] {
      read_now(s);
      return std::string();
    });
  };
  s.handlers["list_serial_ports"] = [](Call&) {
    return Value{
        {"serial_ports",
         {{{"port_path", "/dev/ttyUSB0"}, {"usb_product", "IC-7300"}, {"port_usage", "in_use"}},
          {{"port_path", "/dev/ttyACM0"},
           {"usb_product", "CP2102 USB to UART"},
           {"port_usage", ""}},
          {{"port_path", "/dev/ttyS0"}, {"usb_product", ""}, {"port_usage", ""}}}}};
  };
  s.handlers["get_meshcore_ble_devices"] = [&s](Call&) {
    Value ble = s.kv("mc_ble");
    // A scan is nothing but its end time. One of 10 seconds begun at second 0 reads as scanning
    // until second 10; asked at second 25 it is over, with an age of 15. With no scan made yet the
    // end time is 0, the list is empty and the age -1.
    bool scanning = whole(ble, "until_ms") > s.now();
    Value devices = Value::array();
    int64_t age = -1;
    if (whole(ble, "until_ms") > 0 && !scanning) {
      age = (s.now() - whole(ble, "until_ms")) / 1000;
      bool in_use = text(board(s), "port") == kBoardBle && connected(s);
      devices.push_back(Value{{"name", "MeshCore-1a2b"},
                              {"address", std::string(kBoardBle).substr(4)},
                              {"rssi_dbm", -61},
                              {"paired", in_use || flag(s.kv("mc_ble_paired"), "paired")},
                              {"connected", in_use},
                              {"port", kBoardBle}});
    }
    return Value{{"scanning", scanning}, {"error", ""}, {"devices", devices}, {"age_s", age}};
  };
  s.handlers["scan_meshcore_ble"] = [&s](Call& c) {
    int64_t secs = need_whole(c.params, "seconds", 1, 30);
    // A new scan replaces the end time of the last one, so the list is empty again until it is
    // over.
    s.kv_put("mc_ble", Value{{"until_ms", s.now() + secs * 1000}});
    return Value::object();
  };
  s.handlers["set_meshcore"] = [&s](Call& c) { return set_meshcore(s, c); };
  s.handlers["set_meshcore_radio"] = [&s](Call& c) {
    // A missing number becomes -1, which the range checks below refuse.
    double f = number(c.params, "freq_mhz", -1), bw = number(c.params, "bw_khz", -1);
    if (f < 150 || f > 2500) throw CommandError("the radio chip takes 150 to 2500 MHz");
    if (bw < 7 || bw > 500) throw CommandError("the radio chip takes 7 to 500 kHz");
    int64_t sf = need_whole(c.params, "sf", 5, 12), cr = need_whole(c.params, "cr", 5, 8);
    return act(s, "set_meshcore_radio", [&s, f, bw, sf, cr] {
      // The board is read inside the action, not before it: lines heard during the wait raise
      // counters in the same record, and an older copy would undo them. The other setters below do
      // the same.
      Value b = board(s);
      b["freq_mhz"] = f;
      b["bw_khz"] = bw;
      b["sf"] = sf;
      b["cr"] = cr;
      put_board(s, b);
      return std::string();
    });
  };
  s.handlers["set_meshcore_tx_power"] = [&s](Call& c) {
    // The upper bound comes from the board's own record, 22 if it has none.
    int64_t dbm = need_whole(c.params, "dbm", -9, whole(board(s), "max_tx_power_dbm", 22));
    return act(s, "set_meshcore_tx_power", [&s, dbm] {
      Value b = board(s);
      b["tx_power_dbm"] = dbm;
      put_board(s, b);
      return std::string();
    });
  };
  s.handlers["set_meshcore_name"] = [&s](Call& c) {
    std::string name = need_text(c.params, "name", 31);
    // Compared as an unsigned byte, so bytes above 127 pass and names in UTF-8 are accepted.
    for (char ch : name)
      if (static_cast<unsigned char>(ch) < 32 || ch == 0x7F)
        throw CommandError("a name has no control characters");
    return act(s, "set_meshcore_name", [&s, name] {
      Value b = board(s);
      b["name"] = name;
      put_board(s, b);
      return std::string();
    });
  };
  s.handlers["set_meshcore_position"] = [&s](Call& c) {
    // A missing or non-numeric value comes back empty and is refused, rather than being taken as
    // 0.
    auto lat = as_number(field(c.params, "lat")), lon = as_number(field(c.params, "lon"));
    if (!lat || !lon || std::abs(*lat) > 90 || std::abs(*lon) > 180)
      throw CommandError("latitude is -90 to 90 and longitude -180 to 180");
    return act(s, "set_meshcore_position", [&s, la = *lat, lo = *lon] {
      Value b = board(s);
      b["lat"] = la;
      b["lon"] = lo;
      put_board(s, b);
      return std::string();
    });
  };
  s.handlers["set_meshcore_options"] = [&s](Call& c) {
    std::string which;
    bool value = false;
    // The option's name comes from this fixed list, so writing b[which] later cannot touch another
    // field of the board. A second option in the same call is refused, as one request carries one
    // result.
    for (const char* k : {"share_position", "manual_add_contacts", "multi_acks"}) {
      if (!c.params.contains(k)) continue;
      if (!which.empty()) throw CommandError("one option at a time");
      if (!c.params[k].is_boolean())
        throw CommandError(std::string("`") + k + "` is true or false");
      which = k;
      value = c.params[k].get<bool>();
    }
    if (which.empty()) throw CommandError("no option given");
    return act(s, "set_meshcore_options", [&s, which, value] {
      Value b = board(s);
      b[which] = value;
      put_board(s, b);
      return std::string();
    });
  };
  s.handlers["set_meshcore_channel"] = [&s](Call& c) { return set_meshcore_channel(s, c); };
  s.handlers["send_meshcore_advert"] = [&s](Call& c) {
    bool flood = flag(c.params, "flood");
    return act(s, "send_meshcore_advert", [&s, flood] {
      // An advert sent without "flood" goes out as a direct packet and is counted so.
      count(s, {"packets_sent", flood ? "sent_flood" : "sent_direct"});
      return std::string();
    });
  };
  s.handlers["reboot_meshcore"] = [&s](Call&) {
    return act(s, "reboot_meshcore", [&s] {
      // The drop waits 100 ms so that the action's own result is stored and sent while the radio
      // is still up. Both timers start together, so the radio is away for about 5.9 seconds.
      s.after(100, [&s] { set_connected(s, false, "the radio is restarting"); });
      s.after(6000, [&s] {
        Value b = board(s);
        b["booted_ms"] = s.now();
        // Written before set_connected, which loads the board again and stores it; writing this
        // copy afterwards would set the link back to down.
        put_board(s, b);
        set_connected(s, true, "");
      });
      return std::string();
    });
  };
}

void start_meshcore_traffic(SimStation::Impl& s) {
  auto q = s.db.query("SELECT count(*) FROM mc_lines");
  if (q.step() && q.integer(0) == 0) {
    // An empty store starts with a few lines heard, whether or not traffic is switched on. It may
    // be fewer than four, as hear_mc can come back with nothing.
    for (int i = 0; i < 4; ++i) hear_mc(s);
  }
  // The first round of the loop comes 15 to 34 seconds after the start.
  s.after(15000 + s.pick(20) * 1000, [&s] { traffic_loop(s); });
}

void meshcore_switch(SimStation::Impl& s, bool up) {
  // The reason is stored just when the link goes down; coming up clears the error.
  set_connected(s, up, "the board stopped answering");
}

void meshcore_contacts_switch(SimStation::Impl& s, int64_t n) {
  fill_contacts(s, n);
  s.emit("meshcore", Value::object());
}

void meshcore_advert_switch(SimStation::Impl& s, const std::string& name) {
  // With the radio down the advert is not heard or counted, but the event below goes out all the
  // same.
  if (connected(s)) hear_advert(s, name);
  s.emit("meshcore", Value::object());
}

int64_t meshcore_contacts_max() { return kContactsMax; }

Value meshcore_switches(SimStation::Impl& s) {
  return Value{{"meshcore_connected", connected(s)}, {"meshcore_contacts", contact_count(s)}};
}

}  // namespace pellix::station
