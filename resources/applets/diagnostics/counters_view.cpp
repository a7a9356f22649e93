// Counters: the station's internal statistics, section by section.
#include <algorithm>

#include "window.h"

namespace pellix::diagnostics {

using pellix::Tone;
namespace {

// Makes the rows again only when the number of answers has moved on since the last time. The
// reference points into the Window, so a later rebuild changes what earlier callers see.
const std::vector<rows::CounterRow>& made_rows(Window& w) {
  if (w.counters_made != w.counters.answers) {
    w.counter_rows =
        w.counters.answer ? rows::counters(*w.counters.answer) : std::vector<rows::CounterRow>{};
    w.counters_made = w.counters.answers;
  }
  return w.counter_rows;
}

float content(pellix::Ui& ui, Rect area, const std::vector<rows::CounterRow>& list) {
  pellix::Column col(ui, area);
  // Labels get half the width, up to 260: 200 of 400, but 260 of 700.
  float label_w = std::min(260.0f, area.w / 2);
  for (size_t i = 0; i < list.size(); ++i) {
    const rows::CounterRow& r = list[i];
    if (r.heading) {
      if (i > 0) col.space(ui.gap());
      heading(col, r.label);
      continue;
    }
    // The index in the scope keeps rows apart even when two carry the same label.
    ui.push_scope("counter:" + std::to_string(i));
    Rect row = col.next(ui.line_height());
    ui.label({row.x, row.y, label_w, row.h}, r.label, {.tone = Tone::muted});
    ui.label({row.x + label_w, row.y, row.w - label_w, row.h}, r.value, {.mono = true});
    ui.pop_scope();
  }
  return col.used();
}

}  // namespace

void counters_tab(Ctx& c, Rect area) {
  Window& w = c.win;
  poll(w.counters, c.link, c.life);
  const std::vector<rows::CounterRow>& list = made_rows(w);
  std::vector<Tool> tools;
  Source* src = &w.counters;
  pellix::Link* link = &c.link;
  const pellix::Life* life = &c.life;
  tools.push_back({"Refresh", [src, link, life] { poll(*src, *link, *life, true); }});
  Window* wp = &w;
  // Calls made_rows when the tool is used, so the text comes from the newest answer and not from
  // the list taken for this draw.
  add_copy_share(tools, c.ui, [wp] { return rows::counters_text(made_rows(*wp)); });
  std::string status = status_text(w.counters, connected(c.link), c.link.now());
  float top = toolbar(c.ui, area, status, tools) + c.ui.gap() * 2;
  // toolbar returns a height, not a position, so it is added to area.y and taken off the height.
  Rect rest{area.x, area.y + top, area.w, area.h - top};
  pellix::fit_or_scroll(
      c.ui, rest, w.counters_h, [&](Rect r) { return content(c.ui, r, list); }, "counters");
}

}  // namespace pellix::diagnostics
