/*
 * Plays checkers over the air against stations that invite it, with a separate table for each
 * maker and a short look-ahead to choose its moves. An invitation seats a table, a welcome makes
 * it live, and later moves and snapshots change its game. tick restores the tables, answers where
 * the bot's turn has lasted long enough, and stores them again. A table's count goes up with each
 * move played on it, by either side, because the count and the board's check decide whether a
 * received move is in step.
 */
#include "bot.h"

#include <algorithm>
#include <climits>

#include "formats.h"
#include "pellix/util.h"
#include "rules_version.h"  // generated: the applet's rules version

namespace pellix::checkers {

namespace room = pellix::room;

namespace {

constexpr int kDepth = 3;  // plies the player looks ahead

int worth(Piece p) { return is_king(p) ? 3 : p == Piece::none ? 0 : 2; }

// Material for `side`, less the other side's.
int material(const Board& board, Side side) {
  int score = 0;
  for (int sq = 1; sq <= 32; ++sq) {
    Piece p = board.at(sq);
    if (p == Piece::none) continue;
    // With two points for a man and three for a king, three men against a man and a king score 6 -
    // 5 = 1, and -1 from the other side.
    score += side_of(p) == side ? worth(p) : -worth(p);
  }
  return score;
}

// The best score `side` can reach from here in `depth` plies (a side with no move has lost).
int search(const Board& board, Side to_move, Side side, int depth) {
  std::vector<Move> legal = moves(board, to_move);
  // Tested before the depth, so a lost position is seen even at the last ply. Adding the plies
  // left prefers a quick win and a late loss: 1001 with one ply left beats 1000 with none.
  // Material cannot reach these scores, as 32 kings would make 96.
  if (legal.empty()) return to_move == side ? -1000 - depth : 1000 + depth;
  if (depth == 0) return material(board, side);
  // Scores are always from `side`'s view, so its own plies take the highest and the other side's
  // the lowest.
  bool mine = to_move == side;
  int best = mine ? INT_MIN : INT_MAX;
  for (const Move& m : legal) {
    int v = search(apply(board, m), other(to_move), side, depth - 1);
    best = mine ? std::max(best, v) : std::min(best, v);
  }
  return best;
}

// Taken over the same state value that the applet gives its room, so both ends get the same check
// for the same board.
uint16_t check_of(const Game& game) { return room::state_check(state_value(game.board)); }

}  // namespace

// The game must have a legal move, since the first one is the starting choice. This move uses up
// one ply, leaving two to search. A later move with an equal score does not replace an earlier
// one, so the same position gets the same answer.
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
    : RoomOpponent(std::move(call), std::move(rules_version), "checkers", "busy with other games") {
}

const Game* Bot::game_with(const std::string& maker) const {
  const Table* t = table_with(maker);
  return !t || !t->live ? nullptr : &t->game;
}

std::optional<BotTable> Bot::seat(const room::Envelope& invite, std::string& error) {
  pellix::bits::Unpacked setup = formats::Setup()->unpack(invite.body);
  if (!setup) {
    error = setup.error;
    return std::nullopt;
  }
  Table t;
  // The bot takes the side the maker does not play. The table is not live yet; record starts the
  // game when the welcome comes.
  t.side = pellix::text(setup.record, "host_plays") == "black" ? Side::white : Side::black;
  return t;
}

// The game goes to the store as the whole-game record the air carries, so reading it back
// is the same bounded unpack and replay of legal moves as a snapshot from another station.
pellix::Value Bot::table_record(const Table& t) const {
  pellix::bits::Packed p = formats::Game()->pack(paths_record(t.game));
  return pellix::Value{{"room", t.room},
                       {"live", t.live},
                       {"side", t.side == Side::black ? "black" : "white"},
                       {"count", t.count},
                       {"game", p ? pellix::util::base64(p.bytes) : std::string()}};
}

std::optional<BotTable> Bot::table_from(const pellix::Value& r,
                                        pellix::station::AirBotContext& ctx) const {
  auto room_id = pellix::as_integer(pellix::field(r, "room"));
  auto count = pellix::as_integer(pellix::field(r, "count"));
  auto bytes = pellix::util::unbase64(pellix::text(r, "game"));
  // The room number is checked against 24 bits before the cast to unsigned, where a negative one
  // would wrap to a large number.
  if (!room_id || *room_id < 0 || *room_id > 0xFFFFFF || !count || *count < 0 || !bytes)
    return std::nullopt;
  auto g = formats::Game()->unpack(*bytes);
  if (!g) return std::nullopt;
  Table t;
  t.room = static_cast<uint32_t>(*room_id);
  t.live = pellix::flag(r, "live");
  t.side = pellix::text(r, "side") == "black" ? Side::black : Side::white;
  t.game = from_paths(paths_of(g.record));
  t.count = *count;
  // The time the turn began is not part of the stored record, so the wait before a move starts
  // afresh when a table is read back.
  t.turn_ms = ctx.now_ms();
  return t;
}

void Bot::record(pellix::station::AirBotContext& ctx, const std::string& maker, Table& t,
                 const room::Envelope& e) {
  // A welcome starts a new game even at a table that has one. Welcome and snapshot both take the
  // count from the envelope, so it matches the game they set.
  switch (e.kind) {
    case room::Kind::welcome:
      t.live = true;
      t.game = Game{};
      t.count = e.count;
      t.turn_ms = ctx.now_ms();
      return;
    case room::Kind::move:
      if (t.live) on_move(ctx, maker, t, e);
      return;
    case room::Kind::snapshot: {
      if (!t.live || !e.has_body) return;
      auto g = formats::Game()->unpack(e.body);
      if (!g) return;
      t.game = from_paths(paths_of(g.record));
      t.count = e.count;
      t.turn_ms = ctx.now_ms();
      return;
    }
    default:
      return;
  }
}

void Bot::on_move(pellix::station::AirBotContext& ctx, const std::string& maker, Table& t,
                  const room::Envelope& e) {
  auto m = formats::Move()->unpack(e.body);
  std::optional<Move> legal;
  if (m) {
    if (auto path = path_of(m.record)) legal = legal_with_path(t.game, *path);
  }
  // Taken before the move is played, as it has to describe the position the move was made from. A
  // move that is unreadable, illegal, out of step or out of turn leaves the table as it is and
  // makes the bot ask the maker, giving its own count and check.
  uint16_t check = check_of(t.game);
  if (!side().in_step(e, t.count, check) || !legal || t.game.to_move == t.side)
    return side().ask(ctx, maker, t.room, t.count, check);
  play(t.game, *legal);
  ++t.count;
  t.turn_ms = ctx.now_ms();
}

void Bot::move_now(pellix::station::AirBotContext& ctx, const std::string& maker, Table& t) {
  Move m = choose_move(t.game);
  pellix::bits::Packed p = formats::Move()->pack(move_record(m));
  if (!p) return;
  // Sent with the count and check from before the move, which is what on_move expects of the other
  // side too; both change after it. A move that cannot be packed returns earlier and leaves the
  // table unchanged.
  side().send_move(ctx, maker, t.room, t.count, check_of(t.game), p.bytes);
  play(t.game, m);
  ++t.count;
}

void Bot::tick(pellix::station::AirBotContext& ctx) {
  restore(ctx);
  int64_t now = ctx.now_ms();
  for (auto& [maker, t] : tables()) {
    // Skipping finished games also keeps choose_move from being asked for a move in them.
    if (!t.live || t.game.over || t.game.to_move != t.side) continue;
    if (now - t.turn_ms < kThinkMs) continue;
    move_now(ctx, maker, t);
  }
  store(ctx);
}

std::function<std::unique_ptr<pellix::station::AirBot>()> bot_factory() {
  return [] { return std::make_unique<Bot>(kBotCall, PELLIX_RULES_VERSION); };
}

}  // namespace pellix::checkers
