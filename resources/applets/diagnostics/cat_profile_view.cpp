// CAT profile: every function the rig file declares, tried against the radio, and the
// report of what it answered, to send to the project.
#include <algorithm>

#include "pellix/util.h"
#include "window.h"

namespace pellix::diagnostics {

using pellix::Tone;
namespace {

using pellix::flag;
using pellix::text;

constexpr const char* kSerialBox = "Put the port's USB serial number in the report";
constexpr const char* kKeyBox =
    "Key the radio for 1 s with no audio, twice, to time the transmit flag";
constexpr const char* kSend = "Send to the project...";
constexpr const char* kMail = "Open in your email program";

// Builds from the bottom edge upwards and returns the top of what it drew, which the caller uses
// as the lower limit of the scrolled text. While a profile runs, Cancel stands alone and the
// checkboxes are not drawn, so the choices cannot change in mid run.
float buttons(Ctx& c, Rect area, const Value& st) {
  pellix::Ui& ui = c.ui;
  CatChoices& ch = c.win.cat;
  float g = ui.gap(), h = ui.control_height();
  float y = area.bottom() - h;
  if (flag(st, "running")) {
    if (ui.button({area.x, y, button_width(ui, "Cancel"), h}, "Cancel"))
      test_action(c, pellix::StationTest::cat_profile_cancel, nullptr);
    return y;
  }
  const char* label = flag(st, "has_report") ? "Profile again" : "Start the profile";
  if (ui.button({area.x, y, button_width(ui, label), h}, label, {.enabled = flag(st, "ready")})) {
    test_action(c, pellix::StationTest::cat_profile_start,
                Value{{"key_test", ch.key_test}, {"usb_serial", ch.usb_serial}});
  }
  float top = y;
  // The first pair lands lowest, just above the button. With the button at y 470, a gap of 10 and
  // boxes 30 high, the serial box is at 430, the key box at 390, and 390 is returned.
  for (auto [label, value] : {std::pair{kSerialBox, &ch.usb_serial}, {kKeyBox, &ch.key_test}}) {
    float bh = checkbox_height(ui, area.w, label);
    top -= bh + g;
    checkbox(ui, {area.x, top, area.w, bh}, label, *value);
  }
  return top;
}

// Draws nothing during a run. The caller places it above the state before there is a report and
// below the report afterwards.
void plan(pellix::Column& col, const Value& st, bool key_test) {
  if (flag(st, "running")) return;
  col.hint(text(st, "plan_text"), key_test ? Tone::warn : Tone::muted);
  if (key_test)
    col.hint(
        "Use a dummy load or an antenna on a clear frequency: with no audio a sideband radio "
        "sends nothing, an FM radio sends its carrier.",
        Tone::warn);
}

void open(Ctx& c, const char* what) {
  test_action(c, pellix::StationTest::cat_profile_open, Value(what));
}

void report(Ctx& c, pellix::Column& col, const Value& st, Rect area) {
  pellix::Ui& ui = c.ui;
  CatChoices& ch = c.win.cat;
  float g = ui.gap(), h = ui.control_height();
  col.space(g);
  col.text(rows::cat_radio_line(st), {.strong = true});
  std::vector<std::string> problems;  // texts: anything else in the list is left out
  const Value& list = pellix::field(st, "problems");
  if (list.is_array())
    for (const Value& p : list)
      if (p.is_string()) problems.push_back(p.get<std::string>());
  col.text(text(st, "counts_text"), {.tone = problems.empty() ? Tone::ok : Tone::alert});
  std::string txflag = text(st, "txflag_text");
  if (!txflag.empty()) col.text(txflag);
  if (!problems.empty()) {
    col.text("Problems:");
    for (const std::string& p : problems) col.hint("- " + p, Tone::alert);
  } else {
    col.hint("Everything read answered as the rig file says.", Tone::ok);
  }
  bool here = flag(st, "report_here");
  col.hint("Report: " + text(st, "report_path") + (here ? "" : " (on the station's computer)"));
  const char* open_label = "Open the report";
  // Only the y of the column's next row is used; the width comes from the label, so the button
  // does not stretch over the whole row.
  if (ui.button({area.x, col.next().y, button_width(ui, open_label), h}, open_label,
                {.enabled = here}))
    open(c, "report");
  // The way of sending used last is offered first.
  const char* first = ch.mailto_chosen ? kMail : kSend;
  const char* second = ch.mailto_chosen ? kSend : kMail;
  float w1 = button_width(ui, first), w2 = button_width(ui, second);
  Rect r1, r2;
  // Both buttons share one row if they fit: widths of 150 and 180 with a gap of 10 need 340. In a
  // narrower area each takes a row of its own from the column.
  if (w1 + g + w2 <= area.w) {
    r1 = col.next();
    r2 = {r1.x + w1 + g, r1.y, w2, h};
    r1.w = w1;
  } else {
    r1 = col.next();
    r1.w = w1;
    r2 = col.next();
    r2.w = w2;
  }
  bool sent = flag(st, "report_sent");
  for (auto [label, r] : {std::pair{first, r1}, std::pair{second, r2}}) {
    // Comparing through string_view compares the characters, not the two pointers.
    bool mail = std::string_view(label) == kMail;
    // Sending is barred once this report is sent, but the email way stays open.
    if (!ui.button(r, label, {.enabled = mail || !sent})) continue;
    // The labels were picked before the loop, so this changes the order of the buttons at the next
    // draw and not between the two of this one.
    ch.mailto_chosen = mail;
    open(c, mail ? "mail" : "send");
  }
  if (sent)
    col.hint(
        "Sent: this report is in the station's outbox for the project. A new profile "
        "makes a new report to send.",
        Tone::ok);
  col.hint(text(st, "route_text"));
}

float content(Ctx& c, Rect area, const Value& st) {
  pellix::Ui& ui = c.ui;
  CatChoices& ch = c.win.cat;
  pellix::Column col(ui, area);
  if (!flag(st, "ready"))
    col.text(
        "Choose your radio's rig file and its CAT port first (Settings > Radio > Rig control): "
        "the profile walks what the rig file declares.",
        {.tone = Tone::alert});
  col.text(
      "Checks every function the rig file declares against your radio and writes a report with "
      "the bytes sent, the answer expected and the bytes received for each, to send to the "
      "project when a radio does not work as it should.");
  bool has = flag(st, "has_report");
  if (!has) plan(col, st, ch.key_test);
  std::string state = text(st, "state_text");
  if (!state.empty()) {
    col.space(ui.gap());
    heading(col, state);
  }
  double steps = pellix::number(st, "steps");
  // Requiring steps above 0 avoids a division by zero, and the clamp holds the bar within its ends
  // if step runs past steps. Step 3 of 12 fills a quarter.
  if (flag(st, "running") && steps > 0) {
    double step = pellix::number(st, "step");
    ui.progress(col.next(), std::clamp(step / steps, 0.0, 1.0),
                pellix::util::format("%.0f of %.0f", step, steps));
  }
  if (has) {
    report(c, col, st, area);
    plan(col, st, ch.key_test);
  }
  return col.used();
}

}  // namespace

void cat_profile_tab(Ctx& c, Rect area) {
  pellix::Ui& ui = c.ui;
  CatChoices& ch = c.win.cat;
  Value st = test_status(c.link, pellix::StationTest::cat_profile,
                         Value{{"key_test", ch.key_test}, {"mailto_chosen", ch.mailto_chosen}});
  // Diagnostics::draw resets the rate to 1 before it calls the tab, so the faster rate has to be
  // asked for in each draw of a running profile.
  c.win.rate = flag(st, "running") ? 4 : 1;
  if (!flag(st, "connected")) {
    ui.text(area, "Not connected to the station.");
    return;
  }
  // The buttons come first because their height, which grows when a checkbox label wraps, decides
  // how much is left for the text above.
  float top = buttons(c, area, st);
  Rect above{area.x, area.y, area.w, top - ui.gap() * 2 - area.y};
  pellix::fit_or_scroll(
      ui, above, ch.content_h, [&](Rect r) { return content(c, r, st); }, "catprofile");
}

}  // namespace pellix::diagnostics
