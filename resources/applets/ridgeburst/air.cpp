// Play over the air: what the room is given, what each of its events does, and the
// maker's start of a match.
#include <cmath>

#include "applet.h"
#include "pellix/link.h"
#include "pellix/runtime.h"
#include "pellix/util.h"
#include "wire.h"

namespace pellix::ridgeburst {

using pellix::Done;
using pellix::Value;

std::string Ridgeburst::room_status() { return room_ ? room_->status() : "idle"; }

bool Ridgeburst::is_maker() { return room_ && room_->is_host(); }

// The callbacks capture `this`, so the applet object has to outlive the room that is given these
// options.
pellix::RoomOptions Ridgeburst::room_options() {
  pellix::RoomOptions o;
  o.max = 6;
  o.setup = wire::Setup();
  o.move = wire::Move();
  o.snapshot = wire::Match();
  o.quiet = 900;
  // AirPlayer::check builds its state in the same way, with an empty array when there is no match.
  // Both have to agree, or equal matches would look out of step.
  o.state = [this] { return world_ ? check_state(*world_) : Value::array(); };
  o.snapshot_state = [this]() -> Value {
    // Before the first round there is no round seed, and then no match record is given.
    if (world_ && world_->round_seed) return wire::to_record(*world_);
    return nullptr;
  };
  o.waiting_for = [this]() -> std::optional<std::string> {
    return world_ ? whose_turn(*world_) : std::nullopt;
  };
  o.check = [this](const std::string& caller, const Value& move) -> Done {
    if (wire::is_start(move)) return Done::no("only the room's maker starts the match");
    if (!world_) return Done::no("no match");
    std::optional<Shot> shot = wire::shot_of(move);
    if (!shot) return Done::no("not a shot");
    auto found = tank_of(*world_, caller);
    // Places count from 1, so 0 stands for a caller who has no tank in this match.
    Verdict v = allowed(*world_, found ? found->place : 0, *shot);
    return v.ok ? Done::yes() : Done::no(v.reason);
  };
  o.keep = [this](const Value& data) {
    state_["room"] = data;
    host_.runtime.save_state();
  };

  pellix::RoomEvents& on = o.on;
  on.invite = [this](const std::string& caller, const Value& setup) {
    status_ = caller + " invites you to Ridgeburst (" +
              std::to_string(pellix::whole(setup, "rounds")) + " rounds).";
  };
  on.withdrawn = [this](const std::string& caller) {
    status_ = caller + " withdrew the invitation.";
  };
  on.start = [this](const Value& setup, const std::string& call) {
    on_start(setup);
    status_ = is_maker() ? call + " is in. Invite more, or start the match."
                         : "You are in " + call + "'s room. Waiting for the match to start.";
  };
  on.joined = [this](const std::string& call) {
    bool under_way = world_ && world_->started && !world_->over;
    // Before the first round every station makes the match anew for the members it has
    // now, as the one coming in does: so the start turn finds them all alike.
    if (world_ && !world_->started) set_world(new_match({world_->seed, world_->rounds}, players()));
    status_ = under_way ? call + " is in: they play from the next round." : call + " is in.";
  };
  on.left = [this](const std::string& call) { on_left(call); };
  on.declined = [this](const std::string& call, const std::optional<std::string>& reason) {
    status_ = reason ? call + " declined: " + *reason + "." : call + " declined.";
  };
  on.move = [this](const std::string& caller, const Value& move) { on_move(caller, move); };
  on.out_of_step = [this](const std::string& caller, const std::string& reason) {
    status_ = "Out of step with " + caller + " (" + reason +
              "): " + (is_maker() ? "sending them the match." : "asking for the match.");
  };
  on.snapshot = [this](const std::string& caller, const Value& record) {
    on_snapshot(caller, record);
  };
  on.quiet = [this](const std::string& call, double seconds) {
    // Whole minutes, rounded down: 119.9 seconds give 1 and the early notice, 120 seconds give 2
    // and the later one.
    auto minutes = static_cast<int64_t>(std::floor(seconds)) / 60;
    // The first notice comes within a minute, so a lost turn is found out soon.
    if (minutes < 2) {
      status_ = call + " has not answered for a minute: " +
                (is_maker() ? "send the match again." : "ask for the match.");
      return;
    }
    status_ = call + " has not been heard for " + std::to_string(minutes) + " minutes" +
              (is_maker() ? ": you can drop them from the room below." : ".");
  };
  on.ended = [this](const std::string& reason) {
    stop_show();
    status_ = "The room has ended: " + reason + ".";
  };
  return o;
}

// Clears the show, the replay and the missed shots first, since they belong to the match before.
void Ridgeburst::on_start(const Value& setup) {
  stop_show();
  replay_.clear();
  away_ = Away{};
  state_["mode"] = 1;
  // A setup that cannot be read becomes a default one, so there is a match to hold in either case.
  Setup s = wire::setup_of(setup).value_or(Setup{});
  set_world(new_match(s, players()));
}

void Ridgeburst::on_left(const std::string& call) {
  status_ = call + " left.";
  if (!world_) return;
  if (keeps_missed()) {
    // Has to come before leave, so that it is given the match as it was with the player still in
    // it.
    note_left(away_, *world_, call, players());
    store_away();
  }
  // A departure can decide the round; leave then gives the end, and the round is closed here as
  // after a shot.
  if (auto end = leave(*world_, call)) end_round(call + " left. ", *end);
  store_world();
}

void Ridgeburst::on_move(const std::string& caller, const Value& move) {
  if (wire::is_start(move)) {
    // The start itself does not say which kind it is. Each station tells from its own match: one
    // that is over gets a rematch, one that is not goes to its next round.
    start_over_air(world_ && world_->over);
    return;
  }
  std::optional<Shot> shot = wire::shot_of(move);
  if (!shot) {
    host_.runtime.log("A turn from " + caller + " that is no shot was ignored.");
    return;
  }
  play_shot(caller, *shot);
}

void Ridgeburst::on_snapshot(const std::string& caller, const Value& record) {
  stop_show();
  // A record that does not make a valid match changes nothing but the running show: the match here
  // is kept.
  std::optional<World> w = wire::from_record(record);
  if (!w) {
    host_.runtime.log("The match from " + caller + " was not one; the match here stays.");
    return;
  }
  // The shots between the match here and theirs left their marks: those are shown again.
  if (replaying()) replay_.clear();
  // Compares the match here with the one received, so it must run before set_world, which replaces
  // the first and empties `w`.
  note_snapshot(away_, world_.value_or(World{}), *w);
  store_away();
  set_world(std::move(w));
  status_ = "In step with " + caller + "'s match.";
}

void Ridgeburst::start_over_air(bool next_match) {
  if (!world_) return;  // a start for a station without a match has nothing to start
  stop_show();
  // The shots kept were of the match before: the new one starts from here.
  away_ = Away{};
  store_away();
  // Reached from send_start at the maker and from on_move at the others. The new match is worked
  // out here from the own world and member list, not received, so those must agree between
  // stations.
  if (next_match)
    world_ = rematch(*world_, players());
  else
    next_round(*world_, players());
  store_world();
  status_ = "The match begins: " + whose_turn(*world_).value_or("?") + " fires first.";
  host_.runtime.sfx().play("rise");
}

void Ridgeburst::send_start() {
  if (!world_ || !room_) return;
  bool next_match = world_->over;
  // Sent before anything changes here. If the send fails, the match stays as it was and remains in
  // step with the others.
  Done sent = room_->move(wire::kStart());
  if (!sent) {
    status_ = not_sent(sent);
    return;
  }
  start_over_air(next_match);
}

void Ridgeburst::invite() {
  std::string call = pellix::util::upper(pellix::text(state_, "invitee"));
  if (call.empty()) return;
  std::string status = room_status();
  Value setup;
  // A room already open keeps its setup, so a later guest gets the same seed and rounds as those
  // invited before.
  if (room_ && (status == "live" || status == "inviting")) {
    setup = pellix::field(room_->data(), "setup");
  } else {
    // The seed comes from the own call and the time in milliseconds through CRC-32; the remainder
    // brings it into 0 to 65535.
    std::string mix = my_call() + std::to_string(host_.link.time_ms());
    setup = wire::to_setup({static_cast<int>(pellix::util::crc32(mix) % 65536),
                            static_cast<int>(pellix::whole(state_, "rounds", 3))});
  }
  Done sent = room_ ? room_->invite(call, setup) : Done::no("this client has no rooms");
  if (!sent) {
    status_ = not_sent(sent);
    return;
  }
  status_ = "Invited " + call + ".";
  // Emptied only after a successful send, so a failed invitation can be tried again without typing
  // the call anew.
  state_["invitee"] = "";
  host_.runtime.save_state();
}

}  // namespace pellix::ridgeburst
