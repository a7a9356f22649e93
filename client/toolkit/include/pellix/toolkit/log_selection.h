// The text a selection in the line log stands for.
#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <vector>

#include "pellix/ui.h"

namespace pellix::toolkit {

// A place in the log: a row and a byte offset into that row's text.
struct LogPos {
  size_t row = 0;
  size_t offset = 0;
};
bool operator<(const LogPos& a, const LogPos& b);
bool operator==(const LogPos& a, const LogPos& b);

// The time of a row as the log shows it.
using RowTime = std::function<std::string(int64_t ms)>;

// A row as one line of copied text: "14:05 N0CALL → N1CALL: text" (without a shown time the
// time is left out).
std::string row_line(const LogRow& row, const RowTime& time);

// The selected text between two places in either order. Within one row it is the part of
// its text; across rows every row is a line of its own with its time and names, the first
// and last cut where the selection begins and ends. Offsets past a row's end or inside a
// character are mended.
std::string selection_text(const std::vector<LogRow>& rows, LogPos a, LogPos b,
                           const RowTime& time);

}  // namespace pellix::toolkit
