// While you were away: the shots this station did not see, kept so that they can be shown
// again, quickly, before play goes on. A shot played while the window was out of view is
// known whole; after a gap (the window closed, the client restarted, a shot lost on the
// air) only the whole match comes, and of the shots in between only their marks on the
// ground can be told: where each landed, with which weapon, in order. Pure.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "pellix/value.h"
#include "show.h"
#include "world.h"

namespace pellix::ridgeburst {

inline constexpr size_t kMaxMissed = 40;  // older ones are folded into the starting world
inline constexpr int kReplaySpeed = 3;    // times the pace of a shot played now

struct Missed {
  enum class Kind { shot, left, mark };
  Kind kind = Kind::shot;
  std::string call;  // the shooter, or the player who left
  Shot shot;
  Hole hole;     // a mark: where a shot landed, known from the match record alone
  Players next;  // the players of the round it began, when it ended one ("" : its tanks)
  // After the marks of a whole match: that match, which play goes on from.
  std::optional<World> then;
};

struct Away {
  std::optional<World> from;  // the world before the first missed one
  std::vector<Missed> missed;
  bool empty() const { return !from || missed.empty(); }
};

// `before`: the world just before it; `next`: the players the round after it begins with.
void note_shot(Away& a, const World& before, const std::string& call, const Shot& shot,
               const Players& next);
void note_left(Away& a, const World& before, const std::string& call, const Players& next);
// A whole match came in place of `mine`. In the same round, the holes beyond those here
// are the marks of the shots missed; from another round or match, every hole of its round.
void note_snapshot(Away& a, const World& mine, const World& theirs);

// The missed shots as shots to show, in order, at `speed` times the pace.
std::vector<Showing> replay_list(const Away& a, int speed = kReplaySpeed);

// As kept between runs, and back; a record of the wrong shape gives nothing to replay.
pellix::Value away_value(const Away& a);
Away away_of(const pellix::Value& v);

}  // namespace pellix::ridgeburst
