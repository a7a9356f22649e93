/*
 * Draws a row with a status text and buttons held to the right edge, and fills in the copy and
 * share buttons for it.
 */
#include <algorithm>

#include "window.h"

namespace pellix::diagnostics {

using pellix::Tone;
float button_width(pellix::Ui& ui, std::string_view label) {
  return ui.text_width(label) + 2 * ui.gap() + 12;
}

float toolbar(pellix::Ui& ui, Rect area, std::string_view status, const std::vector<Tool>& tools) {
  float g = ui.gap(), ch = ui.control_height();
  float total = 0;
  for (const Tool& t : tools) total += button_width(ui, t.label);
  if (!tools.empty()) total += g * static_cast<float>(tools.size() - 1);
  // The status needs 120 beside the buttons. In an area 400 wide, buttons totalling 280 still
  // share its row; at 281 they move to their own row.
  bool own_row = total + 120 > area.w;
  Rect status_r{area.x, area.y, own_row ? area.w : area.w - total - g, ch};
  ui.label(status_r, status, {.tone = Tone::muted});
  float x = own_row ? area.x : area.right() - total;
  float y = own_row ? area.y + ch + g : area.y;
  for (const Tool& t : tools) {
    float bw = button_width(ui, t.label);
    // A tool with an empty press function is still drawn, but pressing it does nothing.
    if (ui.button({x, y, bw, ch}, t.label) && t.press) t.press();
    x += bw + g;
  }
  return (own_row && !tools.empty()) ? 2 * ch + g : ch;
}

void add_copy_share(std::vector<Tool>& tools, pellix::Ui& ui, std::function<std::string()> make) {
  pellix::Ui* u = &ui;
  // The pointer is kept inside the tool, so the tools must not outlive ui.
  tools.push_back({"Copy", [u, make] {
                     u->copy(make());
                     u->toast("Copied to the clipboard.", Tone::ok);
                   }});
  if (ui.can_share()) {
    tools.push_back({"Share", [u, make] {
                       if (!u->share(make()))
                         u->toast("This client could not share it.", Tone::error);
                     }});
  }
}

}  // namespace pellix::diagnostics
