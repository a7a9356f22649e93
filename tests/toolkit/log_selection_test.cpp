/*
 * Checks the text copied from a selection in a message log. A position is a row and a byte offset
 * into that row's text. A selection within one row yields bare text, while one across rows gives
 * each row its time, sender and recipient.
 */
#include "pellix/toolkit/log_selection.h"

#include <gtest/gtest.h>

namespace pellix::toolkit {
namespace {

std::vector<LogRow> sample() {
  std::vector<LogRow> rows(3);
  rows[0].key = "a";
  rows[0].time_ms = 1717423500000;
  rows[0].who = "N1ABC";
  rows[0].text = "Hello there";
  rows[1].key = "b";
  rows[1].time_ms = 1717423560000;
  rows[1].who = "N0CALL";
  rows[1].to = "N1ABC";
  rows[1].text = "caf\xc3\xa9 at 5";
  rows[2].key = "c";
  rows[2].time_ms = 0;
  rows[2].who = "W2DEF";
  rows[2].text = "73";
  return rows;
}

// Fixed answers keep the results independent of the time zone. The row with time 0 must show no
// time at all, although this would return "14:06" for it.
std::string clock(int64_t ms) { return ms == 1717423500000 ? "14:05" : "14:06"; }

TEST(LogSelection, AssemblesTheSelectedText) {
  auto rows = sample();
  struct Case {
    LogPos a, b;
    std::string want;
  } cases[] = {
      {{0, 0}, {0, 5}, "Hello"},
      {{0, 5}, {0, 0}, "Hello"},  // either order
      {{0, 6}, {0, 6}, ""},       // nothing between
      {{0, 6}, {1, 4}, "14:05 N1ABC: there\n14:06 N0CALL \xe2\x86\x92 N1ABC: caf"},
      {{1, 0}, {2, 99}, "14:06 N0CALL \xe2\x86\x92 N1ABC: caf\xc3\xa9 at 5\nW2DEF: 73"},
      {{1, 4}, {1, 5}, "\xc3\xa9"},  // inside é: back to its start
      {{1, 4}, {1, 4}, ""},
      {{1, 3}, {1, 5}, "\xc3\xa9"},
      {{7, 0}, {9, 9}, "73"},  // rows past the end: the last
  };
  // Offset 4 in the second row falls between the two bytes of é, at 3 and 4. As an end it drops
  // back to 3 and leaves "caf"; as a start it drops back too and takes é whole.
  for (const auto& c : cases) {
    EXPECT_EQ(selection_text(rows, c.a, c.b, clock), c.want) << c.a.row << ":" << c.a.offset;
  }
  // With no rows there is no last row to fall back on, so the result is empty.
  EXPECT_EQ(selection_text({}, {0, 0}, {5, 5}, clock), "");
}

TEST(LogSelection, RowLines) {
  auto rows = sample();
  EXPECT_EQ(row_line(rows[0], clock), "14:05 N1ABC: Hello there");
  EXPECT_EQ(row_line(rows[2], clock), "W2DEF: 73");
}

}  // namespace
}  // namespace pellix::toolkit
