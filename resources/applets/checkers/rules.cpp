#include "rules.h"

#include <algorithm>
#include <bit>
#include <type_traits>

namespace pellix::checkers {

namespace {

// Directions in the order moves are tried: towards row 7 (column -1, +1), then towards
// row 0 (column -1, +1).
constexpr int kDirections = 4;
constexpr RowCol kStep[kDirections] = {{1, -1}, {1, 1}, {-1, -1}, {-1, 1}};

// The directions a piece may take: [first, last).
struct Reach {
  int first, last;
};
constexpr Reach reach(Side side, bool king) {
  if (king) return {0, kDirections};
  return side == Side::black ? Reach{0, 2} : Reach{2, 4};
}

// For each square and direction, the square next to it and the one beyond (0: none), and
// the jump there as masks: the square jumped and the square landed on (both 0: none).
struct Neighbours {
  int8_t next[33][kDirections]{};
  int8_t beyond[33][kDirections]{};
  uint32_t over_mask[33][kDirections]{};
  uint32_t land_mask[33][kDirections]{};
};

constexpr Neighbours make_neighbours() {
  Neighbours n;
  for (int sq = 1; sq <= 32; ++sq) {
    auto [row, col] = rc(sq);
    for (int d = 0; d < kDirections; ++d) {
      n.next[sq][d] =
          static_cast<int8_t>(square(row + kStep[d].row, col + kStep[d].col).value_or(0));
      n.beyond[sq][d] =
          static_cast<int8_t>(square(row + 2 * kStep[d].row, col + 2 * kStep[d].col).value_or(0));
      if (n.beyond[sq][d]) {
        n.over_mask[sq][d] = uint32_t{1} << (n.next[sq][d] - 1);
        n.land_mask[sq][d] = uint32_t{1} << (n.beyond[sq][d] - 1);
      }
    }
  }
  return n;
}

constexpr Neighbours kNeighbours = make_neighbours();

constexpr uint32_t bit(int square) { return uint32_t{1} << (square - 1); }

// Moving every square of a mask one step at once: in each direction the squares of the
// even rows move by one distance and those of the odd rows by another.
struct Shift {
  uint32_t from[2] = {};  // by row parity: the squares that have a neighbour this way
  int by[2] = {};
};

constexpr Shift make_shift(int d) {
  Shift s;
  for (int sq = 1; sq <= 32; ++sq) {
    if (int next = kNeighbours.next[sq][d]) {
      s.from[rc(sq).row % 2] |= bit(sq);
      s.by[rc(sq).row % 2] = next - sq;
    }
  }
  return s;
}

constexpr Shift kShifts[kDirections] = {make_shift(0), make_shift(1), make_shift(2), make_shift(3)};

constexpr uint32_t shift(uint32_t mask, int d) {
  uint32_t out = 0;
  for (int parity = 0; parity < 2; ++parity) {
    uint32_t m = mask & kShifts[d].from[parity];
    int by = kShifts[d].by[parity];
    out |= by > 0 ? m << by : m >> -by;
  }
  return out;
}

constexpr int opposite(int d) { return kDirections - 1 - d; }

// Every square moves to its own neighbour: one distance per row parity holds.
constexpr bool shifts_agree_with_neighbours() {
  for (int sq = 1; sq <= 32; ++sq) {
    for (int d = 0; d < kDirections; ++d) {
      int next = kNeighbours.next[sq][d];
      if (shift(bit(sq), d) != (next ? bit(next) : 0)) return false;
      if (next && kNeighbours.next[next][opposite(d)] != sq) return false;
    }
  }
  return true;
}
static_assert(shifts_agree_with_neighbours());

// A man of the side crowns on this square: on row 7 for Black, row 0 for White.
constexpr bool crowns(Side side, int square) {
  constexpr uint32_t kRow7 = 0xf0000000, ROW_0 = 0x0000000f;
  return bit(square) & (side == Side::black ? kRow7 : ROW_0);
}
static_assert(crowns(Side::black, 29) && crowns(Side::white, 4) && !crowns(Side::black, 28));

uint32_t pieces_of(const Board& b, Side side) { return side == Side::black ? b.black : b.white; }
uint32_t empty_squares(const Board& b) { return ~(b.black | b.white); }

// The side's pieces that may go in direction d: all of them forwards, kings backwards.
uint32_t movers(const Board& b, Side side, int d) {
  bool forwards = (side == Side::black) == (d < 2);
  return forwards ? pieces_of(b, side) : pieces_of(b, side) & b.kings;
}

// The side's pieces that have a first jump.
uint32_t jumpers(const Board& b, Side side) {
  uint32_t enemy = pieces_of(b, other(side)), empty = empty_squares(b), out = 0;
  for (int d = 0; d < kDirections; ++d) {
    if (uint32_t m = movers(b, side, d)) {
      out |= m & shift(enemy & shift(empty, opposite(d)), opposite(d));
    }
  }
  return out;
}

// The number of plain steps, when there is no capture.
int count_steps(const Board& b, Side side) {
  int n = 0;
  for (int d = 0; d < kDirections; ++d) {
    if (uint32_t m = movers(b, side, d)) n += std::popcount(shift(m, d) & empty_squares(b));
  }
  return n;
}

// Calls fn(square) for each square of a mask, ascending.
template <class Fn>
void each_square(uint32_t mask, Fn fn) {
  while (mask) {
    fn(std::countr_zero(mask) + 1);
    mask &= mask - 1;
  }
}

// What the last ply of perft passes instead of a visitor: the moves are only counted.
struct CountOnly {};

// The depth-first search for the capture sequences of the piece on `from`: each complete
// one goes to `visit`, or is only counted.
template <class Visit>
struct CaptureSearch {
  static constexpr bool kKeep = !std::is_same_v<Visit, CountOnly>;

  Side side;
  bool king;
  uint32_t enemy;  // pieces that may be jumped
  uint32_t open;   // squares that may be landed on: empty before the move, and `from`
  Visit& visit;
  uint64_t found = 0;
  Move move{};  // the sequence so far
  uint32_t taken = 0;

  void extend(int at) {
    bool jumped = false;
    auto [first, last] = reach(side, king);
    for (int d = first; d < last; ++d) {
      uint32_t over = kNeighbours.over_mask[at][d];
      if (!(enemy & ~taken & over) || !(open & kNeighbours.land_mask[at][d])) continue;
      int land = kNeighbours.beyond[at][d];
      jumped = true;
      if constexpr (kKeep) move.path.push_back(land);
      taken |= over;
      if (!king && crowns(side, land)) {
        record();
      } else {
        extend(land);
      }
      taken &= ~over;
      if constexpr (kKeep) move.path.pop_back();
    }
    if (!jumped && taken) record();
  }

  void record() {
    ++found;
    if constexpr (kKeep) {
      move.captures = {};
      each_square(taken, [&](int sq) { move.captures.push_back(sq); });
      visit(static_cast<const Move&>(move));
    }
  }
};

template <class Visit>
uint64_t visit_captures(const Board& b, Side side, int from, Visit& visit) {
  bool king = b.kings & bit(from);
  uint32_t open = empty_squares(b) | bit(from);
  CaptureSearch<Visit> search{side, king, pieces_of(b, other(side)), open, visit};
  search.move.path.push_back(from);
  search.extend(from);
  return search.found;
}

template <class Visit>
void visit_steps(const Board& b, Side side, int from, Visit& visit) {
  auto [first, last] = reach(side, b.kings & bit(from));
  for (int d = first; d < last; ++d) {
    int to = kNeighbours.next[from][d];
    if (!to || !(empty_squares(b) & bit(to))) continue;
    Move step;
    step.path.push_back(from);
    step.path.push_back(to);
    visit(static_cast<const Move&>(step));
  }
}

// Calls visit(move) for each legal move, in order.
template <class Visit>
void each_move(const Board& b, Side side, Visit visit) {
  if (uint32_t j = jumpers(b, side)) {
    each_square(j, [&](int sq) { visit_captures(b, side, sq, visit); });
  } else {
    each_square(pieces_of(b, side), [&](int sq) { visit_steps(b, side, sq, visit); });
  }
}

// The number of legal moves, without making them.
uint64_t count_moves(const Board& b, Side side) {
  uint32_t j = jumpers(b, side);
  if (!j) return count_steps(b, side);
  uint64_t n = 0;
  CountOnly count_only;
  each_square(j, [&](int sq) { n += visit_captures(b, side, sq, count_only); });
  return n;
}

// perft for depth 2 and more: the last ply is only counted.
uint64_t count(const Board& b, Side side, int depth) {
  uint64_t n = 0;
  each_move(b, side, [&](const Move& m) {
    Board next = apply(b, m);
    n += depth == 2 ? count_moves(next, other(side)) : count(next, other(side), depth - 1);
  });
  return n;
}

// A square as a move's text writes it: decimal digits, read by their value, so leading
// zeros change nothing ("09" and "009" are both 9). No square has three digits.
std::optional<int> read_square(std::string_view s) {
  if (s.empty() || s.find_first_not_of("0123456789") != std::string_view::npos) return std::nullopt;
  size_t first = s.find_first_not_of('0');
  if (first == std::string_view::npos) return 0;
  s.remove_prefix(first);
  if (s.size() > 2) return std::nullopt;
  return (s.size() == 2 ? (s[0] - '0') * 10 : 0) + (s.back() - '0');
}

// A move's text: squares joined by one separator throughout, "x" or "-".
struct Written {
  std::vector<int> squares;
  char sep = 0;
};

std::optional<Written> read_move(std::string_view text) {
  size_t at = text.find_first_of("x-");
  if (at == std::string_view::npos) return std::nullopt;
  Written w;
  w.sep = text[at];
  for (;;) {
    size_t end = text.find(w.sep);
    auto sq = read_square(text.substr(0, end));
    if (!sq) return std::nullopt;
    w.squares.push_back(*sq);
    if (end == std::string_view::npos) return w;
    if (w.squares.size() == Squares::kCapacity) return std::nullopt;  // longer than any path
    text.remove_prefix(end + 1);
  }
}

}  // namespace

std::string_view code(Side side) { return side == Side::black ? "b" : "w"; }

std::optional<Side> side_from_code(std::string_view code) {
  if (code == "b") return Side::black;
  if (code == "w") return Side::white;
  return std::nullopt;
}

std::string_view code(Piece piece) {
  switch (piece) {
    case Piece::black_man:
      return "b";
    case Piece::white_man:
      return "w";
    case Piece::black_king:
      return "B";
    case Piece::white_king:
      return "W";
    default:
      return "";
  }
}

Board new_board() {
  Board b;
  b.black = 0x00000fff;  // squares 1 to 12
  b.white = 0xfff00000;  // squares 21 to 32
  return b;
}

std::string to_text(const Board& board) {
  std::string s;
  for (int sq = 1; sq <= 32; ++sq) {
    auto c = code(board.at(sq));
    s += c.empty() ? "." : c;
  }
  return s;
}

std::optional<Board> from_text(std::string_view text) {
  if (text.size() != 32) return std::nullopt;
  Board b;
  for (int sq = 1; sq <= 32; ++sq) {
    switch (text[sq - 1]) {
      case '.':
        break;
      case 'b':
        b.put(sq, Piece::black_man);
        break;
      case 'w':
        b.put(sq, Piece::white_man);
        break;
      case 'B':
        b.put(sq, Piece::black_king);
        break;
      case 'W':
        b.put(sq, Piece::white_king);
        break;
      default:
        return std::nullopt;
    }
  }
  return b;
}

std::vector<Move> moves(const Board& board, Side side) {
  std::vector<Move> list;
  each_move(board, side, [&](const Move& m) { list.push_back(m); });
  return list;
}

Board apply(const Board& board, const Move& move) {
  Board b = board;
  if (move.path.size() < 2) return b;
  uint32_t from = bit(move.path.front()), to = bit(move.path.back());
  bool black = b.black & from, king = b.kings & from;
  if (!black && !(b.white & from)) return b;
  uint32_t gone = from | to;
  for (int sq : move.captures) gone |= bit(sq);
  b.black &= ~gone;
  b.white &= ~gone;
  b.kings &= ~gone;
  Side side = black ? Side::black : Side::white;
  (black ? b.black : b.white) |= to;
  if (king || crowns(side, move.path.back())) b.kings |= to;
  return b;
}

std::string notation(const Move& move) {
  std::string s;
  for (int sq : move.path) {
    if (!s.empty()) s += move.captures.empty() ? "-" : "x";
    s += std::to_string(sq);
  }
  return s;
}

// Both forms read their numbers by value, so "09-13" and "009-13" name 9-13 alike, and the
// full form "15x024x31" names 15x24x31: the full form is compared square by square rather
// than as the exact text, so that the two forms never disagree on what a number is.
std::optional<Move> parse(const Board& board, Side side, std::string_view text) {
  auto written = read_move(text);
  if (!written) return std::nullopt;
  auto legal = moves(board, side);
  for (const auto& m : legal) {
    char sep = m.captures.empty() ? '-' : 'x';
    bool same =
        std::equal(m.path.begin(), m.path.end(), written->squares.begin(), written->squares.end());
    if (same && written->sep == sep) return m;
  }
  // The short form of a multiple jump: its ends; the separator is not compared.
  if (written->squares.size() != 2) return std::nullopt;
  int first = written->squares[0], last = written->squares[1];
  std::optional<Move> found;
  for (const auto& m : legal) {
    if (m.path.front() != first || m.path.back() != last) continue;
    if (found) return std::nullopt;  // two moves fit: the text does not say which
    found = m;
  }
  return found;
}

uint64_t perft(const Board& board, Side side, int depth) {
  if (depth <= 0) return 1;
  if (depth == 1) return count_moves(board, side);
  return count(board, side, depth);
}

}  // namespace pellix::checkers
