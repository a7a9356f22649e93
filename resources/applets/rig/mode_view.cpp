// The Mode section and the section of Pellix's FM mode with its Auto.
#include <algorithm>

#include "parts_view.h"
#include "window.h"

namespace pellix::rig {

using pellix::flag;
using pellix::is_record;
using pellix::text;
using pellix::Tone;

void Window::mode_section(Column& col) {
  heading(col, "Mode");
  if (!has_status()) {
    col.hint("Asking the station...");
    return;
  }
  std::string mode = text(status_, "mode");
  fact(col, "The radio is in", offer_.reads_mode ? panel::mode_label(mode) : "not reported");
  if (offer_.reads_mode) {
    // The hint compares the band plan's mode at the dial with the radio's. It may carry no mode to
    // switch to, and then only its text is shown.
    auto hint = panel::mode_hint(band_part(dial()), mode, offer_.modes);
    if (hint) {
      col.hint(hint->text, Tone::warn);
      if (hint->mode && offer_.set_mode) {
        std::string label = "Put the radio in " + panel::mode_label(*hint->mode);
        Rect r = col.next();
        r.w = std::min(r.w, button_width(ui_, label));
        if (ui_.button(r, label, {.key = "suggested-mode"})) send_mode(*hint->mode);
      }
    }
  }
  if (!offer_.set_mode) {
    if (offer_.mode_why) col.hint(*offer_.mode_why);
    return;
  }
  const auto& offered = offer_.modes;
  // Gives the size of the list when the mode is not in it, which the fallbacks below read as "not
  // found".
  auto find = [&](const std::string& m) {
    return static_cast<int>(std::find(offered.begin(), offered.end(), m) - offered.begin());
  };
  int count = static_cast<int>(offered.size());
  // The operator's pick comes first, then the radio's own mode, then the first in the list. With
  // two modes offered, no pick and the radio in the second, index goes from 2 to 1. Place 0 exists
  // because set_mode requires a non-empty list.
  int index = mode_pick_ ? find(*mode_pick_) : count;
  if (index >= count) index = find(mode);
  if (index >= count) index = 0;
  std::vector<std::string> labels;
  for (const std::string& m : offered) labels.push_back(panel::mode_label(m));
  auto row = col.row({2, 1});
  if (ui_.dropdown(row[0], labels, index, {.key = "mode"}).changed && index >= 0 && index < count)
    mode_pick_ = offered[static_cast<size_t>(index)];
  // Choosing in the dropdown only records the pick; the radio is changed by this button alone.
  if (ui_.button(row[1], "Set mode") && index >= 0 && index < count)
    send_mode(offered[static_cast<size_t>(index)]);
}

void Window::fm_section(Column& col) {
  heading(col, "Pellix's FM mode");
  if (!is_record(fm_)) {
    col.hint("Asking the station...");
    return;
  }
  bool enabled = flag(fm_, "enabled");
  bool from_rig = flag(fm_, "from_rig");
  fact(col, "Pellix uses", enabled ? "FM (FPellix)" : "USB");
  // A copy: without the permission the box shows the station's value again next frame.
  bool ticked = from_rig;
  if (ui_.checkbox(col.next(), "Follow the radio (Auto)", ticked) && granted_ && ticked != from_rig)
    send_fm("from_rig", ticked);
  // While Auto is on, the USB and FM buttons give way to a line saying what Auto goes by.
  if (from_rig) {
    col.hint(panel::auto_words(text(fm_, "auto_basis")));
    return;
  }
  auto row = col.row({1, 1});
  // Only the button that would change something is enabled.
  if (ui_.button(row[0], "Use USB", {.enabled = granted_ && enabled})) send_fm("enabled", false);
  if (ui_.button(row[1], "Use FM", {.enabled = granted_ && !enabled})) send_fm("enabled", true);
}

}  // namespace pellix::rig
