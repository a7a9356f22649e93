// Where the board and the panel go in a window of a given size.
#pragma once

#include "pellix/ui.h"

namespace pellix::checkers {

struct Layout {
  bool wide = false;  // the panel stands right of the board, else under it
  pellix::Rect board;
  pellix::Rect panel;
};

// w and h: the window's content; c: a control's height; g: the widgets' gap. `roomy`: the
// panel lists past games, which want more of the width than the game's panel.
Layout layout(float w, float h, float c, float g, bool roomy = false);

}  // namespace pellix::checkers
