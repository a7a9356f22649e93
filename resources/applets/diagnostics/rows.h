// Diagnostics rules: station answers turned into what each tab shows and what Copy and Share
// give. No widgets, no station link, no clock: times are arguments.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "pellix/tone.h"
#include "pellix/value.h"

namespace pellix::diagnostics::rows {

// Tabs, in display order. A key is also what another window names to open that tab.

struct Tab {
  std::string_view key, label;
};
inline constexpr std::array<Tab, 6> kTabs = {{{"health", "Audio and radio"},
                                              {"selftest", "Radio self test"},
                                              {"catprofile", "CAT profile"},
                                              {"log", "Log"},
                                              {"counters", "Counters"},
                                              {"relay", "Relay"}}};

std::vector<std::string> tab_labels();
// The tab's position, from 1, or none for a key no tab has.
std::optional<int> tab_index(std::string_view key);

// A text and the tone it is drawn in.
struct Mark {
  std::string text;
  Tone tone = Tone::normal;
};

// Audio and radio.

struct HealthRow {
  std::string id;
  std::string kind;         // "Warning" or "Notice"
  Tone tone = Tone::muted;  // warn or muted
  std::string seen;         // may be empty
  std::string hint;
};

struct HealthView {
  std::string state;  // "asking", "failed", "not_watched", "clear" or "found"
  std::string why;    // the error, when failed
  std::vector<HealthRow> rows;
};

// From the last `get_audio_health` answer (none before one came) and the last error.
HealthView health(const std::optional<Value>& answer, const std::optional<std::string>& err);

// Radio self test.

bool self_test_manual(const Value& st, bool want_manual);
std::string self_test_warning(bool manual, bool can_lower, bool lower);
std::string self_test_explain(bool manual);
// The fill of a tone's bar from its live reading (0 to 1 of full scale).
double tone_bar(double live);
// The mark after a tone: the verdict once judged, else its count of readings.
std::optional<Mark> tone_mark(const Value& tone, bool judged);

struct EndLine {
  std::string text;
  Tone tone = Tone::normal;
  std::string role = "body";  // or "caption"
};
std::vector<EndLine> self_test_end_lines(const Value& st);

// A typed meter reading: digits with at most one decimal separator, "." or ",", and
// blanks around; none for anything else (two numbers, "1.2.3", a sign, a letter).
std::optional<double> reading_value(std::string_view typed);
// The typed readings, one per tone in order, empty where nothing was typed, with a decimal
// comma written as a point.
std::vector<std::string> readings(const std::vector<std::string>& typed, int tones);
// The note for the first reading that is not one number, "" when all are (or blank).
std::string readings_note(const std::vector<std::string>& typed, const std::vector<double>& hz);

// CAT profile: the report's first line.
std::string cat_radio_line(const Value& profile);

// Counters: section headings and label-value pairs, in a fixed order.

struct CounterRow {
  bool heading = false;
  std::string label;  // the heading's text for a heading
  std::string value;
};
std::vector<CounterRow> counters(const Value& diagnostics);

// Relay: sheet rows of four texts.

using SheetRow = std::array<std::string, 4>;

// How long ago a Unix time in seconds was, or "never" for no time.
std::string ago_s(double then, double now);
// {station, grid, SNR, heard}
std::vector<SheetRow> candidates(const Value& answer, double now);
// {to, via, times, last used}
std::vector<SheetRow> routes(const Value& answer, double now);

// Log.

struct Show {
  std::string_view label;
  int min_rank;
};
inline constexpr std::array<Show, 3> kShow = {
    {{"Everything", 1}, {"Information and above", 2}, {"Warnings and errors", 3}}};

int level_rank(std::string_view level);
// The label and tone of a rank, 1 (DEBUG) to 5 (FATAL).
Mark level_mark(int rank);
std::vector<std::string> show_labels();

struct LogLine {
  std::string key;                 // "l" and the sequence number
  int64_t time_ms = 0;             // wall clock
  std::optional<std::string> who;  // the category; none when empty
  int rank = 2;
  Mark mark;
  std::string text;
  bool dim = false;
};

LogLine line(int64_t seq, int64_t time_ms, std::string_view level, std::string_view cat,
             std::string_view message);

struct History {
  std::vector<LogLine> lines;
  int64_t offset = 0;  // wall clock less the station's clock, ms
  int64_t seq = 0;     // the last sequence number used
};
// The lines of a `get_log` answer received at wall clock `now_ms`, numbered after `seq`.
History history(const Value& answer, int64_t now_ms, int64_t seq);
// One line of the `log` event; `offset` is none before any history came.
LogLine live(const Value& ev, std::optional<int64_t> offset, int64_t seq);

// The lines at or above a rank whose text or category holds the find text (any case).
std::vector<LogLine> filter(const std::vector<LogLine>& lines, int min_rank, std::string_view find);
// Cuts the list to its newest `cap` lines, in place.
std::vector<LogLine>& trim(std::vector<LogLine>& lines, size_t cap);

// Copy and Share.

std::string health_text(const HealthView& view);
std::string counters_text(const std::vector<CounterRow>& rows);
std::string relay_text(const std::vector<SheetRow>& candidates,
                       const std::vector<SheetRow>& routes);
std::string log_text(const std::vector<LogLine>& lines);

}  // namespace pellix::diagnostics::rows
