/*
 * Checks how moves, setups and whole games are packed into bits and read back. Records go through
 * pack and unpack, and the rules engine supplies a real game for the round trip. Values out of
 * range must be refused both when packing and when unpacking.
 */
#include "formats.h"

#include <gtest/gtest.h>

#include "rules.h"

using pellix::Value;

namespace {

TEST(Formats, WidthsOnTheAir) {
  auto move = pellix::checkers::formats::Move()->pack({{"path", {11, 15}}});
  ASSERT_TRUE(move) << move.error;
  // A 4-bit count and two squares of 5 bits each make 14 bits, which round up to two bytes.
  EXPECT_EQ(move.bits, 14u);
  EXPECT_EQ(move.bytes.size(), 2u);
  EXPECT_EQ(pellix::checkers::formats::Setup()->pack({{"host_plays", "white"}}).bits, 1u);
  // An empty game still costs 10 bits.
  EXPECT_EQ(pellix::checkers::formats::Game()->pack({{"moves", Value::array()}}).bits, 10u);
}

TEST(Formats, AGameTravelsWhole) {
  // A game played out by always taking the last legal move, sent as its paths.
  auto board = pellix::checkers::new_board();
  auto side = pellix::checkers::Side::black;
  Value paths = Value::array();
  // The cap keeps the loop finite if this way of playing never runs out of moves.
  for (int ply = 0; ply < 200; ++ply) {
    auto list = pellix::checkers::moves(board, side);
    if (list.empty()) break;
    const auto& m = list.back();
    paths.push_back(Value(std::vector<int>(m.path.begin(), m.path.end())));
    board = pellix::checkers::apply(board, m);
    side = pellix::checkers::other(side);
  }
  Value game = {{"moves", paths}};
  auto p = pellix::checkers::formats::Game()->pack(game);
  ASSERT_TRUE(p) << p.error;
  auto u = pellix::checkers::formats::Game()->unpack(p.bytes);
  ASSERT_TRUE(u) << u.error;
  // Comparing the whole record shows that the order of the moves and each square on their paths
  // survive.
  EXPECT_EQ(u.record, game);
}

TEST(Formats, RefusesWhatIsNotASquarePath) {
  EXPECT_FALSE(pellix::checkers::formats::Move()->pack({{"path", {0, 5}}}));
  // A path holds at most 12 squares, so 13 is refused although each square in it is valid.
  EXPECT_FALSE(pellix::checkers::formats::Move()->pack({{"path", std::vector<int>(13, 1)}}));
  EXPECT_FALSE(pellix::checkers::formats::Setup()->pack({{"host_plays", "red"}}));
  // Counts 13 to 15 fit the 4 bits and are still refused.
  EXPECT_EQ(pellix::checkers::formats::Move()->unpack(std::string(8, '\xf0')).error,
            "path: 15 is past its bound");
}

}  // namespace
