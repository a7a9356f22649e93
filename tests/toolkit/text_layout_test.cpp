#include "pellix/toolkit/text_layout.h"

#include <gtest/gtest.h>

namespace pellix::toolkit {
namespace {

// Every character is 10 wide, the ellipsis included, so widths read as character counts.
float chars10(std::string_view s) {
  float n = 0;
  for (size_t i = 0; i < s.size(); i = utf8_next(s, i)) n += 10;
  return n;
}

std::vector<std::string> lines_of(std::string_view text, const std::vector<LineSpan>& spans) {
  std::vector<std::string> out;
  for (auto l : spans) out.emplace_back(text.substr(l.begin, l.end - l.begin));
  return out;
}

TEST(Utf8Next, StepsOverWholeCharactersAndBrokenBytes) {
  struct Case {
    std::string s;
    size_t at, next;
  } cases[] = {
      {"abc", 0, 1},
      {"\xc2\xb7x", 0, 2},         // middle dot
      {"\xe2\x80\xa6", 0, 3},      // ellipsis
      {"\xf0\x9f\x93\xbb", 0, 4},  // a four-byte character
      {"\xe2\x80", 0, 1},          // cut short: one byte at a time
      {"\x80"
       "a",
       0, 1},  // a stray continuation byte
      {"\xc2"
       "a",
       0, 1},        // a lead byte without its continuation
      {"ab", 2, 2},  // at the end stays there
  };
  for (const auto& c : cases) EXPECT_EQ(utf8_next(c.s, c.at), c.next) << c.s;
}

TEST(FitText, CutsOnCharacterBoundariesWithAnEllipsis) {
  struct Case {
    std::string text;
    float width;
    std::string want;
  } cases[] = {
      {"Hello", 50, "Hello"},  // fits exactly
      {"Hello", 100, "Hello"},
      {"Hello world", 60, "Hello\xe2\x80\xa6"},  // the space before the cut goes
      {"Hello", 40, "Hel\xe2\x80\xa6"},
      {"\xc2\xb7\xc2\xb7\xc2\xb7\xc2\xb7", 30, "\xc2\xb7\xc2\xb7\xe2\x80\xa6"},  // 2-byte chars
      {"\xe6\x97\xa5\xe6\x9c\xac\xe8\xaa\x9e", 20, "\xe6\x97\xa5\xe2\x80\xa6"},  // 3-byte chars
      {"Hello", 10, "\xe2\x80\xa6"},  // only the ellipsis fits
      {"Hello", 5, ""},               // not even that
      {"", 0, ""},
  };
  for (const auto& c : cases) {
    std::string got = fit_text(c.text, c.width, chars10);
    EXPECT_EQ(got, c.want) << c.text << " at " << c.width;
    if (!got.empty()) {
      EXPECT_LE(chars10(got), c.width + 0.5f);
    }
  }
}

TEST(FitText, NeverSplitsACharacterOfBrokenText) {
  std::string broken =
      "ab\xe2\x80"
      "cd";  // a cut-short character in the middle
  std::string got = fit_text(broken, 40, chars10);
  EXPECT_EQ(got, "ab\xe2\xe2\x80\xa6");  // the stray lead byte is a character of its own
}

TEST(WrapText, BreaksAtSpacesAndKeepsEveryCharacter) {
  struct Case {
    std::string text;
    float first, rest;
    std::vector<std::string> want;
  } cases[] = {
      {"one two three", 70, 70, {"one two", "three"}},
      {"one two three", 30, 90, {"one", "two three"}},      // a narrower first line
      {"heading out", 30, 120, {"", "heading out"}},        // its first word starts below, whole
      {"abcdefghijk x", 30, 90, {"abc", "defghijk", "x"}},  // too long for either: broken
      {"one  two", 30, 30, {"one", "two"}},                 // spaces at the break go
      {"abcdefgh", 30, 30, {"abc", "def", "gh"}},           // a long word breaks by characters
      {"a\nb", 100, 100, {"a", "b"}},
      {"a\n\nb", 100, 100, {"a", "", "b"}},  // a blank line stays
      {"a\n", 100, 100, {"a", ""}},
      {"", 100, 100, {}},
      {"\xc2\xb7\xc2\xb7\xc2\xb7", 20, 20, {"\xc2\xb7\xc2\xb7", "\xc2\xb7"}},
      {"xyz", 0, 0, {"x", "y", "z"}},  // no width: one character a line
  };
  for (const auto& c : cases) {
    EXPECT_EQ(lines_of(c.text, wrap_text(c.text, c.first, c.rest, chars10)), c.want) << c.text;
  }
}

TEST(OffsetAt, PicksTheNearestBoundary) {
  std::string text =
      "ab\xc2\xb7"
      "d";  // a, b, middle dot, d
  LineSpan line{0, text.size()};
  struct Case {
    float x;
    size_t want;
  } cases[] = {{-5, 0}, {0, 0}, {4, 0}, {6, 1}, {16, 2}, {24, 2}, {26, 4}, {100, 5}};
  for (const auto& c : cases) EXPECT_EQ(offset_at(text, line, c.x, chars10), c.want) << c.x;
}

}  // namespace
}  // namespace pellix::toolkit
