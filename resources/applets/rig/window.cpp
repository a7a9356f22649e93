// The frame: polls, outcomes, the top line, the notices that stand in for the panel, and the
// sections in one or two columns.
#include "window.h"

#include <cmath>
#include <exception>

#include "parts_view.h"

namespace pellix::rig {

using pellix::flag;
using pellix::is_record;
using pellix::number;
using pellix::text;
using pellix::Tone;

namespace {

constexpr float kTwoColumns = 700;
constexpr float kLeftShare = 0.56f;

// The station's state may come after the first frames: until then the link cannot say
// whether it is up (none), and every request raises.
std::optional<bool> link_up(pellix::Link& link) {
  try {
    return link.connected();
  } catch (const pellix::LinkError&) {
    return std::nullopt;
  }
}

}  // namespace

Window::Window(pellix::Host& host) : runtime_(host.runtime), link_(host.link), ui_(host.ui) {}

Window::~Window() { rig_event_.off(); }

void Window::load() {
  saved_ = &runtime_.state(persisted_defaults(), kStateVersion);
  kept_ = take_persisted(*saved_);
  listen();
}

void Window::close() {
  rig_event_.off();
  listening_ = false;
  listen_tried_ = Poll::kLongAgo;
}

double Window::dial() const {
  if (!has_status()) return 0;
  if (flag(status_, "can_read_freq")) return number(status_, "dial_hz");
  return number(status_, "stated_hz");
}

std::optional<std::string> Window::band_part(double hz) const {
  auto at = panel::band_of(bands_, hz);
  return at ? at->mode : std::nullopt;
}

void Window::draw(float w, float h) {
  ui_.redraw(2);
  // Nothing is asked before the state is known, so no poll waits out a raised error once
  // it has come (the controls would wait 30 s, the band table 10 s).
  if (link_up(link_)) poll(now());
  try {
    granted_ = runtime_.allowed("rig_control");
  } catch (const std::exception&) {
    granted_ = false;  // not known yet: show the radio only
  }
  offer_ = panel::controls(status_, file_, granted_);
  if (pellix::too_small(ui_, w, h)) return;
  outcomes();

  float g = ui_.gap();
  Column col(ui_, {g, g, w - 2 * g, h - 2 * g});
  Rect title = top_line(col);
  body(col, w, h);
  // Written last, so a note that a press of this frame made shows at once.
  title_line(title);
}

void Window::body(Column& col, float w, float h) {
  if (!link_up(link_).value_or(false)) {
    notice(col, Tone::error, "Not connected to the Pellix station",
           "Connect the client to the station first.");
    return;
  }
  if (!has_status() && !error_.empty()) {
    notice(col, Tone::warn, "The station did not answer", error_);
    return;
  }
  if (has_status() && offer_.no_file) {
    notice(col, Tone::info, "Which radio is this?",
           "Choose the radio in Settings > Radio > Rig control (Radio settings, above). Every "
           "radio has a rig file, whether Pellix can talk to it or not: it says how the radio "
           "is keyed and what to set on it.");
  }
  if (!granted_) {
    notice(col, Tone::info, "Showing the radio only",
           "To change the frequency and mode from here, allow this applet to change the radio "
           "in the Applets window.");
  }
  sections(col.rest(), w >= kTwoColumns);
  if (notes_open_) setup_notes(w, h);
}

Rect Window::top_line(Column& col) {
  Rect r = col.next();
  float g = ui_.gap();
  float settings_w = button_width(ui_, "Radio settings");
  float notes_w = button_width(ui_, "Set-up notes");
  Rect settings{r.right() - settings_w, r.y, settings_w, r.h};
  Rect notes{settings.x - g - notes_w, r.y, notes_w, r.h};
  if (ui_.button(settings, "Radio settings")) {
    try {
      link_.navigate("radio");
    } catch (const std::exception& e) {
      set_note(std::string("Radio settings did not open: ") + e.what(), Tone::warn);
    }
  }
  if (ui_.button(notes, "Set-up notes", {.enabled = is_record(file_)})) notes_open_ = true;
  float left = notes.x - g;
  // While a tune runs, Stop stands here too: the top line never scrolls or moves, so the
  // operator can always end the transmission, whatever the section below shows.
  if (auto model = panel::controls_model(controls_.held, status_, granted_);
      model && model->tuning) {
    for (const panel::ControlItem& item : model->items) {
      if (item.kind != "action" || !item.transmits) continue;
      float stop_w = button_width(ui_, "Stop") * 2;
      Rect stop{left - stop_w, r.y, stop_w, r.h};
      if (ui_.button(stop, "Stop", {.tone = Tone::alert, .key = "stop_tune"})) stop_control(item);
      left = stop.x - g;
      break;
    }
  }
  return {r.x, r.y, std::max(0.0f, left - r.x), r.h};
}

// The note takes the name's place for a while, so nothing else moves.
void Window::title_line(Rect r) {
  bool recent = note_.at && now() - *note_.at < kNoteSecs;
  if (recent) {
    bool toned = note_.tone == Tone::warn || note_.tone == Tone::ok;
    Tone tone = toned ? note_.tone : Tone::normal;
    ui_.label(r, note_.text, {.tone = tone, .strong = true, .tooltip = note_.text});
    return;
  }
  std::string name = text(file_, "rig_name");
  ui_.label(r, name.empty() ? "Rig control" : name, {.strong = true});
}

void Window::sections(Rect area, bool two_columns) {
  if (!two_columns) {
    pellix::fit_or_scroll(
        ui_, area, single_h_, [this](Rect r) { return single_column(r); }, "rig:single");
    return;
  }
  float g = ui_.gap();
  float left_w = std::floor(area.w * kLeftShare) - g;
  Rect left{area.x, area.y, left_w, area.h};
  Rect right{left.right() + g, area.y, area.right() - left.right() - g, area.h};
  pellix::fit_or_scroll(
      ui_, left, left_h_, [this](Rect r) { return left_column(r); }, "rig:left");
  pellix::fit_or_scroll(
      ui_, right, right_h_, [this](Rect r) { return right_column(r); }, "rig:right");
}

float Window::left_column(Rect area) {
  Column col(ui_, area);
  frequency_section(col);
  mode_section(col);
  return col.used();
}

float Window::right_column(Rect area) {
  Column col(ui_, area);
  radio_section(col);
  controls_section(col);
  fm_section(col);
  return col.used();
}

float Window::single_column(Rect area) {
  Column col(ui_, area);
  frequency_section(col);
  radio_section(col);
  controls_section(col);
  mode_section(col);
  fm_section(col);
  return col.used();
}

}  // namespace pellix::rig
