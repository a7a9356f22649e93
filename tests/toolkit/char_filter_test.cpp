/*
 * Runs tables of characters and strings through the filters for typed and pasted text. One filter
 * takes a single code point and answers with the character to insert, or 0 to refuse it. The other
 * takes a whole UTF-8 string, keeps what its class accepts and holds the result to a byte limit,
 * where 0 means no limit.
 */
#include "pellix/toolkit/char_filter.h"

#include <gtest/gtest.h>

namespace pellix::toolkit {
namespace {

TEST(FilterChar, EachClassTakesItsOwnCharacters) {
  struct Case {
    Chars chars;
    std::string take, refuse;
  } cases[] = {
      {Chars::digits, "0123456789", "a.-+ /x"},         {Chars::decimal, "0123456789.", "-+,ae "},
      {Chars::signed_decimal, "0123456789.-+", ",e x"}, {Chars::callsign, "AZaz09/-", " .#_\xa7"},
      {Chars::hex, "0123456789abcdefABCDEF", "gG x-"},  {Chars::any, "aZ9 .#", "\t\n\r\x7f"},
  };
  for (const auto& c : cases) {
    for (unsigned char ch : c.take) EXPECT_NE(filter_char(c.chars, ch), 0u) << ch;
    // Printed as a number because some refused characters are controls. The unsigned loop variable
    // keeps \xa7 at 0xa7 instead of a negative value.
    for (unsigned char ch : c.refuse) EXPECT_EQ(filter_char(c.chars, ch), 0u) << int(ch);
  }
}

TEST(FilterChar, CallsignsTypeInUpperCaseAndControlsNeverPass) {
  EXPECT_EQ(filter_char(Chars::callsign, 'n'), uint32_t('N'));
  EXPECT_EQ(filter_char(Chars::any, 0x00e9), 0x00e9u);  // é
  EXPECT_EQ(filter_char(Chars::any, 0x0085), 0u);       // a C1 control
  EXPECT_EQ(filter_char(Chars::digits, 0x0663), 0u);    // an Arabic-Indic digit
}

// The limit counts bytes: "café" takes 5, so a limit of 4 falls back to 3. A newline survives here
// under Chars::any, though the single-character filter refuses it.
TEST(FilterText, DropsWhatTheClassRefusesAndCutsOnABoundary) {
  struct Case {
    Chars chars;
    std::string text;
    size_t max;
    std::string want;
  } cases[] = {
      {Chars::digits, "14.074 MHz", 0, "14074"},
      {Chars::callsign, "n0call-7 x", 0, "N0CALL-7X"},
      {Chars::hex, "0xDEADbeef", 0, "0DEADbeef"},
      {Chars::any, "caf\xc3\xa9", 4, "caf"},  // é would be cut in half
      {Chars::any, "line\none", 0, "line\none"},
      {Chars::any,
       "a\x01"
       "b\xc2\x85"
       "c",
       0, "abc"},                       // C0 and C1 controls go
      {Chars::any, "ok\xff", 0, "ok"},  // a stray byte goes
      {Chars::digits, "123456", 3, "123"},
  };
  for (const auto& c : cases) EXPECT_EQ(filter_text(c.chars, c.text, c.max), c.want) << c.text;
}

}  // namespace
}  // namespace pellix::toolkit
