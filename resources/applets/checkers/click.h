// What a click on the board does to the move in progress: pure, so that the board's way of
// entering moves can be tried on any position.
#pragma once

#include <optional>
#include <vector>

#include "rules.h"

namespace pellix::checkers {

struct Clicked {
  std::vector<int> selection;  // the squares clicked for the move in progress
  std::optional<Move> play;    // the move the click completed
};

// A click on `square` (none: a light square) while `side` is to move and it is this
// station's turn. A click on another own piece starts again from it; a click on the
// moving piece's own square goes on with a capture that can close a loop there (a king's
// capture that ends where it began), and starts again otherwise.
Clicked click_square(const Board& board, Side side, const std::vector<int>& selection,
                     std::optional<int> square);

// The pointer on the board between frames. A press clicks its square, and a release on
// another square clicks there too, so a man dragged onto a square moves as two clicks do.
struct BoardPointer {
  bool held = false;
  std::optional<int> pressed_on;  // none: a light square
};
// The click the pointer makes this frame at `at` (none: a light square), if it makes one.
std::optional<std::optional<int>> pointer_click(BoardPointer& pointer, bool pressed, bool released,
                                                std::optional<int> at);

}  // namespace pellix::checkers
