// Headings and checkboxes that keep their whole text in a narrow window: what does not fit
// on one line wraps instead of losing its end.
#include "window.h"

namespace pellix::diagnostics {

namespace {

// The heading face is a little larger than the strong face that text_width measures.
constexpr float kHeadingScale = 1.25f;

bool heading_fits(pellix::Ui& ui, std::string_view text, float w) {
  return ui.text_width(text, true) * kHeadingScale <= w;
}

float box_side(pellix::Ui& ui) { return ui.control_height(); }

}  // namespace

float heading(pellix::Ui& ui, Rect r, std::string_view text) {
  if (heading_fits(ui, text, r.w)) {
    float h = ui.line_height() + 4;
    ui.heading({r.x, r.y, r.w, h}, text);
    return h;
  }
  return ui.text({r.x, r.y, r.w, ui.wrapped_height(text, r.w)}, text, {.strong = true});
}

float heading(pellix::Column& col, std::string_view text) {
  pellix::Ui& ui = col.ui();
  if (heading_fits(ui, text, col.width())) {
    float h = ui.line_height() + 4;
    ui.heading(col.next(h), text);
    return h;
  }
  return col.text(text, {.strong = true});
}

float checkbox_width(pellix::Ui& ui, std::string_view label) {
  return box_side(ui) + ui.gap() + ui.text_width(label);
}

float checkbox_height(pellix::Ui& ui, float w, std::string_view label) {
  if (checkbox_width(ui, label) <= w) return ui.control_height();
  float beside = std::max(1.0f, w - box_side(ui) - ui.gap());
  return std::max(ui.control_height(), ui.wrapped_height(label, beside));
}

bool checkbox(pellix::Ui& ui, Rect r, std::string_view label, bool& value) {
  if (checkbox_width(ui, label) <= r.w) return ui.checkbox(r, label, value);
  // The box alone, keyed by its label, level with the first line of the label wrapped
  // beside it.
  float side = ui.line_height(), g = ui.gap();
  bool changed = ui.checkbox({r.x, r.y, side, side}, "", value, {.key = label});
  float beside = std::max(1.0f, r.w - box_side(ui) - g);
  ui.text({r.x + side + g, r.y, beside, ui.wrapped_height(label, beside)}, label);
  return changed;
}

}  // namespace pellix::diagnostics
