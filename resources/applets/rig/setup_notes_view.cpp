// The set-up notes dialog: what the rig file says to set on the radio by hand.
#include <algorithm>

#include "pellix/util.h"
#include "window.h"

namespace pellix::rig {

using pellix::records;
using pellix::text;

namespace {

// Gathers the introduction, one paragraph per setting and the test state, then joins them with
// blank lines. An empty introduction, place, reason or test note drops out with its label, yet the
// result is never empty, since a file without settings gets a sentence saying so.
std::string notes_text(const Value& file) {
  std::vector<std::string> parts;
  if (std::string about = text(file, "rig_about"); !about.empty()) parts.push_back(about);
  auto rows = records(file, "manual_settings");
  for (const Value& row : rows) {
    std::string part = "- " + text(row, "setting") + ": " + text(row, "value_text");
    if (std::string where = text(row, "menu_path"); !where.empty()) part += "\n  Where: " + where;
    if (std::string why = text(row, "why"); !why.empty()) part += "\n  Why: " + why;
    parts.push_back(part);
  }
  if (rows.empty()) parts.push_back("This radio's rig file has nothing to set by hand.");
  if (std::string tested = text(file, "rig_tested"); !tested.empty()) {
    std::string part = "How far this file is tested: " + tested;
    if (std::string note = text(file, "rig_tested_note"); !note.empty()) part += " (" + note + ")";
    parts.push_back(part);
  }
  std::string out;
  for (const std::string& p : parts) out += (out.empty() ? "" : "\n\n") + p;
  return out;
}

}  // namespace

void Window::setup_notes(float w, float h) {
  std::string name = text(file_, "rig_name");
  std::string title = "Setting up " + (name.empty() ? std::string("the radio") : name);
  float g = ui_.gap();
  // A small window shrinks the dialog: at a width of 500 and a gap of 8 it gets 484 instead of
  // 620.
  float dw = std::min(620.0f, w - 2 * g), dh = std::min(520.0f, h - 2 * g);
  std::string body_text = notes_text(file_);
  bool open = ui_.modal(title, dw, dh, [&](Rect body) {
    float ch = ui_.control_height();
    // The button is placed first, against the bottom right corner; the text gets the height left
    // above it less a gap, held at zero when the dialog is too low for both.
    float close_w = std::min(body.w, ui_.text_width("Close") + 6 * g);
    Rect close{body.right() - close_w, body.bottom() - ch, close_w, ch};
    Rect text_area{body.x, body.y, body.w, std::max(0.0f, close.y - g - body.y)};
    // The scroll bar takes its share of the width when the text is long.
    float content_h = ui_.wrapped_height(body_text, text_area.w - 2 * g);
    ui_.scroll(
        text_area, content_h,
        [&](Rect content) {
          ui_.text({content.x, content.y, content.w, content_h}, body_text);
        },
        "setup-notes");
    if (ui_.button(close, "Close")) notes_open_ = false;
  });
  // Two ways out clear the flag: the Close button inside the body, and modal returning false.
  if (!open) notes_open_ = false;
}

}  // namespace pellix::rig
