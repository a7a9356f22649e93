/*
 * Turns presses and releases on the board into clicks on squares, and those clicks into a path
 * that grows until it equals a legal move. The caller keeps the selection and the BoardPointer
 * between calls and passes them back in.
 */
#include "click.h"

#include <algorithm>

namespace pellix::checkers {

namespace {

bool begins_some(const std::vector<Move>& legal, const std::vector<int>& prefix) {
  return std::any_of(legal.begin(), legal.end(), [&](const Move& m) {
    return m.path.size() >= prefix.size() &&
           std::equal(prefix.begin(), prefix.end(), m.path.begin());
  });
}

}  // namespace

Clicked click_square(const Board& board, Side side, const std::vector<int>& selection,
                     std::optional<int> square) {
  if (!square) return {};
  std::vector<Move> legal = moves(board, side);
  Piece piece = board.at(*square);
  bool own = piece != Piece::none && side_of(piece) == side;
  std::vector<int> longer = selection;
  longer.push_back(*square);
  // Two squares must already be chosen: with only {11} selected, 11 again just starts over.
  bool closes_loop =
      selection.size() >= 2 && *square == selection.front() && begins_some(legal, longer);
  if (selection.empty() || (own && !closes_loop)) {
    if (begins_some(legal, {*square})) return {{*square}, std::nullopt};
    return {};
  }
  if (!begins_some(legal, longer)) return {};
  // The same length and the same squares mean the whole path, so the move is complete; otherwise
  // the longer path waits for another click.
  for (const Move& m : legal) {
    if (m.path.size() == longer.size() && std::equal(longer.begin(), longer.end(), m.path.begin()))
      return {{}, m};
  }
  return {longer, std::nullopt};
}

std::optional<std::optional<int>> pointer_click(BoardPointer& pointer, bool pressed, bool released,
                                                std::optional<int> at) {
  using Click = std::optional<std::optional<int>>;
  if (pressed) {
    pointer = {true, at};
    return Click(std::in_place, at);
  }
  if (!released || !pointer.held) return std::nullopt;
  pointer.held = false;
  // Releasing on the pressed square adds nothing, so a plain click counts once.
  if (at && at != pointer.pressed_on) return Click(std::in_place, at);
  return std::nullopt;
}

}  // namespace pellix::checkers
