// One row of a section: title, state words, lines and buttons, then a gap.
#include "applet.h"

#include <algorithm>

namespace pellix::updates {

using pellix::Tone;
namespace {

constexpr float kLineGap = 2;
constexpr float kButtonPad = 28;  // room beside a button's label

// The first letter in upper case (ASCII; the texts are the system's own).
std::string capital(std::string s) {
  if (!s.empty() && s[0] >= 'a' && s[0] <= 'z') s[0] = static_cast<char>(s[0] - 'a' + 'A');
  return s;
}

}  // namespace

int Updates::draw_row(pellix::Column& col, bool narrow, const std::string& title,
                      const std::string& words, Tone tone,
                      const std::vector<pellix::updates::words::Line>& lines,
                      const std::vector<RowButton>& buttons) {
  pellix::Ui& ui = host_.ui;
  std::string said = capital(words);
  // The state words stand beside the title when both fit on the line, else under it.
  float title_w = ui.text_width(title, true);
  float beside = title_w + 3 * ui.gap();
  if (beside + ui.text_width(said) <= col.width()) {
    pellix::Rect r = col.next(ui.line_height());
    ui.label({r.x, r.y, title_w, r.h}, title, {.strong = true});
    ui.label({r.x + beside, r.y, r.w - beside, r.h}, said, {.tone = tone});
  } else {
    ui.label(col.next(ui.line_height()), title, {.strong = true});
    col.text(said, {.tone = tone});
  }
  // The lines of one row sit closer together than the parts of a section.
  pellix::Rect body = col.rest();
  float y = body.y;
  for (const auto& l : lines) {
    if (l.text.empty()) continue;
    std::string t = capital(l.text);
    float h = ui.wrapped_height(t, body.w);
    if (y > body.y) y += kLineGap;
    y += ui.hint({body.x, y, body.w, h}, t, l.tone);
  }
  if (y > body.y) col.next(y - body.y);
  int pressed = -1;
  if (!buttons.empty()) {
    // Side by side; on a wide column each takes a third, so rows line up, or more when its
    // label needs it.
    size_t places = narrow ? buttons.size() : std::max<size_t>(buttons.size(), 3);
    pellix::Rect row = col.next();
    auto cells = pellix::split_row(row, std::vector<float>(places, 1), ui.gap());
    float x = row.x;
    for (size_t i = 0; i < buttons.size(); ++i) {
      const RowButton& b = buttons[i];
      float w = std::max(cells[i].w, ui.text_width(b.label) + kButtonPad);
      w = std::max(0.0f, std::min(w, row.right() - x));
      if (ui.button({x, row.y, w, row.h}, b.label, {.enabled = b.enabled, .key = b.key}))
        pressed = static_cast<int>(i);
      x += w + ui.gap();
    }
  }
  col.space(2 * ui.gap());
  return pressed;
}

}  // namespace pellix::updates
