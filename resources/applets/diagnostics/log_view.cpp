// Log: the station's log lines, filtered by level and by a text.
#include <algorithm>

#include "pellix/util.h"
#include "window.h"

namespace pellix::diagnostics {

using pellix::Tone;
namespace {

constexpr const char* kMenu = "log line";

std::vector<pellix::LogRow> log_rows(const std::vector<rows::LogLine>& lines) {
  std::vector<pellix::LogRow> out;
  out.reserve(lines.size());
  for (const rows::LogLine& l : lines) {
    pellix::LogRow r;
    r.key = l.key;
    r.time_ms = l.time_ms;
    r.who = l.who.value_or("");
    r.text = l.text;
    r.dim = l.dim;
    r.mark = pellix::RowMark{l.mark.text, l.mark.tone, ""};
    out.push_back(std::move(r));
  }
  return out;
}

std::string status(Ctx& c, size_t shown, size_t all) {
  if (all == 0) return connected(c.link) ? "No lines yet." : "Not connected to the station.";
  if (shown == all) return pellix::util::format("%zu lines", all);
  return pellix::util::format("%zu of %zu lines", shown, all);
}

// The entries depend on what was clicked and selected, so their positions shift; menu therefore
// tells them apart by text and not by index.
std::vector<std::string> menu_items(const Window& w) {
  std::vector<std::string> items;
  if (!w.log_menu_line.empty()) items.push_back("Copy this line");
  if (!w.log_selection.empty()) items.push_back("Copy the selection");
  items.push_back("Copy every line shown");
  return items;
}

void menu(Ctx& c, const std::vector<rows::LogLine>& shown) {
  Window& w = c.win;
  std::vector<std::string> items = menu_items(w);
  int picked = c.ui.menu(kMenu, items);
  if (picked < 0) return;
  const std::string& what = items[static_cast<size_t>(picked)];
  std::string copied;
  if (what == "Copy this line") {
    // The line is found by its key because positions move as new lines arrive and old ones are
    // trimmed.
    auto it = std::find_if(shown.begin(), shown.end(),
                           [&](const rows::LogLine& l) { return l.key == w.log_menu_line; });
    if (it != shown.end()) copied = rows::log_text({*it});
  } else if (what == "Copy the selection") {
    copied = w.log_selection;
  } else {
    copied = rows::log_text(shown);
  }
  c.ui.copy(copied);
  c.ui.toast("Copied to the clipboard.", Tone::ok);
}

}  // namespace

void log_tab(Ctx& c, Rect area) {
  Window& w = c.win;
  pellix::Ui& ui = c.ui;
  w.log.keep_up(c.link, c.life, w.show);
  const std::vector<rows::LogLine>& shown = w.log.shown(w.show, w.find);

  std::vector<Tool> tools;
  Window* wp = &w;
  // Asks the feed again when used, so the text follows the level and the search text of that
  // moment.
  add_copy_share(tools, ui, [wp] { return rows::log_text(wp->log.shown(wp->show, wp->find)); });
  float g = ui.gap(), ch = ui.control_height();
  float y = area.y + toolbar(ui, area, status(c, shown.size(), w.log.lines().size()), tools) + g;

  // Show and Find, side by side unless less than 140 is left beside the list.
  float list_w = std::min(220.0f, area.w);
  Rect list{area.x, y, list_w, ch};
  int index = w.show - 1;
  if (ui.dropdown(list, rows::show_labels(), index).changed && index >= 0 && index < 3)
    w.show = index + 1;
  // With a gap of 10, a width of 380 leaves 150 and Find sits beside the list; a width of 360
  // leaves 130 and it goes on the next row.
  float beside = area.w - list_w - g;
  Rect find =
      beside >= 140 ? Rect{list.right() + g, y, beside, ch} : Rect{area.x, y + ch + g, area.w, ch};
  ui.input(find, w.find, {.placeholder = "Find in the lines", .key = "find"});
  y = find.bottom() + g;

  const char* foot =
      "The whole log is in the station's log file, pellixd.log, on the computer the station "
      "runs on.";
  float foot_h = ui.wrapped_height(foot, area.w);
  Rect lines{area.x, y, area.w, area.bottom() - foot_h - g - y};
  if (lines.h > 20) {
    // The dropdown and the input above may have changed the choices in this very draw, so the
    // lines are asked for again. With unchanged choices this returns the kept list without
    // filtering.
    const std::vector<rows::LogLine>& now_shown = w.log.shown(w.show, w.find);
    pellix::LineLogResult r = ui.line_log(
        lines, log_rows(now_shown),
        {.key = "log", .follow = true, .empty = "No log lines to show.", .stars = false});
    // Stored before menu runs, since menu_items offers the selection only if it is not empty.
    w.log_selection = r.selection;
    if (!r.menu.empty() || r.menu_empty) {
      // A click on empty ground clears the remembered line, which takes "Copy this line" out of
      // the menu.
      w.log_menu_line = r.menu_empty ? "" : r.menu;
      ui.menu_open(kMenu);
    }
    // Called in each draw and not just after menu_open, because the pick is returned in some later
    // draw.
    menu(c, now_shown);
  }
  // In a very low window the foot gives way rather than lie over the Find field.
  if (area.bottom() - foot_h >= y) ui.hint({area.x, area.bottom() - foot_h, area.w, foot_h}, foot);
}

}  // namespace pellix::diagnostics
