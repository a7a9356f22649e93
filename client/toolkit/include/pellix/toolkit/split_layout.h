// Where a splitter's bar sits and the two areas beside it.
#pragma once

#include "pellix/ui.h"

namespace pellix::toolkit {

// The share held between lo and hi; bounds outside 0..1 or crossed are mended first, and a
// share that is not a number sits in the middle of them.
float clamp_share(float share, float lo, float hi);

// The share of r's width at which the pointer at x puts the bar, held between lo and hi.
float share_at(Rect r, float x, float lo, float hi);

struct SplitAreas {
  Rect first, bar, second;
};

// r split side by side at share, with a bar bar_w wide centred on the split line.
SplitAreas split_areas(Rect r, float share, float bar_w);

}  // namespace pellix::toolkit
