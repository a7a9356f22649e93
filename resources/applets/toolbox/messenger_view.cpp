// The Messenger page: the toolkit's conversation list and line log on sample data, side by
// side when there is room, else one at a time.
#include <algorithm>

#include "samples.h"
#include "views.h"

namespace pellix::toolbox {

using pellix::Rect;

namespace {

constexpr const char* kMenu = "line menu";
// With the gap aside, a page 600 wide gives the list 216 and leaves the log the rest.
constexpr float kListShare = 0.36f;
constexpr float kListLeast = 150;

void conversations(pellix::Ui& ui, Rect r, Held& held, int64_t now_ms) {
  auto res = ui.chat_list(r, sample_conversations(now_ms),
                          {.key = "conversations", .highlighted = held.open_key});
  // A pick also turns the narrow page to the log. In the narrow layout the list has already been
  // drawn for this frame, so the log appears at the next one.
  if (!res.picked.empty()) {
    held.open_key = res.picked;
    held.narrow_page = "log";
  }
}

void log(pellix::Ui& ui, Rect r, Held& held, Scratch& scratch, int64_t now_ms) {
  if (r.empty()) return;
  auto lines = sample_lines(now_ms);
  // The divider names a line by the key sample_lines gives it, so "l20" must stay among the keys
  // made there.
  auto res = ui.line_log(
      r, lines, {.key = "lines", .day_breaks = true, .divider = "l20", .empty = "Empty Chat"});
  scratch.selection = res.selection;
  // The clicked line's key is kept in held, since the menu's pick can come in a later frame. If
  // menu_empty came without a key, menu_line is empty, no line matches it and the first entry
  // copies nothing.
  if (!res.menu.empty() || res.menu_empty) {
    held.menu_line = res.menu;
    ui.menu_open(kMenu);
  }
  int picked = ui.menu(kMenu, {"Copy this line", "Copy the selection"});
  if (picked == 0) {
    std::string text = line_copy_text(lines, held.menu_line);
    if (!text.empty()) ui.copy(text);
  } else if (picked == 1 && !scratch.selection.empty()) {
    ui.copy(scratch.selection);
  }
}

}  // namespace

void messenger_page(pellix::Ui& ui, Rect area, Held& held, Scratch& scratch, int64_t now_ms) {
  float g = ui.gap();
  if (area.w >= kMessengerWide) {
    float list_w = std::max(kListLeast, area.w * kListShare);
    Rect list{area.x, area.y, list_w, area.h};
    conversations(ui, list, held, now_ms);
    log(ui, {list.right() + g, area.y, area.right() - list.right() - g, area.h}, held, scratch,
        now_ms);
    return;
  }
  // Whatever is not "log" shows the list, so an unexpected value still gives a usable page.
  if (held.narrow_page != "log") {
    conversations(ui, area, held, now_ms);
    return;
  }
  float ch = ui.control_height();
  Rect back{area.x, area.y, 2 * ch, ch};
  if (ui.button(back, "", {.tooltip = "Back to the conversations", .icon = "back", .key = "back"}))
    held.narrow_page = "list";
  ui.label({back.right() + g, area.y, area.right() - back.right() - g, ch}, held.open_key,
           {.strong = true});
  float top = area.y + ch + g;
  log(ui, {area.x, top, area.w, area.bottom() - top}, held, scratch, now_ms);
}

}  // namespace pellix::toolbox
