/*
 * Checks the rules engine from the bottom up: square numbers, board text, move lists, applying a
 * move, parsing and counts of whole move trees. Most tests place a few pieces, ask for the legal
 * moves of one side and compare their notation, so both the content and the order of the lists are
 * fixed. Parsed or listed moves are then applied and the resulting board compared. The closing
 * count runs over the full tree from the opening and catches errors that the small positions miss.
 */
#include "rules.h"

#include <gtest/gtest.h>

using namespace pellix::checkers;

namespace {

using Placed = std::pair<int, Piece>;
// The letters match the board text: lower case for men, upper case for kings.
constexpr Piece b = Piece::black_man, w = Piece::white_man, B = Piece::black_king,
                W = Piece::white_king;

// Starts from an empty board, so squares that are not named stay empty.
Board board_with(std::initializer_list<Placed> pieces) {
  Board board;
  for (auto [sq, p] : pieces) board.put(sq, p);
  return board;
}

// Keeps the order of the move list, which the comparisons below rely on.
std::vector<std::string> notations(const Board& board, Side side) {
  std::vector<std::string> out;
  for (const auto& m : moves(board, side)) out.push_back(notation(m));
  return out;
}

using List = std::vector<std::string>;

TEST(Squares, RowsAndColumns) {
  // Only squares where row plus column is odd are in play, so (0, 0) has no number. Rows and
  // columns count from 0, squares from 1, four to a row: 5 is the first of the second row, at (1,
  // 0).
  EXPECT_EQ(square(0, 0), std::nullopt);
  EXPECT_EQ(square(0, 1), 1);
  EXPECT_EQ(square(7, 6), 32);
  EXPECT_EQ(square(-1, 1), std::nullopt);
  EXPECT_EQ(square(8, 1), std::nullopt);
  EXPECT_EQ(square(3, 8), std::nullopt);
  EXPECT_EQ(rc(1), (RowCol{0, 1}));
  EXPECT_EQ(rc(5), (RowCol{1, 0}));
  EXPECT_EQ(rc(32), (RowCol{7, 6}));
  for (int n = 1; n <= 32; ++n) {
    auto [row, col] = rc(n);
    EXPECT_EQ((row + col) % 2, 1) << n;
    EXPECT_EQ(square(row, col), n);
  }
}

TEST(Board, TextAndPieces) {
  // One character per square, from 1 to 32: Black fills 1 to 12, 13 to 20 are empty and White
  // fills 21 to 32.
  EXPECT_EQ(to_text(new_board()), "bbbbbbbbbbbb........wwwwwwwwwwww");
  auto board = board_with({{1, b}, {2, w}, {3, B}, {32, W}});
  EXPECT_EQ(to_text(board), "bwB............................W");
  EXPECT_EQ(from_text(to_text(board)), board);
  EXPECT_EQ(from_text("bwB"), std::nullopt);
  EXPECT_EQ(from_text("x..............................."), std::nullopt);
  // Squares 0 and 33 lie just outside the board and read as empty.
  EXPECT_EQ(board.at(0), Piece::none);
  EXPECT_EQ(board.at(33), Piece::none);
  board.put(3, Piece::none);
  EXPECT_EQ(board.at(3), Piece::none);
}

TEST(Moves, OpeningInOrder) {
  // Moves are ordered by the square they leave, then by the square they reach. Black moves towards
  // the higher numbers and White towards the lower.
  EXPECT_EQ(notations(new_board(), Side::black),
            (List{"9-13", "9-14", "10-14", "10-15", "11-15", "11-16", "12-16"}));
  EXPECT_EQ(notations(new_board(), Side::white),
            (List{"21-17", "22-17", "22-18", "23-18", "23-19", "24-19", "24-20"}));
}

TEST(Moves, CaptureIsCompulsoryAnywhere) {
  // 10x19 takes 15; the man on 1 could step, and must not.
  auto board = board_with({{1, b}, {10, b}, {15, w}});
  EXPECT_EQ(notations(board, Side::black), (List{"10x19"}));
  auto m = moves(board, Side::black)[0];
  EXPECT_EQ(m.captures, (Squares{15}));
  board = board_with({{1, b}, {5, w}, {10, b}, {15, w}, {23, w}});
  // A capture has to be carried through: from 19 the man can still take 23, so 10x19 alone is not
  // offered. The man on 1 cannot take 5, which stands on the edge.
  EXPECT_EQ(notations(board, Side::black), (List{"10x19x26"}));
  // Any complete sequence is legal, not only the longest.
  board = board_with({{2, b}, {6, w}, {10, b}, {15, w}, {23, w}});
  // The single jump 2x9 is listed beside the double one.
  EXPECT_EQ(notations(board, Side::black), (List{"2x9", "10x19x26"}));
}

TEST(Moves, MenGoForwardOnlyKingsBothWays) {
  // The white man on 15 is behind the black piece on 19, with 10 empty beyond it.
  EXPECT_EQ(notations(board_with({{19, b}, {15, w}}), Side::black), (List{"19-23", "19-24"}));
  EXPECT_EQ(notations(board_with({{19, B}, {15, w}}), Side::black), (List{"19x10"}));
  // The two forward squares come before the two backward ones, so a king's list is not in
  // numerical order.
  EXPECT_EQ(notations(board_with({{19, B}}), Side::black),
            (List{"19-23", "19-24", "19-15", "19-16"}));
  EXPECT_EQ(notations(board_with({{15, w}, {19, b}}), Side::white), (List{"15-10", "15-11"}));
  EXPECT_EQ(notations(board_with({{15, W}, {10, b}}), Side::white), (List{"15x6"}));
}

TEST(Moves, CrowningEndsTheJump) {
  // 22x31 crowns; a king on 31 could go on over 27, a man that just crowned may not.
  auto board = board_with({{22, b}, {26, w}, {27, w}});
  auto list = moves(board, Side::black);
  ASSERT_EQ(list.size(), 1u);
  EXPECT_EQ(notation(list[0]), "22x31");
  // The man on 26 is gone, the one on 27 remains, and the piece on 31 is now a king.
  auto after = apply(board, list[0]);
  EXPECT_EQ(after, board_with({{31, B}, {27, w}}));
  // A king goes on.
  EXPECT_EQ(notations(board_with({{22, B}, {26, w}, {27, w}}), Side::black), (List{"22x31x24"}));
}

TEST(Moves, ATakenPieceIsNotJumpedTwice) {
  // After 10x19 the king could jump 15 again, back to 10 which it left.
  EXPECT_EQ(notations(board_with({{10, B}, {15, w}}), Side::black), (List{"10x19"}));
}

// The four white men stand in a ring, which the king can go round either way.
TEST(Moves, KingLoopsBackToItsOwnSquare) {
  auto board = board_with({{10, B}, {14, w}, {15, w}, {22, w}, {23, w}});
  auto list = moves(board, Side::black);
  ASSERT_EQ(list.size(), 2u);
  // The last jump lands on 10, so the king's own starting square must count as empty while it is
  // moving.
  EXPECT_EQ(notation(list[0]), "10x17x26x19x10");
  EXPECT_EQ(notation(list[1]), "10x19x26x17x10");
  // The captures are listed by square number, not in the order taken: this path takes 14, 22, 23
  // and then 15.
  EXPECT_EQ(list[0].captures, (Squares{14, 15, 22, 23}));
  auto before = board;
  // The path starts and ends on 10, so apply must clear the starting square before it sets the
  // piece down, or the king would vanish.
  EXPECT_EQ(apply(board, list[0]), board_with({{10, B}}));
  EXPECT_EQ(board, before);  // apply leaves its board alone
}

TEST(Apply, StepsCapturesAndCrowning) {
  // Covers a plain step, crowning for each side, a king that leaves the last row and stays a king,
  // and a double capture that removes both men.
  struct Case {
    Board board;
    Side side;
    const char* move;
    Board after;
  } cases[] = {
      {new_board(), Side::black, "11-15", *from_text("bbbbbbbbbb.b..b.....wwwwwwwwwwww")},
      {board_with({{25, b}}), Side::black, "25-29", board_with({{29, B}})},
      {board_with({{8, w}}), Side::white, "8-4", board_with({{4, W}})},
      {board_with({{29, B}}), Side::black, "29-25", board_with({{25, B}})},
      {board_with({{10, b}, {15, w}, {23, w}}), Side::black, "10x19x26", board_with({{26, b}})},
  };
  for (const auto& c : cases) {
    // The move goes through parse, so a case whose move is not legal stops here and never reaches
    // apply.
    auto m = parse(c.board, c.side, c.move);
    ASSERT_TRUE(m) << c.move;
    EXPECT_EQ(to_text(apply(c.board, *m)), to_text(c.after)) << c.move;
  }
  // A path too short to be a move, or from an empty square, changes nothing.
  EXPECT_EQ(apply(new_board(), Move{{11}, {}}), new_board());
  EXPECT_EQ(apply(new_board(), Move{{15, 19}, {}}), new_board());
}

TEST(Parse, FullAndShortForms) {
  // 15 can reach 31 by 22 or by 24 when White stands on 18, 19, 26 and 27.
  auto two = board_with({{15, b}, {18, w}, {19, w}, {26, w}, {27, w}});
  // Only one route leads to 31 here, so the short form 15x31 names a single move. With both routes
  // open it fits two moves and is refused, as is 10x10 for the king that can go round either way.
  auto one = board_with({{15, b}, {19, w}, {27, w}});
  struct Case {
    Board board;
    const char* text;
    // Holds the full notation of the move expected, or nothing when the text must be refused.
    std::optional<std::string> want;
  } cases[] = {
      {one, "15x24x31", "15x24x31"},
      {one, "15x31", "15x24x31"},
      {one, "15-31", "15x24x31"},    // the separator is not compared
      {one, "15x24", std::nullopt},  // a sequence stops only where no jump is left
      {two, "15x31", std::nullopt},
      {two, "15x22x31", "15x22x31"},
      {two, "15x24x31", "15x24x31"},
      {new_board(), "11x15", "11-15"},
      {new_board(), "11-15", "11-15"},
      {new_board(), "11-18", std::nullopt},
      {new_board(), "22-18", std::nullopt},  // White's move, Black to play
      {new_board(), "11 - 15", std::nullopt},
      {new_board(), "11-15-", std::nullopt},
      {new_board(), "", std::nullopt},
      {new_board(), "x", std::nullopt},
      {new_board(), "11", std::nullopt},
      // Numbers count by value, in both forms: leading zeros change nothing.
      {new_board(), "09-13", "9-13"},
      {new_board(), "009-13", "9-13"},
      {new_board(), "011-015", "11-15"},
      {one, "15x031", "15x24x31"},
      {one, "015x024x031", "15x24x31"},
      {one, "15x24-31", std::nullopt},  // one separator throughout
      {new_board(), "0-13", std::nullopt},
      {new_board(), "109-13", std::nullopt},
      {new_board(), "+9-13", std::nullopt},
      {new_board(), "9--13", std::nullopt},
      {board_with({{10, B}, {14, w}, {15, w}, {22, w}, {23, w}}), "10x10", std::nullopt},
  };
  for (const auto& c : cases) {
    auto m = parse(c.board, Side::black, c.text);
    // Comparing the notation shows that a short form was filled out with the squares in between.
    EXPECT_EQ(m ? std::optional(notation(*m)) : std::nullopt, c.want) << c.text;
  }
  // Builds a text of 1001 numbers, far more than a path can hold, which must be refused without
  // trouble.
  std::string longer_than_any_path = "9";
  for (int i = 0; i < 1000; ++i) longer_than_any_path += "-13";
  EXPECT_FALSE(parse(new_board(), Side::black, longer_than_any_path));
}

TEST(Perft, CountsFromTheOpening) {
  // The index is the depth. Depth 0 counts the position itself as 1, and depth 2 gives 49 because
  // each of Black's 7 openings leaves White 7 replies on average.
  const uint64_t counts[] = {1, 7, 49, 302, 1469, 7361, 36768, 179740};
  // Each depth is counted anew from the opening, so the first one that fails shows how many moves
  // deep the error lies.
  for (int depth = 0; depth < 8; ++depth) {
    EXPECT_EQ(perft(new_board(), Side::black, depth), counts[depth]) << depth;
  }
}

}  // namespace
