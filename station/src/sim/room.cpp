// The room transport: packed records between stations, for the games. A record goes to
// one station on the air, or to a simulated station (a bot) of this station's air.
#include "../link/records.h"
#include "pellix/util.h"
#include "station_impl.h"

namespace pellix::station {

namespace {

// Delivers small binary records by callsign. Outgoing ones enter through room_send or send_room,
// and both hand them to carry, which picks a local bot, the station's own seats or the
// transmitter; frames from the air enter through room_heard and reach a bot or the seats without
// the delay. The paths share bot_sending, which names the bot whose code is running. Size is
// checked at each entry, because carry itself does not check it.
constexpr int64_t kAirDelayMs = 400;  // a record's time on the air

AirBot* bot_named(SimStation::Impl& s, const std::string& call) {
  for (auto& b : s.bots)
    if (util::iequals(b->callsign(), call)) return b.get();
  return nullptr;
}

void to_seats(SimStation::Impl& s, const std::string& from, const std::string& bytes) {
  s.emit("room", Value{{"from", from}, {"to", s.call}, {"data_b64", util::base64(bytes)}});
}

// Carries a record from `from` to `to`: a bot here, this station, or the air.
void carry(SimStation::Impl& s, const std::string& from, const std::string& to,
           const std::string& bytes) {
  if (AirBot* bot = bot_named(s, to)) {
    s.after(kAirDelayMs, [&s, bot, from, bytes] {
      // Set only around the call: a send_room made inside room() takes this callsign as its
      // sender, and later sends bear the station's own again.
      s.bot_sending = bot->callsign();
      bot->room(from, bytes, s);
      s.bot_sending.clear();
    });
    return;
  }
  if (util::iequals(to, s.call)) {
    s.after(kAirDelayMs, [&s, from, bytes] { to_seats(s, from, bytes); });
    return;
  }
  s.transmit(Value{{"type", "room"},
                   {"from", from},
                   {"to", util::upper(to)},
                   {"data_b64", util::base64(bytes)},
                   {"grid", s.grid}});
}

Value room_send(SimStation::Impl& s, Call& c) {
  std::string to = util::upper(need_text(c.params, "to", 12));
  if (!valid_callsign(to)) throw CommandError("not a callsign: " + to);
  // Base64 turns 3 bytes into 4 characters, and the 8 extra leave room for rounding and padding;
  // the exact size is checked after decoding.
  std::string b64 = need_text(c.params, "data_b64", kRoomRecordMax * 4 / 3 + 8);
  auto bytes = util::unbase64(b64);
  if (!bytes) throw CommandError("`data_b64` is not base64");
  if (bytes->empty() || bytes->size() > kRoomRecordMax) {
    throw CommandError(util::format("a room record holds 1 to %zu bytes", kRoomRecordMax));
  }
  // A bot is reached without transmitting, so records to it pass even with transmit off.
  if (s.tx_inhibited && !bot_named(s, to)) {
    throw CommandError("transmit is turned off at this station");
  }
  carry(s, s.call, to, *bytes);
  return Value::object();
}

}  // namespace

void install_room(SimStation::Impl& s) {
  s.handlers["room_send"] = [&s](Call& c) { return room_send(s, c); };
}

void SimStation::Impl::send_room(const std::string& to, const std::string& bytes) {
  // Dropped silently, where room_send answers with an error.
  if (bytes.empty() || bytes.size() > kRoomRecordMax) return;
  std::string from = bot_sending.empty() ? call : bot_sending;
  carry(*this, from, to, bytes);
}

void room_heard(SimStation::Impl& s, const Value& frame) {
  std::string from = util::upper(text(frame, "from"));
  std::string to = util::upper(text(frame, "to"));
  if (!valid_callsign(from) || util::iequals(from, s.call)) return;
  auto bytes = util::unbase64(text(frame, "data_b64"));
  if (!bytes || bytes->empty() || bytes->size() > kRoomRecordMax) return;
  // Done before the addressee is looked at, so a record meant for another station still counts as
  // hearing its sender.
  s.mark_heard(from, util::cut_utf8(text(frame, "grid"), 8), 0);
  if (AirBot* bot = bot_named(s, to)) {
    s.bot_sending = bot->callsign();
    bot->room(from, *bytes, s);
    s.bot_sending.clear();
  } else if (util::iequals(to, s.call)) {
    to_seats(s, from, *bytes);
  }
}

}  // namespace pellix::station
