/*
 * Converts between the game's World, Shot and Setup and the records that the bit schemas pack.
 * Outgoing worlds leave out what the receiver can work out again: a hole's radius, the round's
 * seed and the barrels, which come back only at a starting angle. Incoming records are tried
 * against their schema or checked field by field before a game value is built, so callers get
 * nullopt rather than a half-filled value. Tanks name their owner by position in the score list,
 * so the scores must be read before the tanks.
 */
#include "wire.h"

#include <algorithm>

#include "pellix/util.h"

namespace pellix::ridgeburst::wire {

namespace bits = pellix::bits;
using pellix::Value;

namespace {

// Bounds both the score list and a tank's player number, so that a tank can point at any line the
// list can hold.
constexpr int kMaxScores = 16;
constexpr int kMaxHoles = 2000;
constexpr int kHoleTop = -16;  // a hole's row travels held to these
constexpr int kHoleBottom = 415;

bits::Field weapon_field() {
  return bits::choice("weapon", std::vector<std::string>(kWeapons.begin(), kWeapons.end()));
}

SchemaPtr score_schema() {
  return bits::schema({bits::chars("call", 12, bits::CALLSIGN), bits::range("points", 0, 9)});
}

SchemaPtr tank_schema() {
  return bits::schema({bits::range("player", 1, kMaxScores), bits::range("x", 0, kWidth - 1),
                       bits::range("hp", 0, 100), bits::range("heavy", 0, 3),
                       bits::range("dirt", 0, 3), bits::bool_("alive")});
}

SchemaPtr hole_schema() {
  return bits::schema(
      {bits::range("x", 0, kWidth - 1), bits::range("y", kHoleTop, kHoleBottom), weapon_field()});
}

// A whole number that the unpacker put there; the default only for a hand-made record.
int whole_of(const Value& rec, std::string_view name) {
  return static_cast<int>(pellix::as_integer(pellix::field(rec, name)).value_or(0));
}

}  // namespace

const SchemaPtr& Setup() {
  static const SchemaPtr s = bits::schema({bits::uint("seed", 16), bits::range("rounds", 1, 9)});
  return s;
}

const SchemaPtr& Move() {
  static const SchemaPtr s =
      bits::schema({bits::range("angle", 0, 180), bits::range("power", 0, 100), weapon_field()});
  return s;
}

const SchemaPtr& Match() {
  static const SchemaPtr s = bits::schema({
      bits::uint("seed", 16),
      bits::range("rounds", 1, 9),
      bits::range("round", 0, 9),
      bits::bool_("started"),
      bits::bool_("over"),
      bits::varint("shots"),
      bits::range("turn", 1, kMaxTanks),
      bits::list("scores", kMaxScores, bits::struct_(score_schema())),
      bits::list("tanks", kMaxTanks, bits::struct_(tank_schema())),
      bits::list("holes", kMaxHoles, bits::struct_(hole_schema())),
  });
  return s;
}

const Value& kStart() {
  static const Value start = {{"angle", 0}, {"power", 0}, {"weapon", "shell"}};
  return start;
}

// A record without a whole-number power gives an empty optional, which never equals 0, so it is
// not taken for a start.
bool is_start(const Value& turn) { return pellix::as_integer(pellix::field(turn, "power")) == 0; }

Value to_record(const World& w) {
  Value scores = Value::array();
  for (const ScoreLine& s : w.scores) {
    // Callsigns compare ignoring case; the air carries capitals only.
    scores.push_back({{"call", pellix::util::upper(s.call)}, {"points", s.points}});
  }
  Value tanks = Value::array();
  for (const pellix::ridgeburst::Tank& t : w.tanks) {
    int player = 0;  // no score line: the packer refuses the tank
    for (size_t i = 0; i < w.scores.size(); ++i) {
      if (pellix::util::iequals(w.scores[i].call, t.call)) {
        player = static_cast<int>(i) + 1;
        break;
      }
    }
    tanks.push_back({{"player", player},
                     {"x", t.x},
                     {"hp", t.hp},
                     {"heavy", t.heavy},
                     {"dirt", t.dirt},
                     {"alive", t.alive}});
  }
  Value holes = Value::array();
  for (const Hole& h : w.holes) {
    // A row above -16 or below 415 is sent as the nearest edge, since the schema's range holds no
    // other.
    holes.push_back({{"x", h.x},
                     {"y", std::clamp(h.y, kHoleTop, kHoleBottom)},
                     {"weapon", std::string(weapon_name(h.weapon))}});
  }
  return {{"seed", w.seed}, {"rounds", w.rounds}, {"round", w.round}, {"started", w.started},
          {"over", w.over}, {"shots", w.shots},   {"turn", w.turn},   {"scores", scores},
          {"tanks", tanks}, {"holes", holes}};
}

std::optional<World> from_record(const Value& rec) {
  // What Match would not carry is not a match, whoever made the record.
  if (!Match()->pack(rec)) return std::nullopt;
  World w;
  w.seed = whole_of(rec, "seed");
  w.rounds = whole_of(rec, "rounds");
  w.round = whole_of(rec, "round");
  w.started = pellix::flag(rec, "started");
  w.over = pellix::flag(rec, "over");
  w.shots = pellix::as_integer(pellix::field(rec, "shots")).value_or(0);
  w.turn = whole_of(rec, "turn");
  for (const Value& s : pellix::records(rec, "scores")) {
    w.scores.push_back({pellix::text(s, "call"), whole_of(s, "points")});
  }
  std::vector<Value> tanks = pellix::records(rec, "tanks");
  for (size_t i = 0; i < tanks.size(); ++i) {
    const Value& t = tanks[i];
    int player = whole_of(t, "player");
    pellix::ridgeburst::Tank tank;
    // Match bounds the player number by 16, not by the scores sent: with three score lines, player
    // 5 still passes pack(), and if that is the second tank it is called "?2".
    tank.call = player >= 1 && player <= static_cast<int>(w.scores.size())
                    ? w.scores[player - 1].call
                    : "?" + std::to_string(i + 1);
    tank.x = whole_of(t, "x");
    tank.hp = whole_of(t, "hp");
    tank.heavy = whole_of(t, "heavy");
    tank.dirt = whole_of(t, "dirt");
    tank.alive = pellix::flag(t, "alive");
    // The barrel is not on the air, so it gets a starting angle that points across the field: 45
    // in the left half, else 135.
    tank.angle = tank.x < kWidth / 2 ? 45 : 135;
    w.tanks.push_back(tank);
  }
  for (const Value& h : pellix::records(rec, "holes")) {
    Weapon weapon = weapon_named(pellix::text(h, "weapon")).value_or(Weapon::shell);
    // Radius and the dirt flag follow from the weapon, so the weapon alone is sent.
    w.holes.push_back(
        {whole_of(h, "x"), whole_of(h, "y"), radius(weapon), weapon == Weapon::dirt, weapon});
  }
  // Round 0 means no round has begun; leaving the seed empty keeps make_scene from drawing hills
  // for it.
  if (w.round > 0) w.round_seed = round_seed(w.seed, w.round);
  return w;
}

Value to_move(const Shot& shot) {
  return {{"angle", shot.angle},
          {"power", shot.power},
          {"weapon", std::string(weapon_name(shot.weapon))}};
}

std::optional<Shot> shot_of(const Value& turn) {
  auto angle = pellix::as_integer(pellix::field(turn, "angle"));
  auto power = pellix::as_integer(pellix::field(turn, "power"));
  auto weapon = weapon_named(pellix::text(turn, "weapon"));
  if (!angle || *angle < 0 || *angle > 180) return std::nullopt;
  // Power 0 is refused here because kStart uses it: a turn that starts a match must not be fired
  // as a shot.
  if (!power || *power < 1 || *power > 100) return std::nullopt;
  if (!weapon) return std::nullopt;
  return Shot{static_cast<int>(*angle), static_cast<int>(*power), *weapon};
}

Value to_setup(const pellix::ridgeburst::Setup& setup) {
  return {{"seed", setup.seed}, {"rounds", setup.rounds}};
}

std::optional<pellix::ridgeburst::Setup> setup_of(const Value& record) {
  // Packing serves only as the check; its bits are dropped. Once it has passed, whole_of should
  // not need its fallback of 0, which lies outside the 1 to 9 allowed for rounds.
  if (!Setup()->pack(record)) return std::nullopt;
  return pellix::ridgeburst::Setup{whole_of(record, "seed"), whole_of(record, "rounds")};
}

}  // namespace pellix::ridgeburst::wire
