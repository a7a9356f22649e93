#include "bot.h"

#include <algorithm>
#include <climits>

#include "formats.h"
#include "rules_version.h"  // generated: the applet's rules version

namespace checkers {

namespace room = pellix::room;
using pellix::Value;

namespace {

constexpr int kDepth = 3;  // plies the player looks ahead

int worth(Piece p) { return is_king(p) ? 3 : p == Piece::none ? 0 : 2; }

// Material for `side`, less the other side's.
int material(const Board& board, Side side) {
  int score = 0;
  for (int sq = 1; sq <= 32; ++sq) {
    Piece p = board.at(sq);
    if (p == Piece::none) continue;
    score += side_of(p) == side ? worth(p) : -worth(p);
  }
  return score;
}

// The best score `side` can reach from here in `depth` plies (a side with no move has lost).
int search(const Board& board, Side to_move, Side side, int depth) {
  std::vector<Move> legal = moves(board, to_move);
  if (legal.empty()) return to_move == side ? -1000 - depth : 1000 + depth;
  if (depth == 0) return material(board, side);
  bool mine = to_move == side;
  int best = mine ? INT_MIN : INT_MAX;
  for (const Move& m : legal) {
    int v = search(apply(board, m), other(to_move), side, depth - 1);
    best = mine ? std::max(best, v) : std::min(best, v);
  }
  return best;
}

room::Envelope envelope_of(room::Kind kind, uint32_t id, int64_t count = 0) {
  room::Envelope e;
  e.kind = kind;
  e.room = id;
  e.count = count;
  return e;
}

}  // namespace

Move choose_move(const Game& game) {
  std::vector<Move> legal = moves(game.board, game.to_move);
  const Move* best = &legal.front();
  int best_v = INT_MIN;
  for (const Move& m : legal) {
    int v = search(apply(game.board, m), other(game.to_move), game.to_move, kDepth - 1);
    if (v > best_v) {
      best_v = v;
      best = &m;
    }
  }
  return *best;
}

Bot::Bot(std::string call, std::string rules_version)
    : call_(std::move(call)), rules_(room::rules_bits(rules_version).value_or(0)) {}

const Game* Bot::game_with(const std::string& maker) const {
  auto it = tables_.find(maker);
  return it == tables_.end() || !it->second.live ? nullptr : &it->second.game;
}

void Bot::send(pellix::station::AirBotContext& ctx, const std::string& to, room::Envelope e) {
  e.game = room::game_tag("checkers");
  e.rules = rules_;
  e.rules16 = room::rules16(rules_);
  room::Encoded enc = room::encode(e);
  if (!enc.ok) {
    ctx.log(call_ + ": a " + std::string(room::kind_name(e.kind)) + " not made: " + enc.error);
    return;
  }
  ctx.send_room(to, enc.bytes);
}

void Bot::room(const std::string& from, const std::string& bytes,
               pellix::station::AirBotContext& ctx) {
  room::Decoded d = room::decode(bytes, room::game_tag("checkers"));
  if (d.foreign) return;
  if (!d.ok) {
    ctx.log(call_ + ": ignored a record from " + from + ": " + d.error);
    return;
  }
  const room::Envelope& e = d.envelope;
  auto it = tables_.find(from);
  bool ours = it != tables_.end() && it->second.room == e.room;
  switch (e.kind) {
    case room::Kind::invite: {
      room::Envelope no = envelope_of(room::Kind::decline, e.room);
      pellix::bits::Unpacked setup = formats::Setup()->unpack(e.body);
      if (!setup) {
        ctx.log(call_ + ": ignored an invitation from " + from + ": " + setup.error);
        return;
      }
      if (e.rules != rules_) {
        no.reason = "the rules differ";
        return send(ctx, from, no);
      }
      if (it == tables_.end() && tables_.size() >= kTables) {
        no.reason = "busy with other games";
        return send(ctx, from, no);
      }
      Table t;
      t.room = e.room;
      t.side = pellix::text(setup.record, "host_plays") == "black" ? Side::white : Side::black;
      tables_[from] = t;
      return send(ctx, from, envelope_of(room::Kind::accept, e.room));
    }
    case room::Kind::welcome:
      if (!ours) return;
      it->second.live = true;
      it->second.game = Game{};
      it->second.count = e.count;
      it->second.turn_ms = ctx.now_ms();
      return;
    case room::Kind::move: {
      if (!ours || !it->second.live) return;
      Table& t = it->second;
      room::Envelope ask = envelope_of(room::Kind::ask, t.room, t.count);
      auto m = formats::Move()->unpack(e.body);
      std::optional<Move> legal;
      if (m) {
        if (auto path = path_of(m.record)) legal = legal_with_path(t.game, *path);
      }
      bool in_step = e.rules16 == room::rules16(rules_) && e.count == t.count &&
                     e.check == room::state_check(state_value(t.game.board));
      if (!in_step || !legal || t.game.to_move == t.side) {
        ask.check = room::state_check(state_value(t.game.board));
        return send(ctx, from, ask);
      }
      play(t.game, *legal);
      ++t.count;
      t.turn_ms = ctx.now_ms();
      return;
    }
    case room::Kind::snapshot: {
      if (!ours || !it->second.live || !e.has_body) return;
      auto g = formats::Game()->unpack(e.body);
      if (!g) return;
      std::vector<std::vector<int>> paths;
      for (const Value& p : g.record["moves"]) {
        auto path = path_of(Value{{"path", p}});
        if (!path) break;
        paths.push_back(*path);
      }
      it->second.game = from_paths(paths);
      it->second.count = e.count;
      it->second.turn_ms = ctx.now_ms();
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

void Bot::move_now(pellix::station::AirBotContext& ctx, const std::string& maker, Table& t) {
  Move m = choose_move(t.game);
  Value record = move_record(m);
  pellix::bits::Packed p = formats::Move()->pack(record);
  if (!p) return;
  room::Envelope e = envelope_of(room::Kind::move, t.room, t.count);
  e.check = room::state_check(state_value(t.game.board));
  e.body = p.bytes;
  send(ctx, maker, e);
  play(t.game, m);
  ++t.count;
}

void Bot::tick(pellix::station::AirBotContext& ctx) {
  int64_t now = ctx.now_ms();
  for (auto& [maker, t] : tables_) {
    if (!t.live || t.game.over || t.game.to_move != t.side) continue;
    if (now - t.turn_ms < kThinkMs) continue;
    move_now(ctx, maker, t);
  }
}

std::function<std::unique_ptr<pellix::station::AirBot>()> bot_factory() {
  return [] { return std::make_unique<Bot>(kBotCall, PELLIX_RULES_VERSION); };
}

}  // namespace checkers
