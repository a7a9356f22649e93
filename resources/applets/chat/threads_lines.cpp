// Station rows to lines, thread keys and the identities of a line.
#include <charconv>
#include <cmath>

#include "pellix/util.h"
#include "threads.h"
#include "threads_text.h"

namespace pellix::chat::threads {

using detail::first_text;

// Converts station rows of the air, inet, seat and mc links into one Line form and works out which
// thread each line belongs to. normalize picks the converter for a link; the converter fills in
// the room key and, for a line between two stations, the direct key. describe takes such a key
// apart again, while ident, line_key and end_key name a single line for different uses. same_call
// never matches an empty first argument, so a line without an addressee is not taken as ours.
bool same_call(std::string_view a, std::string_view b) { return !a.empty() && util::iequals(a, b); }

// Checks the characters and the length only: "DL1ABC/P" passes, and so would a word without
// digits.
bool callsign_like(std::string_view name) {
  if (name.empty() || name.size() > 15) return false;
  for (char c : name)
    if (!detail::is_alpha(c) && !detail::is_digit(c) && c != '/' && c != '-') return false;
  return true;
}

// A net name: A-Z and 0-9, at most 8 characters (any letter case here).
static bool net_name(std::string_view name) {
  if (name.empty() || name.size() > 8) return false;
  for (char c : name)
    if (!detail::is_alpha(c) && !detail::is_digit(c)) return false;
  return true;
}

// Returns nothing for a station's address. "0abc" gives "air:0ABC", so a net has one room whatever
// the letter case, while "0a-b" falls back to everyone.
std::optional<std::string> air_room_of(std::string_view to) {
  if (to.empty() || to == kGeocast) return std::string(kEveryoneKey);
  if (to.front() != '0') return std::nullopt;
  // An address of another form is still no station; it shows with everyone rather than
  // making a thread key (and a marker key) out of whatever bytes it holds.
  if (!net_name(to.substr(1))) return std::string(kEveryoneKey);
  return "air:" + util::upper(to);
}

bool is_room_address(std::string_view to) { return to.empty() || to.front() == '0'; }

// "A1B2C3D4E5F60708" gives "a1b2c3d4e5f6". A shorter key is kept at its length, and one non-hex
// character among the first 12 empties the whole id.
std::string board_id(std::string_view key) {
  std::string id = util::lower(key.substr(0, 12));
  for (char c : id)
    if (!detail::is_hex(c)) return "";
  return id;
}

std::string contact_prefix(std::string_view key) { return board_id(key); }

// Lower-casing makes one secret give one room key, however the station wrote it.
std::optional<std::string> channel_key(std::string_view secret) {
  if (secret.size() != 32) return std::nullopt;
  for (char c : secret)
    if (!detail::is_hex(c)) return std::nullopt;
  return util::lower(secret);
}

std::optional<Kept> kept_from(const Value& row, std::optional<double> now_ms) {
  auto station = as_number(field(row, "kept_until_ms"));
  if (!station) return std::nullopt;
  auto left = as_number(field(row, "kept_for_ms"));
  // Counting the remaining time from our own clock cancels any difference from the station's: at
  // 1000000 with 60000 left, the local end is 1060000. The station's figure is returned beside it.
  double local = (left && now_ms) ? *now_ms + *left : *station;
  return Kept{local, *station};
}

Wait wait_from(const Value& row) {
  Wait w;
  // A reason outside these three is dropped, so code that reads w.why has just these values to
  // handle.
  if (auto why = as_text(field(row, "wait_why")))
    if (*why == "addressee" || *why == "relay" || *why == "relay_report") w.why = why;
  if (auto who = as_text(field(row, "wait_for")); who && !who->empty()) w.who = who;
  if (auto note = as_text(field(row, "note")); note && !note->empty()) w.note = note;
  return w;
}

// The peer of a line addressed to one station: to for our own line, from for a line to
// us. Only a callsign-like peer gets a thread, since the name came from the air.
static std::optional<std::string> air_direct(const Line& line) {
  std::string_view peer;
  if (line.mine)
    peer = line.to ? std::string_view(*line.to) : std::string_view();
  else if (line.to_me)
    peer = line.from;
  if (peer.empty() || peer == "?" || !callsign_like(peer)) return std::nullopt;
  // Upper case puts "k1abc" and "K1ABC" in one thread.
  return "air:@" + util::upper(peer);
}

// Redoes what depends on our own callsign for a line already made. The room stays as it is, since
// it follows from the address alone.
void relink_air(Line& line, std::string_view me) {
  if (line.link != "air") return;
  std::string_view to = line.to ? std::string_view(*line.to) : std::string_view();
  // Must come before air_direct, which reads to_me to choose the peer.
  line.to_me = !line.mine && same_call(to, me);
  if (is_room_address(to))
    line.direct.reset();
  else
    line.direct = air_direct(line);
}

Line from_air(const Value& row, std::string_view me, std::optional<double> now_ms) {
  Line line;
  line.link = "air";
  line.from = first_text(row, {"sender", "from"}).value_or("?");
  line.to = first_text(row, {"receiver", "to"}).value_or("");
  line.mine = flag(row, "mine");

  double arrival = 0;
  // The first field that is not null decides, even if it holds no number; the arrival is then 0
  // and later names are not tried.
  for (std::string_view name : {"first_heard_ms", "arrived_ms", "time_ms"}) {
    const Value& v = field(row, name);
    if (v.is_null()) continue;
    arrival = as_number(v).value_or(0);
    break;
  }
  if (auto w = as_number(field(row, "written_ms")); w && *w > 0) line.written_ms = w;
  // A line written at 1000 and heard at 9000 is dated 1000, with 9000 kept as its arrival.
  line.time_ms = line.written_ms.value_or(arrival);
  line.arrived_ms = arrival;

  line.text = first_text(row, {"text", "preview"}).value_or("");
  line.id = as_whole(field(row, "id")).value_or(0);
  line.tries = as_whole(field(row, "tries")).value_or(0);
  line.snr = as_number(field(row, "snr_db"));
  if (!line.snr) line.snr = as_number(field(row, "snr"));
  line.mark = as_text(field(row, "mark"));
  line.state = as_text(field(row, "state"));
  line.outbox_id = number(row, "outbox_id", 0);
  if (const Value& c = field(row, "content_id"); c.is_number() || c.is_string())
    line.content_id = c;

  if (auto kept = kept_from(row, now_ms)) {
    line.kept_until_ms = kept->local_ms;
    line.kept_station_ms = kept->station_ms;
  }
  Wait wait = wait_from(row);
  line.wait_why = wait.why;
  line.wait_for = wait.who;
  line.note = wait.note;

  // line.to was set above, to an empty string at least, so it can be dereferenced here and below.
  line.to_me = !line.mine && same_call(*line.to, me);
  if (is_room_address(*line.to)) {
    // A line to everyone or to a net has a room and no direct key; a line to one station can have
    // both.
    line.room = air_room_of(*line.to);
  } else {
    // Addressed to one station, and heard by everyone on the frequency.
    line.room = std::string(kEveryoneKey);
    line.direct = air_direct(line);
  }
  return line;
}

// An internet room name as the mailserver takes it.
static bool room_name(std::string_view name) {
  if (name.empty() || name.size() > 32) return false;
  for (char c : name)
    if (!(c >= 'a' && c <= 'z') && !detail::is_digit(c) && c != '.' && c != '_' && c != '-')
      return false;
  return true;
}

Line from_inet(const Value& row, std::string_view channel, std::string_view me) {
  Line line;
  line.link = "inet";
  // Lowered before the check below, because room_name refuses capitals.
  std::string room = util::lower(channel);
  line.id = as_whole(field(row, "seq")).value_or(0);
  line.from = first_text(row, {"from"}).value_or("?");
  line.to = "#" + room;
  line.text = first_text(row, {"text"}).value_or("");
  line.time_ms = number(row, "ts_ms", 0);
  // Our callsign goes first because same_call rejects an empty first argument; with none set, no
  // line is ours.
  line.mine = same_call(me, line.from);
  // A room name the mailserver would not take makes no thread key.
  if (room_name(room)) line.room = "inet:#" + room;
  line.channel = room;
  return line;
}

Line from_seat(const Value& row, std::optional<int64_t> my_session) {
  Line line;
  line.link = "seat";
  auto ms = as_number(field(row, "ms"));
  if (!ms) ms = as_number(field(row, "ts_ms"));
  line.time_ms = ms.value_or(0);
  // The time doubles as the id, so two seat lines of the same millisecond share one.
  line.id = as_whole(Value(line.time_ms)).value_or(0);
  line.from = first_text(row, {"from"}).value_or("?");
  line.to = "";
  line.text = first_text(row, {"text"}).value_or("");
  // Without a session of our own, or without a client_id in the row, the line is not ours.
  line.mine = my_session && as_whole(field(row, "client_id")) == *my_session;
  line.room = "seat";
  return line;
}

Line from_mc(const Value& row) {
  Line line;
  line.link = "mc";
  std::string board = board_id(text(row, "board"));
  line.board = board;
  line.id = as_whole(field(row, "id")).value_or(0);
  line.from = text(row, "sender_name");
  line.text = text(row, "text");
  // The receive time is in milliseconds and wins; sender_time is in seconds, so 1700000000 becomes
  // 1700000000000. A product too large for a double becomes 0.
  if (auto rx = as_number(field(row, "rx_ms"))) {
    line.time_ms = *rx;
  } else if (auto sent = as_number(field(row, "sender_time"))) {
    double ms = *sent * 1000;
    line.time_ms = std::isfinite(ms) ? ms : 0;
  }
  line.mine = flag(row, "mine");
  line.snr = as_number(field(row, "snr"));
  line.state = as_text(field(row, "state"));
  line.error = as_text(field(row, "error"));
  line.tries = as_whole(field(row, "attempt")).value_or(0);
  if (auto slot = as_whole(field(row, "channel_slot")); slot && *slot >= 0)
    line.channel_slot = slot;

  if (text(row, "kind") == "direct") {
    // The contact is shortened by the same rule as in direct_key, so both build the same thread
    // key.
    std::string contact = contact_prefix(text(row, "contact"));
    line.contact = contact;
    line.direct = "mc:" + board + ":@" + contact;
    line.to_me = !line.mine;
    if (line.from.empty()) line.from = contact;
  } else {
    // A key that is not 32 hex digits is taken as no key: it could otherwise read back as
    // a slot or make a marker key too long for the station.
    std::string secret = channel_key(text(row, "channel_secret")).value_or("");
    // Set even when empty; mc_learn skips such lines, and channel_slot still tells which channel
    // it was.
    line.channel_secret = secret;
    line.channel_name = text(row, "channel_name");
    line.room = "mc:" + board + ":#" + secret;
  }
  return line;
}

// A link other than these four gives no line. ctx.me serves air and inet, now_ms only air, channel
// only inet and session only seat.
std::optional<Line> normalize(std::string_view link, const Value& row, const Context& ctx) {
  if (link == "air") return from_air(row, ctx.me, ctx.now_ms);
  if (link == "inet") return from_inet(row, ctx.channel, ctx.me);
  if (link == "seat") return from_seat(row, ctx.session);
  if (link == "mc") return from_mc(row);
  return std::nullopt;
}

// "s" followed by digits: a slot.
static std::optional<int64_t> slot_of(std::string_view id) {
  if (id.size() < 2 || id.front() != 's') return std::nullopt;
  id.remove_prefix(1);
  // The digit test shuts out a minus sign, which from_chars would accept. A number too large for
  // int64_t fails below and gives no slot.
  for (char c : id)
    if (!detail::is_digit(c)) return std::nullopt;
  int64_t n = 0;
  auto [end, ec] = std::from_chars(id.data(), id.data() + id.size(), n);
  if (ec != std::errc() || end != id.data() + id.size()) return std::nullopt;
  return n;
}

static void describe_mc(Descriptor& d, std::string_view rest) {
  d.link = "mc";
  // Set before the early return, so a malformed key still describes a direct thread, just without
  // board or contact.
  d.kind = "direct";
  size_t colon = rest.find(':');
  // Ensures that a sign follows the colon, so the index below is valid and substr starts at the
  // end at the latest, where it gives an empty id.
  if (colon == std::string_view::npos || colon + 1 >= rest.size()) return;
  char sign = rest[colon + 1];
  std::string_view id = rest.substr(colon + 2);
  if (sign == '#') {
    d.kind = "room";
    d.group = 4;
    d.board = rest.substr(0, colon);
    d.channel_secret = id;
    // For "s3" the secret field holds "s3" as well, so look at channel_slot first to know whether
    // a real secret is there.
    d.channel_slot = slot_of(id);
  } else if (sign == '@') {
    d.board = rest.substr(0, colon);
    d.contact = id;
  }
}

Descriptor describe(std::string_view key) {
  Descriptor d;
  d.key = key;
  if (key == "seat") {
    d.kind = "room";
    d.link = "seat";
    d.group = 5;
  } else if (util::starts_with(key, "air:@")) {
    // Tested before plain "air:", which would match this key too and make it a room.
    d.kind = "direct";
    d.link = "air";
    d.peer = key.substr(5);
  } else if (util::starts_with(key, "air:")) {
    d.kind = "room";
    d.link = "air";
    d.address = key.substr(4);
    if (d.address == kBroadcast) {
      d.group = 1;
    } else {
      d.group = 2;
      // "0ABC" gives the net "ABC". The guard matters because substr(1) on an empty string throws.
      if (!d.address.empty()) d.net = d.address.substr(1);
    }
  } else if (util::starts_with(key, "inet:#")) {
    d.kind = "room";
    d.link = "inet";
    d.channel = key.substr(6);
    d.group = 3;
  } else if (util::starts_with(key, "mc:")) {
    describe_mc(d, key.substr(3));
  }
  return d;
}

// Any link but mc gives an on-air key, and the callsign is not checked here.
std::string direct_key(std::string_view link, std::string_view who, std::string_view board) {
  if (link == "mc") return "mc:" + board_id(board) + ":@" + contact_prefix(who);
  return "air:@" + util::upper(who);
}

std::optional<std::string> marker_key(std::string_view thread_key) {
  std::string key = "chat:" + std::string(thread_key);
  // A key that is too long is refused rather than cut, as two cut keys could become equal and
  // share a marker.
  if (thread_key.empty() || key.size() > kMarkerKeyMax) return std::nullopt;
  return key;
}

std::string ident(const Line& line) {
  std::string out = line.link;
  // The separator keeps neighbouring fields apart: without it, sender "AB" with text "C" would
  // equal sender "A" with text "BC".
  out += '\x1F';
  out += detail::decimal(line.time_ms);
  out += '\x1F';
  out += line.from;
  out += '\x1F';
  out += line.text;
  return out;
}

// Letters, digits, "/" and "-" stay; every other byte becomes "_".
static std::string plain(std::string_view s, size_t max) {
  std::string out(s.substr(0, max));
  for (char& c : out)
    if (!detail::is_alpha(c) && !detail::is_digit(c) && c != '/' && c != '-') c = '_';
  return out;
}

// The parts are capped at 16, 15, 24 and 8 characters, so with three colons a key has at most 66.
std::string line_key(const Line& line) {
  double t = line.time_ms;
  // NaN fails both comparisons and becomes 0, as do negative and huge times, so the cast is always
  // in range.
  long long ms = (t >= 0 && t < 1e15) ? static_cast<long long>(std::floor(t)) : 0;
  uint32_t hash = 5381;
  // Unsigned arithmetic wraps at 32 bits, and the cast gives bytes above 0x7F one value whether or
  // not char is signed. An empty text gives 00001505, "A" gives 0002b5e6.
  for (char c : line.text) hash = hash * 33 + static_cast<unsigned char>(c);
  // The link is cleaned like the sender: a line made back from stored state may carry
  // anything there, and the key must stay plain text.
  return util::format("%s:%lld:%s:%08x", plain(line.link, 16).c_str(), ms,
                      plain(line.from, 24).c_str(), hash);
}

// Unlike line_key this ignores time and text, so it tells lines apart only as far as ids differ
// within a link.
std::string end_key(const Line& line) { return line.link + ":" + std::to_string(line.id); }

std::string preview(const Line* line, std::string_view /*me*/) {
  if (!line) return "";
  std::string who = line->mine ? "You" : line->from.empty() ? "?" : line->from;
  std::string words;
  words.reserve(line->text.size());
  const std::string& t = line->text;
  for (size_t i = 0; i < t.size(); ++i) {
    auto b = static_cast<unsigned char>(t[i]);
    // Line breaks and tabs become spaces too, so the preview stays on one line.
    if (b < 0x20 || b == 0x7F) {
      words += ' ';
    } else if (b == 0xC2 && i + 1 < t.size() && static_cast<unsigned char>(t[i + 1]) >= 0x80 &&
               static_cast<unsigned char>(t[i + 1]) <= 0x9F) {
      words += ' ';  // a C1 control character
      ++i;
    } else {
      words += t[i];
    }
  }
  return who + ": " + words;
}

// Never returns less than the top given: from 10, rows with 7, 12 and no number give 12.
int64_t page_top(const Value& rows, std::string_view name, int64_t top) {
  if (!rows.is_array()) return top;
  for (const Value& row : rows)
    if (auto v = as_whole(field(row, name)); v && *v > top) top = *v;
  return top;
}

}  // namespace pellix::chat::threads
