// Updates wording: update rows and answers turned into state words, tones, lines and button
// labels. No widgets, no requests, no clock: the current time (Unix seconds) is an argument.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "pellix/tone.h"
#include "pellix/value.h"

namespace pellix::updates::words {

// The update server as operators see it named; the applet never contacts it.
inline constexpr std::string_view kServer = "updates.pellix.example";

// A line of explanation.
struct Line {
  std::string text;
  Tone tone = Tone::normal;
  bool operator==(const Line&) const = default;
};

// Station times are Unix seconds; one that is not a number above 0 and below 10^11 reads "?".
bool real_time(double t);
std::string at_words(double t, double now);   // the time of day (and its date on another day)
std::string ago_words(double t, double now);  // "5 minutes ago"

struct Release {
  std::string words;
  Tone tone = Tone::normal;
  std::vector<Line> lines;
  bool newer = false;  // a newer Pellix is out
};
Release release(const Value& answer, double now);

// An applet or map pack row of the `updates` view.
struct LocalRow {
  std::string words;
  Tone tone = Tone::normal;
  std::vector<Line> lines;
  std::optional<std::string> button;
  std::optional<std::string> restore;  // back to the changed copy the station kept
  std::optional<std::string> back;     // back to the version the last update replaced
};
LocalRow local_row(const Value& row);

// The list state of "applets" or "map_packs": `lists` of the view is a record keyed by them.
Value list_state(const Value& view, std::string_view which);
// `noun` is "applets" or "map packs".
std::string list_line(std::string_view noun, const Value& list, double now);

// What a rig file's button asks of the station.
enum class RigAction { install, keep_mine, use_new, go_back };
// Its word in the station's `rig_update` {action}: "install", "keep_mine" or "use_new";
// "go_back" is sent as `update_back`.
std::string_view rig_action_name(RigAction action);

struct RigButton {
  std::string label;
  RigAction action = RigAction::install;
  bool operator==(const RigButton&) const = default;
};

struct RigRow {
  std::string words;
  Tone tone = Tone::normal;
  std::vector<Line> lines;
  std::vector<RigButton> buttons;
};
RigRow rig_row(const Value& row, double now);

std::string rig_list_line(const Value& list, double now);

// A row with a plain update: an applet or map pack "available" or "failed", or a rig file
// "available" or "failed" that is not the radio in use. A row the operator went back from
// (`held`, `rig_held`) waits for a press on that row, so "Update all" leaves it too.
struct Plain {
  Value row;
  bool rig = false;
};
// In the order "Update all" takes them: applets, map packs, rig files.
std::vector<Plain> plain_updates(const Value& view, const Value& rigs);

struct Summary {
  std::string text;
  Tone tone = Tone::normal;
};
Summary summary(const Value& view, const Value& rigs, const Value& release, bool checking);

std::string auto_line(const Value& view, const Value& rigs, double now);

struct HistoryLine {
  double time = 0;  // Unix seconds as the station gave it
  std::string text;
  Tone tone = Tone::normal;
};
// The `history` of the view and the `rig_history` of the rig list, newest first.
std::vector<HistoryLine> history(const Value& local, const Value& rigs);

}  // namespace pellix::updates::words
