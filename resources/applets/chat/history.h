// Chat's history rules: the station's search over every link made into lines grouped by
// thread, and the export of lines as plain text and as JSON Lines.
//
// Pure functions of their arguments: no widget, no station link, no clock.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "pellix/value.h"
#include "threads.h"

namespace pellix::chat::history {

// What the station takes: a shorter text would match most of the history.
inline constexpr size_t kSearchMin = 3;       // characters
inline constexpr size_t kSearchMax = 64;      // bytes
inline constexpr int64_t kSearchLimit = 100;  // lines asked for at once

// The words as they go to the station, or why they cannot.
struct Words {
  std::string text;
  std::string refusal;  // "" when the words can be searched for
};
Words search_words(std::string_view typed);

// The thread a line opens in: its direct thread when it has one, else its room.
std::optional<std::string> thread_of(const threads::Line& line);

// The lines found in one thread, newest first.
struct Group {
  std::string thread;
  std::vector<threads::Line> lines;
};

struct Found {
  std::string words;
  std::vector<Group> groups;  // by their newest line, newest first
  size_t count = 0;           // lines in all the groups
  bool more = false;          // the station holds more than it gave
};

// The answer to `search_messages`: each row made a line as its link's reads make it
// (`ctx` without the internet room, which each row names), grouped by thread. Rows of no
// known link, rows that make no thread and threads in `hidden` are left out.
Found found(const Value& answer, std::string words, const threads::Context& ctx,
            const threads::Keys& hidden);

// --- Export ---

// A line as it is written out, with the thread it was in.
struct Entry {
  const threads::Line* line = nullptr;
  std::string thread;  // its key
  std::string label;   // its name as the list shows it
};

// "YYYY-MM-DD HH:MM:SSZ" in UTC; "" for a time not known (0 or less, or past year 9999).
std::string utc(double ms);
// How far our line got, as its mark says ("delivered", "not sent", ...); "received" for a
// line of someone else's.
std::string delivery(const threads::Line& line);

// One line per message under a heading per thread:
// "2026-01-01 12:00:00Z  K1ABC -> N0CALL: words  [delivered]".
std::string as_text(const std::vector<Entry>& entries, std::string_view me, std::string_view title);
// One JSON record per line: time_utc, time_ms, link, thread, thread_label, from, to, text,
// mine, delivery.
std::string as_jsonl(const std::vector<Entry>& entries, std::string_view me);

// A plain file name for the applet's folder: "chat-{what}-{YYYYMMDD-HHMMSS}.{ext}", `what`
// cut to 40 letters, digits and dashes.
std::string file_name(std::string_view what, double now_ms, std::string_view ext);

}  // namespace pellix::chat::history
