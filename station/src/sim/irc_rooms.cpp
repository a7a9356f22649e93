// The internet rooms on a real IRC server: the station keeps every line it hears in its
// own store with a `seq` of its own, so the seats read rooms exactly as from the
// simulated mailserver. A room is joined while the seats read it; our lines wait in the
// store until they are sent, once.
#include "pellix/station/secrets.h"
#include "pellix/util.h"
#include "station_impl.h"

namespace pellix::station {

namespace {

constexpr int64_t kRoomIdleMs = 10 * 60000;  // a room no seat read this long is left
constexpr int64_t kUpkeepMs = 60000;
constexpr size_t kPasswordMax = 512;

// A password from a file only this user may read, so it never stands on a command line.
std::string read_password(const std::string& path) {
  if (path.empty()) return "";
  std::string error;
  auto text = read_private(path, kPasswordMax, error);
  if (!text) throw std::runtime_error("the password file: " + error);
  std::string password = util::trim(text->substr(0, text->find('\n')));
  if (password.empty()) throw std::runtime_error("the password file " + path + " is empty");
  return password;
}

std::string server_words(const SimStation::Impl& s) {
  const irc::Server& srv = s.irc_server;
  return std::string(srv.tls ? "ircs://" : "irc://") + srv.host + ":" + std::to_string(srv.port);
}

Value rooms_used(SimStation::Impl& s) {
  Value used = s.kv("irc_rooms");
  return is_record(used) ? used : Value::object();
}

void set_line_state(SimStation::Impl& s, int64_t id, const std::string& state,
                    const std::string& reason) {
  auto q = s.db.query("SELECT channel, row FROM inet_lines WHERE rowid = ?1");
  q.bind(1, id);
  if (!q.step()) return;
  std::string room = q.text(0);
  auto row = parse(q.text(1));
  if (!row || !is_record(*row)) return;
  (*row)["state"] = state;
  if (!reason.empty()) (*row)["reason"] = reason;
  s.db.query("UPDATE inet_lines SET row = ?1 WHERE rowid = ?2")
      .bind(1, dump(*row))
      .bind(2, id)
      .run();
  inet_posted(s, room);
}

void registration(SimStation::Impl& s, bool registered, const std::string& words) {
  bool was = s.irc_rooms.registered;
  s.irc_rooms.registered = registered;
  if (registered) {
    s.irc_rooms.nick = words;
    s.irc_rooms.lost.clear();
    std::string suffix = util::iequals(words, s.call) ? "" : " (the callsign was taken)";
    s.log("info", "inet", "registered on " + server_words(s) + " as " + words + suffix);
  } else {
    s.irc_rooms.lost = words;
    if (was || s.irc_rooms.nick.empty())
      s.log("warn", "inet", "not connected to " + server_words(s) + ": " + words);
  }
  if (was != registered) s.emit("station", Value::object());
}

// The server never gives us our own lines back, so a nick that is our callsign is somebody
// else's (ours was taken): stored as that, their lines would read as this station's.
std::string heard_from(SimStation::Impl& s, const std::string& nick) {
  bool ours = util::iequals(nick, s.call) || util::iequals(nick, irc::nick_for(s.call, 0, 64));
  return ours ? nick + " (not this station)" : nick;
}

void take(SimStation::Impl& s, const irc::Event& e) {
  using Kind = irc::Event::Kind;
  switch (e.kind) {
    case Kind::registered:
      registration(s, true, e.nick);
      break;
    case Kind::lost:
      registration(s, false, e.words);
      break;
    case Kind::joined:
      s.irc_rooms.error.erase(e.room);
      break;
    case Kind::line:
      inet_append(s, e.room, heard_from(s, e.from), e.text, s.now());
      inet_posted(s, e.room);
      break;
    case Kind::room_error:
      s.irc_rooms.error[e.room] = e.words;
      s.log("warn", "inet", "#" + e.room + ": " + e.words);
      s.emit("inet_chat",
             Value{{"what", "chat_rows"}, {"channel", e.room}, {"ok", false}, {"reason", e.words}});
      break;
    case Kind::sent:
      set_line_state(s, e.id, "sent", "");
      break;
    case Kind::refused:
      s.log("warn", "inet", "a line for #" + e.room + " was not sent: " + e.words);
      set_line_state(s, e.id, "failed", e.words);
      break;
    case Kind::log:
      s.log("info", "inet", e.words);
      break;
  }
}

// Rooms no seat read for a while are left.
void upkeep(SimStation::Impl& s) {
  Value used = rooms_used(s);
  Value kept = Value::object();
  for (auto it = used.begin(); it != used.end(); ++it) {
    if (s.now() - as_whole(*it).value_or(0) <= kRoomIdleMs)
      kept[it.key()] = *it;
    else
      s.irc->part(it.key());
  }
  if (kept.size() != used.size()) s.kv_put("irc_rooms", kept);
  s.after(kUpkeepMs, [&s] { upkeep(s); });
}

// Our lines that were still waiting when the station last stopped go out now.
void send_waiting(SimStation::Impl& s) {
  auto q = s.db.query(
      "SELECT rowid, channel, row FROM inet_lines WHERE json_extract(row, '$.state') = "
      "'waiting' ORDER BY rowid");
  while (q.step()) {
    auto row = parse(q.text(2));
    if (row) s.irc->say(q.integer(0), q.text(1), text(*row, "text"));
  }
}

}  // namespace

void start_irc(SimStation::Impl& s) {
  std::string why;
  auto server = irc::parse_server(s.opt.inet, why);
  if (!server) throw std::runtime_error("--inet: " + why);
  s.irc_server = *server;
  irc::LinkOptions o;
  o.server = *server;
  o.insecure = s.opt.inet_insecure;
  o.callsign = s.call;
  o.server_password = read_password(s.opt.inet_password_file);
  o.nickserv_password = read_password(s.opt.inet_nickserv_file);
  s.irc = std::make_unique<irc::Link>(o, s.opt.wake);
  s.pumps.push_back([&s] {
    for (const irc::Event& e : s.irc->take()) take(s, e);
  });
  Value used = rooms_used(s);
  for (auto it = used.begin(); it != used.end(); ++it) s.irc->join(it.key());
  send_waiting(s);
  s.after(kUpkeepMs, [&s] { upkeep(s); });
  s.handlers["get_mailserver_status"] = [&s](Call&) {
    Value v{{"registered", s.irc_rooms.registered}, {"server", server_words(s)}};
    if (!s.irc_rooms.nick.empty()) v["nick"] = s.irc_rooms.nick;
    if (!s.irc_rooms.registered)
      v["reason"] =
          s.irc_rooms.lost.empty() ? "still connecting to " + server_words(s) : s.irc_rooms.lost;
    return v;
  };
  s.log("info", "inet", "the internet rooms are on " + server_words(s));
}

void irc_room_used(SimStation::Impl& s, const std::string& room) {
  Value used = rooms_used(s);
  bool known = used.contains(room);
  // Written now and then, not at every read of a room.
  if (known && s.now() - as_whole(used[room]).value_or(0) < kUpkeepMs) return;
  used[room] = s.now();
  s.kv_put("irc_rooms", used);
  if (!known) s.irc->join(room);
}

void irc_post(SimStation::Impl& s, const std::string& room, const std::string& body) {
  if (body.find_first_of(std::string_view("\r\n\0", 3)) != std::string::npos)
    throw CommandError("a line for an internet room holds no line breaks");
  irc_room_used(s, room);
  int64_t id = inet_append(s, room, s.call, body, s.now(), "waiting");
  s.irc->say(id, room, body);
  inet_posted(s, room);
}

}  // namespace pellix::station
