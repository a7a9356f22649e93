// Where the Chat window's parts go: the split of a wide window between the list of chats
// and the thread, the rows of the list, and the keys the list and the log take.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "pellix/ui.h"
#include "threads.h"

namespace pellix::chat {

inline constexpr float kEdge = 6;         // everything is drawn this far in from the edges
inline constexpr float kWideW = 640;      // a window at least this wide shows list and thread
inline constexpr float kListMin = 330;    // room for a row's link and name
inline constexpr float kThreadMin = 300;  // room for the thread and its typing line
inline constexpr float kShareDefault = 0.34f;
inline constexpr float kButtonPad = 16;     // a button's width beyond its label
inline constexpr float kHideFloor = 0.06f;  // clear of the splitter's own 5 % limit

// The shares of a wide window's inner width.
struct Shares {
  float narrow = 0;  // the whole list's narrowest share
  float widest = 0;
  std::optional<float> strip;  // the strip's own share; none without compact rows
  float hide = 0;              // left of this mark the list is hidden

  // A share held between the whole list's bounds (the default when it is not a number).
  float fit(double share) const;
  // A strip's share held between the hiding mark and the narrowest share.
  float fit_strip(std::optional<double> share) const;
};

Shares shares(float inner_w, std::optional<float> strip_w);

// What fills the list's place with the bar at a share.
enum class ListPlace { none, strip, whole };
ListPlace place_at(const Shares& s, float share);

// The key the list and the log take for a thread: the thread key itself when it is 1 to 127
// bytes of valid UTF-8 without control characters, else "thread:", a hash and its length.
std::string row_key(std::string_view thread_key);
bool fits_row_key(std::string_view key);

// The "Archived chats" row; no thread key has this form.
inline constexpr std::string_view kArchivedRow = "archived:";

// What a row of the list shows besides the thread itself.
struct RowFacts {
  const threads::Facts& facts;
  const threads::Ended& ended;
  std::string_view me;
  double now_ms = 0;
  threads::Clock clock;
  bool archived_open = false;
};

// The rows of the list: the listed threads, the "Archived chats" row when there are
// archived ones, and those while that row is open.
std::vector<ChatRow> list_rows(const std::vector<const threads::Thread*>& listed,
                               const std::vector<const threads::Thread*>& archived, bool compact,
                               const RowFacts& f);

// A line's mark as the log shows it: tones it does not know become muted.
RowMark log_mark(const threads::Mark& m);

}  // namespace pellix::chat
