// The second tab: the radio's LoRa settings now, a preset or typed values to change them,
// and the transmit power.
#include <cmath>

#include "formats.h"
#include "parts_view.h"
#include "views.h"

namespace pellix::meshcore {

using pellix::Chars;
using pellix::Column;
using pellix::Rect;
using pellix::Tone;
using pellix::Value;

namespace {

void settings_form(Core& core, Column& c) {
  pellix::Ui& ui = core.ui();
  Forms& f = core.forms();
  section(c, "Change the radio settings");
  // The form counts presets from 1 and the dropdown from 0. Preset 0 thus becomes index -1, and
  // the test for index >= 0 keeps that from being passed on as a choice.
  int index = f.preset - 1;
  Rect r = field_row(c, "Preset");
  r.w = std::min(r.w, 320.0f);
  if (ui.dropdown(r, preset_items(), index, {.key = "preset"}).changed && index >= 0)
    choose_preset(f, index + 1);
  field(c, "Frequency (MHz)", f.freq,
        {.max_bytes = 12, .chars = Chars::decimal, .key = "Frequency (MHz)"}, 160);
  field(c, "Bandwidth (kHz)", f.bw,
        {.max_bytes = 12, .chars = Chars::decimal, .key = "Bandwidth (kHz)"}, 160);
  field(c, "Spreading factor (5-12)", f.sf,
        {.max_bytes = 2, .chars = Chars::digits, .key = "Spreading factor (5-12)"}, 160);
  field(c, "Coding rate (5-8 = 4/5 to 4/8)", f.cr,
        {.max_bytes = 1, .chars = Chars::digits, .key = "Coding rate (5-8 = 4/5 to 4/8)"}, 160);

  // Checked on every draw and after the fields, so the button and the hint follow the text as it
  // stands after this draw's typing.
  RadioCheck check = check_radio(f);
  // What is wrong shows under the buttons, so they stay put while the operator types.
  std::vector<Rect> rs = button_row(c, {"Apply radio settings", "Use the radio's values"});
  if (ui.button(rs[0], "Apply radio settings", {.enabled = check.problem.empty()})) {
    // The question is answered later, when the fields may read differently. The lambda therefore
    // holds its own copy, and what is sent is what the question's text described. `core` is held
    // by reference and must outlive the question.
    RadioSettings s = check.settings;
    core.ask_confirm("Apply radio settings?", apply_radio_body(s), "Apply", [&core, s] {
      core.act("set_meshcore_radio",
               Value{{"freq_mhz", s.freq_mhz}, {"bw_khz", s.bw_khz}, {"sf", s.sf}, {"cr", s.cr}},
               "Radio settings");
    });
  }
  if (ui.button(rs[1], "Use the radio's values")) {
    // Nothing is copied into the fields here: the form is only marked as not loaded, and the
    // status source is told that it is due.
    f.radio_loaded = false;
    core.status_source().due();
  }
  if (!check.problem.empty()) c.hint(check.problem, Tone::warn);
}

void power_form(Core& core, Column& c, const Value& st) {
  pellix::Ui& ui = core.ui();
  Forms& f = core.forms();
  section(c, "Transmit power");
  field(c, "Power (dBm)", f.power,
        {.max_bytes = 4, .chars = Chars::signed_decimal, .key = "Power (dBm)"}, 160);
  // The limit comes from the status on each draw, so a changed maximum counts at once, even for a
  // number typed earlier.
  std::string problem = power_problem(f.power, maybe(st, "max_tx_power_dbm"));
  if (ui.button(button_row(c, {"Set power"})[0], "Set power", {.enabled = problem.empty()})) {
    // The command takes whole dBm. Rounding goes down, so 20.7 is sent as 20 and -1.5 as -2, where
    // a bare cast would give -1. The 0 is only a fallback for text that is no number.
    double dbm = std::floor(typed_number(f.power).value_or(0));
    core.act("set_meshcore_tx_power", Value{{"dbm", static_cast<int64_t>(dbm)}}, "Transmit power");
  }
  if (!problem.empty()) c.hint(problem, Tone::warn);
}

}  // namespace

float radio_page(Core& core, Rect area) {
  // The status is used without a test, so call this only while one is held.
  const Value& st = *core.status();
  Column c(core.ui(), area);
  section(c, "Radio settings now");
  info_rows(c, radio_now_rows(st));
  c.hint(
      "Every radio on a mesh must use the same frequency, bandwidth, spreading factor and coding "
      "rate to hear each other.");
  settings_form(core, c);
  power_form(core, c, st);
  // One gap is added below the last control, so the height given back is a little more than what
  // was drawn.
  return c.used() + core.ui().gap();
}

}  // namespace pellix::meshcore
