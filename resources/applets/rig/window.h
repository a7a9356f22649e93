// The Rig control window: what it holds between frames, what it asks the station and when,
// how a press becomes a change, and the sections it draws.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>

#include "panel.h"
#include "pellix/applet.h"
#include "pellix/handle.h"
#include "pellix/link.h"
#include "pellix/request.h"
#include "pellix/runtime.h"
#include "pellix/ui.h"
#include "persisted.h"

namespace pellix::rig {

using pellix::Column;
using pellix::Rect;
using pellix::Tone;
using pellix::Value;

// One thing the window asks again and again: when it last asked, and whether an answer is
// on its way.
struct Poll {
  static constexpr double kLongAgo = -1e18;
  double asked = kLongAgo;
  bool waiting = false;
  // A millisecond's grace, so sums of frame times that miss by a rounding still count.
  bool due(double now, double every) const { return !waiting && now - asked >= every - 1e-3; }
  void soon() { asked = kLongAgo; }
};

// The last outcome, shown in the top line for a while.
struct Note {
  std::string text;
  Tone tone = Tone::normal;
  std::optional<double> at;
};

// An editable field that follows a reading until the operator types into it.
struct Follower {
  std::string text;
  std::optional<double> from;  // the reading that last filled it
  bool placed = false;         // a band button put its text there: readings leave it alone
};

// The radio's own controls: the held answer to get_rig_controls and its outcomes.
struct RadioControls {
  Value held;  // null until a good answer came
  Poll poll;
  std::optional<int64_t> writes_before;
  bool was_tuning = false;
};

class Window {
 public:
  static constexpr double kNoteSecs = 12;

  explicit Window(pellix::Host& host);
  ~Window();
  Window(const Window&) = delete;
  Window& operator=(const Window&) = delete;

  void load();
  void draw(float w, float h);
  void close();

 private:
  // --- polling.cpp: asking the station, answers, events, outcomes ---
  // Every request: a good answer is a record, and a failure always has words.
  void ask(std::string_view cmd, const Value& params, pellix::ReplyFn reply);
  void listen();
  void poll(double now);
  void poll_status(double now);
  void poll_file(double now);
  void poll_bands(double now);
  void poll_controls(double now);
  void poll_fm(double now);
  void take_status(const Value& record);
  void outcomes();
  void control_outcomes();

  // --- changes.cpp: every change the operator's presses make ---
  void tune(std::optional<double> hz);
  void send_mode(const std::string& mode);
  void send_power(double watts);
  void state_freq(double hz);
  void send_fm(const char* name, bool value);
  void set_control(const panel::ControlItem& item, const Value& value);
  void press_control(const panel::ControlItem& item, const Value& value);
  void stop_control(const panel::ControlItem& item);
  void set_note(std::string text, Tone tone);
  void remember_last(double hz);
  void set_step(int64_t step);

  // --- window.cpp: the frame ---
  Rect top_line(Column& col);
  void title_line(Rect r);
  void body(Column& col, float w, float h);
  void sections(Rect area, bool two_columns);
  float left_column(Rect area);
  float right_column(Rect area);
  float single_column(Rect area);

  // --- the sections, each in its own file ---
  void frequency_section(Column& col);
  void step_row(Column& col, double dial, const std::optional<std::string>& part);
  void entry_row(Column& col, double dial);
  void band_buttons(Column& col, double dial);
  void band_pressed(const panel::Band& band);
  void mode_section(Column& col);
  void fm_section(Column& col);
  void radio_section(Column& col);
  void meters(Column& col);
  void controls_section(Column& col);
  void control_item(Column& col, const panel::ControlItem& item, const panel::ControlsModel& model);
  void setup_notes(float w, float h);

  // --- what the sections share ---
  bool has_status() const { return status_.is_object(); }
  double dial() const;
  std::optional<std::string> band_part(double hz) const;
  double now() { return link_.now(); }

  pellix::Runtime& runtime_;
  pellix::Link& link_;
  pellix::Ui& ui_;
  pellix::Life life_;  // answers that come after the window is gone are dropped

  // Persisted: the last frequency per band and the step position.
  Value* saved_ = nullptr;
  Persisted kept_;

  pellix::Handle rig_event_;
  bool listening_ = false;
  double listen_tried_ = Poll::kLongAgo;

  // This frame's facts.
  bool granted_ = false;
  panel::Controls offer_;

  Value status_;  // the rig status record, null until the first
  std::string error_;
  Poll status_poll_;

  Value file_;  // the rig file record, null without one
  std::string file_ini_;
  Poll file_poll_;

  std::vector<panel::Band> bands_;
  bool bands_held_ = false;
  Poll bands_poll_;

  Value fm_;  // the FM configuration, null until the first
  Poll fm_poll_;

  RadioControls controls_;

  Follower freq_field_;
  Follower power_field_;
  std::optional<std::string> mode_pick_;
  Note note_;
  std::optional<int64_t> writes_before_;
  bool notes_open_ = false;

  // Content heights of the last frame, per column layout.
  float left_h_ = 0, right_h_ = 0, single_h_ = 0;
};

}  // namespace pellix::rig
