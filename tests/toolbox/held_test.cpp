/*
 * Checks how take_handover fills a Held from a value handed over by an earlier run, how handover
 * writes one out, and the helpers percent_text and add_dot. A table of cases compares six plain
 * fields after each handover; a refused value must leave that field's default. Separate tests
 * cover null, the dot list and the full round trip. Each test builds its own state, so their order
 * does not matter.
 */
#include "held.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>

using pellix::Value;
using pellix::toolbox::Dot;
using pellix::toolbox::Held;

namespace {

// The defaults are what a fresh Held must show when nothing handed passes, with runs at 1 because
// the handover itself counts as a run. Cases fill the fields by position, so reordering them would
// shift the expectations.
struct HandoverCase {
  const char* what;
  Value handed;
  int tab = 1;
  const char* name = "world";
  bool shout = false;
  double level = 0.5;
  int choice = 1;
  int64_t runs = 1;
};

// gtest registers these under Cases/Handover, so they stay apart from the plain TESTs named
// Handover below.
class Handover : public testing::TestWithParam<HandoverCase> {};

TEST_P(Handover, TakesOnlyWhatPassesItsCheck) {
  const HandoverCase& c = GetParam();
  Held held;
  held.shout = true;  // a handover without a true shout turns it off
  pellix::toolbox::take_handover(held, c.handed);
  EXPECT_EQ(held.tab, c.tab);
  EXPECT_EQ(held.name, c.name);
  EXPECT_EQ(held.shout, c.shout);
  EXPECT_DOUBLE_EQ(held.level, c.level);
  EXPECT_EQ(held.choice, c.choice);
  EXPECT_EQ(held.runs, c.runs);
}

// A run count already at this value must stay there, since adding one would overflow.
constexpr int64_t kMax = std::numeric_limits<int64_t>::max();

// The bounds sit on both sides: tab 6 is taken, 0 and 7 are not; choice 3 is taken, 4 is not.
// Level accepts an integer 1 as 1.0, while tab, choice and runs refuse 2.0. Runs 3 becomes 4; a
// refused -3 leaves 0, which becomes 1.
INSTANTIATE_TEST_SUITE_P(
    Cases, Handover,
    testing::Values(
        HandoverCase{"every value good",
                     {{"tab", 6},
                      {"name", "Ann"},
                      {"shout", true},
                      {"level", 0.25},
                      {"choice", 3},
                      {"runs", 3}},
                     6,
                     "Ann",
                     true,
                     0.25,
                     3,
                     4},
        HandoverCase{"an empty record", Value::object()}, HandoverCase{"not a record", Value(42)},
        HandoverCase{"tab past the last", {{"tab", 7}}},
        HandoverCase{"tab of a float type", {{"tab", 2.0}}},
        HandoverCase{"tab as a text", {{"tab", "2"}}}, HandoverCase{"tab 0", {{"tab", 0}}},
        HandoverCase{"level above 1", {{"level", 1.5}}},
        HandoverCase{"level below 0", {{"level", -0.01}}},
        HandoverCase{"level as a text", {{"level", "0.3"}}},
        HandoverCase{"level 1 of an integer type", {{"level", 1}}, 1, "world", false, 1.0},
        HandoverCase{"choice of a float type", {{"choice", 2.0}}},
        HandoverCase{"choice past the last", {{"choice", 4}}},
        HandoverCase{"name not a text", {{"name", 12}}},
        HandoverCase{"shout as a text", {{"shout", "true"}}},
        HandoverCase{"shout as 1", {{"shout", 1}}},
        HandoverCase{"runs of a float type", {{"runs", 2.0}}},
        HandoverCase{"runs as a text", {{"runs", "5"}}},
        HandoverCase{"runs below 0", {{"runs", -3}}},
        HandoverCase{
            "runs at the largest integer", {{"runs", kMax}}, 1, "world", false, 0.5, 1, kMax}),
    [](const auto& info) {
      std::string n = info.param.what;
      // gtest allows only letters, digits and underscores in these names, so "tab 0" becomes
      // tab_0. Labels must still differ after that.
      for (char& ch : n)
        if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
      return n;
    });

// Null is not an empty record: {} turns shout off and counts a run, null does neither.
TEST(Handover, NothingHandedChangesNothing) {
  Held held;
  held.shout = true;
  held.dots = {{1, 2}};
  pellix::toolbox::take_handover(held, nullptr);
  EXPECT_TRUE(held.shout);
  EXPECT_EQ(held.runs, 0);
  EXPECT_EQ(held.dots.size(), 1u);
}

// Of five entries the first and last survive, in order; a missing y, a text x and a bare 7 each
// drop their entry alone.
TEST(Handover, DotsKeepOnlyRecordsWithNumericXAndY) {
  Held held;
  Value dots = Value::array({Value{{"x", 1}, {"y", 2}}, Value{{"x", 3}},
                             Value{{"x", "4"}, {"y", 5}}, Value(7), Value{{"x", 6.5}, {"y", -1}}});
  pellix::toolbox::take_handover(held, {{"dots", dots}});
  ASSERT_EQ(held.dots.size(), 2u);
  EXPECT_EQ(held.dots[0].x, 1);
  EXPECT_EQ(held.dots[0].y, 2);
  EXPECT_EQ(held.dots[1].x, 6.5);
  EXPECT_EQ(held.dots[1].y, -1);
}

TEST(Handover, DotsThatAreNotAListLeaveTheDots) {
  Held held;
  held.dots = {{1, 2}};
  pellix::toolbox::take_handover(held, {{"dots", {{"x", 1}, {"y", 2}}}});
  EXPECT_EQ(held.dots.size(), 1u);
}

// 250 handed less the 200 kept drops x 0 to 49, so 50 comes first.
TEST(Handover, TooManyDotsKeepTheNewest) {
  Value dots = Value::array();
  for (int i = 0; i < 250; ++i) dots.push_back({{"x", i}, {"y", 0}});
  Held held;
  pellix::toolbox::take_handover(held, {{"dots", dots}});
  ASSERT_EQ(held.dots.size(), pellix::toolbox::kMaxDots);
  EXPECT_EQ(held.dots.front().x, 50);
  EXPECT_EQ(held.dots.back().x, 249);
}

TEST(Handover, WhatSaveGivesComesBackWithOneMoreRun) {
  Held before;
  before.tab = 3;
  before.name = "Bo";
  before.shout = true;
  before.level = 0.75;
  before.choice = 2;
  before.notes = "one\ntwo";
  before.runs = 4;
  before.dots = {{10.5, 20}, {30, 40.25}};
  Held after;
  pellix::toolbox::take_handover(after, pellix::toolbox::handover(before));
  EXPECT_EQ(after.tab, 3);
  EXPECT_EQ(after.name, "Bo");
  EXPECT_TRUE(after.shout);
  EXPECT_EQ(after.level, 0.75);
  EXPECT_EQ(after.choice, 2);
  EXPECT_EQ(after.notes, "one\ntwo");
  EXPECT_EQ(after.runs, 5);
  ASSERT_EQ(after.dots.size(), 2u);
  EXPECT_EQ(after.dots[1].y, 40.25);
}

// In doubles 0.285 * 100 falls just below 28.5, so rounding that product directly would give 28;
// 29 is expected.
TEST(Percent, RoundsHalfUp) {
  struct {
    double level;
    const char* text;
  } cases[] = {{0.555, "56 %"}, {0.5, "50 %"},   {0.0, "0 %"},   {1.0, "100 %"},
               {0.554, "55 %"}, {0.285, "29 %"}, {0.004, "0 %"}, {0.005, "1 %"}};
  for (const auto& c : cases) EXPECT_EQ(pellix::toolbox::percent_text(c.level), c.text) << c.level;
}

// Dots with x 0 to 199 fit; adding 200 pushes out 0 and leaves 1 to 200.
TEST(Dots, The201stRemovesTheFirst) {
  std::vector<Dot> dots;
  for (int i = 0; i < 200; ++i) pellix::toolbox::add_dot(dots, {static_cast<double>(i), 0});
  ASSERT_EQ(dots.size(), 200u);
  EXPECT_EQ(dots.front().x, 0);
  pellix::toolbox::add_dot(dots, {200, 0});
  ASSERT_EQ(dots.size(), 200u);
  EXPECT_EQ(dots.front().x, 1);
  EXPECT_EQ(dots.back().x, 200);
}

}  // namespace
