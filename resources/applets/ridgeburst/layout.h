// Where the field, the aim bar and the side panel go in a window of a given size.
#pragma once

#include "pellix/rect.h"

namespace pellix::ridgeburst {

struct Layout {
  bool wide = false;  // the panel stands right of the field, else under the aim bar
  pellix::Rect field;
  pellix::Rect aim;
  pellix::Rect panel;
};

// w and h: the window's content; c: a control's height; g: the widgets' gap; aim_h: the
// aim bar's height (as measured on the frame before).
Layout layout(float w, float h, float c, float g, float aim_h);

// The aim bar's height before it was ever measured.
inline float first_aim_height(float c, float g) { return 4 * c + 3 * g; }

}  // namespace pellix::ridgeburst
