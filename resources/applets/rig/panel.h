// Rig control rules: what the window shows and offers, worked out from the station's answers
// alone. No widgets, no station link, no clock: the current time is an argument.
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "pellix/value.h"

namespace pellix::rig::panel {

// Writing and reading frequencies (whole hertz of the dial) and powers.

// The dial grouped as a radio shows it ("14.074.000"), or "-" when it is no dial frequency.
std::string format_hz(double hz);
std::string format_hz(const Value& hz);
// "14.074 MHz", "7.0745 MHz"; "not known" for 0, below 0 or NaN.
std::string short_hz(double hz);

struct FreqEntry {
  std::optional<int64_t> hz;  // absent when the text could not be read
  std::string message;        // why, for the operator
};
FreqEntry parse_freq(std::string_view typed);

struct PowerEntry {
  std::optional<double> watts;
  std::string message;
};
PowerEntry parse_power(std::string_view typed);

// Tuning steps, fine to coarse. A dial in an FM part of a band steps by channels.
inline constexpr std::array<int64_t, 6> kStepsUsb = {10, 100, 500, 1000, 10000, 100000};
inline constexpr std::array<int64_t, 5> kStepsFm = {5000, 12500, 25000, 100000, 1000000};

std::string step_label(int64_t step);
// The dial after one step up (dir > 0) or down, landing on the step's grid.
int64_t step(double hz, int64_t step, int dir);

// Bands, from the station's band table.

struct BandPart {
  double lo = 0, hi = 0;
  std::string mode;  // "usb" or "fm"
};

struct Band {
  std::string name;
  double lo = 0, hi = 0;
  std::vector<BandPart> parts;
};

// One band per name of the table's rows (a list of records), in order of first mention.
std::vector<Band> bands(const Value& rows);
// The bands that one of the rig file's ranges (a list of [low, high] in Hz) meets; every band
// when the file gives no usable range.
std::vector<Band> covered(const std::vector<Band>& bands, const Value& ranges);

struct BandAt {
  std::string name;
  std::optional<std::string> mode;  // none in a gap between the band's parts
};
std::optional<BandAt> band_of(const std::vector<Band>& bands, double hz);

struct PlanEntry {
  std::string_view band;
  double hz;
};
// The dial frequency Pellix itself uses on each band ("60 m" and "4 m" have none).
inline constexpr std::array<PlanEntry, 15> kPlan = {{
    {"160 m", 1850000},
    {"80 m", 3555000},
    {"40 m", 7085000},
    {"30 m", 10125000},
    {"20 m", 14125000},
    {"17 m", 18085000},
    {"15 m", 21125000},
    {"12 m", 24905000},
    {"10 m", 28085000},
    {"6 m", 51540000},
    {"2 m", 145070000},
    {"1.25 m", 223580000},
    {"70 cm", 446100000},
    {"33 cm", 927100000},
    {"23 cm", 1294700000},
}};
std::optional<double> plan_hz(std::string_view band);

// Where a band button tunes: the last frequency used in the band, else the plan's, when it
// lies in the band. `last` maps band names to Hz.
std::optional<double> band_target(const Band& band, const std::map<std::string, double>& last);

// Modes.

std::string mode_label(std::string_view mode);
// The known modes of a comma-separated list, in Pellix's order, data modes first.
std::vector<std::string> modes(std::string_view csv);

// What keys the transmitter, in words, from the rig status's `key_tier`.
std::string keying_words(const Value& rig);

// What the panel offers for this radio, from the capability flags alone.
struct Controls {
  bool reads_freq = false, reads_mode = false;
  bool set_freq = false, state_freq = false;
  std::optional<std::string> freq_why;
  std::vector<std::string> modes;
  bool set_mode = false;
  std::optional<std::string> mode_why;
  bool set_power = false;
  std::optional<std::string> power_why;
  bool sides = false, power = false, swr = false;
  std::optional<std::string> meters_note;
  bool keyed_known = false, no_file = false;
};
// `file` is the rig file record, or null without one.
Controls controls(const Value& rig, const Value& file, bool granted);

// The radio's own controls, from the answer to `get_rig_controls`.

struct ControlOption {
  Value value;  // sent back to the station as it came
  std::string words;
  bool current = false;
};

struct ControlPress {
  Value value;
  std::string words;
};

struct ControlItem {
  std::string id;
  std::string kind;  // "switch", "choice" or "action"
  std::string label, about;
  bool transmits = false;
  std::string state;  // option words, "not read", "value {value}", or empty for an action
  std::vector<ControlOption> options;
  std::optional<ControlPress> press;  // actions only
  std::optional<std::string> why;     // why a press is refused now
  bool can = false;
};

struct ControlsModel {
  std::vector<ControlItem> items;
  bool tuning = false;
  std::string tune_state = "off";
};

inline constexpr size_t kMaxControls = 16;
inline constexpr size_t kMaxOptions = 8;

std::optional<ControlsModel> controls_model(const Value& res, const Value& rig, bool granted);

// A frequency the operator stated, worth asking about again.

inline constexpr int64_t kStaleS = 4 * 3600;

// The reason to ask, or none. `now` is Unix seconds.
std::optional<std::string> stale_question(const Value& rig, double now);

// An age in words: "just now", "5 minutes ago", "an hour ago", "3 days ago".
std::string ago(double seconds);

// What Pellix's FM Auto goes by, from the FM configuration's `auto_basis`.
std::string auto_words(std::string_view basis);

struct ModeHint {
  std::string text;
  std::optional<std::string> mode;  // the mode to offer, when the radio can be set to one
};
// A hint when the radio's mode does not suit the band part under the dial.
std::optional<ModeHint> mode_hint(const std::optional<std::string>& band_mode,
                                  std::string_view radio_mode,
                                  const std::vector<std::string>& offered);

// The SWR bar's fill, 0 to 1: 1.0 is empty, 2.0 half, 3.0 and above full.
double swr_fill(double swr);

}  // namespace pellix::rig::panel
