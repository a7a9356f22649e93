// The Updates window: its metadata and the frame, top line and sections in one or two
// columns that scroll by themselves.
#include "applet.h"

#include "pellix/link.h"

namespace pellix::updates {

using pellix::Rect;

pellix::AppletInfo info() {
  pellix::AppletInfo i;
  i.name = "updates";
  i.title = "Updates";
  i.icon = "v1 #2f6f9f #000 #fff B01 A24WWFa0 A24WWF4W P2cWuWlg,8WQWHM";
  i.menu = "Station";
  i.width = 780;
  i.height = 620;
  i.needs = 4;
  i.rules = {"words"};
  return i;
}

Updates::Updates(pellix::Host& host) : host_(host) {}

void Updates::draw(float w, float h) {
  pellix::Ui& ui = host_.ui;
  ui.redraw(2);
  read();
  // Narrower, "Install from About this build" no longer fits its button.
  if (pellix::too_small(ui, w, h, 240)) return;
  confirm_replace(w, h);

  // A margin like the other applets' windows; the layouts still follow the window's width.
  Rect area = Rect{0, 0, w, h}.inset(ui.gap());
  float top = draw_top(area, w < 560);
  Rect rest{area.x, area.y + top + ui.gap(), area.w, std::max(0.0f, area.h - top - ui.gap())};
  using S = Section;
  if (w >= 900) {
    auto halves = pellix::split_row(rest, {1, 1}, 2 * ui.gap());
    bool narrow = halves[0].w < 520;
    pellix::fit_or_scroll(
        ui, halves[0], left_h_,
        [&](Rect r) {
          return draw_sections(r, narrow, {S::product, S::applets, S::map_packs});
        },
        "left");
    pellix::fit_or_scroll(
        ui, halves[1], right_h_,
        [&](Rect r) {
          return draw_sections(r, narrow, {S::rig_files, S::recent});
        },
        "right");
    return;
  }
  pellix::fit_or_scroll(
      ui, rest, single_h_,
      [&](Rect r) {
        return draw_sections(r, w < 560,
                             {S::product, S::applets, S::rig_files, S::map_packs, S::recent});
      },
      "sections");
}

}  // namespace pellix::updates
