/*
 * Checks the layout helpers against RecordingUi, which notes each widget with its rectangle so the
 * tests can read it back. split_row() divides one row by weights, and Column stacks rows downwards
 * and keeps count of the height used. fit_or_scroll() and too_small() decide how, or whether, a
 * page is drawn in the area it has. keep_chars(), the filter for typed text, is tested here as
 * well.
 */
#include <gtest/gtest.h>

#include "pellix/testing/recording_ui.h"
#include "pellix/ui.h"

using namespace pellix;
using pellix::testing::RecordingUi;

namespace {

void expect_rect(Rect got, Rect want) {
  EXPECT_FLOAT_EQ(got.x, want.x);
  EXPECT_FLOAT_EQ(got.y, want.y);
  EXPECT_FLOAT_EQ(got.w, want.w);
  EXPECT_FLOAT_EQ(got.h, want.h);
}

TEST(Layout, SplitRowByWeightsWithGaps) {
  // The gap comes off first: 306 - 6 leaves 300, split 2 : 1 into 200 and 100, and the second part
  // starts at 10 + 200 + 6.
  auto two = split_row({10, 5, 306, 24}, {2, 1}, 6);
  ASSERT_EQ(two.size(), 2u);
  expect_rect(two[0], {10, 5, 200, 24});
  expect_rect(two[1], {216, 5, 100, 24});

  auto three = split_row({0, 0, 412, 24}, {1, 2, 1}, 6);
  expect_rect(three[0], {0, 0, 100, 24});
  expect_rect(three[1], {106, 0, 200, 24});
  expect_rect(three[2], {312, 0, 100, 24});

  // The last part ends at the right edge whatever the rounding.
  auto thirds = split_row({0, 0, 100, 24}, {1, 1, 1}, 5);
  EXPECT_FLOAT_EQ(thirds[2].right(), 100);

  EXPECT_TRUE(split_row({0, 0, 100, 24}, std::vector<float>{}, 6).empty());
  // Here 4 - 6 leaves less than nothing to share, and the widths must stop at zero instead of
  // turning negative.
  for (Rect r : split_row({0, 0, 4, 24}, {1, 1}, 6)) EXPECT_GE(r.w, 0);  // narrower than the gap
}

TEST(Layout, ColumnPlacesEachControlUnderTheLast) {
  RecordingUi ui;
  Column col(ui, {6, 40, 300, 400});
  expect_rect(col.next(), {6, 40, 300, 24});
  EXPECT_FLOAT_EQ(col.used(), 24);
  auto row = col.row({2, 1});
  expect_rect(row[0], {6, 70, 196, 24});
  expect_rect(row[1], {208, 70, 98, 24});
  // The row ends at 94. The usual gap of 6 and these 10 put the next control at 110.
  col.space(10);
  expect_rect(col.next(50), {6, 110, 300, 50});
  // Counts from the column's top to the end of the last control, without a gap after it: 110 + 50
  // - 40.
  EXPECT_FLOAT_EQ(col.used(), 120);
  // rest() only reports what is left and takes nothing, which is why the hint below lands at the
  // same y of 166.
  expect_rect(col.rest(), {6, 166, 300, 274});

  // A hint takes the height its wrapped text needs: 50 characters at 300 / 7 = 42 a line.
  float h = col.hint(std::string(20, 'a') + " " + std::string(29, 'b'));
  EXPECT_FLOAT_EQ(h, 2 * RecordingUi::kLine);
  expect_rect(ui.find("hint").back()->rect, {6, 166, 300, 36});
  EXPECT_FLOAT_EQ(col.used(), 162);
}

// Strong text wraps wider than the regular measure: the column must move on by what the
// widget used, or the next control overlaps it.
TEST(Layout, ColumnMovesOnByTheHeightTextUsed) {
  struct WideStrong : RecordingUi {
    float text(Rect r, std::string_view t, const TextOpts& o) override {
      float h = RecordingUi::text(r, t, o);
      return o.strong ? 2 * h : h;
    }
  } ui;
  Column col(ui, {0, 0, 300, 400});
  EXPECT_FLOAT_EQ(col.text("Your move", {.strong = true}), 2 * RecordingUi::kLine);
  expect_rect(col.next(), {0, 2 * RecordingUi::kLine + RecordingUi::kGap, 300, 24});
}

TEST(Layout, FitOrScrollUsesTheHeightOfTheFrameBefore) {
  RecordingUi ui;
  // The caller keeps this height from one frame to the next; fit_or_scroll() reads it to decide
  // and then stores the new measure in it.
  float last_h = 0;
  float content = 150;
  auto frame = [&] {
    ui.frame(400, 300, [&] {
      fit_or_scroll(
          ui, {0, 0, 200, 100}, last_h,
          [&](Rect r) {
            ui.label({r.x, r.y, r.w, 18}, "top", {});
            return content;
          },
          "page");
    });
  };
  frame();  // nothing measured yet: drawn straight, and measured
  EXPECT_TRUE(ui.find("scroll").empty());
  EXPECT_FLOAT_EQ(last_h, 150);
  frame();  // too high for the area: scrolls, with the height measured before
  ASSERT_EQ(ui.find("scroll").size(), 1u);
  EXPECT_FLOAT_EQ(ui.find("scroll")[0]->content_h, 150);
  EXPECT_EQ(ui.with_text("top")->area, "scroll:page");
  // The third frame still decides by the stored 150, which is above 100, and stores 80. Only the
  // fourth sees that 80 fits and draws straight.
  content = 80;
  frame();  // still scrolls this once: it measured 80
  frame();
  EXPECT_TRUE(ui.find("scroll").empty());
}

TEST(Layout, TooSmall) {
  struct Case {
    float w, h;
    bool small;
    bool hint;
  } cases[] = {
      {200, 120, false, false}, {199, 500, true, true}, {500, 119, true, true},
      {40, 16, true, true},     {39, 100, true, false}, {30, 10, true, false},
  };
  for (const auto& c : cases) {
    RecordingUi ui;
    bool small = false;
    ui.frame(c.w, c.h, [&] { small = too_small(ui, c.w, c.h); });
    EXPECT_EQ(small, c.small) << c.w << "x" << c.h;
    EXPECT_EQ(ui.shows("Make this window larger to use it."), c.hint) << c.w << "x" << c.h;
    EXPECT_EQ(ui.widgets().size(), c.hint ? 1u : 0u);
  }
  RecordingUi ui;
  // A caller may set its own minimum, with the same rule at the edge.
  EXPECT_TRUE(too_small(ui, 239, 500, 240, 180));
  EXPECT_FALSE(too_small(ui, 240, 180, 240, 180));
}

// keep_chars() filters character by character and does not check that a number makes sense: the
// trailing plus in "-14.074+" stays. The callsign class also turns letters into capitals, while
// hex keeps their case.
TEST(Layout, CharClasses) {
  EXPECT_EQ(keep_chars("14.074 MHz", Chars::digits), "14074");
  EXPECT_EQ(keep_chars("-14.074+x", Chars::decimal), "14.074");
  EXPECT_EQ(keep_chars("-14.074+x", Chars::signed_decimal), "-14.074+");
  EXPECT_EQ(keep_chars("k1abc/p-9 !\xc3\xa9", Chars::callsign), "K1ABC/P-9");
  EXPECT_EQ(keep_chars("0xDEADbeefg", Chars::hex), "0DEADbeef");
  EXPECT_EQ(keep_chars("any \xc3\xa9\n\tx", Chars::any), "any \xc3\xa9\n\tx");
  // Split in two because a hex escape takes in every hex digit after it, so "\x85b" would be read
  // as one escape. The bytes c2 85 are one control character and go together; line breaks and
  // tabs, as in the check above, stay.
  EXPECT_EQ(keep_chars("a\x01\x7f\xc2\x85"
                       "b",
                       Chars::any),
            "ab");  // controls go
  EXPECT_EQ(keep_chars("\xc3\xa9", Chars::digits), "");
}

}  // namespace
