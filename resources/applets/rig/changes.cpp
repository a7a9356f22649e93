// Every change the window makes. Each is called only from the handling of an operator's
// press in draw, never from a timer, an answer or an event: the link refuses radio changes
// made anywhere else.
#include <cmath>

#include "window.h"

namespace pellix::rig {

using pellix::Tone;

namespace {

// The station is sent whole hertz, so 14074000.4 goes out as 14074000; halves round away from
// zero.
Value whole_hz(double hz) { return static_cast<int64_t>(std::llround(hz)); }

}  // namespace

void Window::set_note(std::string text, Tone tone) {
  note_.text = std::move(text);
  note_.tone = tone;
  note_.at = now();
}

// The memory is kept by band name and read back by band_target. A frequency on no band, such as
// the 0 that state_freq passes for "not known", leaves it as it was.
void Window::remember_last(double hz) {
  auto band = panel::band_of(bands_, hz);
  if (!band) return;
  kept_.last[band->name] = hz;
  if (!saved_) return;
  put_persisted(*saved_, kept_);
  runtime_.save_state();
}

// step_row calls this on each draw with its clamped position, so the equality test is what keeps
// an unchanged step from being saved every frame. The step is a place in the step list counted
// from 1, not a number of hertz.
void Window::set_step(int64_t step) {
  if (kept_.step == step) return;
  kept_.step = step;
  if (!saved_) return;
  put_persisted(*saved_, kept_);
  runtime_.save_state();
}

void Window::tune(std::optional<double> hz) {
  if (!hz) return;
  writes_before_ = pellix::whole(status_, "rig_writes");
  ask("set_rig_freq", Value{{"hz", whole_hz(*hz)}}, [this](const pellix::Reply& r) {
    if (!r.ok()) set_note("Not tuned: " + r.error, Tone::warn);
  });
  // Remembered at the press, without waiting for the answer, so the band's button comes back to
  // this frequency.
  remember_last(*hz);
  status_poll_.soon();
}

void Window::send_mode(const std::string& mode) {
  writes_before_ = pellix::whole(status_, "rig_writes");
  ask("set_rig_mode", Value{{"mode", mode}}, [this](const pellix::Reply& r) {
    if (!r.ok()) set_note("Mode not set: " + r.error, Tone::warn);
  });
  status_poll_.soon();
}

void Window::send_power(double watts) {
  writes_before_ = pellix::whole(status_, "rig_writes");
  ask("set_rig_power", Value{{"watts", watts}}, [this](const pellix::Reply& r) {
    if (!r.ok()) set_note("Power not set: " + r.error, Tone::warn);
  });
  status_poll_.soon();
}

// A statement tells the station where the dial is; nothing is written to the radio.
void Window::state_freq(double hz) {
  // Zero hertz is the statement that the frequency is not known.
  ask("set_rig_stated_freq", Value{{"hz", whole_hz(hz)}}, [this, hz](const pellix::Reply& r) {
    if (!r.ok())
      set_note("Not taken: " + r.error, Tone::warn);
    else if (hz > 0)
      set_note("Taken: the radio is on " + panel::short_hz(hz) + ".", Tone::ok);
    else
      set_note("Taken: the frequency is not known.", Tone::ok);
    // Asked for only after the answer, when the station has dealt with the statement; the stale
    // question is judged from that status.
    status_poll_.soon();
  });
  remember_last(hz);
}

// The answer carries the new FM settings and replaces fm_ directly, so no poll follows. After a
// refusal fm_ keeps the old values and the section goes on showing them.
void Window::send_fm(const char* name, bool value) {
  ask("set_fpellix_config", Value{{name, value}}, [this](const pellix::Reply& r) {
    if (!r.ok())
      set_note("FM mode not changed: " + r.error, Tone::warn);
    else
      fm_ = r.result;
  });
}

void Window::set_control(const panel::ControlItem& item, const Value& value) {
  controls_.writes_before = pellix::whole(controls_.held, "rig_writes");
  // Copied into the callback because the item belongs to a model built afresh for each draw and
  // may be gone when the answer comes.
  std::string label = item.label;
  // A control the radio never reports shows no change of its own: the note says it went.
  std::string sent;
  if (item.state == "not read") {
    for (const panel::ControlOption& o : item.options)
      if (o.value == value) sent = o.words;
    if (sent.empty() && item.press && item.press->value == value) sent = item.press->words;
  }
  ask("set_rig_control", Value{{"id", item.id}, {"value", value}},
      [this, label, sent](const pellix::Reply& r) {
        if (!r.ok())
          set_note(label + " not changed: " + r.error, Tone::warn);
        else if (!sent.empty())
          set_note(label + ": sent " + sent + "; the radio does not report it.", Tone::ok);
        controls_.poll.soon();
      });
  controls_.poll.soon();
}

// An ok means the press was accepted, not that the tune has run. The polls bring the tune state
// that turns the button into Stop.
void Window::press_control(const panel::ControlItem& item, const Value& value) {
  controls_.writes_before = pellix::whole(controls_.held, "rig_writes");
  std::string label = item.label;
  ask("press_rig_control", Value{{"id", item.id}, {"value", value}},
      [this, label](const pellix::Reply& r) {
        if (!r.ok())
          set_note(label + " not done: " + r.error, Tone::warn);
        else
          set_note(label + ": waiting for clear air, then the radio keys itself.", Tone::ok);
        controls_.poll.soon();
      });
  controls_.poll.soon();
}

// The request carries no id: the item serves only to name the control in the note.
void Window::stop_control(const panel::ControlItem& item) {
  std::string label = item.label;
  ask("stop_rig_control", Value::object(), [this, label](const pellix::Reply& r) {
    if (!r.ok())
      set_note(label + " not stopped: " + r.error, Tone::warn);
    else
      set_note(label + " stopped.", Tone::ok);
    controls_.poll.soon();
  });
  controls_.poll.soon();
}

}  // namespace pellix::rig
