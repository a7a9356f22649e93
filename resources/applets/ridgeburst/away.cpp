/*
 * Records the events a station missed, on top of a starting world, and turns them back into
 * pictures to show. The note functions append through add(), which fixes the starting world at the
 * first event and folds the oldest events into it once the list is full. replay_list() runs the
 * events over a copy of that world with apply(), the step the folding uses too. Each event builds
 * on the world the earlier ones left, so their order must be kept.
 */
#include "away.h"

#include <algorithm>

#include "saved.h"

namespace pellix::ridgeburst {

namespace {

Players or_tanks(const Players& next, const World& w) {
  if (!next.empty()) return next;
  Players out;
  for (const Tank& t : w.tanks) out.push_back(t.call);
  return out;
}

// Plays one missed event on `w`, as it went at the time; `show` gets the picture of a shot
// or a mark.
void apply(World& w, const Missed& m, Showing* show) {
  // Taken before `w` changes, as the picture needs the ground from both sides of the event.
  Showing s;
  s.before = ground(w);
  if (m.kind == Missed::Kind::mark) {
    w.holes.push_back(m.hole);
    s.result.path = {{m.hole.x, m.hole.y}};
    s.result.hit = Point{m.hole.x, m.hole.y};
    s.result.weapon = m.hole.weapon;
    s.result.radius = m.hole.r;
    s.tanks = w.tanks;
    if (m.then) {  // the last mark: the tanks as the match that came has them
      for (const Tank& t : w.tanks) {
        // A mark carries no damage, so who was knocked out is told by comparing: a tank alive in
        // `w` but not in the match that came is out. One missing from that match is not listed.
        auto now = tank_of(*m.then, t.call);
        if (t.alive && now && !now->tank->alive) s.result.out.push_back(t.call);
      }
      s.tanks = m.then->tanks;
      w = *m.then;
    }
    s.after = ground(w);
  } else if (m.kind == Missed::Kind::shot) {
    auto place = tank_of(w, m.call);
    std::optional<ShotResult> r = place ? shoot(w, place->place, m.shot) : std::nullopt;
    // `*show` then keeps its empty path and no hit, which is how replay_list() knows to drop it.
    if (!r) return;
    s.result = std::move(*r);
    // Tanks and ground are copied before next_round() runs, so the picture shows the end of the
    // old round and not the start of the new one.
    s.tanks = w.tanks;
    s.after = ground(w);
    if (s.result.round_over && !w.over) next_round(w, or_tanks(m.next, w));
  } else {
    if (leave(w, m.call) && !w.over) next_round(w, or_tanks(m.next, w));
    return;
  }
  if (show) *show = std::move(s);
}

void add(Away& a, const World& before, Missed m) {
  if (a.empty()) {
    a.from = before;
    a.missed.clear();
  }
  a.missed.push_back(std::move(m));
  // With kMaxMissed at 40, a 41st event plays the oldest onto `from` and drops it. Erasing without
  // applying would start the remaining events from the wrong world.
  while (a.missed.size() > kMaxMissed) {
    apply(*a.from, a.missed.front(), nullptr);
    a.missed.erase(a.missed.begin());
  }
}

bool same_hole(const Hole& a, const Hole& b) {
  return a.x == b.x && a.y == b.y && a.weapon == b.weapon;
}

}  // namespace

void note_shot(Away& a, const World& before, const std::string& call, const Shot& shot,
               const Players& next) {
  Missed m;
  m.call = call;
  m.shot = shot;
  m.next = next;
  add(a, before, std::move(m));
}

void note_left(Away& a, const World& before, const std::string& call, const Players& next) {
  Missed m;
  m.kind = Missed::Kind::left;
  m.call = call;
  m.next = next;
  add(a, before, std::move(m));
}

void note_snapshot(Away& a, const World& mine, const World& theirs) {
  bool same_round =
      mine.seed == theirs.seed && mine.round == theirs.round && mine.started == theirs.started;
  size_t first = 0;
  // Counts the holes both lists share from the start. With A, B, X here and A, B, C, D there,
  // `first` is 2: the base is cut back to A and B, and C and D become marks.
  while (same_round && first < mine.holes.size() && first < theirs.holes.size() &&
         same_hole(mine.holes[first], theirs.holes[first]))
    ++first;
  World base = mine;
  if (same_round && first < mine.holes.size()) {
    // A shot here that the others never took (it was out of step): the marks go on from
    // the ground both had.
    a = Away{};
    base.holes.resize(first);
  } else if (!same_round) {
    // What was kept belongs to another round: the new one's marks start from its hills.
    a = Away{};
    base = theirs;
    base.holes.clear();
    first = 0;
  }
  if (first >= theirs.holes.size()) return;
  for (size_t i = first; i < theirs.holes.size(); ++i) {
    Missed m;
    m.kind = Missed::Kind::mark;
    m.hole = theirs.holes[i];
    if (i + 1 == theirs.holes.size()) m.then = theirs;
    // `base` matters only while the record is empty; otherwise the marks continue the list already
    // kept.
    add(a, base, std::move(m));
  }
}

std::vector<Showing> replay_list(const Away& a, int speed) {
  std::vector<Showing> out;
  if (a.empty()) return out;
  World w = *a.from;
  for (const Missed& m : a.missed) {
    Showing s;
    // A leaving has no picture but must still be applied, since it can end the round and so change
    // the world for later shots.
    bool shown = m.kind != Missed::Kind::left;
    apply(w, m, shown ? &s : nullptr);
    if (!shown || (s.result.path.empty() && !s.result.hit)) continue;
    s.speed = std::max(1, speed);
    out.push_back(std::move(s));
  }
  return out;
}

pellix::Value away_value(const Away& a) {
  if (a.empty()) return nullptr;
  pellix::Value list = pellix::Value::array();
  for (const Missed& m : a.missed) {
    const char* kind = m.kind == Missed::Kind::shot   ? "shot"
                       : m.kind == Missed::Kind::left ? "left"
                                                      : "mark";
    pellix::Value e{{"kind", kind}, {"call", m.call}, {"next", m.next}};
    if (m.kind == Missed::Kind::shot) {
      e["angle"] = m.shot.angle;
      e["power"] = m.shot.power;
      e["weapon"] = std::string(weapon_name(m.shot.weapon));
    }
    if (m.kind == Missed::Kind::mark) {
      e["x"] = m.hole.x;
      e["y"] = m.hole.y;
      e["weapon"] = std::string(weapon_name(m.hole.weapon));
    }
    if (m.then) e["then"] = world_value(*m.then);
    list.push_back(std::move(e));
  }
  return pellix::Value{{"from", world_value(*a.from)}, {"missed", list}};
}

// Numbers out of range are pulled in, but an unknown kind or an unreadable match drops the whole
// record, since later events would play on a wrong world.
Away away_of(const pellix::Value& v) {
  Away a;
  a.from = world_of(pellix::field(v, "from"));
  if (!a.from) return {};
  for (const pellix::Value& e : pellix::records(v, "missed")) {
    if (a.missed.size() == kMaxMissed) break;
    Missed m;
    std::string kind = pellix::text(e, "kind");
    m.call = pellix::text(e, "call");
    for (const pellix::Value& p :
         pellix::field(e, "next").is_array() ? pellix::field(e, "next") : pellix::Value::array())
      if (auto t = pellix::as_text(p); t && m.next.size() < kMaxTanks) m.next.push_back(*t);
    auto weapon = weapon_named(pellix::text(e, "weapon")).value_or(Weapon::shell);
    if (kind == "shot") {
      // Clamped as 64-bit values before the cast, so a huge stored number cannot wrap: power 250
      // becomes 100, angle -5 becomes 0.
      m.shot.angle = static_cast<int>(std::clamp<int64_t>(pellix::whole(e, "angle", 45), 0, 180));
      m.shot.power = static_cast<int>(std::clamp<int64_t>(pellix::whole(e, "power", 60), 1, 100));
      m.shot.weapon = weapon;
    } else if (kind == "mark") {
      m.kind = Missed::Kind::mark;
      m.hole.x = static_cast<int>(std::clamp<int64_t>(pellix::whole(e, "x"), 0, kWidth - 1));
      m.hole.y = static_cast<int>(std::clamp<int64_t>(pellix::whole(e, "y"), -16, kHeight + 15));
      m.hole.weapon = weapon;
      m.hole.r = radius(weapon);
      m.hole.dirt = weapon == Weapon::dirt;
      if (pellix::field(e, "then").is_object()) {
        m.then = world_of(pellix::field(e, "then"));
        if (!m.then) return {};
      }
    } else if (kind == "left") {
      m.kind = Missed::Kind::left;
    } else {
      return {};  // not a record of this kind: nothing to replay rather than a wrong one
    }
    a.missed.push_back(std::move(m));
  }
  return a;
}

}  // namespace pellix::ridgeburst
