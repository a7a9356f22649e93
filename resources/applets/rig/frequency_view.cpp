// The Frequency section: the dial, where it comes from, the stale question, the step row,
// the typed entry and the band buttons.
#include <algorithm>
#include <cmath>
#include <vector>

#include "parts_view.h"
#include "pellix/util.h"
#include "window.h"

namespace pellix::rig {

using pellix::as_number;
using pellix::field;
using pellix::flag;
using pellix::number;
using pellix::Rect;
using pellix::Tone;
using pellix::util::format;

namespace {

// The dial in MHz as the field shows it: four decimals less one trailing zero.
std::string field_mhz(double hz) {
  std::string s = format("%.4f", hz / 1e6);
  if (s.ends_with('0')) s.pop_back();
  return s;
}

std::string part_kind(const std::string& mode) { return mode == "fm" ? "FM" : "USB"; }

template <size_t N>
std::vector<int64_t> list_of(const std::array<int64_t, N>& steps) {
  return {steps.begin(), steps.end()};
}

}  // namespace

void Window::frequency_section(Column& col) {
  heading(col, "Frequency");
  double d = dial();
  ui_.heading(col.next(ui_.line_height() * 1.8f),
              d > 0 ? panel::format_hz(d) + "  MHz" : "-.---.---  MHz");
  double radio_dial = number(status_, "radio_dial_hz");
  if (flag(status_, "freq_cal_on") && flag(status_, "can_read_freq") && radio_dial > 0) {
    col.hint(format("Corrected for the radio's %+.2f ppm (WWV check): its own dial reads %s MHz.",
                    number(status_, "freq_cal_ppm"), panel::format_hz(radio_dial).c_str()));
  }
  if (!has_status()) {
    col.hint("Asking the station...");
    return;
  }

  auto band = panel::band_of(bands_, d);
  std::string band_text = "-";
  if (band) {
    band_text = band->name;
    if (band->mode) band_text += "  (" + part_kind(*band->mode) + " part)";
  }
  fact(col, "Band", band_text);
  double stated = number(status_, "stated_hz");
  if (offer_.reads_freq) {
    col.hint(d > 0 ? "read from the radio" : "the radio has not reported it yet");
  } else if (stated > 0) {
    auto at = as_number(field(status_, "stated_unix"));
    col.hint("as you said, " + panel::ago(at ? now() - *at : 0));
  } else {
    col.hint("not known: tell Pellix below");
  }

  auto stale = panel::stale_question(status_, now());
  if (stale) {
    notice(col, Tone::warn, "Still on " + panel::short_hz(stated) + "?",
           *stale + " The radio's dial may have moved since.");
    auto row = col.row({1, 1});
    if (ui_.button(row[0], "Yes, still there", {.enabled = offer_.state_freq})) state_freq(stated);
    if (ui_.button(row[1], "Not known", {.enabled = offer_.state_freq})) state_freq(0);
  }

  if (offer_.set_freq) step_row(col, d, band ? band->mode : std::nullopt);
  if (offer_.set_freq || offer_.state_freq) entry_row(col, d);
  if (offer_.state_freq && stated > 0 && !stale) {
    Rect r = col.next();
    r.w = std::min(r.w, button_width(ui_, "The frequency is not known"));
    if (ui_.button(r, "The frequency is not known")) state_freq(0);
  }
  if (offer_.state_freq) {
    col.hint(
        "This radio cannot tell Pellix its frequency, so Pellix goes by what you say here. Say "
        "it again when you turn the dial.");
  }
  if (offer_.freq_why && !offer_.state_freq) col.hint(*offer_.freq_why);
  band_buttons(col, d);
}

void Window::step_row(Column& col, double d, const std::optional<std::string>& part) {
  std::vector<int64_t> steps =
      part && *part == "fm" ? list_of(panel::kStepsFm) : list_of(panel::kStepsUsb);
  auto n = static_cast<int64_t>(steps.size());
  int64_t pos = std::clamp<int64_t>(kept_.step, 1, n);
  set_step(pos);
  int64_t step = steps[pos - 1];
  std::vector<std::string> labels;
  for (int64_t s : steps) labels.push_back(panel::step_label(s));

  // The step buttons as wide as their widest label, the dropdown between takes the rest;
  // too narrow for that, they say only "-" and "+" beside the dropdown that names the step.
  Rect r = col.next();
  float bw = 0;
  for (const std::string& l : labels) bw = std::max(bw, ui_.text_width("+ " + l) + 16);
  bool whole = bw <= (r.w - 2 * ui_.gap()) / 3;
  if (!whole) bw = ui_.control_height() + 8;
  Rect row[3] = {{r.x, r.y, bw, r.h},
                 {r.x + bw + ui_.gap(), r.y, std::max(0.0f, r.w - 2 * (bw + ui_.gap())), r.h},
                 {r.right() - bw, r.y, bw, r.h}};
  std::string down = whole ? "- " + labels[pos - 1] : "-",
              up = whole ? "+ " + labels[pos - 1] : "+";
  if (ui_.button(row[0], down, {.tooltip = "Down " + labels[pos - 1], .key = "step-down"}) && d > 0)
    tune(panel::step(d, step, -1));
  int index = static_cast<int>(pos - 1);
  if (ui_.dropdown(row[1], labels, index, {.key = "step"}).changed && index >= 0 && index < n)
    set_step(index + 1);
  if (ui_.button(row[2], up, {.tooltip = "Up " + labels[pos - 1], .key = "step-up"}) && d > 0)
    tune(panel::step(d, step, 1));
}

void Window::entry_row(Column& col, double d) {
  Follower& f = freq_field_;
  if (!f.placed && (!f.from || *f.from != d)) {
    f.text = d > 0 ? field_mhz(d) : "";
    f.from = d;
  }
  auto row = col.row({3, 2});
  auto typed = ui_.input(row[0], f.text,
                         {.placeholder = "MHz, e.g. 14.074", .max_bytes = 40, .key = "freq"});
  const char* label = offer_.set_freq ? "Tune VFO" : "Tell Pellix";
  bool go = ui_.button(row[1], label);
  if (!go && !typed.submitted) return;
  auto entry = panel::parse_freq(f.text);
  if (!entry.hz) {
    set_note(entry.message, Tone::warn);
    return;
  }
  // The field follows the dial again from here on.
  f.placed = false;
  f.from.reset();
  if (offer_.set_freq)
    tune(static_cast<double>(*entry.hz));
  else
    state_freq(static_cast<double>(*entry.hz));
}

void Window::band_buttons(Column& col, double d) {
  auto list = panel::covered(bands_, field(file_, "rig_freq_ranges"));
  if (list.empty()) return;
  float g = ui_.gap();
  float one = button_width(ui_, "1.25 m");
  int per_row = std::clamp(static_cast<int>((col.width() + g) / (one + g)), 2, 7);
  auto here = panel::band_of(bands_, d);
  bool enabled = offer_.set_freq || offer_.state_freq;

  ui_.push_scope("bands");
  std::vector<float> weights(static_cast<size_t>(per_row), 1.0f);
  for (size_t i = 0; i < list.size(); i += static_cast<size_t>(per_row)) {
    auto cells = pellix::split_row(col.next(), weights, g);
    for (size_t j = 0; j < cells.size() && i + j < list.size(); ++j) {
      const panel::Band& b = list[i + j];
      bool at = here && here->name == b.name;
      std::string label = at ? "[" + b.name + "]" : b.name;
      if (ui_.button(cells[j], label, {.enabled = enabled, .selected = at, .key = b.name}))
        band_pressed(b);
    }
  }
  ui_.pop_scope();
}

// A band button tunes where the operator was last on that band, else to Pellix's own
// frequency there; without either, or without tuning, it fills the field instead.
void Window::band_pressed(const panel::Band& band) {
  auto target = panel::band_target(band, kept_.last);
  if (target && offer_.set_freq) {
    tune(target);
    return;
  }
  // A lower edge off the kHz grid is written at the next kHz up: rounded down by "%.3f"
  // it would lie below the band (5330500 Hz would read 5.330).
  double hz = target ? *target : std::ceil(band.lo / 1000) * 1000;
  freq_field_.text = format("%.3f", hz / 1e6);
  freq_field_.placed = true;
  if (target) {
    set_note("Tune the radio to " + panel::short_hz(*target) + ", then press Tell Pellix.",
             Tone::normal);
  } else {
    set_note("Type the frequency on " + band.name + " and press " +
                 (offer_.set_freq ? "Tune VFO." : "Tell Pellix."),
             Tone::normal);
  }
}

}  // namespace pellix::rig
