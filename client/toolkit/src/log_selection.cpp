/*
 * Turns two positions in the line log, each a row and a byte offset into its text, into the text
 * between them. The ends may come in either order and may point past the rows or the text: they
 * are sorted, held to the last row and moved back to character starts. One row gives its bare
 * text; several give a line each, with the header in front.
 */
#include "pellix/toolkit/log_selection.h"

#include <algorithm>

#include "pellix/toolkit/text_layout.h"
#include "pellix/toolkit/time_words.h"

namespace pellix::toolkit {

bool operator<(const LogPos& a, const LogPos& b) {
  return a.row != b.row ? a.row < b.row : a.offset < b.offset;
}
bool operator==(const LogPos& a, const LogPos& b) { return a.row == b.row && a.offset == b.offset; }

namespace {

// The offset moved back onto a character boundary of text.
size_t boundary(const std::string& text, size_t offset) {
  if (offset >= text.size()) return text.size();
  size_t b = 0;
  while (b < text.size()) {
    size_t n = utf8_next(text, b);
    // For a three-byte character at 0, offset 2 sees n = 3 and stays at 0, so a cut never splits
    // it.
    if (n > offset) break;
    b = n;
  }
  return b;
}

std::string header(const LogRow& row, const RowTime& time) {
  std::string h;
  if (shown_time(row.time_ms)) h = time(row.time_ms) + " ";
  h += row.who;
  if (row.to && !row.to->empty()) h += " \xe2\x86\x92 " + *row.to;
  return h + ": ";
}

}  // namespace

std::string row_line(const LogRow& row, const RowTime& time) {
  return header(row, time) + row.text;
}

std::string selection_text(const std::vector<LogRow>& rows, LogPos a, LogPos b,
                           const RowTime& time) {
  if (rows.empty()) return "";
  if (b < a) std::swap(a, b);
  a.row = std::min(a.row, rows.size() - 1);
  b.row = std::min(b.row, rows.size() - 1);
  size_t from = boundary(rows[a.row].text, a.offset);
  size_t to = boundary(rows[b.row].text, b.offset);
  if (a.row == b.row) {
    // Holding both rows to the last can reverse the ends: {9, 5} and {10, 2} in a three-row log
    // become 5 and 2, and to - from would wrap.
    if (to <= from) return "";
    return rows[a.row].text.substr(from, to - from);
  }
  std::string out;
  for (size_t r = a.row; r <= b.row; ++r) {
    const std::string& t = rows[r].text;
    size_t s = r == a.row ? from : 0;
    size_t e = r == b.row ? to : t.size();
    // A header ends in ": ", so out is non-empty after the first row, even when that row has no
    // text.
    if (!out.empty()) out += "\n";
    out += header(rows[r], time) + t.substr(s, e - s);
  }
  return out;
}

}  // namespace pellix::toolkit
