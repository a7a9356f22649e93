// The match and its turns at this station: the aim, firing, each shot played and shown,
// the end of a round, and a match started here.
#include <algorithm>
#include <cmath>

#include "applet.h"
#include "pellix/link.h"
#include "pellix/runtime.h"
#include "pellix/util.h"
#include "saved.h"
#include "wire.h"

namespace pellix::ridgeburst {

using pellix::Value;

// Mode 1 is play over the air, 2 is play here; a missing or odd value counts as 1.
int Ridgeburst::mode() const { return pellix::whole(state_, "mode", 1) == 2 ? 2 : 1; }

// The state may hold fractions, so an angle of 44.6 becomes 45, and values out of range are
// clamped: power 0 becomes 1. Weapons are stored from 1 but the enum counts from 0, so a stored 2
// gives enum value 1.
Shot Ridgeburst::aimed() const {
  const Value& aim = pellix::field(state_, "aim");
  Shot shot;
  shot.angle =
      static_cast<int>(std::clamp(std::lround(pellix::number(aim, "angle", 45)), 0L, 180L));
  shot.power =
      static_cast<int>(std::clamp(std::lround(pellix::number(aim, "power", 60)), 1L, 100L));
  int64_t n = pellix::whole(aim, "weapon", 1);
  shot.weapon = n >= 1 && n <= 3 ? static_cast<Weapon>(n - 1) : Weapon::shell;
  return shot;
}

void Ridgeburst::set_aim(const char* name, int value) {
  state_["aim"][name] = value;
  host_.runtime.save_state();
}

// Both fire() and keys() start with this test. Nothing may be fired while a show runs; over the
// air the turn must be this station's own, while in mode 2 whoever has the turn may fire from
// here.
bool Ridgeburst::may_fire() {
  if (!world_ || !world_->started || world_->over || show_) return false;
  // Over the air a shot goes only into a live room.
  if (mode() == 1 && (!room_ || room_->status() != "live")) return false;
  auto turn = whose_turn(*world_);
  if (!turn) return false;
  return mode() == 2 || pellix::util::iequals(*turn, my_call());
}

void Ridgeburst::fire() {
  if (!may_fire()) return;
  Shot shot = aimed();
  std::string call = *whose_turn(*world_);
  Verdict ok = allowed(*world_, world_->turn, shot);
  if (!ok.ok) {
    status_ = ok.reason + ".";
    return;
  }
  // Sent before it is played: if the send fails, the match here stays as it was and does not run
  // ahead of the others.
  if (mode() == 1) {
    pellix::Done sent =
        room_ ? room_->move(wire::to_move(shot)) : pellix::Done::no("this client has no rooms");
    if (!sent) {
      status_ = not_sent(sent);
      return;
    }
  }
  play_shot(call, shot);
}

// The steps add to the aim read at the start and stop at the ends: 175 + 10 gives 180. Firing
// comes last, as fire() reads the aim afresh and so takes in this frame's changes.
void Ridgeburst::keys(const AimKeys& k) {
  if (!may_fire()) return;
  Shot now = aimed();
  if (k.angle) set_aim("angle", std::clamp(now.angle + k.angle, 0, 180));
  if (k.power) set_aim("power", std::clamp(now.power + k.power, 1, 100));
  if (k.weapon >= 1 && k.weapon <= 3) set_aim("weapon", k.weapon);
  if (k.fire) fire();
}

void Ridgeburst::play_shot(const std::string& call, const Shot& shot) {
  if (!world_) return;
  auto found = tank_of(*world_, call);
  if (!found) return;
  if (replaying()) end_replay();  // a shot now jumps to now
  // Shown to nobody, or after others that were: kept, so that what is shown again follows
  // on shot after shot.
  if (keeps_missed()) {
    note_shot(away_, *world_, call, shot, players());
    store_away();
  }
  stop_show();
  Showing s;
  // Order matters: the old ground is copied before shoot() changes the world, the tanks and new
  // ground after it but before end_round(), which may set up the next round in their place.
  s.before = ground(*world_);
  std::optional<ShotResult> result = shoot(*world_, found->place, shot);
  if (!result) return;  // the rules refused it: nothing changed
  s.result = std::move(*result);
  s.tanks = world_->tanks;
  s.after = ground(*world_);
  if (s.result.round_over) {
    end_round("", *s.result.round_over);
    s.round_status = status_;
  }
  store_world();
  host_.runtime.sfx().play("shot", 0.7f);
  show_ = std::move(s);
  show_timer_ = host_.runtime.every(1 / kShowTicksPerSecond, [this] { show_tick(); });
}

void Ridgeburst::show_tick() {
  if (!show_) return stop_show();
  switch (advance(*show_)) {
    case ShowStep::blast_begins:
      if (show_->result.hit) {
        Weapon w = show_->result.weapon;
        if (w == Weapon::dirt)
          host_.runtime.sfx().play("thud");
        else
          host_.runtime.sfx().play("explosion", 1.0f, w == Weapon::heavy ? 0.8f : 1.0f);
      }
      break;
    case ShowStep::done:
      // A replay keeps its timer running; show_replayed() swaps in the next shot or ends it.
      if (replaying()) return show_replayed();
      status_ = after_shot(*show_, world_ ? whose_turn(*world_) : std::nullopt);
      stop_show();
      break;
    default:
      break;
  }
}

bool Ridgeburst::keeps_missed() {
  return mode() == 1 && (!host_.runtime.in_view() || !away_.empty());
}

void Ridgeburst::store_away() {
  state_["away"] = away_value(away_);
  host_.runtime.save_state();
}

// The missed shots go through the same show as a shot played now, faster, one after
// another; what was kept is taken, so they are shown once.
void Ridgeburst::start_replay() {
  replay_ = replay_list(away_);
  away_ = Away{};
  store_away();
  replay_at_ = 0;
  if (replay_.empty()) return;
  show_ = replay_[0];
  show_timer_ = host_.runtime.every(1 / kShowTicksPerSecond, [this] { show_tick(); });
  status_ = pellix::util::format("While you were away: shot 1 of %zu.", replay_.size());
}

void Ridgeburst::show_replayed() {
  // replay_at_ counts from 0: after the first of 3 shots it becomes 1 and the line reads shot 2 of
  // 3; at 3 the replay ends.
  if (++replay_at_ >= replay_.size()) return end_replay();
  show_ = replay_[replay_at_];
  status_ =
      pellix::util::format("While you were away: shot %zu of %zu.", replay_at_ + 1, replay_.size());
}

// The world needs no update, because the missed shots were played into it as they came.
void Ridgeburst::end_replay() {
  replay_.clear();
  stop_show();
  std::optional<std::string> turn = world_ ? whose_turn(*world_) : std::nullopt;
  status_ = turn ? "Back to now: " + *turn + " to fire." : "Back to now.";
}

void Ridgeburst::stop_show() {
  show_timer_.cancel();
  show_.reset();
}

void Ridgeburst::end_round(const std::string& prefix, const RoundEnd& end) {
  if (world_->over) {
    const ScoreLine* best = nullptr;
    bool tie = false;
    for (const ScoreLine& s : world_->scores) {
      // A new best clears an earlier tie: points of 2, 2, 3 set tie at the second line and drop it
      // at the third.
      if (!best || s.points > best->points) {
        best = &s;
        tie = false;
      } else if (s.points == best->points) {
        tie = true;
      }
    }
    std::string result;
    if (!best)
      result = "The match is over: nobody wins.";
    else if (tie)
      result = "The match is over: a tie at " + std::to_string(best->points) + ".";
    else
      result =
          "The match is over: " + best->call + " wins with " + std::to_string(best->points) + ".";
    status_ = prefix + result;
    host_.runtime.sfx().play("chime");
  } else {
    Players next = players();
    if (next.empty()) {  // no room any more: the tanks of the round go on
      for (const Tank& t : world_->tanks) next.push_back(t.call);
    }
    // Must run before the status line is built, which reads the new round number and the new first
    // turn.
    next_round(*world_, next);
    status_ = prefix + "Round to " + end.winner + ". Round " + std::to_string(world_->round) +
              ": " + whose_turn(*world_).value_or("?") + " fires first.";
    host_.runtime.sfx().play("bell");
  }
  store_world();
}

void Ridgeburst::start_here() {
  stop_show();
  std::string now = std::to_string(host_.link.time_ms());
  // The checksum of the clock's digits, modulo 65536, gives a seed in 0..65535, the same range
  // world_of() holds a loaded seed to.
  Setup setup{static_cast<int>(pellix::util::crc32(now) % 65536),
              static_cast<int>(pellix::whole(state_, "rounds", 3))};
  Players here = players();
  World w = new_match(setup, here);
  next_round(w, here);
  set_world(std::move(w));
  status_ = whose_turn(*world_).value_or("?") + " fires first.";
}

void Ridgeburst::set_world(std::optional<World> w) {
  world_ = std::move(w);
  store_world();
}

// Call it after each change to the world: besides saving, it marks the cached ground stale, and
// without that current_ground() would go on returning the old shape.
void Ridgeburst::store_world() {
  ground_fresh_ = false;
  state_["world"] = world_ ? world_value(*world_) : Value();
  host_.runtime.save_state();
}

// Builds the ground anew only after a stored change, not on each frame. The reference is to
// ground_ itself, so a later rebuild changes what it shows.
const Ground& Ridgeburst::current_ground() {
  if (!ground_fresh_ && world_) {
    ground_ = ground(*world_);
    ground_fresh_ = true;
  }
  return ground_;
}

Scene Ridgeburst::scene() {
  if (!world_) return {};
  Aiming aiming;
  // The aim goes into the scene only when a shot may be fired here; otherwise place and angle keep
  // their defaults.
  if (may_fire()) {
    aiming.place = world_->turn;
    aiming.angle = aimed().angle;
  }
  return make_scene(&*world_, &current_ground(), showing(), aiming);
}

}  // namespace pellix::ridgeburst
