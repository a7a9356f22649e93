/*
 * Checks the arithmetic of a pane split in two by a draggable bar. A share from 0 to 1 says where
 * the split lies; it is clamped to bounds, derived from a pointer position, and turned into
 * rectangles for the bar and both sides.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "pellix/toolkit/split_layout.h"

namespace pellix::toolkit {
namespace {

TEST(ClampShare, HoldsTheShareBetweenMendedBounds) {
  struct Case {
    float share, lo, hi, want;
  } cases[] = {
      {0.5f, 0.05f, 0.95f, 0.5f}, {0.01f, 0.05f, 0.95f, 0.05f}, {0.99f, 0.05f, 0.95f, 0.95f},
      {0.9f, 0.33f, 0.7f, 0.7f},  {0.2f, 0.7f, 0.33f, 0.33f},    // crossed bounds swap
      {0.5f, -1.0f, 2.0f, 0.5f},  {3.0f, -1.0f, 2.0f, 1.0f},     // bounds held to 0..1
      {NAN, 0.2f, 0.6f, 0.4f},    {INFINITY, 0.2f, 0.6f, 0.4f},  // no number: the middle
      {0.3f, NAN, NAN, 0.3f},
  };
  for (const auto& c : cases) {
    EXPECT_FLOAT_EQ(clamp_share(c.share, c.lo, c.hi), c.want) << c.share << " " << c.lo;
  }
}

TEST(ShareAt, FollowsThePointerWithinTheBounds) {
  Rect r{100, 0, 1000, 400};
  // (430 - 100) / 1000 = 0.33: the pointer is measured from the area's left edge, not from 0.
  EXPECT_FLOAT_EQ(share_at(r, 430, 0.05f, 0.95f), 0.33f);
  EXPECT_FLOAT_EQ(share_at(r, 0, 0.05f, 0.95f), 0.05f);
  EXPECT_FLOAT_EQ(share_at(r, 5000, 0.05f, 0.95f), 0.95f);
  // Dividing by a zero width is avoided by taking the middle of the bounds.
  EXPECT_FLOAT_EQ(share_at({0, 0, 0, 10}, 3, 0.2f, 0.4f), 0.3f);  // no width
}

TEST(SplitAreas, TheBarSitsOnTheSplitAndTheAreasFillTheRest) {
  SplitAreas a = split_areas({10, 20, 1000, 300}, 0.4f, 6);
  // The split lies at 10 + 0.4 * 1000 = 410 and the 6-wide bar is centred on it, from 407 to 413.
  EXPECT_FLOAT_EQ(a.bar.x, 407);
  EXPECT_FLOAT_EQ(a.first.x, 10);
  EXPECT_FLOAT_EQ(a.first.w, 397);
  EXPECT_FLOAT_EQ(a.second.x, 413);
  EXPECT_FLOAT_EQ(a.second.right(), 1010);
  EXPECT_FLOAT_EQ(a.second.h, 300);
  // At an edge the bar stays inside.
  SplitAreas e = split_areas({0, 0, 100, 10}, 0, 6);
  // Centred on 0 the bar would start at -3, so it is pushed back to 0 and leaves 100 - 6 = 94 for
  // the second area.
  EXPECT_FLOAT_EQ(e.bar.x, 0);
  EXPECT_FLOAT_EQ(e.first.w, 0);
  EXPECT_FLOAT_EQ(e.second.w, 94);
  // A bar wider than the area takes all of it.
  SplitAreas n = split_areas({0, 0, 4, 10}, 0.5f, 6);
  EXPECT_FLOAT_EQ(n.bar.w, 4);
  EXPECT_FLOAT_EQ(n.first.w + n.second.w, 0);
}

}  // namespace
}  // namespace pellix::toolkit
