/*
 * Places headings, name and value lines and notices in a column from the top down. Each helper
 * takes its own space from the column, so call order is screen order.
 */
#include "layout.h"

#include <algorithm>

namespace rig {

using pellix::Rect;

void heading(pellix::Column& col, std::string_view title) {
  if (col.used() > 0) col.space(col.ui().gap());
  col.ui().section(col.next(), title);
}

void fact(pellix::Column& col, std::string_view name, std::string_view value,
          const pellix::TextOpts& o) {
  pellix::Ui& ui = col.ui();
  Rect r = col.next(ui.line_height());
  // Every name gets the room of the longest, so the values of a section line up.
  float name_w = std::min(r.w * 0.45f, ui.text_width("The radio is in") + 2 * ui.gap());
  ui.label({r.x, r.y, name_w, r.h}, name, {.tone = "muted"});
  ui.label({r.x + name_w, r.y, r.w - name_w, r.h}, value, o);
}

void notice(pellix::Column& col, std::string_view tone, std::string_view title,
            std::string_view body) {
  pellix::Ui& ui = col.ui();
  // The notice's height is unknown beforehand: it is offered the rest of the column, and only the
  // height it returns is taken.
  Rect r = col.next(0);
  r.h = std::max(0.0f, col.rest().bottom() - r.y);
  col.space(ui.notice(r, tone, title, body));
}

float button_width(pellix::Ui& ui, std::string_view label) {
  return ui.text_width(label) + 3 * ui.gap();
}

}  // namespace rig
