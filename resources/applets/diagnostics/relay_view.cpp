// Relay: the stations that could relay for this one, and the relayed routes that worked.
#include <cmath>

#include "window.h"

namespace pellix::diagnostics {

using pellix::Align;
namespace {

std::vector<std::vector<std::string>> cells(const std::vector<rows::SheetRow>& list) {
  std::vector<std::vector<std::string>> out;
  for (const rows::SheetRow& r : list) out.push_back({r[0], r[1], r[2], r[3]});
  return out;
}

// The title may wrap in a narrow window, so the body starts below the height that heading returns
// and not at a fixed offset.
void half(pellix::Ui& ui, Rect r, const char* title, const char* none,
          const std::vector<pellix::SheetColumn>& columns, const std::vector<rows::SheetRow>& list,
          const char* key) {
  float g = ui.gap();
  float top = r.y + pellix::diagnostics::heading(ui, r, title) + g;
  Rect body{r.x, top, r.w, r.bottom() - top};
  if (body.h <= 0) return;
  if (list.empty()) {
    ui.hint(body, none);
    return;
  }
  ui.sheet(body, columns, cells(list), {.key = key});
}

}  // namespace

void relay_tab(Ctx& c, Rect area) {
  Window& w = c.win;
  pellix::Ui& ui = c.ui;
  poll(w.candidates, c.link, c.life);
  poll(w.routes, c.link, c.life);
  // The row builders take the current time in seconds, while the link gives milliseconds.
  double now = static_cast<double>(c.link.time_ms()) / 1000;
  // Made anew in each draw, unlike the counters, because the ages in the last column grow with the
  // clock even when no new answer comes.
  std::vector<rows::SheetRow> cands = w.candidates.answer
                                          ? rows::candidates(*w.candidates.answer, now)
                                          : std::vector<rows::SheetRow>{};
  std::vector<rows::SheetRow> routes =
      w.routes.answer ? rows::routes(*w.routes.answer, now) : std::vector<rows::SheetRow>{};

  std::vector<Tool> tools;
  // Both lists are captured by value, so the copied text matches the rows of this draw and does
  // not depend on locals that end with it.
  add_copy_share(tools, ui, [cands, routes] { return rows::relay_text(cands, routes); });
  std::string status = status_text(w.candidates, connected(c.link), c.link.now());
  float g = ui.gap();
  float top = toolbar(ui, area, status, tools) + 2 * g;
  float left = area.h - top;
  // Rounded down to whole units: 311 left with a gap of 10 gives 150 to each half. Below 40
  // neither half is drawn and only the toolbar remains.
  float each = std::floor((left - g) / 2);
  if (each < 40) return;
  Rect upper{area.x, area.y + top, area.w, each};
  Rect lower{area.x, upper.bottom() + g, area.w, each};
  half(ui, upper, "Relay candidates (heard recently, usable link)",
       "None: nobody heard recently above the announce floor.",
       {{"Station"}, {"Grid", 0, true}, {"SNR", 0, true, Align::right}, {"Heard"}}, cands,
       "candidates");
  half(ui, lower, "Learned routes (what has worked, recent first)",
       "None yet: routes appear after a relayed delivery succeeds.",
       {{"To"}, {"Via"}, {"Times", 0, true, Align::right}, {"Last used"}}, routes, "routes");
}

}  // namespace pellix::diagnostics
