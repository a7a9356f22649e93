// The six pages of the Toolbox, one facility each. Each draws into its area and keeps what
// it changes in the held values.
#pragma once

#include <cstdint>
#include <string>

#include "held.h"
#include "pellix/link.h"
#include "pellix/runtime.h"
#include "pellix/ui.h"

namespace pellix::toolbox {

// What the pages keep between frames that is not worth handing over.
struct Scratch {
  float widgets_h = 0;  // content heights of the last frame, for scrolling
  float station_h = 0;
  float files_h = 0;
  std::string selection;  // the line log's selected text
};

// The pages that may not fit return the height they used.
float widgets_page(pellix::Ui& ui, pellix::Rect area, Held& held);
void drawing_page(pellix::Ui& ui, pellix::Rect area, Held& held);
void scene_page(pellix::Ui& ui, pellix::Rect area, Held& held);
float station_page(pellix::Ui& ui, pellix::Rect area, pellix::Link& link);
float files_page(pellix::Ui& ui, pellix::Rect area, Held& held, pellix::Files& files);
void messenger_page(pellix::Ui& ui, pellix::Rect area, Held& held, Scratch& scratch,
                    int64_t now_ms);

// Where the list ends and the log begins on a page wide enough for both.
inline constexpr float kMessengerWide = 520;

}  // namespace pellix::toolbox
