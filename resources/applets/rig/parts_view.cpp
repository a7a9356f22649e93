#include "parts_view.h"

#include <algorithm>

namespace pellix::rig {

using pellix::Rect;
using pellix::Tone;

void heading(pellix::Column& col, std::string_view title) {
  if (col.used() > 0) col.space(col.ui().gap());
  col.ui().section(col.next(), title);
}

void fact(pellix::Column& col, std::string_view name, std::string_view value,
          const pellix::TextOpts& o) {
  pellix::Ui& ui = col.ui();
  float w = col.width();
  // Every name gets the room of the longest, so the values of a section line up; a long
  // value wraps under itself.
  float name_w = std::min(w * 0.45f, ui.text_width("The radio is in") + 2 * ui.gap());
  float value_h = std::max(ui.line_height(), ui.wrapped_height(value, w - name_w));
  Rect r = col.next(value_h);
  ui.label({r.x, r.y, name_w, ui.line_height()}, name, {.tone = Tone::muted});
  ui.text({r.x + name_w, r.y, r.w - name_w, r.h}, value, o);
}

void notice(pellix::Column& col, Tone tone, std::string_view title, std::string_view body) {
  pellix::Ui& ui = col.ui();
  Rect r = col.next(0);
  r.h = std::max(0.0f, col.rest().bottom() - r.y);
  col.space(ui.notice(r, tone, title, body));
}

float button_width(pellix::Ui& ui, std::string_view label) {
  return ui.text_width(label) + 3 * ui.gap();
}

}  // namespace pellix::rig
