// Audio and radio: what the station found about its own sound and radio-control chain.
#include "pellix/util.h"
#include "window.h"

namespace pellix::diagnostics {

using pellix::Tone;
namespace {

// Keeps the view until either the count of answers or the error text changes. Both are compared
// because rows::health builds from both, and a failure may show only in the error.
const rows::HealthView& view(Window& w) {
  if (w.health_made != w.health.answers || w.health_error_made != w.health.error) {
    w.health_view = rows::health(w.health.answer, w.health.error);
    w.health_made = w.health.answers;
    w.health_error_made = w.health.error;
  }
  return w.health_view;
}

// Findings come before the state of the polling: the age of the answer is told only when there is
// no row.
std::string status(Ctx& c, const rows::HealthView& v) {
  size_t n = v.rows.size();
  if (n == 1) return "1 thing to check";
  if (n > 1) return pellix::util::format("%zu things to check", n);
  return status_text(c.win.health, connected(c.link), c.link.now());
}

float content(Ctx& c, Rect area, const rows::HealthView& v) {
  pellix::Ui& ui = c.ui;
  pellix::Column col(ui, area);
  col.hint(
      "What this station found about its own audio and radio control. Each item says what to "
      "check; it leaves the list by itself once the cause is gone.");
  // The state "found" has no sentence here, since the rows below speak for it.
  if (v.state == "asking")
    col.text("Asking the station...");
  else if (v.state == "failed")
    col.text("The station did not answer: " + v.why, {.tone = Tone::warn});
  else if (v.state == "not_watched")
    col.text("Not watched in this build (simulated air).", {.tone = Tone::muted});
  else if (v.state == "clear")
    col.text("No problems found with this station's audio or radio control.", {.tone = Tone::ok});
  for (size_t i = 0; i < v.rows.size(); ++i) {
    const rows::HealthRow& r = v.rows[i];
    ui.push_scope("finding:" + std::to_string(i));
    col.space(ui.gap());
    ui.caption(col.next(ui.line_height()), r.seen.empty() ? r.kind : r.kind + "  -  " + r.seen,
               r.tone);
    col.text(r.hint);
    ui.pop_scope();
  }
  col.space(2 * ui.gap());
  ui.section(col.next(ui.line_height() + ui.gap()), "Check the radio and its sound");
  col.hint(
      "The sound devices and their levels are in Settings. The radio self test keys the radio "
      "and checks what comes back; the CAT profile reads every command the rig file declares "
      "from the radio.");
  const char* labels[] = {"Sound devices", "Radio self test", "CAT profile"};
  std::vector<Rect> places;
  // A narrow area gives each button its own row. Otherwise one row is taken from the column, its y
  // is kept, and x moves on by each button's width and a gap. Either way `places` ends with three
  // entries, which the fixed indexes below rely on.
  if (area.w < 480) {
    for (int i = 0; i < 3; ++i) places.push_back(col.next());
  } else {
    float x = area.x, y = col.next().y;
    for (const char* l : labels) {
      float bw = button_width(ui, l);
      places.push_back({x, y, bw, ui.control_height()});
      x += bw + ui.gap();
    }
  }
  if (ui.button(places[0], labels[0])) {
    pellix::Done d;
    // An exception is turned into a refused Done, so a thrown error and a plain refusal end in the
    // same toast.
    try {
      d = c.link.navigate("sound_devices");
    } catch (const std::exception& e) {
      d = pellix::Done::no(e.what());
    }
    if (!d)
      ui.toast(d.reason.empty() ? "The sound devices could not be opened." : d.reason, Tone::error);
  }
  // The dereference relies on "selftest" being a key in rows::kTabs, and the same holds for
  // "catprofile" below; renaming a key there means changing it here. draw_tab has already chosen
  // its view, so the new tab appears at the next draw.
  if (ui.button(places[1], labels[1])) c.win.tab = *rows::tab_index("selftest");
  if (ui.button(places[2], labels[2])) c.win.tab = *rows::tab_index("catprofile");
  return col.used();
}

}  // namespace

void health_tab(Ctx& c, Rect area) {
  poll(c.win.health, c.link, c.life);
  const rows::HealthView& v = view(c.win);
  std::vector<Tool> tools;
  Source* src = &c.win.health;
  pellix::Link* link = &c.link;
  const pellix::Life* life = &c.life;
  tools.push_back({"Refresh", [src, link, life] { poll(*src, *link, *life, true); }});
  Window* w = &c.win;
  // Goes through view again when used, so the copied text follows an answer that came after this
  // draw.
  add_copy_share(tools, c.ui, [w] { return rows::health_text(view(*w)); });
  float top = toolbar(c.ui, area, status(c, v), tools) + c.ui.gap() * 2;
  Rect rest{area.x, area.y + top, area.w, area.h - top};
  pellix::fit_or_scroll(
      c.ui, rest, c.win.health_h, [&](Rect r) { return content(c, r, v); }, "health");
}

}  // namespace pellix::diagnostics
