/*
 * Keeps a game in step with the rules and converts it between notation, bare paths and records.
 * Everything that advances a game goes through play, so board, history, side to move and winner
 * change together. Each way of rebuilding a game starts from the opening and stops at the first
 * entry it cannot take, leaving a valid shorter game.
 */
#include "game.h"

namespace pellix::checkers {

std::string side_name(Side side) { return side == Side::black ? "Black" : "White"; }

// The move is not checked here: callers pass one obtained from parse or from the legal moves of
// this same position.
void play(Game& game, const Move& move) {
  game.board = apply(game.board, move);
  game.history.push_back(notation(move));
  Side mover = game.to_move;
  game.to_move = other(mover);
  // A side with no pieces also has no moves, so this one test covers both ways to lose.
  if (moves(game.board, game.to_move).empty()) game.over = mover;
}

Game replay(const std::vector<std::string>& history, size_t* played) {
  Game g;
  size_t n = 0;
  for (const auto& text : history) {
    if (g.over) break;
    auto m = parse(g.board, g.to_move, text);
    if (!m) break;
    play(g, *m);
    ++n;
  }
  // A count below the history's size tells the caller that the tail was dropped.
  if (played) *played = n;
  return g;
}

Game replay(const pellix::Value& history, size_t* played) {
  std::vector<std::string> texts;
  if (history.is_array()) {
    for (const auto& v : history) {
      auto t = pellix::as_text(v);
      if (!t) break;
      texts.push_back(*t);
    }
  }
  // A value that is not an array gives no texts, and so a new game with 0 played.
  return replay(texts, played);
}

std::optional<Move> legal_with_path(const Game& game, const std::vector<int>& path) {
  if (game.over) return std::nullopt;
  for (const Move& m : moves(game.board, game.to_move)) {
    if (m.path.size() == path.size() && std::equal(path.begin(), path.end(), m.path.begin()))
      return m;
  }
  return std::nullopt;
}

Game from_paths(const std::vector<std::vector<int>>& paths, size_t* played) {
  Game g;
  size_t n = 0;
  for (const auto& path : paths) {
    auto m = legal_with_path(g, path);
    if (!m) break;
    play(g, *m);
    ++n;
  }
  if (played) *played = n;
  return g;
}

pellix::Value state_value(const Board& board) {
  pellix::Value squares = pellix::Value::array();
  for (int sq = 1; sq <= 32; ++sq) squares.push_back(std::string(code(board.at(sq))));
  return squares;
}

pellix::Value paths_record(const Game& game) {
  pellix::Value list = pellix::Value::array();
  // Each text is read against the position it was played in, so a second game is played alongside
  // from the opening.
  Game g;
  for (const auto& text : game.history) {
    auto m = parse(g.board, g.to_move, text);
    if (!m) break;
    list.push_back(move_record(*m)["path"]);
    play(g, *m);
  }
  return pellix::Value{{"moves", list}};
}

std::vector<std::vector<int>> paths_of(const pellix::Value& record) {
  std::vector<std::vector<int>> paths;
  const pellix::Value& moves = pellix::field(record, "moves");
  if (!moves.is_array()) return paths;
  for (const auto& m : moves) {
    auto path = path_of(pellix::Value{{"path", m}});
    // Later paths depend on the ones before, so nothing after a bad entry is kept.
    if (!path) break;
    paths.push_back(*path);
  }
  return paths;
}

std::optional<std::vector<int>> path_of(const pellix::Value& move) {
  const pellix::Value& path = pellix::field(move, "path");
  if (!path.is_array()) return std::nullopt;
  std::vector<int> out;
  for (const auto& v : path) {
    auto sq = pellix::as_integer(v);
    // One bad square refuses the whole path, while an empty list passes here as an empty path.
    if (!sq || *sq < 1 || *sq > 32) return std::nullopt;
    out.push_back(static_cast<int>(*sq));
  }
  return out;
}

pellix::Value move_record(const Move& move) {
  pellix::Value path = pellix::Value::array();
  for (int sq : move.path) path.push_back(sq);
  return pellix::Value{{"path", path}};
}

std::string squares_text(const std::vector<int>& path) {
  std::string out;
  for (int sq : path) {
    if (!out.empty()) out += "-";
    out += std::to_string(sq);
  }
  return out;
}

}  // namespace pellix::checkers
