// The board as the operator sees it: where each square is drawn, which square a point is
// on, and the marks that help with the move in progress.
#pragma once

#include <optional>
#include <vector>

#include "game.h"

namespace pellix::checkers {

// The row and column a square is drawn at: its own, or turned half round (7 - row,
// 7 - column) for a station that plays Black over the air.
RowCol drawn_at(int square, bool flipped);
// The square under a point of a board `side` units wide, or none (a light square, or off
// the board).
std::optional<int> square_at(float x, float y, float side, bool flipped);

struct BoardMarks {
  std::vector<int> ringed;    // nothing selected: every piece with a legal move
  std::vector<int> selected;  // the squares clicked for the move in progress
  std::vector<int> targets;   // where the move in progress can go next
};
// Only while it is this station's turn; else no marks.
BoardMarks board_marks(const Game& game, const std::vector<int>& selection, bool my_turn);
// The squares the last move went over, from its start to its end; empty before the first.
std::vector<int> last_move(const Game& game);

}  // namespace pellix::checkers
