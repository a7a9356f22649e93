/*
 * Turns the applet's stored record into values in known ranges, and a match back into a record.
 * checked_state() starts from the defaults and takes over a saved setting only if it has the right
 * kind and range, so one bad field does not cost the others. A match goes through world_of(),
 * which refuses a record of the wrong shape whole but pulls single numbers into range;
 * world_value() then writes it again, so the kept copy holds the corrected numbers.
 */
#include "saved.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "pellix/chars.h"
#include "pellix/util.h"

namespace pellix::ridgeburst {

using pellix::Value;

namespace {

// A whole number of either JSON kind: 2 and 2.0 are taken, 2.5, "2" and NaN are not.
std::optional<int64_t> whole_number(const Value& v) {
  if (auto n = pellix::as_integer(v)) return n;
  if (!v.is_number_float()) return std::nullopt;
  double d = v.get<double>();
  // Up to 9e15 a double still holds each whole number exactly (that ends at 2^53, about 9.007e15),
  // and the cast to int64_t fits.
  if (!std::isfinite(d) || std::floor(d) != d || std::fabs(d) > 9e15) return std::nullopt;
  return static_cast<int64_t>(d);
}

// A finite number of JSON's number kind (not a numeric text).
std::optional<double> a_number(const Value& v) {
  if (!v.is_number()) return std::nullopt;
  double d = v.get<double>();
  return std::isfinite(d) ? std::optional<double>(d) : std::nullopt;
}

bool whole_in(const Value& v, int64_t lo, int64_t hi) {
  auto n = whole_number(v);
  return n && *n >= lo && *n <= hi;
}

bool number_in(const Value& v, double lo, double hi) {
  auto n = a_number(v);
  return n && *n >= lo && *n <= hi;
}

// A number of the record held to lo..hi and rounded down; dflt when it is none.
int held(const Value& rec, std::string_view name, int lo, int hi, int dflt) {
  auto n = a_number(pellix::field(rec, name));
  if (!n) return dflt;
  // Clamped as a double first, so a huge number cannot overflow the int: an hp of 47.9 gives 47,
  // 250 gives 100, and the text "50" gives dflt.
  return static_cast<int>(std::clamp(std::floor(*n), double(lo), double(hi)));
}

// Checks the fields a match cannot do without. A tank's heavy, dirt, alive and angle, and the
// fields inside a hole, may be missing, as the readers below have fallbacks for them.
bool shaped_like_match(const Value& w) {
  if (!pellix::is_record(w)) return false;
  for (const char* name : {"seed", "rounds", "round", "turn", "shots"}) {
    if (!whole_number(pellix::field(w, name))) return false;
  }
  for (const char* name : {"scores", "tanks", "holes"}) {
    if (!pellix::field(w, name).is_array()) return false;
  }
  for (const Value& s : pellix::field(w, "scores")) {
    if (!pellix::is_record(s) || !pellix::field(s, "call").is_string() ||
        !a_number(pellix::field(s, "points")))
      return false;
  }
  for (const Value& t : pellix::field(w, "tanks")) {
    if (!pellix::is_record(t) || !pellix::field(t, "call").is_string() ||
        !a_number(pellix::field(t, "x")) || !a_number(pellix::field(t, "hp")))
      return false;
  }
  for (const Value& h : pellix::field(w, "holes")) {
    if (!pellix::is_record(h)) return false;
  }
  return true;
}

Tank tank_of_record(const Value& t) {
  Tank tank;
  tank.call = pellix::text(t, "call");
  tank.x = held(t, "x", 0, kWidth - 1, 0);
  tank.hp = held(t, "hp", 0, 100, 0);
  tank.heavy = held(t, "heavy", 0, 3, 3);
  tank.dirt = held(t, "dirt", 0, 3, 3);
  const Value& alive = pellix::field(t, "alive");
  tank.alive = alive.is_boolean() ? alive.get<bool>() : tank.hp > 0;
  // Without a saved angle the barrel leans towards the middle: 45 on the left half, 135 on the
  // right.
  tank.angle = held(t, "angle", 0, 180, tank.x < kWidth / 2 ? 45 : 135);
  return tank;
}

Hole hole_of_record(const Value& h) {
  Hole hole;
  // Read first, because a missing radius is taken from the weapon; an unknown weapon name counts
  // as shell.
  hole.weapon = weapon_named(pellix::text(h, "weapon")).value_or(Weapon::shell);
  // Held to what the air carries, so a kept match can always be sent whole.
  hole.x = held(h, "x", 0, kWidth - 1, 0);
  hole.y = held(h, "y", -16, kHeight + 15, 0);
  hole.r = held(h, "r", 0, 64, radius(hole.weapon));
  hole.dirt = pellix::flag(h, "dirt");
  return hole;
}

}  // namespace

// Built once, on the first call. Its keys are also the ones checked_state() returns: others in the
// saved record are dropped.
const Value& defaults() {
  static const Value d = {{"mode", 1},
                          {"invitee", ""},
                          {"rounds", 3},
                          {"locals", 2},
                          {"aim", {{"angle", 45}, {"power", 60}, {"weapon", 1}}},
                          {"room", nullptr},
                          {"world", nullptr},
                          {"away", nullptr}};
  return d;
}

Value checked_state(const Value& saved) {
  Value s = defaults();
  if (!pellix::is_record(saved)) return s;
  const Value& mode = pellix::field(saved, "mode");
  // Stored as whole_number() reads it, so a saved 2.0 becomes 2.
  if (whole_in(mode, 1, 2)) s["mode"] = *whole_number(mode);
  if (auto t = pellix::as_text(pellix::field(saved, "invitee"))) {
    // Filtered before the cut, so characters that are thrown out do not count towards the 12.
    s["invitee"] = pellix::util::cut_utf8(pellix::keep_chars(*t, pellix::Chars::callsign), 12);
  }
  const Value& rounds = pellix::field(saved, "rounds");
  if (whole_in(rounds, 1, 9)) s["rounds"] = *whole_number(rounds);
  const Value& locals = pellix::field(saved, "locals");
  if (whole_in(locals, 2, 4)) s["locals"] = *whole_number(locals);

  const Value& aim = pellix::field(saved, "aim");
  if (pellix::is_record(aim)) {
    const Value& angle = pellix::field(aim, "angle");
    const Value& power = pellix::field(aim, "power");
    const Value& weapon = pellix::field(aim, "weapon");
    // Fractions are kept here and rounded by aimed(); the weapon picks one of three, so it must be
    // whole.
    if (number_in(angle, 0, 180)) s["aim"]["angle"] = angle;
    if (number_in(power, 1, 100)) s["aim"]["power"] = power;
    if (whole_in(weapon, 1, 3)) s["aim"]["weapon"] = *whole_number(weapon);
  }
  if (pellix::is_record(pellix::field(saved, "room"))) s["room"] = pellix::field(saved, "room");
  if (auto w = world_of(pellix::field(saved, "world"))) s["world"] = world_value(*w);
  // The shots missed are read by their own module; here only their kind.
  if (pellix::is_record(pellix::field(saved, "away"))) s["away"] = pellix::field(saved, "away");
  return s;
}

Value world_value(const World& w) {
  Value scores = Value::array();
  for (const ScoreLine& s : w.scores) scores.push_back({{"call", s.call}, {"points", s.points}});
  Value tanks = Value::array();
  for (const Tank& t : w.tanks) {
    tanks.push_back({{"call", t.call},
                     {"x", t.x},
                     {"hp", t.hp},
                     {"heavy", t.heavy},
                     {"dirt", t.dirt},
                     {"alive", t.alive},
                     {"angle", t.angle}});
  }
  Value holes = Value::array();
  for (const Hole& h : w.holes) {
    Value hole = {
        {"x", h.x}, {"y", h.y}, {"r", h.r}, {"weapon", std::string(weapon_name(h.weapon))}};
    // A false dirt and an unset round_seed are left out of the record; world_of() copes with
    // either being absent.
    if (h.dirt) hole["dirt"] = true;
    holes.push_back(std::move(hole));
  }
  Value v = {{"seed", w.seed},       {"rounds", w.rounds}, {"round", w.round}, {"scores", scores},
             {"tanks", tanks},       {"holes", holes},     {"shots", w.shots}, {"turn", w.turn},
             {"started", w.started}, {"over", w.over}};
  if (w.round_seed) v["round_seed"] = *w.round_seed;
  return v;
}

std::optional<World> world_of(const Value& rec) {
  if (!shaped_like_match(rec)) return std::nullopt;
  World w;
  // The dereference has no test because shaped_like_match() has checked these five names; a new
  // one must be added there too.
  auto whole = [&](const char* name) { return *whole_number(pellix::field(rec, name)); };
  // Numbers out of range are pulled in rather than refused: a turn of 0 becomes 1, a round of 12
  // becomes 9.
  w.seed = static_cast<int>(std::clamp<int64_t>(whole("seed"), 0, 65535));
  w.rounds = static_cast<int>(std::clamp<int64_t>(whole("rounds"), 1, 9));
  w.round = static_cast<int>(std::clamp<int64_t>(whole("round"), 0, 9));
  w.turn = static_cast<int>(std::clamp<int64_t>(whole("turn"), 1, kMaxTanks));
  w.shots = std::max<int64_t>(0, whole("shots"));
  w.started = pellix::flag(rec, "started");
  w.over = pellix::flag(rec, "over");
  for (const Value& s : pellix::field(rec, "scores")) {
    w.scores.push_back({pellix::text(s, "call"), held(s, "points", 0, 9, 0)});
  }
  for (const Value& t : pellix::field(rec, "tanks")) w.tanks.push_back(tank_of_record(t));
  for (const Value& h : pellix::field(rec, "holes")) w.holes.push_back(hole_of_record(h));
  const Value& seed = pellix::field(rec, "round_seed");
  // A stored seed is used if it is whole and fits 32 bits. Otherwise it is worked out from the
  // match seed and the round number; at round 0 it stays unset.
  if (whole_in(seed, 0, std::numeric_limits<uint32_t>::max())) {
    w.round_seed = static_cast<uint32_t>(*whole_number(seed));
  } else if (w.round > 0) {
    w.round_seed = round_seed(w.seed, w.round);
  }
  return w;
}

}  // namespace pellix::ridgeburst
