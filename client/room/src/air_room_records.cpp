// What the room does with the records that come in. Every record is untrusted: it is taken
// only from the station it may come from, for this room, and whole; anything else is logged
// and changes nothing.
#include <algorithm>

#include "air_room_impl.h"
#include "pellix/util.h"

namespace pellix::room {

namespace {

std::string or_default(const std::string& reason, const char* dflt) {
  return reason.empty() ? std::string(dflt) : reason;
}

}  // namespace

// Lets a record through in steps: a usable sender, this station as addressee, base64 of an allowed
// size, this game's tag, a well-formed envelope. wire_call puts the sender in upper case here, so
// the handlers below can compare `from` with the maker and the members by plain ==.
void AirRoom::heard(const Value& ev) {
  std::string from = wire_call(text(ev, "from"));
  if (from.empty()) {
    log("room: ignored a record from no station (\"" + util::cut_utf8(text(ev, "from"), 20) +
        "\")");
    return;
  }
  std::string me = my_call();
  std::string to = text(ev, "to");
  // An empty `to` passes, and so does any `to` while this station's own call is not known, since
  // there is nothing to compare it with.
  if (!to.empty() && !me.empty() && !util::iequals(to, me)) {
    log("room: ignored a record from " + from + " to another station");
    return;
  }
  auto bytes = util::unbase64(text(ev, "data_b64"));
  if (!bytes || bytes->empty() || bytes->size() > kRecordMax) {
    log("room: ignored a record from " + from + ": not base64 of 1 to 16384 bytes");
    return;
  }
  Decoded d = decode(*bytes, game_);
  if (d.foreign) return;  // another game's, for its own room
  if (!d.ok) {
    log("room: ignored a record from " + from + ": " + d.error);
    return;
  }
  take(from, d.envelope);
}

void AirRoom::ignore(const std::string& from, const Envelope& e, const std::string& why) {
  log("room: ignored the " + std::string(kind_name(e.kind)) + " from " + from + ": " + why);
}

// No default is needed, because decode refuses kind numbers outside the twelve handled here. The
// move is the one kind whose handler depends on the role: the maker judges and relays it, a member
// takes it as already accepted.
void AirRoom::take(const std::string& from, const Envelope& e) {
  switch (e.kind) {
    case Kind::invite:
      return on_invite(from, e);
    case Kind::withdraw:
      return on_withdraw(from, e);
    case Kind::accept:
      return on_accept(from, e);
    case Kind::decline:
      return on_decline(from, e);
    case Kind::welcome:
      return on_welcome(from, e);
    case Kind::joined:
    case Kind::left:
      return on_members(from, e);
    case Kind::move:
      return s_.is_maker() ? on_maker_move(from, e) : on_move(from, e);
    case Kind::ask:
      return on_ask(from, e);
    case Kind::snapshot:
      return on_snapshot(from, e);
    case Kind::leave:
      return on_leave(from, e);
    case Kind::drop:
      return on_drop(from, e);
  }
}

// --- invitations ---

void AirRoom::on_invite(const std::string& from, const Envelope& e) {
  std::string me = my_call();
  if (from == me) return ignore(from, e, "it is this station's own");
  if (!options_.setup) return ignore(from, e, "this room takes no invitations");
  bits::Unpacked setup = options_.setup->unpack(e.body);
  if (!setup) return ignore(from, e, "its setup: " + setup.error);
  seen_ms_[from] = host_.link.time_ms();

  // The decline has to name the inviter's room, because on_decline at the other end ignores an
  // answer for any room but its own.
  Envelope no = envelope(Kind::decline);
  no.room = e.room;
  if (s_.status == "live" || s_.status == "joining") {
    no.reason = "busy with another game";
    send(from, no);
    log("room: declined " + from + "'s invitation: busy with another game");
    return;
  }
  Invitation inv;
  inv.from = from;
  inv.room = e.room;
  inv.setup = setup.record;
  inv.rules = e.rules;
  inv.max = e.max;
  inv.rules_differ = e.rules != rules_;
  // An invitation with other rules is declined at once, yet it still goes into the list below and
  // to the handler, marked by rules_differ.
  if (inv.rules_differ) {
    no.reason = "the rules differ";
    send(from, no);
    log("room: " + from + " has rules version " + rules_text(e.rules) + ", this station " +
        rules_text(rules_) + "; their invitation was declined");
  }
  // Each station has at most one invitation waiting, its newest. The old one goes before the size
  // is looked at, so a station that invites again does not push out someone else's. New ones join
  // at the back, so a full list loses the one at the front, which was added earliest.
  std::erase_if(s_.invites, [&](const Invitation& w) { return w.from == from; });
  if (s_.invites.size() == kInvitesKept) s_.invites.erase(s_.invites.begin());
  s_.invites.push_back(std::move(inv));
  changed();
  // inv has been moved from by now; the handler gets setup.record, which was copied into inv for
  // this reason.
  if (auto fn = options_.on.invite) fn(from, setup.record);
}

void AirRoom::on_withdraw(const std::string& from, const Envelope& e) {
  // A withdrawal reaches either a station that is joining, which goes back to idle, or one where
  // the invitation still waits. Both cases match the room as well as the sender, so a late
  // withdrawal for an older room leaves a newer invitation from the same station in place.
  if (s_.status == "joining" && from == s_.maker && e.room == s_.id) {
    s_.clear("idle");
  } else {
    auto it = std::find_if(s_.invites.begin(), s_.invites.end(),
                           [&](const Invitation& w) { return w.from == from && w.room == e.room; });
    if (it == s_.invites.end()) return ignore(from, e, "no invitation of theirs waits here");
    s_.invites.erase(it);
  }
  seen_ms_[from] = host_.link.time_ms();
  changed();
  if (auto fn = options_.on.withdrawn) fn(from);
}

void AirRoom::on_accept(const std::string& from, const Envelope& e) {
  if (!s_.is_maker() || e.room != s_.id || (s_.status != "inviting" && s_.status != "live"))
    return ignore(from, e, "not for a room of this station's");
  seen_ms_[from] = host_.link.time_ms();
  Envelope welcome = envelope(Kind::welcome);
  if (s_.has_member(from)) {  // the welcome went missing: once more
    welcome.check = check_now();
    welcome.members = s_.members;
    send(from, welcome);
    return;
  }
  if (!s_.was_invited(from)) return ignore(from, e, "they were not invited");
  // Taken off the list before the outcome is known, so one invitation gives one try: after a
  // refusal, a repeated accept is ignored as not invited.
  s_.remove_invited(from);

  std::string refusal;
  // The member list includes the maker. With a max of 2, the first accept makes 2 members, and the
  // next one finds 2 >= 2 and is refused.
  if (e.rules != rules_)
    refusal = "the rules differ";
  else if (s_.members.size() >= static_cast<size_t>(s_.max))
    refusal = "the room is full";
  if (!refusal.empty()) {
    // The refusal goes out as a drop, which on_drop also takes in a station that is still joining
    // and which puts it back to idle.
    Envelope no = envelope(Kind::drop);
    no.reason = refusal;
    send(from, no);
    if (s_.status == "inviting" && s_.invited.empty()) s_.clear("idle");
    changed();
    if (auto fn = options_.on.declined) fn(from, refusal);
    return;
  }

  s_.members.push_back(from);
  bool was_live = s_.status == "live";
  if (!was_live) {
    s_.status = "live";
    s_.count = 0;
  }
  changed();
  if (!was_live) {
    if (auto fn = options_.on.start) fn(s_.setup, from);
  } else {
    if (auto fn = options_.on.joined) fn(from);
  }
  // Count and check are read only now: the welcome was built before the count was reset, and the
  // handler just called may have changed the game.
  welcome.count = s_.count;
  welcome.check = check_now();
  welcome.members = s_.members;
  if (Done d = send(from, welcome); !d) log("room: the welcome to " + from + ": " + d.reason);
  // The others learn the new list; the newcomer has it from the welcome. The snapshot must follow
  // the welcome, because on_snapshot ignores a game until the station is live. With no moves made
  // there is nothing to catch up on.
  if (was_live) {
    Envelope j = envelope(Kind::joined);
    j.call = from;
    j.members = s_.members;
    send_others(j, from);
    if (s_.count > 0) send_snapshot(from);
  }
}

void AirRoom::on_decline(const std::string& from, const Envelope& e) {
  if (!s_.is_maker() || e.room != s_.id || !s_.was_invited(from))
    return ignore(from, e, "no invitation of this station's waits there");
  seen_ms_[from] = host_.link.time_ms();
  s_.remove_invited(from);
  std::optional<std::string> reason;
  // Differing rules outrank any text sent along. The words show the first 8 of the 16 hex digits,
  // so 0123456789abcdef reads as 01234567. With equal rules and no text the handler gets no reason
  // at all.
  if (e.rules != rules_) {
    reason = "their rules differ (version " + rules_text(e.rules).substr(0, 8) + " there, " +
             rules_text(rules_).substr(0, 8) + " here)";
  } else if (!e.reason.empty()) {
    reason = e.reason;
  }
  // Once the last invitation is answered and nobody has come in, there is nothing left to wait
  // for. A live room goes on.
  if (s_.status == "inviting" && s_.invited.empty()) s_.clear("idle");
  changed();
  if (auto fn = options_.on.declined) fn(from, reason);
}

// --- the room's members ---

void AirRoom::on_welcome(const std::string& from, const Envelope& e) {
  if (s_.status != "joining" || from != s_.maker || e.room != s_.id)
    return ignore(from, e, "this station is not joining their room");
  seen_ms_[from] = host_.link.time_ms();
  // A list that does not fit does not void the welcome: the station still joins, knowing just the
  // maker and itself, until a later record brings a list that fits. The count is the maker's, so a
  // station that joins after 5 moves starts at 5.
  bool fits = s_.takes_members(e.members);
  s_.members = fits ? e.members : std::vector<std::string>{s_.maker, s_.me};
  s_.status = "live";
  s_.count = e.count;
  changed();
  if (auto fn = options_.on.start) fn(s_.setup, s_.maker);
}

void AirRoom::on_members(const std::string& from, const Envelope& e) {
  if (s_.status != "live" || s_.is_maker() || from != s_.maker || e.room != s_.id)
    return ignore(from, e, "not from the maker of this station's room");
  // Stricter than the welcome: a list that does not fit, or a record that names nobody, changes
  // nothing here.
  bool fits = s_.takes_members(e.members) && !e.call.empty();
  if (!fits) return ignore(from, e, "its member list leaves out the maker or this station");
  seen_ms_[from] = host_.link.time_ms();
  s_.members = e.members;
  changed();
  if (e.kind == Kind::joined) {
    if (auto fn = options_.on.joined) fn(e.call);
  } else {
    seen_ms_.erase(e.call);
    if (auto fn = options_.on.left) fn(e.call);
  }
}

// --- moves and whole games ---

std::optional<std::string> AirRoom::out_of_step(const Envelope& e) {
  // Count and check describe the game before the move, so this must run before the count goes up.
  // With 3 moves taken here, a move carrying 3 fits and one carrying 4 shows that one was missed;
  // a repeat of the last move carries 2 and is out of step too. The count is tested before the
  // check, so a missed move is reported as such.
  if (e.rules16 != rules16(rules_)) return "the rules differ";
  if (e.count != s_.count) return count_words(s_.count, e.count);
  if (e.check != check_now()) return "the game here differs from theirs";
  return std::nullopt;
}

void AirRoom::lost_step(const std::string& caller, const std::string& reason) {
  if (auto fn = options_.on.out_of_step) fn(caller, reason);
  if (s_.status != "live") return;  // the handler left the room
  // The maker's game is the one that counts: the maker sends it to the caller, while a member asks
  // the maker for it, whoever made the move.
  if (s_.is_maker()) {
    resend_game(caller);
  } else {
    Envelope ask = envelope(Kind::ask);
    ask.check = check_now();
    if (Done d = send(s_.maker, ask); !d) log("room: the ask to " + s_.maker + ": " + d.reason);
  }
}

void AirRoom::on_move(const std::string& from, const Envelope& e) {
  if (s_.status != "live" || from != s_.maker || e.room != s_.id)
    return ignore(from, e, "not from the maker of this station's live room");
  seen_ms_[from] = host_.link.time_ms();
  // An empty call means the maker's own move; otherwise the maker is relaying a member's.
  std::string caller = e.call.empty() ? from : e.call;
  if (!s_.has_member(caller) || caller == s_.me)
    return ignore(from, e, "a move of " + caller + ", who is not another member");
  // A relayed move shows that its caller was on the air as well, so the time is renewed for both.
  if (caller != from) seen_ms_[caller] = seen_ms_[from];
  if (!options_.move) return ignore(from, e, "this room takes no moves");
  // Unpacked before the step is tested, so a garbled move is ignored without setting off an ask
  // for the whole game.
  bits::Unpacked m = options_.move->unpack(e.body);
  if (!m) return ignore(from, e, "its move: " + m.error);
  if (auto why = out_of_step(e)) return lost_step(caller, *why);
  ++s_.count;
  changed();
  if (auto fn = options_.on.move) fn(caller, m.record);
}

void AirRoom::on_maker_move(const std::string& from, const Envelope& e) {
  if (s_.status != "live" || e.room != s_.id || !s_.has_member(from) || from == s_.me)
    return ignore(from, e, "not a member of this station's live room");
  seen_ms_[from] = host_.link.time_ms();
  if (!options_.move) return ignore(from, e, "this room takes no moves");
  bits::Unpacked m = options_.move->unpack(e.body);
  if (!m) return ignore(from, e, "its move: " + m.error);
  if (auto why = out_of_step(e)) return lost_step(from, *why);
  // A move that is in step but refused by the check is treated like a lost step: the sender is
  // sent the maker's game, without the refused move.
  if (options_.check) {
    Done ok = options_.check(from, m.record);
    if (!ok) return lost_step(from, or_default(ok.reason, "the move is not allowed here"));
  }
  // Kept for the relay. If 3 moves came before this one, the relay must say 3 to match a member
  // who has not had it yet; 4 would read there as a missed move. The check copied from `e` holds
  // too, since out_of_step found it equal to the maker's.
  int64_t before = s_.count;
  ++s_.count;
  changed();
  if (auto fn = options_.on.move) fn(from, m.record);
  // The others hear it from the maker, with the count and check it was taken with.
  Envelope relay = e;
  relay.room = s_.id;
  relay.count = before;
  relay.rules16 = rules16(rules_);
  relay.call = from;
  send_others(relay, from);
}

void AirRoom::on_ask(const std::string& from, const Envelope& e) {
  if (s_.status != "live" || !s_.is_maker() || e.room != s_.id || !s_.has_member(from))
    return ignore(from, e, "not a member of this station's live room");
  seen_ms_[from] = host_.link.time_ms();
  // The count and check in the ask are not looked at: the answer is the whole game in any case.
  resend_game(from);
}

void AirRoom::resend_game(const std::string& to) {
  // Only a game that cannot travel at all costs the member its place. After another failure it
  // stays in, and its next ask or misfitting move tries again.
  bool too_long = false;
  Done d = send_snapshot(to, &too_long);
  if (d) return;
  log("room: the game could not be sent to " + to + ": " + d.reason);
  // They could never come back in step: better out of the room than stuck in it.
  if (too_long) drop(to, "the whole game is too long to send");
}

void AirRoom::on_snapshot(const std::string& from, const Envelope& e) {
  if (s_.status != "live" || s_.is_maker() || from != s_.maker || e.room != s_.id)
    return ignore(from, e, "not from the maker of this station's live room");
  seen_ms_[from] = host_.link.time_ms();
  if (e.rules16 != rules16(rules_)) return ignore(from, e, "the rules differ");
  Value record;
  if (e.has_body) {
    if (!options_.snapshot) return ignore(from, e, "this room takes no whole games");
    bits::Unpacked u = options_.snapshot->unpack(e.body);
    if (!u) return ignore(from, e, "its game: " + u.error);
    record = std::move(u.record);
  }
  // A member list that does not fit is passed over, but the game and count are still taken.
  bool fits = s_.takes_members(e.members);
  if (fits) s_.members = e.members;
  // Taken as it stands, higher or lower, without out_of_step, since this is how a station gets
  // back in step. It is set even when the record has no body.
  s_.count = e.count;
  changed();
  if (e.has_body) {
    if (auto fn = options_.on.snapshot) fn(from, record);
  }
  // Compared after the handler has had the game, and only if it did not leave the room. A mismatch
  // is logged and not answered with another ask, so asks and games cannot go round in a loop from
  // here.
  if (s_.status == "live" && check_now() != e.check) {
    log("room: the game from " + from + " did not bring this station in step");
  }
}

// --- going out ---

void AirRoom::member_gone(const std::string& call, const std::string& reason, bool tell_them) {
  // Removed first, so that the list in the record below and the stations it is sent to are both
  // without them.
  s_.remove_member(call);
  seen_ms_.erase(call);
  if (tell_them) {
    Envelope left = envelope(Kind::left);
    left.call = call;
    left.reason = reason;
    left.members = s_.members;
    send_others(left);
  }
  changed();
  if (auto fn = options_.on.left) fn(call);
  // The handler may have left the room, hence the second look at the status. With only the maker
  // remaining, the room ends with words such as "N0CALL left".
  if (s_.status == "live" && s_.others().empty()) end(call + " " + reason);
}

void AirRoom::end(const std::string& reason) {
  s_.clear("ended");
  changed();
  if (auto fn = options_.on.ended) fn(reason);
}

void AirRoom::on_leave(const std::string& from, const Envelope& e) {
  if (e.room != s_.id) return ignore(from, e, "not for this station's room");
  // A member's leaving only shrinks the maker's room, while the maker's leaving ends it for the
  // member. A station still joining goes to idle, not ended, though the ended handler runs for
  // both.
  if (s_.is_maker() && s_.status == "live" && s_.has_member(from) && from != s_.me) {
    seen_ms_[from] = host_.link.time_ms();
    return member_gone(from, or_default(e.reason, "left"), true);
  }
  if (!s_.is_maker() && (s_.status == "live" || s_.status == "joining") && from == s_.maker) {
    seen_ms_[from] = host_.link.time_ms();
    bool joining = s_.status == "joining";
    s_.clear(joining ? "idle" : "ended");
    changed();
    if (auto fn = options_.on.ended) fn(from + " " + or_default(e.reason, "left"));
    return;
  }
  ignore(from, e, "not a member of this station's room");
}

void AirRoom::on_drop(const std::string& from, const Envelope& e) {
  if (s_.is_maker() || (s_.status != "live" && s_.status != "joining") || from != s_.maker ||
      e.room != s_.id)
    return ignore(from, e, "not from the maker of this station's room");
  seen_ms_[from] = host_.link.time_ms();
  // The new status is chosen from the old one before clear replaces it.
  s_.clear(s_.status == "joining" ? "idle" : "ended");
  changed();
  std::string why = from + " took this station out of the room";
  if (!e.reason.empty()) why += ": " + e.reason;
  if (auto fn = options_.on.ended) fn(why);
}

}  // namespace pellix::room
