/*
 * Plays matches over the air by itself, with one table for each room's maker. Envelopes from the
 * room reach record, which keeps a table's members, world and move count in line with the room,
 * while tick fires at tables where the turn is ours and the waiting time is over. Our shots and
 * those of others both go through play, so they change the world by the same rules. A move that
 * does not fit the count and state check is not played: the match is asked for instead. tick
 * restores the tables before it looks at them and stores them afterwards.
 */
#include "air_player.h"

#include <algorithm>
#include <climits>

#include "pellix/util.h"
#include "rules_version.h"  // generated: the applet's rules version
#include "show.h"
#include "wire.h"

namespace pellix::ridgeburst {

namespace room = pellix::room;
using pellix::Value;

namespace {

// How long the applet shows a shot: its path three points a tick, then the blast.
int64_t show_ms(const ShotResult& r) {
  // The division drops a started tick and the 1 makes up for it: at three points a tick, 100
  // points give 33 + 1 ticks, plus those of the blast.
  int64_t ticks = static_cast<int64_t>(r.path.size()) / kPointsPerTick + kBlastTicks + 1;
  return ticks * 1000 / static_cast<int64_t>(kShowTicksPerSecond);
}

// The nearest other tank still in, by columns.
const Tank* target_of(const World& w, int place) {
  // `place` counts from 1 and must be in range; choose_shot checks that before it calls.
  const Tank& me = w.tanks[place - 1];
  const Tank* best = nullptr;
  for (size_t i = 0; i < w.tanks.size(); ++i) {
    const Tank& t = w.tanks[i];
    if (static_cast<int>(i) == place - 1 || !t.alive) continue;
    // Strictly nearer, so of two tanks at the same distance the one earlier in the list is taken.
    if (!best || std::abs(t.x - me.x) < std::abs(best->x - me.x)) best = &t;
  }
  return best;
}

int64_t squared(int64_t dx, int64_t dy) { return dx * dx + dy * dy; }

}  // namespace

Shot choose_shot(const World& w, int place) {
  // The shot for when no better one is found: 45 degrees from the left half of the field and 135
  // from the right, so it goes towards the middle. The range test comes first, as `place` has not
  // been checked yet.
  Shot fallback{
      place >= 1 && place <= static_cast<int>(w.tanks.size()) && w.tanks[place - 1].x >= kWidth / 2
          ? 135
          : 45,
      60, Weapon::shell};
  if (place < 1 || place > static_cast<int>(w.tanks.size())) return fallback;
  const Tank* target = target_of(w, place);
  if (!target) return fallback;
  const Tank& me = w.tanks[place - 1];
  Ground top = ground(w);
  Weapon weapon = me.heavy > 0 && target->hp > 60 ? Weapon::heavy : Weapon::shell;
  int64_t tx = target->x, ty = top[target->x] - 4;
  int64_t mx = me.x, my = top[me.x] - 4;
  // The blast's reach plus the tank's size and a small margin: a hit closer than this to our own
  // tank is passed over in the search.
  int64_t keep_off = radius(weapon) + kTankRadius + 4;

  bool right = target->x >= me.x;
  Shot best = fallback;
  int64_t best_d = INT64_MAX;
  // Tries 40 angles with 29 powers, 1160 flights over the ground worked out once above. For a
  // target to the left the angle is mirrored, so 30 becomes 150.
  for (int a = 6; a <= 84; a += 2) {
    for (int power = 16; power <= 100; power += 3) {
      Shot s{right ? a : 180 - a, power, weapon};
      Flight f = fly(w, place, s, &top);
      if (!f.hit) continue;
      if (squared(f.hit->x - mx, f.hit->y - my) < keep_off * keep_off) continue;
      int64_t d = squared(f.hit->x - tx, f.hit->y - ty);
      // Squared distances order the same as real ones, so no root is needed. On a tie the earlier
      // shot stays.
      if (d < best_d) {
        best_d = d;
        best = s;
      }
    }
  }
  // A steady hand, but not a perfect one.
  Generator g(mix(w.round_seed.value_or(0), w.shots * 8 + place));
  // The seed is made from the round, the shot count and the place, so the same position leads to
  // the same deviation. The clamps keep the power in 1 to 100 and the angle in 0 to 180, also when
  // the fallback is what gets shifted.
  best.power = static_cast<int>(std::clamp<int64_t>(best.power + g.draw(11) - 5, 1, 100));
  best.angle = static_cast<int>(std::clamp<int64_t>(best.angle + g.draw(7) - 3, 0, 180));
  return best;
}

AirPlayer::AirPlayer(std::string call, std::string rules_version)
    : RoomOpponent(std::move(call), std::move(rules_version), "ridgeburst",
                   "busy with other matches") {}

const World* AirPlayer::world_with(const std::string& maker) const {
  // The pointer leads into the table, so it is good only until that table changes or goes.
  const Table* t = table_with(maker);
  return !t || !t->live || !t->world ? nullptr : &*t->world;
}

uint16_t AirPlayer::check(const Table& t) const {
  return room::state_check(t.world ? check_state(*t.world) : Value::array());
}

bool AirPlayer::fits(const std::string& maker, const std::vector<std::string>& members) const {
  // A believable member list starts with the maker and has this player in it; lists that fail are
  // not taken over.
  return !members.empty() && members.front() == maker &&
         std::find(members.begin(), members.end(), side().call()) != members.end();
}

std::optional<PlayerTable> AirPlayer::seat(const room::Envelope& invite, std::string& error) {
  std::optional<Setup> setup;
  if (auto u = wire::Setup()->unpack(invite.body)) setup = wire::setup_of(u.record);
  if (!setup) {
    error = "not a setup";
    return std::nullopt;
  }
  Table t;
  // The table holds just the setup for now; the welcome makes it live and gives it a world.
  t.setup = *setup;
  return t;
}

// The setup and the match go to the store packed as the air carries them, so reading them
// back is the same bounded unpack as a record from another station.
Value AirPlayer::table_record(const Table& t) const {
  auto packed = [](const wire::SchemaPtr& schema, const Value& record) {
    // A record that cannot be packed is stored as an empty string, which table_from reads back as
    // null.
    pellix::bits::Packed p = schema->pack(record);
    return p ? pellix::util::base64(p.bytes) : std::string();
  };
  Value members = Value::array();
  for (const std::string& m : t.members) members.push_back(m);
  return Value{{"room", t.room},
               {"live", t.live},
               {"setup", packed(wire::Setup(), wire::to_setup(t.setup))},
               {"members", members},
               {"world", t.world ? packed(wire::Match(), wire::to_record(*t.world)) : ""},
               {"count", t.count}};
}

std::optional<PlayerTable> AirPlayer::table_from(const Value& r,
                                                 pellix::station::AirBotContext& ctx) const {
  auto unpacked = [](const wire::SchemaPtr& schema, const Value& b64) -> Value {
    auto bytes = pellix::util::unbase64(pellix::as_text(b64).value_or(""));
    if (!bytes || bytes->empty()) return nullptr;
    auto u = schema->unpack(*bytes);
    return u ? u.record : Value();
  };
  auto room_id = pellix::as_integer(pellix::field(r, "room"));
  auto count = pellix::as_integer(pellix::field(r, "count"));
  // A room number has to fit in 24 bits; anything outside, or a negative count, rejects the whole
  // record.
  if (!room_id || *room_id < 0 || *room_id > 0xFFFFFF || !count || *count < 0) return std::nullopt;
  auto setup = wire::setup_of(unpacked(wire::Setup(), pellix::field(r, "setup")));
  if (!setup) return std::nullopt;
  Table t;
  t.room = static_cast<uint32_t>(*room_id);
  t.live = pellix::flag(r, "live");
  t.setup = *setup;
  for (const Value& m : pellix::field(r, "members")) {
    // Entries that are not strings are skipped, and the list stops growing at 16.
    if (m.is_string() && t.members.size() < 16) t.members.push_back(m.get<std::string>());
  }
  Value world = unpacked(wire::Match(), pellix::field(r, "world"));
  if (!world.is_null()) t.world = wire::from_record(world);
  // A live table is of use only with a world and a member list that fits. One that is not live yet
  // may lack both.
  if (t.live && (!t.world || !fits(t.members.empty() ? "" : t.members[0], t.members)))
    return std::nullopt;
  t.count = *count;
  // The waiting time is not stored, so a restored table starts with a full one.
  t.ready_ms = ctx.now_ms() + kThinkMs;
  return t;
}

void AirPlayer::record(pellix::station::AirBotContext& ctx, const std::string& maker, Table& t,
                       const room::Envelope& e) {
  int64_t now = ctx.now_ms();
  switch (e.kind) {
    case room::Kind::welcome:
      // A repeated welcome must not start the match anew under a table already playing.
      if (t.live) return;
      t.live = true;
      t.members =
          fits(maker, e.members) ? e.members : std::vector<std::string>{maker, side().call()};
      t.world = new_match(t.setup, t.members);
      t.count = e.count;
      t.ready_ms = now + kThinkMs;
      return;
    case room::Kind::joined:
    case room::Kind::left:
      if (!t.live || !fits(maker, e.members)) return;
      t.members = e.members;
      // The new member list is set before this, because a round ended by the departure begins the
      // next one with t.members.
      if (e.kind == room::Kind::left && t.world) round_ended(t, leave(*t.world, e.call));
      return;
    case room::Kind::move:
      if (t.live) on_move(ctx, maker, t, e);
      return;
    case room::Kind::snapshot:
      // A match made under other rules would play out differently here, so it is ignored.
      if (!t.live || e.rules16 != room::rules16(side().rules())) return;
      if (e.has_body) {
        auto u = wire::Match()->unpack(e.body);
        if (!u) return;
        if (auto w = wire::from_record(u.record)) t.world = std::move(w);
      }
      if (fits(maker, e.members)) t.members = e.members;
      t.count = e.count;
      t.ready_ms = now + kThinkMs;
      return;
    default:
      return;
  }
}

void AirPlayer::on_move(pellix::station::AirBotContext& ctx, const std::string& maker, Table& t,
                        const room::Envelope& e) {
  std::string caller = e.call.empty() ? maker : e.call;
  // Our own moves were counted and played in fire already; taking them again would put the table a
  // move ahead.
  if (caller == side().call()) return;
  auto m = wire::Move()->unpack(e.body);
  if (!m) return;
  // Compared with the count and state from before this move, so it has to come before the count is
  // raised.
  if (!side().in_step(e, t.count, check(t)))
    return side().ask(ctx, maker, t.room, t.count, check(t));
  // Counts moves received: one that play turns away still counts.
  ++t.count;
  play(t, caller, m.record, ctx.now_ms());
}

void AirPlayer::play(Table& t, const std::string& caller, const Value& turn, int64_t now) {
  t.ready_ms = now + kThinkMs;
  if (!t.world) return;
  if (wire::is_start(turn)) {
    if (t.world->over)
      t.world = rematch(*t.world, t.members);
    else
      next_round(*t.world, t.members);
    return;
  }
  std::optional<Shot> shot = wire::shot_of(turn);
  auto found = tank_of(*t.world, caller);
  if (!shot || !found) return;
  std::optional<ShotResult> r = shoot(*t.world, found->place, *shot);
  if (!r) return;
  // Waits for the shot to be shown on the other screens on top of the thinking time.
  t.ready_ms += show_ms(*r);
  round_ended(t, r->round_over);
}

// As the applet does: a round that ended begins the next with the room's members.
void AirPlayer::round_ended(Table& t, const std::optional<RoundEnd>& end) {
  // After the last round nothing begins by itself: the table waits for a start, which play turns
  // into a rematch.
  if (end && !t.world->over) next_round(*t.world, t.members);
}

void AirPlayer::fire(pellix::station::AirBotContext& ctx, const std::string& maker, Table& t) {
  World& w = *t.world;
  // tick has made sure that there is a world and that the turn is ours, so w.turn is our own
  // place.
  Shot shot = choose_shot(w, w.turn);
  pellix::bits::Packed p = wire::Move()->pack(wire::to_move(shot));
  if (!p || !allowed(w, w.turn, shot).ok) {
    // If the chosen weapon is not allowed or the shot does not pack, the same aim is tried with a
    // plain shell.
    shot.weapon = Weapon::shell;
    p = wire::Move()->pack(wire::to_move(shot));
    if (!p) return;
  }
  // Sent with the count and check from before the shot, as a receiver compares them before playing
  // it. Only then is the shot counted and played here.
  side().send_move(ctx, maker, t.room, t.count, check(t), p.bytes);
  ++t.count;
  play(t, side().call(), wire::to_move(shot), ctx.now_ms());
}

void AirPlayer::tick(pellix::station::AirBotContext& ctx) {
  restore(ctx);
  int64_t now = ctx.now_ms();
  for (auto& [maker, t] : tables()) {
    // Skips tables still waiting for their welcome or for their time; they are looked at again on
    // a later tick.
    if (!t.live || !t.world || now < t.ready_ms) continue;
    std::optional<std::string> turn = whose_turn(*t.world);
    if (!turn || !pellix::util::iequals(*turn, side().call())) continue;
    fire(ctx, maker, t);
  }
  store(ctx);
}

std::function<std::unique_ptr<pellix::station::AirBot>()> bot_factory() {
  return [] { return std::make_unique<AirPlayer>(kBotCall, PELLIX_RULES_VERSION); };
}

}  // namespace pellix::ridgeburst
