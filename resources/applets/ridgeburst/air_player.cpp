#include "air_player.h"

#include <algorithm>
#include <climits>

#include "pellix/util.h"
#include "rules_version.h"  // generated: the applet's rules version
#include "show.h"
#include "wire.h"

namespace ridgeburst {

namespace room = pellix::room;
using pellix::Value;

namespace {

// How long the applet shows a shot: its path three points a tick, then the blast.
int64_t show_ms(const ShotResult& r) {
  int64_t ticks = static_cast<int64_t>(r.path.size()) / kPointsPerTick + kBlastTicks + 1;
  return ticks * 1000 / static_cast<int64_t>(kShowTicksPerSecond);
}

room::Envelope envelope_of(room::Kind kind, uint32_t id, int64_t count = 0) {
  room::Envelope e;
  e.kind = kind;
  e.room = id;
  e.count = count;
  return e;
}

// The nearest other tank still in, by columns.
const Tank* target_of(const World& w, int place) {
  const Tank& me = w.tanks[place - 1];
  const Tank* best = nullptr;
  for (size_t i = 0; i < w.tanks.size(); ++i) {
    const Tank& t = w.tanks[i];
    if (static_cast<int>(i) == place - 1 || !t.alive) continue;
    if (!best || std::abs(t.x - me.x) < std::abs(best->x - me.x)) best = &t;
  }
  return best;
}

int64_t squared(int64_t dx, int64_t dy) { return dx * dx + dy * dy; }

}  // namespace

Shot choose_shot(const World& w, int place) {
  Shot fallback{
      place >= 1 && place <= static_cast<int>(w.tanks.size()) && w.tanks[place - 1].x >= WIDTH / 2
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
  int64_t keep_off = radius(weapon) + TANK_RADIUS + 4;

  bool right = target->x >= me.x;
  Shot best = fallback;
  int64_t best_d = INT64_MAX;
  for (int a = 6; a <= 84; a += 2) {
    for (int power = 16; power <= 100; power += 3) {
      Shot s{right ? a : 180 - a, power, weapon};
      Flight f = fly(w, place, s, &top);
      if (!f.hit) continue;
      if (squared(f.hit->x - mx, f.hit->y - my) < keep_off * keep_off) continue;
      int64_t d = squared(f.hit->x - tx, f.hit->y - ty);
      if (d < best_d) {
        best_d = d;
        best = s;
      }
    }
  }
  // A steady hand, but not a perfect one.
  Generator g(mix(w.round_seed.value_or(0), w.shots * 8 + place));
  best.power = static_cast<int>(std::clamp<int64_t>(best.power + g.draw(11) - 5, 1, 100));
  best.angle = static_cast<int>(std::clamp<int64_t>(best.angle + g.draw(7) - 3, 0, 180));
  return best;
}

AirPlayer::AirPlayer(std::string call, std::string rules_version)
    : call_(std::move(call)), rules_(room::rules_bits(rules_version).value_or(0)) {}

const World* AirPlayer::world_with(const std::string& maker) const {
  auto it = tables_.find(maker);
  if (it == tables_.end() || !it->second.live || !it->second.world) return nullptr;
  return &*it->second.world;
}

void AirPlayer::send(pellix::station::AirBotContext& ctx, const std::string& to, room::Envelope e) {
  e.game = room::game_tag("ridgeburst");
  e.rules = rules_;
  e.rules16 = room::rules16(rules_);
  room::Encoded enc = room::encode(e);
  if (!enc.ok) {
    ctx.log(call_ + ": a " + std::string(room::kind_name(e.kind)) + " not made: " + enc.error);
    return;
  }
  ctx.send_room(to, enc.bytes);
}

uint16_t AirPlayer::check(const Table& t) const {
  return room::state_check(t.world ? check_state(*t.world) : Value::array());
}

bool AirPlayer::fits(const std::string& maker, const std::vector<std::string>& members) const {
  return !members.empty() && members.front() == maker &&
         std::find(members.begin(), members.end(), call_) != members.end();
}

void AirPlayer::room(const std::string& from, const std::string& bytes,
                     pellix::station::AirBotContext& ctx) {
  room::Decoded d = room::decode(bytes, room::game_tag("ridgeburst"));
  if (d.foreign) return;
  if (!d.ok) {
    ctx.log(call_ + ": ignored a record from " + from + ": " + d.error);
    return;
  }
  const room::Envelope& e = d.envelope;
  auto it = tables_.find(from);
  bool ours = it != tables_.end() && it->second.room == e.room;
  int64_t now = ctx.now_ms();
  switch (e.kind) {
    case room::Kind::invite: {
      room::Envelope no = envelope_of(room::Kind::decline, e.room);
      std::optional<Setup> setup;
      if (auto u = wire::Setup()->unpack(e.body)) setup = wire::setup_of(u.record);
      if (!setup) {
        ctx.log(call_ + ": ignored an invitation from " + from + ": not a setup");
        return;
      }
      if (e.rules != rules_) {
        no.reason = "the rules differ";
        return send(ctx, from, no);
      }
      if (it == tables_.end() && tables_.size() >= kTables) {
        no.reason = "busy with other matches";
        return send(ctx, from, no);
      }
      Table t;
      t.room = e.room;
      t.setup = *setup;
      tables_[from] = t;
      return send(ctx, from, envelope_of(room::Kind::accept, e.room));
    }
    case room::Kind::welcome: {
      if (!ours || it->second.live) return;
      Table& t = it->second;
      t.live = true;
      t.members = fits(from, e.members) ? e.members : std::vector<std::string>{from, call_};
      t.world = new_match(t.setup, t.members);
      t.count = e.count;
      t.ready_ms = now + kThinkMs;
      return;
    }
    case room::Kind::joined:
    case room::Kind::left: {
      if (!ours || !it->second.live || !fits(from, e.members)) return;
      Table& t = it->second;
      t.members = e.members;
      if (e.kind == room::Kind::left && t.world) round_ended(t, leave(*t.world, e.call));
      return;
    }
    case room::Kind::move:
      if (!ours || !it->second.live) return;
      return on_move(ctx, from, it->second, e);
    case room::Kind::snapshot: {
      if (!ours || !it->second.live || e.rules16 != room::rules16(rules_)) return;
      Table& t = it->second;
      if (e.has_body) {
        auto u = wire::Match()->unpack(e.body);
        if (!u) return;
        if (auto w = wire::from_record(u.record)) t.world = std::move(w);
      }
      if (fits(from, e.members)) t.members = e.members;
      t.count = e.count;
      t.ready_ms = now + kThinkMs;
      return;
    }
    case room::Kind::withdraw:
    case room::Kind::leave:
    case room::Kind::drop:
      if (ours) tables_.erase(it);
      return;
    default:
      return;  // it never makes a room, so the maker's records are none of its business
  }
}

void AirPlayer::on_move(pellix::station::AirBotContext& ctx, const std::string& maker, Table& t,
                        const room::Envelope& e) {
  std::string caller = e.call.empty() ? maker : e.call;
  if (caller == call_) return;
  auto m = wire::Move()->unpack(e.body);
  if (!m) return;
  bool in_step = e.rules16 == room::rules16(rules_) && e.count == t.count && e.check == check(t);
  if (!in_step) {
    room::Envelope ask = envelope_of(room::Kind::ask, t.room, t.count);
    ask.check = check(t);
    return send(ctx, maker, ask);
  }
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
  t.ready_ms += show_ms(*r);
  round_ended(t, r->round_over);
}

// As the applet does: a round that ended begins the next with the room's members.
void AirPlayer::round_ended(Table& t, const std::optional<RoundEnd>& end) {
  if (end && !t.world->over) next_round(*t.world, t.members);
}

void AirPlayer::fire(pellix::station::AirBotContext& ctx, const std::string& maker, Table& t) {
  World& w = *t.world;
  Shot shot = choose_shot(w, w.turn);
  pellix::bits::Packed p = wire::Move()->pack(wire::to_move(shot));
  if (!p || !allowed(w, w.turn, shot).ok) {
    shot.weapon = Weapon::shell;
    p = wire::Move()->pack(wire::to_move(shot));
    if (!p) return;
  }
  room::Envelope e = envelope_of(room::Kind::move, t.room, t.count);
  e.check = check(t);
  e.body = p.bytes;
  send(ctx, maker, e);
  ++t.count;
  play(t, call_, wire::to_move(shot), ctx.now_ms());
}

void AirPlayer::tick(pellix::station::AirBotContext& ctx) {
  int64_t now = ctx.now_ms();
  for (auto& [maker, t] : tables_) {
    if (!t.live || !t.world || now < t.ready_ms) continue;
    std::optional<std::string> turn = whose_turn(*t.world);
    if (!turn || !pellix::util::iequals(*turn, call_)) continue;
    fire(ctx, maker, t);
  }
}

std::function<std::unique_ptr<pellix::station::AirBot>()> bot_factory() {
  return [] { return std::make_unique<AirPlayer>(kBotCall, PELLIX_RULES_VERSION); };
}

}  // namespace ridgeburst
