// The board drawn with raylib inside the toolkit's canvas; clicks come through rl:: so a
// press elsewhere in the window never lands on it.
#include "board_view.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "applet.h"
#include "pellix/rl.h"

namespace pellix::checkers {

namespace rl = pellix::rl;

namespace {

const rl::Color kLight = {232, 224, 192, 255};
const rl::Color kDark = {58, 122, 58, 255};
const rl::Color kBlackMan = {32, 32, 32, 255};
const rl::Color kWhiteMan = {240, 236, 220, 255};
const rl::Color kEdge = {12, 12, 12, 255};
const rl::Color kRing = {255, 208, 64, 255};
const rl::Color kSelected = {208, 48, 32, 255};
const rl::Color kLastMove = {250, 214, 90, 255};
constexpr uint32_t kNumberRgba = 0xc8e1c8ff;

// Drawn from the bottom up: a faint shadow set down by 8% of the radius, the body, then its edge.
// A king's rings take a colour that contrasts with the body, so they show on both sides' pieces.
void draw_piece(Piece p, float cx, float cy, float r) {
  bool black = side_of(p) == Side::black;
  rl::Color body = black ? kBlackMan : kWhiteMan;
  rl::Color line = black ? kWhiteMan : kEdge;
  rl::DrawCircle(static_cast<int>(cx), static_cast<int>(cy + r * 0.08f), r, rl::Fade(kEdge, 0.4f));
  rl::DrawCircle(static_cast<int>(cx), static_cast<int>(cy), r, body);
  rl::DrawCircleLines(static_cast<int>(cx), static_cast<int>(cy), r, kEdge);
  if (is_king(p)) {  // a double ring
    rl::DrawCircleLines(static_cast<int>(cx), static_cast<int>(cy), r * 0.62f, line);
    rl::DrawCircleLines(static_cast<int>(cx), static_cast<int>(cy), r * 0.42f, line);
  }
}

bool has(const std::vector<int>& list, int sq) {
  return std::find(list.begin(), list.end(), sq) != list.end();
}

void draw_squares(const pellix::CanvasArea& c, const Board& board, const BoardMarks& marks,
                  const std::vector<int>& last, float side, bool flipped) {
  float cell = side / 8;
  // Clearing paints the light squares; the loop adds the 32 dark ones over them. Within a square
  // the order matters: tints go under the number and the piece, and the ring and the target dot go
  // on top.
  rl::ClearBackground(kLight);  // a drawing that clears first costs nothing when it is as before
  // The number is 22% of a cell but at least 9 units: a cell of 60 gives 13, a cell of 40 would
  // give 8 and gets 9.
  float font = std::max(9.0f, std::floor(cell * 0.22f));
  for (int sq = 1; sq <= 32; ++sq) {
    RowCol at = drawn_at(sq, flipped);
    float x = at.col * cell, y = at.row * cell;
    rl::Rectangle r{x, y, cell, cell};
    rl::DrawRectangleRec(r, kDark);
    if (has(last, sq)) rl::DrawRectangleRec(r, rl::Fade(kLastMove, 0.35f));
    if (has(marks.selected, sq)) rl::DrawRectangleRec(r, rl::Fade(kSelected, 0.45f));
    c.write(x + 3, y + 2, std::to_string(sq), font, kNumberRgba);
    float cx = x + cell / 2, cy = y + cell / 2, rad = cell * 0.36f;
    Piece p = board.at(sq);
    if (p != Piece::none) draw_piece(p, cx, cy, rad);
    if (has(marks.ringed, sq)) {
      // Two circles one unit apart make the ring look thicker than a single line.
      rl::DrawCircleLines(static_cast<int>(cx), static_cast<int>(cy), rad + 3, kRing);
      rl::DrawCircleLines(static_cast<int>(cx), static_cast<int>(cy), rad + 4, kRing);
    }
    if (has(marks.targets, sq)) {
      rl::DrawCircle(static_cast<int>(cx), static_cast<int>(cy), cell * 0.12f, kRing);
    }
  }
  rl::DrawRectangleLines(0, 0, static_cast<int>(side), static_cast<int>(side), kEdge);
}

}  // namespace

RowCol drawn_at(int square, bool flipped) {
  RowCol at = rc(square);
  // Turning twice gives the first place back, so square_at can undo it with the same sums: row 0,
  // column 1 is drawn at row 7, column 6.
  if (flipped) at = {7 - at.row, 7 - at.col};
  return at;
}

std::optional<int> square_at(float x, float y, float side, bool flipped) {
  // The far edges are outside, so a point at x == side is no square. The clamps below guard
  // against a quotient that rounds up to 8. On a board 400 wide, x = 130 gives column 2, or 5 when
  // turned.
  if (side <= 0 || x < 0 || y < 0 || x >= side || y >= side) return std::nullopt;
  int col = std::clamp(static_cast<int>(std::floor(x / side * 8)), 0, 7);
  int row = std::clamp(static_cast<int>(std::floor(y / side * 8)), 0, 7);
  if (flipped) {
    row = 7 - row;
    col = 7 - col;
  }
  return square(row, col);
}

std::vector<int> last_move(const Game& game) {
  std::vector<int> out;
  if (game.history.empty()) return out;
  const std::string& text = game.history.back();
  int n = -1;
  // The added "-" closes the last number, which would otherwise not be stored. A character that is
  // not a digit ends a number, so "11-15" gives 11 and 15; n is -1 between numbers. Leaving as
  // soon as a number passes 32 also keeps n from overflowing on a long run of digits.
  for (char ch : text + "-") {
    if (ch >= '0' && ch <= '9') {
      n = (n < 0 ? 0 : n * 10) + (ch - '0');
      if (n > 32) return {};
    } else {
      if (n >= 1) out.push_back(n);
      n = -1;
    }
  }
  return out;
}

BoardMarks board_marks(const Game& game, const std::vector<int>& selection, bool my_turn) {
  BoardMarks m;
  if (!my_turn || game.over) return m;
  std::vector<Move> legal = moves(game.board, game.to_move);
  if (selection.empty()) {
    // Several legal moves may start from one square, which is ringed once.
    for (const Move& mv : legal)
      if (!has(m.ringed, mv.path.front())) m.ringed.push_back(mv.path.front());
    return m;
  }
  m.selected = selection;
  for (const Move& mv : legal) {
    // The length test must come first: it keeps the comparison and the index below inside the
    // path. A move stays possible when the selection is its beginning, so with 11 selected the
    // path 11, 15 marks 15 as a target.
    if (mv.path.size() <= selection.size()) continue;
    if (!std::equal(selection.begin(), selection.end(), mv.path.begin())) continue;
    int next = mv.path[selection.size()];
    if (!has(m.targets, next)) m.targets.push_back(next);
  }
  return m;
}

void Checkers::draw_board(pellix::Rect area) {
  // A replayed game is shown as it was written, Black at the top, and takes no clicks.
  const Replay* r = shown_replay();
  const Game& shown = r ? r->positions[r->at] : game_;
  BoardMarks marks = r ? BoardMarks{} : board_marks(game_, selection_, my_turn());
  bool turned = !r && flipped();
  // Two layers: the outer is empty when there was no click, the inner when the click was on no
  // playable square. The second kind is still passed on to click.
  std::optional<std::optional<int>> clicked;
  host_.ui.canvas(
      area,
      [&](const pellix::CanvasArea& c) {
        float side = std::min(c.w, c.h);
        draw_squares(c, shown.board, marks, last_move(shown), side, turned);
        rl::Vector2 p = rl::GetMousePosition();
        clicked = pointer_click(pointer_, rl::IsMouseButtonPressed(MOUSE_BUTTON_LEFT),
                                rl::IsMouseButtonReleased(MOUSE_BUTTON_LEFT),
                                square_at(p.x, p.y, side, turned));
      },
      "board");
  // Handled after the canvas is done, because a click can change game_, which `shown` refers to
  // while the board is drawn.
  if (clicked) click(*clicked);
}

}  // namespace pellix::checkers
