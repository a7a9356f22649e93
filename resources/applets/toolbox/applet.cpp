/*
 * Shows one page at a time, picked by held_.tab, which counts from 1. opened() and a press in the
 * tab row both change that number after a range check, and draw() hands the space under the row to
 * draw_page(). What the pages keep between frames sits in held_ and scratch_, passed in on each
 * draw.
 */
#include "applet.h"

namespace pellix::toolbox {

using pellix::Rect;

pellix::AppletInfo info() {
  pellix::AppletInfo i;
  i.name = "toolbox";
  i.title = "Toolbox";
  i.icon = "v1 #4a6478 #000 #c83c28 #801e14 B01 R28Suq R38aue r14AUso L14OSOKeKeS R1UaYg";
  i.menu = "";
  i.width = 640;
  i.height = 480;
  i.needs = 2;
  return i;
}

void Toolbox::opened(const pellix::Value& args) {
  auto tab = pellix::as_integer(pellix::field(args, "tab"));
  // The range is checked before the cast, so a huge number cannot shrink into a valid tab; a
  // missing or bad one leaves the page as it was.
  if (tab && *tab >= 1 && *tab <= kTabs) held_.tab = static_cast<int>(*tab);
}

void Toolbox::draw(float w, float h) {
  pellix::Ui& ui = host_.ui;
  if (pellix::too_small(ui, w, h)) return;
  float g = ui.gap();
  Rect tabs{g, g, w - 2 * g, ui.control_height()};
  int index = held_.tab - 1;
  // The row counts from 0: a press on Drawing gives index 1, so tab 2.
  if (ui.tabs(tabs, tab_names(), index) && index >= 0 && index < kTabs) held_.tab = index + 1;
  float top = tabs.bottom() + g;
  draw_page({g, top, w - 2 * g, h - top - g});
}

void Toolbox::draw_page(Rect area) {
  pellix::Ui& ui = host_.ui;
  switch (held_.tab) {
    case 1:
      pellix::fit_or_scroll(
          ui, area, scratch_.widgets_h, [&](Rect r) { return widgets_page(ui, r, held_); },
          "widgets");
      break;
    case 2:
      drawing_page(ui, area, held_);
      break;
    case 3:
      scene_page(ui, area, held_);
      break;
    case 4:
      pellix::fit_or_scroll(
          ui, area, scratch_.station_h, [&](Rect r) { return station_page(ui, r, host_.link); },
          "station");
      break;
    case 5:
      pellix::fit_or_scroll(
          ui, area, scratch_.files_h,
          [&](Rect r) { return files_page(ui, r, held_, host_.runtime.fs()); }, "files");
      break;
    case 6:
      messenger_page(ui, area, held_, scratch_, host_.link.time_ms());
      break;
  }
}

}  // namespace pellix::toolbox
