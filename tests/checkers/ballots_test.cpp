// The three-move openings: each one legal from the opening, no two alike, and the list
// the same as the derivation it says it is.
#include <gtest/gtest.h>

#include <bit>
#include <set>

#include "ballots.h"

namespace pellix::checkers {
namespace {

// Material from the side to move's view, with captures played out past the depth.
int search(const Board& b, Side s, int depth, int alpha, int beta) {
  // Negamax: each call returns the score for the side to move, so the score of a reply is negated
  // on its way back up.
  std::vector<Move> list = moves(b, s);
  if (list.empty()) return -10000;
  // Testing the first move is enough, because a capture is compulsory and the list then holds
  // nothing but captures. While one is pending the search goes on, with depth falling below zero.
  if (depth <= 0 && list.front().captures.empty()) {
    auto men = [&](uint32_t side) {
      return 100 * std::popcount(side & ~b.kings) + 140 * std::popcount(side & b.kings);
    };
    int black = men(b.black), white = men(b.white);
    return s == Side::black ? black - white : white - black;
  }
  for (const Move& m : list) {
    // The bounds are negated and swapped because the opponent's best is this side's worst. Once
    // alpha reaches beta the remaining moves cannot change the result.
    alpha = std::max(alpha, -search(apply(b, m), other(s), depth - 1, -beta, -alpha));
    if (alpha >= beta) break;
  }
  return alpha;
}

TEST(Ballots, EachIsThreeLegalMovesFromTheOpeningAndNoTwoAreAlike) {
  std::set<std::string> positions;
  for (std::string_view ballot : ballots()) {
    SCOPED_TRACE(std::string(ballot));
    Game g;
    std::string written;
    size_t start = 0;
    for (int i = 0; i < 3; ++i) {
      // The last move has no space after it, so find gives npos and the minimum turns that into
      // the length. For "9-13 21-17 5-9", 14 characters long, start goes 0, 5, 11, 15; ending at
      // or past 14 shows that no fourth move follows.
      size_t end = std::min(ballot.find(' ', start), ballot.size());
      std::string text(ballot.substr(start, end - start));
      auto m = parse(g.board, g.to_move, text);
      ASSERT_TRUE(m);
      EXPECT_EQ(notation(*m), text);  // written whole, as the notation writes it
      play(g, *m);
      start = end + 1;
    }
    EXPECT_GE(start, ballot.size());
    EXPECT_EQ(g.to_move, Side::white);
    positions.insert(to_text(g.board));
  }
  EXPECT_EQ(ballots().size(), 174u);
  EXPECT_EQ(positions.size(), ballots().size());
}

TEST(Ballots, AreThePositionsThreeMovesInWhereNoManIsLostByForce) {
  std::set<std::string> listed, derived, lost;
  for (size_t i = 0; i < ballots().size(); ++i) listed.insert(to_text(ballot_game(i).board));
  Board start = new_board();
  for (const Move& a : moves(start, Side::black)) {
    Board one = apply(start, a);
    for (const Move& b : moves(one, Side::white)) {
      Board two = apply(one, b);
      for (const Move& c : moves(two, Side::black)) {
        Board three = apply(two, c);
        // White is to move after three plies. The window is wider than the score of a lost game,
        // so the value is exact, and zero means that neither side has won material.
        bool even = search(three, Side::white, 8, -100000, 100000) == 0;
        (even ? derived : lost).insert(to_text(three));
      }
    }
  }
  // These are sets of positions, so move orders that meet in the same position count once. The 216
  // split into 174 listed and 42 lost.
  EXPECT_EQ(derived.size() + lost.size(), 216u);
  EXPECT_EQ(lost.size(), 42u);
  EXPECT_EQ(listed, derived);
}

TEST(Ballots, AGameFromOneIsThreeMovesInAndTheIndexWraps) {
  Game g = ballot_game(0);
  EXPECT_EQ(g.history, (std::vector<std::string>{"9-13", "21-17", "5-9"}));
  // One past the last index comes back to the first ballot.
  EXPECT_EQ(ballot_game(ballots().size()).history, g.history);
  Game capture = ballot_game(7);
  EXPECT_EQ(capture.history.back(), "13x22");
}

}  // namespace
}  // namespace pellix::checkers
