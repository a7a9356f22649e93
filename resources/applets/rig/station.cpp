// Asking the station: the words of its replies, the polls of each draw, the rig event, and the
// outcomes of changes sent earlier.
#include <exception>

#include "window.h"

namespace pellix::rig {

using pellix::field;
using pellix::flag;
using pellix::is_record;
using pellix::number;
using pellix::text;
using pellix::Tone;

namespace {

constexpr double kFileEvery = 5;
constexpr double kBandsEvery = 10;
constexpr double kFmEvery = 3;
constexpr double kControlsEvery = 2;
constexpr double kControlsTuning = 1;
// After an error other than busy or rate the controls wait 30 s: 28 more than the interval.
constexpr double kControlsBackoff = 28;
constexpr double kListenEvery = 5;

}  // namespace

void Window::ask(std::string_view cmd, const Value& params, pellix::ReplyFn reply) {
  pellix::ask(link_, life_, cmd, params, [reply](pellix::Reply r) {
    if (r.ok() && !is_record(r.result))
      r.error = "the station sent a malformed answer";
    else if (!r.ok())
      r.error = r.why("the request was not sent");
    reply(r);
  });
}

void Window::listen() {
  listen_tried_ = now();
  try {
    rig_event_ = link_.on("rig", [this](const Value& data) {
      // Only a whole reading names its backend; anything else is not a rig status.
      if (is_record(data) && data.contains("backend")) take_status(data);
    });
    listening_ = true;
  } catch (const std::exception& e) {
    runtime_.log(std::string("no rig events, polling alone: ") + e.what());
  }
}

void Window::poll(double now) {
  // A window closed and opened again listens again; a failed try is repeated now and then.
  if (!listening_ && now - listen_tried_ >= kListenEvery) listen();
  poll_status(now);
  poll_file(now);
  poll_bands(now);
  poll_controls(now);
  poll_fm(now);
}

void Window::poll_status(double now) {
  double every = flag(status_, "keyed") ? 1 : 2;
  if (!status_poll_.due(now, every)) return;
  status_poll_.asked = now;
  status_poll_.waiting = true;
  ask("rig_status", Value::object(), [this](const pellix::Reply& r) {
    status_poll_.waiting = false;
    if (r.ok()) {
      take_status(r.result);
    } else if (!r.for_load()) {
      error_ = r.error;
    }
  });
}

void Window::take_status(const Value& record) {
  status_ = record;
  error_.clear();
}

void Window::poll_file(double now) {
  std::string ini = text(status_, "rig_ini");
  if (ini.empty()) {
    file_ = nullptr;
    file_ini_.clear();
    return;
  }
  if (is_record(file_) && ini == file_ini_) return;
  if (!file_poll_.due(now, kFileEvery)) return;
  file_poll_.asked = now;
  file_poll_.waiting = true;
  ask("get_rig_file", Value{{"ini", ini}}, [this, ini](const pellix::Reply& r) {
    file_poll_.waiting = false;
    if (!r.ok()) return;
    file_ = r.result;
    file_ini_ = ini;
  });
}

void Window::poll_bands(double now) {
  if (bands_held_ || !bands_poll_.due(now, kBandsEvery)) return;
  bands_poll_.asked = now;
  bands_poll_.waiting = true;
  ask("get_band_table", Value::object(), [this](const pellix::Reply& r) {
    bands_poll_.waiting = false;
    if (!r.ok() || !field(r.result, "rows").is_array()) return;
    bands_ = panel::bands(field(r.result, "rows"));
    bands_held_ = true;
  });
}

void Window::poll_controls(double now) {
  const Value& has = field(status_, "has_controls");
  if (has.is_boolean() && !has.get<bool>()) {
    controls_.held = nullptr;
    return;
  }
  bool tune_on = text(controls_.held, "tune_state", "off") != "off";
  if (!controls_.poll.due(now, tune_on ? kControlsTuning : kControlsEvery)) return;
  controls_.poll.asked = now;
  controls_.poll.waiting = true;
  ask("get_rig_controls", Value{{"refresh", true}}, [this](const pellix::Reply& r) {
    controls_.poll.waiting = false;
    if (r.ok()) {
      controls_.held = r.result;
    } else if (!r.refused()) {
      // A station that cannot answer is asked again much later, and so is a command not
      // granted; a refusal of the link's own (busy, offline) is not held against it. The
      // held answer stays.
      controls_.poll.asked = link_.now() + kControlsBackoff;
    }
  });
}

void Window::poll_fm(double now) {
  if (!fm_poll_.due(now, kFmEvery)) return;
  fm_poll_.asked = now;
  fm_poll_.waiting = true;
  ask("get_fpellix_config", Value::object(), [this](const pellix::Reply& r) {
    fm_poll_.waiting = false;
    if (r.ok()) fm_ = r.result;
  });
}

// The station's own words on a write it made come once its count of writes has grown.
void Window::outcomes() {
  if (writes_before_ && has_status() && pellix::whole(status_, "rig_writes") > *writes_before_) {
    std::string words = text(status_, "rig_write_note");
    if (!words.empty()) set_note(words, Tone::warn);
    writes_before_.reset();
  }
  control_outcomes();
}

void Window::control_outcomes() {
  const Value& held = controls_.held;
  if (!is_record(held)) return;
  if (controls_.writes_before && pellix::whole(held, "rig_writes") > *controls_.writes_before) {
    std::string words = text(held, "rig_write_note");
    if (!words.empty()) set_note(words, Tone::warn);
    controls_.writes_before.reset();
  }
  bool tuning = text(held, "tune_kind") == "tuner" && text(held, "tune_state", "off") != "off";
  if (controls_.was_tuning && !tuning && text(held, "rig_write_note").empty()) {
    std::string end = text(held, "tune_end");
    if (!end.empty()) set_note(end, Tone::ok);
  }
  controls_.was_tuning = tuning;
}

}  // namespace pellix::rig
