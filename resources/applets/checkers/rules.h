// The rules of English draughts: squares, boards, legal moves, their notation and counting.
// Pure functions of their arguments; both stations of a game decide moves with this module.
#pragma once

#include <algorithm>
#include <array>
#include <cstdint>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace pellix::checkers {

// Squares are the dark squares, numbered 1 to 32 as in the standard notation. Row 0 is
// Black's back row (squares 1 to 4), row 7 White's (29 to 32).
struct RowCol {
  int row = 0, col = 0;
  bool operator==(const RowCol&) const = default;
};

// The row and column of a square 1 to 32.
constexpr RowCol rc(int square) {
  int row = (square - 1) / 4;
  return {row, 2 * ((square - 1) % 4) + (row % 2 == 0 ? 1 : 0)};
}

// The square at a row and column; none off the board or on a light square.
constexpr std::optional<int> square(int row, int col) {
  if (row < 0 || row > 7 || col < 0 || col > 7 || (row + col) % 2 == 0) return std::nullopt;
  return 4 * row + col / 2 + 1;
}

// Black moves first, its men towards higher squares.
enum class Side : uint8_t { black, white };
enum class Piece : uint8_t { none, black_man, white_man, black_king, white_king };

constexpr Side other(Side side) { return side == Side::black ? Side::white : Side::black; }
constexpr bool is_king(Piece p) { return p == Piece::black_king || p == Piece::white_king; }
// The side of a piece; black for none, so ask for none first.
constexpr Side side_of(Piece p) {
  return p == Piece::white_man || p == Piece::white_king ? Side::white : Side::black;
}

// "b" or "w".
std::string_view code(Side side);
std::optional<Side> side_from_code(std::string_view code);
// "b", "w", "B", "W"; "" for none.
std::string_view code(Piece piece);

// The 32 squares, one bit each: bit n - 1 stands for square n.
struct Board {
  uint32_t black = 0, white = 0, kings = 0;

  // The piece on a square; none when empty or when the number is not 1 to 32.
  Piece at(int square) const {
    if (square < 1 || square > 32) return Piece::none;
    uint32_t b = uint32_t{1} << (square - 1);
    bool king = kings & b;
    if (black & b) return king ? Piece::black_king : Piece::black_man;
    if (white & b) return king ? Piece::white_king : Piece::white_man;
    return Piece::none;
  }

  // Puts a piece (or none) on a square 1 to 32; other numbers are ignored.
  void put(int square, Piece piece) {
    if (square < 1 || square > 32) return;
    uint32_t b = uint32_t{1} << (square - 1);
    black &= ~b;
    white &= ~b;
    kings &= ~b;
    if (piece == Piece::none) return;
    (side_of(piece) == Side::black ? black : white) |= b;
    if (is_king(piece)) kings |= b;
  }

  bool operator==(const Board&) const = default;
};

// Black's men on 1 to 12, White's on 21 to 32.
Board new_board();

// 32 piece codes by square, "." for an empty one: "bbbbbbbbbbbb........wwwwwwwwwwww".
std::string to_text(const Board& board);
// The board of such a text; none for any other text.
std::optional<Board> from_text(std::string_view text);

// A list of squares kept in place, so that making a move allocates nothing. Only the 18
// squares off the board's edge can be jumped, so no path has more than 19.
class Squares {
 public:
  static constexpr size_t kCapacity = 19;

  Squares() = default;
  Squares(std::initializer_list<int> list) {
    for (int sq : list) push_back(sq);
  }

  size_t size() const { return size_; }
  bool empty() const { return size_ == 0; }
  // Only for places the list holds: front and back need a list that is not empty.
  int operator[](size_t i) const { return at_[i]; }
  int front() const { return at_[0]; }
  int back() const { return at_[size_ - 1]; }
  const uint8_t* begin() const { return at_.data(); }
  const uint8_t* end() const { return at_.data() + size_; }
  // False, changing nothing, when the list is full or the square is not 1 to 32.
  bool push_back(int square) {
    if (size_ == kCapacity || square < 1 || square > 32) return false;
    at_[size_++] = static_cast<uint8_t>(square);
    return true;
  }
  void pop_back() {
    if (size_ > 0) --size_;
  }
  bool operator==(const Squares& o) const {
    return size_ == o.size_ && std::equal(begin(), end(), o.begin());
  }

 private:
  std::array<uint8_t, kCapacity> at_{};
  uint8_t size_ = 0;
};

struct Move {
  Squares path;      // where the piece stands, from its start to its end (at least two)
  Squares captures;  // the squares of the pieces it takes, ascending; empty for a step
  bool operator==(const Move&) const = default;
};

// The side's legal moves: captures when there are any (each complete sequence, not only
// the longest), else the plain steps; by square ascending, then direction (towards row 7
// before row 0, column -1 before +1), capture sequences depth first.
std::vector<Move> moves(const Board& board, Side side);
// The board after the move; the given board is unchanged. A path shorter than two squares,
// or one that starts on an empty square, changes nothing.
Board apply(const Board& board, const Move& move);

// "11-15" for a step, "15x24x31" for a capture.
std::string notation(const Move& move);
// The legal move the text names: its notation, or the short form of a capture ("15x31")
// when exactly one legal move runs from the first square to the second. Squares are read
// by their value in both forms: leading zeros change nothing ("09-13" is 9-13).
std::optional<Move> parse(const Board& board, Side side, std::string_view text);

// The number of move sequences `depth` plies deep (1 for depth 0 or less).
uint64_t perft(const Board& board, Side side, int depth);

}  // namespace pellix::checkers
