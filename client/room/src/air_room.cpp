// The room's methods and what it sends.
#include <algorithm>
#include <cmath>

#include "air_room_impl.h"
#include "pellix/request.h"
#include "pellix/ui.h"
#include "pellix/util.h"

namespace pellix::room {

namespace {

constexpr double kTickSecs = 1;

}  // namespace

std::unique_ptr<Room> make_air_room(RoomHost host, const RoomOptions& options, const Value& data) {
  return std::make_unique<AirRoom>(std::move(host), options, data);
}

// game_ and rules_ are computed from host_, the parameter having been moved from, so host_ has to
// be declared before them in the class. A rules version that is not hex counts as 0.
AirRoom::AirRoom(RoomHost host, const RoomOptions& options, const Value& data)
    : host_(std::move(host)),
      options_(options),
      game_(game_tag(host_.game)),
      rules_(rules_bits(host_.rules_version).value_or(0)) {
  options_.max = std::clamp(options_.max, 2, kMaxMembers);
  s_ = from_data(data, options_.max);
  // Writing the state out again and comparing shows whether from_data() dropped or altered
  // anything. Data that is no record, or an empty one, means a new room and is not logged.
  if (is_record(data) && to_data(s_) != data && !data.empty()) {
    log("room: the kept room did not read back whole; it starts from what did");
  }
  data_ = to_data(s_);
  // The callbacks capture `this`, so each checks this watch first; one that arrives after the
  // room's end does nothing.
  std::weak_ptr<const void> alive = life_.watch();
  try {
    listener_ = host_.link.on("room", [this, alive](const Value& ev) {
      if (!alive.expired()) heard(ev);
    });
  } catch (const LinkError& e) {
    // The room is still built when the link refuses the listener, but it hears no records.
    log(std::string("room: no records from the station: ") + e.what());
  }
  if (host_.every) {
    timer_ = host_.every(kTickSecs, [this, alive] {
      if (!alive.expired()) tick();
    });
  }
}

AirRoom::~AirRoom() {
  listener_.cancel();
  timer_.cancel();
}

void AirRoom::log(const std::string& line) {
  if (host_.log) host_.log(line);
}

// Empty when the link cannot tell; invite() and accept() then stop before changing anything.
std::string AirRoom::my_call() {
  try {
    return wire_call(host_.link.me().callsign);
  } catch (const LinkError&) {
    return {};
  }
}

// A game without a state callback gets the check of a null value, the same at every call.
uint16_t AirRoom::check_now() { return state_check(options_.state ? options_.state() : Value()); }

// Has to follow each change of s_ that should last: it refreshes data_ and hands it to the game to
// keep.
void AirRoom::changed() {
  data_ = to_data(s_);
  if (options_.keep) options_.keep(data_);
}

std::vector<RoomMember> AirRoom::members() {
  std::vector<RoomMember> out;
  for (const auto& call : s_.members) {
    RoomMember m;
    m.call = call;
    m.maker = call == s_.maker;
    m.me = call == s_.me;
    // The time stays at its default for this station itself and for members not heard yet.
    if (auto it = seen_ms_.find(call); it != seen_ms_.end() && !m.me) m.seen_ms = it->second;
    out.push_back(std::move(m));
  }
  return out;
}

// Fills in what the records share, from s_ as it is now; callers then add the fields of their
// kind. So s_ must already describe the room that the record is about, which is why invite() and
// accept() install the new state before they send.
Envelope AirRoom::envelope(Kind kind) const {
  Envelope e;
  e.kind = kind;
  e.game = game_;
  e.room = s_.id;
  e.rules = rules_;
  e.rules16 = rules16(rules_);
  e.count = s_.count;
  e.max = s_.max;
  return e;
}

Done AirRoom::send(const std::string& to, Envelope e) {
  Encoded enc = encode(e);
  if (!enc.ok) return Done::no("the record could not be made: " + enc.error);
  // Measured on the raw envelope; base64 makes the parameter about a third longer afterwards.
  if (enc.bytes.size() > kRecordMax) return Done::no("the record is too long for the air");
  std::string kind(kind_name(e.kind));
  // Not sent says so to the caller at once; a failure reported later is only logged.
  auto answer = [this, kind, to](const Reply& r) {
    if (!r.ok()) log("room: the " + kind + " to " + to + " failed: " + r.error);
  };
  Value params{{"to", to}, {"data_b64", util::base64(enc.bytes)}};
  if (auto refused = pellix::send(host_.link, life_, "room_send", params, answer))
    return Done::no(refused->why(refused->code));
  return Done::yes();
}

// A failure does not stop the round: with three others and the second refused, the first and third
// are still sent to, and the result is the second's refusal.
Done AirRoom::send_others(const Envelope& e, const std::string& except) {
  Done result = Done::yes();
  for (const auto& call : s_.others()) {
    if (call == except) continue;
    Done d = send(call, e);
    if (!d && result) result = d;
  }
  return result;
}

Done AirRoom::send_snapshot(const std::string& to, bool* too_long) {
  if (too_long) *too_long = false;
  Envelope e = envelope(Kind::snapshot);
  e.check = check_now();
  e.members = s_.members;
  Value whole = options_.snapshot_state ? options_.snapshot_state() : Value();
  // A null game state is no failure: the snapshot goes out with has_body false, carrying just the
  // members, count and check.
  if (!whole.is_null()) {
    if (!options_.snapshot) return Done::no("the room has no snapshot format");
    bits::Packed p = options_.snapshot->pack(whole);
    // Holds 64 bytes back for the envelope around the body; send() still measures the finished
    // record. too_long is set for a failed pack as well as for a large one, which lets the caller
    // tell both from a refusal by the link.
    if (!p || p.bytes.size() > kRecordMax - 64) {
      if (too_long) *too_long = true;
      return Done::no("the whole game does not fit its record" + (p ? "" : ": " + p.error));
    }
    e.has_body = true;
    e.body = std::move(p.bytes);
  }
  return send(to, std::move(e));
}

// --- methods ---

Done AirRoom::invite(const std::string& call_in, const Value& setup) {
  std::string call = wire_call(call_in);
  std::string me = my_call();
  if (call.empty()) return Done::no("not a callsign");
  if (me.empty()) return Done::no("this station has no callsign yet");
  if (call == me) return Done::no("that is this station");
  // An idle or ended room is begun anew by this invitation; otherwise the invitation adds a
  // station to the room that stands.
  bool fresh = s_.status == "idle" || s_.status == "ended";
  if (!fresh && !s_.is_maker()) return Done::no("only the room's maker invites");
  if (!fresh && s_.has_member(call)) return Done::no(call + " is in the room already");
  if (!fresh && s_.was_invited(call)) return Done::no(call + " is invited already");
  if (!options_.setup) return Done::no("the room has no setup format");
  // Packed before the state is touched, so a setup that does not fit leaves the room as it was.
  bits::Packed p = options_.setup->pack(setup);
  if (!p) return Done::no("the setup does not fit its record: " + p.error);

  RoomState next = s_;
  if (fresh) {
    next.status = "inviting";
    // The checksum of callsign and time is cut to the 24 bits a room number has, and the lowest
    // bit is set so that it cannot be 0: 0xAB12CDE0 becomes 0x12CDE1.
    next.id = (util::crc32(me + std::to_string(host_.link.time_ms())) & 0xFFFFFF) | 1;
    next.maker = me;
    next.me = me;
    next.setup = setup;
    next.members = {me};
    next.invited.clear();
    next.count = 0;
  }
  // Open invitations hold a place: with max 4, the maker, one member and two invited stations
  // leave no room for another.
  if (next.members.size() + next.invited.size() >= static_cast<size_t>(next.max)) {
    return Done::no("the room is full");
  }
  // The old state is set aside because envelope() reads s_; if the invitation is not sent, it
  // comes back and no trace of the new room remains.
  RoomState before = std::move(s_);
  s_ = std::move(next);
  Envelope e = envelope(Kind::invite);
  e.body = std::move(p.bytes);
  Done sent = send(call, std::move(e));
  if (!sent) {
    s_ = std::move(before);
    return sent;
  }
  s_.invited.push_back(call);
  // Forgets when the station was last heard, so that a time from before this invitation is not
  // shown for it.
  seen_ms_.erase(call);
  changed();
  return Done::yes();
}

Done AirRoom::move(const Value& m) {
  if (s_.status != "live") return Done::no("the room is not live");
  if (!options_.move) return Done::no("the room has no move format");
  bits::Packed p = options_.move->pack(m);
  if (!p) return Done::no("the move does not fit its record: " + p.error);
  // The count goes out before it is raised, so the first move of a room carries 0. The check is
  // likewise of the state before the move: the game must call move() while its state callback
  // still gives the old position.
  Envelope e = envelope(Kind::move);
  e.check = check_now();
  e.body = std::move(p.bytes);
  // A member sends to the maker alone, and the maker to all others. On a failure the count stays,
  // and the move is not counted as played.
  Done sent = s_.is_maker() ? send_others(e) : send(s_.maker, e);
  if (!sent) return sent;
  ++s_.count;
  changed();
  return Done::yes();
}

Done AirRoom::ask_state() {
  if (s_.status != "live") return Done::no("the room is not live");
  // The maker keeps the game: it sends it to the others instead, so one that lost a move
  // (or its whole side, restarted) comes back into step and answers from there.
  if (s_.is_maker()) {
    Done result = Done::yes();
    for (const auto& call : s_.others()) {
      Done d = send_snapshot(call);
      if (!d && result) result = d;
    }
    return result;
  }
  Envelope e = envelope(Kind::ask);
  e.check = check_now();
  return send(s_.maker, std::move(e));
}

Done AirRoom::leave(const std::string& reason) {
  // Keeps the first failure for the caller, but the room is left whether or not the others could
  // be told.
  Done told = Done::yes();
  auto tell = [&](const std::string& to, Envelope e) {
    Done d = send(to, std::move(e));
    if (!d && told) told = d;
  };
  if (s_.status == "live" || s_.status == "inviting") {
    if (s_.is_maker()) {
      // Stations that have not answered yet get a withdrawal, members get the leave record. Both
      // are built before clear(), as they need the room's number.
      Envelope w = envelope(Kind::withdraw);
      w.reason = reason;
      for (const auto& call : s_.invited) tell(call, w);
      Envelope e = envelope(Kind::leave);
      e.reason = reason;
      for (const auto& call : s_.others()) tell(call, e);
    } else {
      Envelope e = envelope(Kind::leave);
      e.reason = reason;
      tell(s_.maker, e);
    }
    // A live room becomes "ended", while one that was still inviting goes back to "idle".
    s_.clear(s_.status == "live" ? "ended" : "idle");
  } else if (s_.status == "joining") {
    // The maker already has this station's acceptance, so it has to be told even though the room
    // never went live here.
    Envelope e = envelope(Kind::leave);
    e.reason = reason;
    tell(s_.maker, e);
    s_.clear("idle");
  } else {
    return Done::no("not in a room");
  }
  changed();
  return told;
}

void AirRoom::drop(const std::string& call_in, const std::string& reason) {
  std::string call = wire_call(call_in);
  if (s_.status != "live" || !s_.is_maker() || call == s_.me || !s_.has_member(call)) return;
  Envelope e = envelope(Kind::drop);
  e.reason = reason;
  if (Done d = send(call, std::move(e)); !d) log("room: " + call + " was not told: " + d.reason);
  // The member goes even when the record could not be sent, so an unreachable station cannot hold
  // its place.
  member_gone(call, reason, true);
}

void AirRoom::accept(const Invitation& inv) {
  std::string me = my_call();
  if (me.empty()) return;
  // Joining one room ends whatever this station had begun and answers the other invitations.
  if (s_.status == "inviting") leave("accepted another invitation");
  RoomState next = s_;
  next.status = "joining";
  next.id = inv.room;
  next.maker = inv.from;
  next.me = me;
  next.setup = inv.setup;
  next.members.clear();
  next.invited.clear();
  next.count = 0;
  // The smaller of the two limits holds, but at least 2: an invitation for 8 at a station that
  // allows 4 gives 4.
  next.max = std::clamp(inv.max, 2, options_.max);
  RoomState before = std::move(s_);
  s_ = std::move(next);
  Done sent = send(inv.from, envelope(Kind::accept));
  if (!sent) {
    // Put back before the note is written, so that the note lands in the list that
    // invite_buttons() shows and the user can try again.
    s_ = std::move(before);
    for (auto& w : s_.invites)
      if (w.from == inv.from) w.note = "Not sent: " + sent.reason + ".";
    return;
  }
  // Moved out of the state first, because decline() erases from s_.invites while it still reads
  // the invitation it was given. Invitations under other rules are dropped without an answer.
  std::vector<Invitation> rest;
  std::swap(rest, s_.invites);
  for (const auto& other : rest) {
    if (other.from != inv.from && !other.rules_differ) decline(other);
  }
  s_.invites.clear();
  changed();
}

void AirRoom::decline(const Invitation& inv) {
  Envelope e = envelope(Kind::decline);
  // envelope() filled in this station's own room; the answer has to name the inviter's.
  e.room = inv.room;
  Done d = send(inv.from, std::move(e));
  if (!d) log("room: " + inv.from + " was not told of the decline: " + d.reason);
  // Removes by caller, whatever the room number. `inv` must not be an element of this list, as it
  // is read during the erasing.
  std::erase_if(s_.invites, [&](const Invitation& w) { return w.from == inv.from; });
  changed();
}

void AirRoom::invite_buttons(
    Column& column,
    const std::function<std::string(const Value& setup, const std::string& caller)>& words) {
  Ui& ui = column.ui();
  // Copies, acted on after the loop, since accept() and decline() change the list being walked.
  std::optional<Invitation> accepted, declined;
  for (const auto& inv : s_.invites) {
    // Sets the buttons of one invitation apart from those of the next, which have the same labels.
    ui.push_scope("invite:" + inv.from);
    column.text(words ? words(inv.setup, inv.from) : inv.from);
    if (inv.rules_differ) {
      column.hint("The rules differ: version " + rules_text(inv.rules).substr(0, 8) + " at " +
                      inv.from + ", " + rules_text(rules_).substr(0, 8) +
                      " here. This game cannot be played.",
                  Tone::warn);
      if (ui.button(column.next(), "Dismiss")) declined = inv;
    } else {
      auto row = column.row({1, 1});
      if (ui.button(row[0], "Accept")) accepted = inv;
      if (ui.button(row[1], "Decline")) declined = inv;
    }
    if (!inv.note.empty()) column.hint(inv.note, Tone::warn);
    ui.pop_scope();
  }
  if (accepted) accept(*accepted);
  if (declined) {
    if (declined->rules_differ) {
      // A dismissal stays local: the caller gets no record.
      std::erase_if(s_.invites, [&](const Invitation& w) { return w.from == declined->from; });
      changed();
    } else {
      decline(*declined);
    }
  }
}

void AirRoom::tick() {
  if (s_.status != "live" || !options_.waiting_for || !options_.on.quiet) {
    // Forgetting the awaited station makes a later wait for it start its clock again.
    awaited_.clear();
    return;
  }
  std::string call = wire_call(options_.waiting_for().value_or(""));
  if (call.empty() || call == s_.me || !s_.has_member(call)) {
    awaited_.clear();
    return;
  }
  int64_t now = host_.link.time_ms();
  if (call != awaited_) {
    awaited_ = call;
    awaited_since_ms_ = now;
  }
  // Silence counts from the start of the wait or from the last record heard, whichever is later,
  // so time before the wait does not count.
  int64_t since = awaited_since_ms_;
  if (auto it = seen_ms_.find(call); it != seen_ms_.end()) since = std::max(since, it->second);
  if (since != quiet_from_ms_) {  // heard again: a new stretch of silence
    quiet_from_ms_ = since;
    quiet_told_ = 0;
    early_told_ = false;
  }
  double silent = static_cast<double>(now - since) / 1000.0;
  double quiet = options_.quiet > 0 ? options_.quiet : 600;
  // Told first within a minute, then at each multiple of `quiet`.
  double first = std::min(quiet, kFirstQuietSecs);
  bool early = quiet_told_ == 0 && !early_told_ && silent >= first;
  if (early || silent >= quiet * (quiet_told_ + 1)) {
    early_told_ = true;
    // With quiet at 600, the early report leaves this at 0 and the next comes at 600. If the timer
    // did not run until 1900 seconds had passed, it becomes 3: one report is made, not three, and
    // the next is due at 2400.
    quiet_told_ = static_cast<int>(std::floor(silent / quiet));
    // Called through a copy, with the counters already set and no member used afterwards, so the
    // callback may change the room's state or options.
    auto fn = options_.on.quiet;
    fn(call, std::floor(silent));
  }
}

std::string count_words(int64_t here, int64_t there) {
  return "the move count is " + std::to_string(here) + " here and " + std::to_string(there) +
         " there";
}

}  // namespace pellix::room
