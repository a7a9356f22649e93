// The Station page: what the station link tells of this station, its radio and the
// stations it hears.
#include <algorithm>
#include <optional>

#include "heard.h"
#include "views.h"

namespace pellix::toolbox {

using pellix::Column;
using pellix::Rect;
using pellix::Tone;

namespace {

struct Seen {
  pellix::Me me;
  pellix::Radio radio;
  std::vector<pellix::Heard> stations;
  int64_t now_ms = 0;
};

// None while the link is down or before the station's state is known (the link raises then).
std::optional<Seen> look(pellix::Link& link) {
  try {
    if (!link.connected()) return std::nullopt;
    return Seen{link.me(), link.radio(), link.stations(), link.time_ms()};
  } catch (const pellix::LinkError&) {
    return std::nullopt;
  }
}

void pair(pellix::Ui& ui, Rect r, std::string_view name, std::string_view value) {
  auto cells = pellix::split_row(r, {1, 3}, ui.gap());
  ui.label(cells[0], name, {.strong = true});
  ui.label(cells[1], value);
}

}  // namespace

float station_page(pellix::Ui& ui, Rect area, pellix::Link& link) {
  Column col(ui, area);
  std::optional<Seen> seen = look(link);
  if (!seen) {
    Rect r = col.rest();
    return ui.notice(r, Tone::warn, "Not connected",
                     "Connect to the station to see what it hears.");
  }
  pair(ui, col.next(ui.line_height()), "This station", callsign_text(seen->me.callsign));
  pair(ui, col.next(ui.line_height()), "Radio", radio_text(seen->radio));
  col.space(ui.gap());

  auto rows = heard_rows(seen->stations, seen->me.grid, seen->now_ms);
  // The sheet scrolls its own rows; below a few of them the page scrolls instead.
  float least = 3 * (ui.line_height() + ui.gap());
  if (rows.empty()) col.hint("No station heard yet.");
  ui.sheet(col.next(std::max(col.rest().h, least)), heard_columns(), rows, {.key = "heard"});
  return col.used();
}

}  // namespace pellix::toolbox
