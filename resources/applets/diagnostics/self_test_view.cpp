// Radio self test: the station identifies and plays tones, reading the radio's meter on
// each (or the operator reads it and types the readings in); the tab shows the run and the
// station's verdict.
#include <algorithm>

#include "pellix/util.h"
#include "window.h"

namespace pellix::diagnostics {

using pellix::Tone;
namespace {

using pellix::flag;
using pellix::text;

// Kept as constants because each text is both measured for its box and drawn; the two must be the
// same string or the box won't fit its label.
constexpr const char* kMeterBox = "I will read the meter myself";
constexpr const char* kPowerBox = "Pellix may lower the power for the test and put it back";

// The buttons along the bottom, by state. Gives the top of what it drew.
float buttons(Ctx& c, Rect area, const Value& st, bool manual, int tones) {
  pellix::Ui& ui = c.ui;
  SelfTestChoices& ch = c.win.self;
  float g = ui.gap(), h = ui.control_height();
  float y = area.bottom() - h;
  Rect row{area.x, y, area.w, h};
  // Running is tested before awaiting, and each of the two returns early, so Start and the
  // checkboxes are drawn only when the test is idle.
  if (flag(st, "running")) {
    if (ui.button({row.x, y, button_width(ui, "Cancel"), h}, "Cancel"))
      test_action(c, pellix::StationTest::self_test_cancel, nullptr);
    return y;
  }
  if (flag(st, "awaiting")) {
    float jw = button_width(ui, "Judge");
    if (ui.button({row.x, y, jw, h}, "Judge")) {
      std::vector<double> hz;
      // One frequency per tone, in the order of `ch.typed`, so the note can name the tone whose
      // reading is wrong.
      for (const Value& t : pellix::records(st, "tones")) hz.push_back(pellix::number(t, "hz"));
      // A reading that does not read as one number is refused here, never sent misread.
      ch.refusal = rows::readings_note(ch.typed, hz);
      if (ch.refusal.empty())
        test_action(c, pellix::StationTest::self_test_judge, rows::readings(ch.typed, tones),
                    &ch.refusal);
      else
        ui.toast(ch.refusal, Tone::error);
    }
    if (ui.button({row.x + jw + g, y, button_width(ui, "Cancel"), h}, "Cancel"))
      test_action(c, pellix::StationTest::self_test_cancel, nullptr);
    return y;
  }
  const char* label = flag(st, "have_result") ? "Test again" : "Start the test";
  float bw = button_width(ui, label);
  const Value& needs = pellix::field(st, "needs");
  // Start is enabled only when `needs` is null or an empty string; any other value holds it back.
  bool can_start = needs.is_null() || (needs.is_string() && needs.get<std::string>().empty());
  if (ui.button({row.x, y, bw, h}, label, {.enabled = can_start})) {
    // The tick outlives its checkbox, which is drawn only while the station can lower power, so an
    // old tick counts only when that is still true.
    bool lower = flag(st, "can_lower_power") && ch.lower_power;
    test_action(c, pellix::StationTest::self_test_start,
                Value{{"manual", manual}, {"lower_power", lower}});
  }
  float top = y;
  if (flag(st, "can_read_meter")) {
    float mw = checkbox_width(ui, kMeterBox);
    Rect box{row.x + bw + 2 * g, y, mw, h};
    // With a button 120 wide, a gap of 8 and a box of 200, the row takes 336: it fits an area of
    // 400, but in one of 300 the box moves up.
    if (bw + 2 * g + mw > area.w) {  // on its own row above
      box.h = checkbox_height(ui, area.w, kMeterBox);
      top -= box.h + g;
      box = {row.x, top, area.w, box.h};
    }
    checkbox(ui, box, kMeterBox, ch.read_meter);
  }
  if (flag(st, "can_lower_power")) {
    float ph = checkbox_height(ui, area.w, kPowerBox);
    top -= ph + g;
    checkbox(ui, {row.x, top, area.w, ph}, kPowerBox, ch.lower_power);
  }
  // The top of the highest thing drawn, which `self_test_tab` uses to end the content above it.
  return top;
}

// Draws one row per tone: frequency, then an input, a judged reading or a live bar, then the mark.
void tone_rows(Ctx& c, pellix::Column& col, const Value& st, const std::vector<Value>& tones) {
  pellix::Ui& ui = c.ui;
  SelfTestChoices& ch = c.win.self;
  bool awaiting = flag(st, "awaiting");
  // Verdicts count only when the result belongs to the tones listed and no run or wait is under
  // way; otherwise the marks fall back to counts of readings.
  bool judged =
      flag(st, "result_for_tones") && flag(st, "have_result") && !flag(st, "running") && !awaiting;
  bool manual_result = judged && flag(st, "result_manual");
  float g = ui.gap();
  float freq_w = ui.text_width("3000 Hz") + 12;
  float mark_w = std::min(110.0f, col.width() / 4);
  // The inputs below edit `ch.typed[i]` in place, so each tone needs an entry. It only grows,
  // which keeps what was already typed.
  if (ch.typed.size() < tones.size()) ch.typed.resize(tones.size());
  for (size_t i = 0; i < tones.size(); ++i) {
    const Value& t = tones[i];
    // Every input has the key "reading"; the index in the scope is what tells the rows apart.
    ui.push_scope("tone:" + std::to_string(i));
    Rect row = col.next();
    // What the two side columns leave: a row of 400 with 70, 100 and gaps of 8 gives 214. It never
    // goes below 40.
    float bar_w = std::max(40.0f, row.w - freq_w - mark_w - 2 * g);
    ui.label({row.x, row.y, freq_w, row.h},
             pellix::util::format("%.0f Hz", pellix::number(t, "hz")), {.strong = flag(t, "now")});
    Rect middle{row.x + freq_w + g, row.y, bar_w, row.h};
    if (awaiting) {
      ui.input({middle.x, middle.y, std::min(90.0f, bar_w), row.h}, ch.typed[i],
               {.placeholder = "reading", .max_bytes = 24, .key = "reading"});
    } else if (manual_result && flag(t, "judged")) {
      ui.label(middle, pellix::util::format("%g", pellix::number(t, "value")), {.mono = true});
    } else {
      ui.progress(middle, rows::tone_bar(pellix::number(t, "live")), "");
    }
    if (!awaiting) {
      if (auto m = rows::tone_mark(t, judged))
        ui.label({middle.right() + g, row.y, mark_w, row.h}, m->text, {.tone = m->tone});
    }
    ui.pop_scope();
  }
}

float content(Ctx& c, Rect area, const Value& st, bool manual) {
  pellix::Ui& ui = c.ui;
  SelfTestChoices& ch = c.win.self;
  bool running = flag(st, "running"), awaiting = flag(st, "awaiting");
  pellix::Column col(ui, area);
  std::string needs = text(st, "needs");
  if (!needs.empty() && !running && !awaiting) col.text(needs, {.tone = Tone::alert});
  std::string phone = text(st, "phone_volume_note");
  if (!phone.empty()) {
    col.text(phone, {.tone = Tone::alert});
    if (!flag(st, "phone_volume_fixed") && !running && !awaiting) {
      const char* label = "Set phone volume to full";
      if (ui.button({area.x, col.next().y, button_width(ui, label), ui.control_height()}, label))
        test_action(c, pellix::StationTest::set_phone_volume_full, nullptr);
    }
  }
  col.text(rows::self_test_warning(manual, flag(st, "can_lower_power"), ch.lower_power),
           {.tone = Tone::warn});
  col.hint(rows::self_test_explain(manual));
  for (const Value& h : pellix::records(st, "howto"))
    col.hint(text(h, "label") + ": " + text(h, "text"));
  std::string state = text(st, "state_text");
  if (!state.empty()) {
    col.space(ui.gap());
    heading(col, state);
  }
  // The refusal stays stored after the wait ends, so it is shown only while readings can still be
  // corrected.
  if (awaiting && !ch.refusal.empty()) col.text(ch.refusal, {.tone = Tone::alert});
  for (const rows::EndLine& l : rows::self_test_end_lines(st)) {
    if (l.role == "caption")
      col.hint(l.text, l.tone);
    else
      col.text(l.text, {.tone = l.tone});
  }
  std::vector<Value> tones = pellix::records(st, "tones");
  if (!tones.empty()) {
    col.space(ui.gap());
    tone_rows(c, col, st, tones);
  }
  return col.used();
}

}  // namespace

// Draws the tab from one status answer, passed to both helpers so that buttons and content agree
// within a draw.
void self_test_tab(Ctx& c, Rect area) {
  pellix::Ui& ui = c.ui;
  SelfTestChoices& ch = c.win.self;
  Value st = test_status(c.link, pellix::StationTest::self_test, nullptr);
  bool running = flag(st, "running");
  c.win.rate = running ? 10 : 1;
  // Returning before the wait is tracked leaves typed readings alone when the link drops and comes
  // back during the same wait.
  if (!flag(st, "connected")) {
    ui.text(area, "Not connected to the station.");
    return;
  }
  bool manual = rows::self_test_manual(st, ch.read_meter);
  bool awaiting = flag(st, "awaiting");
  // Only the change into waiting clears the fields; clearing whenever `awaiting` is set would wipe
  // the operator's typing at each draw.
  if (awaiting && !ch.was_awaiting) {  // each wait begins with blank fields
    ch.typed.clear();
    ch.refusal.clear();
  }
  ch.was_awaiting = awaiting;
  int tones = static_cast<int>(pellix::records(st, "tones").size());
  // Drawn before the content, whose height depends on where the buttons and checkboxes end.
  float top = buttons(c, area, st, manual, tones);
  Rect above{area.x, area.y, area.w, top - ui.gap() * 2 - area.y};
  pellix::fit_or_scroll(
      ui, above, ch.content_h, [&](Rect r) { return content(c, r, st, manual); }, "selftest");
}

}  // namespace pellix::diagnostics
