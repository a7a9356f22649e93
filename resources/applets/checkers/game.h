// A game of checkers as it is played: the board, whose move it is, the moves so far in
// notation, and who won. Pure, like the rules it plays by; the applet and the simulated
// players on the air share it, so both compute the room's state alike.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "pellix/value.h"
#include "rules.h"

namespace pellix::checkers {

struct Game {
  Board board = new_board();
  Side to_move = Side::black;
  std::vector<std::string> history;  // the moves in notation, from the opening
  std::optional<Side> over;          // the winner, once the side to move cannot move
};

// "Black" or "White".
std::string side_name(Side side);

// Plays a legal move: the board after it, its notation added to the history, the other
// side to move, and the game over when that side has no move.
void play(Game& game, const Move& move);

// A new game with the texts played in order, up to the first that is not a legal move in
// turn. `played` tells how many were taken.
Game replay(const std::vector<std::string>& history, size_t* played = nullptr);
// The same from a persisted list: an entry that is not text stops it too.
Game replay(const pellix::Value& history, size_t* played = nullptr);
// The legal move of the side to move with exactly this path, or none.
std::optional<Move> legal_with_path(const Game& game, const std::vector<int>& path);
// A new game with each path played in order as the legal move with exactly that path, up to
// the first that is not one.
Game from_paths(const std::vector<std::vector<int>>& paths, size_t* played = nullptr);

// What the room checks with every move: the board as 32 piece codes by square ("" empty).
pellix::Value state_value(const Board& board);
// What a snapshot sends: { moves = the paths of the game, from the opening }.
pellix::Value paths_record(const Game& game);
// The paths of such a record, up to the first that is not a list of squares.
std::vector<std::vector<int>> paths_of(const pellix::Value& record);
// A move record's path ({ path = [11, 15] }), or none when it is not a list of squares.
std::optional<std::vector<int>> path_of(const pellix::Value& move);
pellix::Value move_record(const Move& move);
// The squares of a path joined by "-": "11-15", even when it is no legal move.
std::string squares_text(const std::vector<int>& path);

}  // namespace pellix::checkers
