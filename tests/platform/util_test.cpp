/*
 * Checks the shared helpers for wording times and sizes, checksums, sorting, base64, UTF-8 and
 * plain text. Most tests run a table of inputs and expected results chosen at the edges, where a
 * rule changes from one wording or verdict to the next. Bad input has a defined outcome in each
 * case, such as "0 bytes", an empty optional or a place at the end of the list. Only the clock
 * tests depend on the process's surroundings, so they fix the time zone first.
 */
#include "pellix/util.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <ctime>
#include <limits>

namespace util = pellix::util;
using pellix::Value;

namespace {

// All times here are in milliseconds, as ago() and clock() take them.
constexpr int64_t kSec = 1000, kMin = 60 * kSec, kHour = 60 * kMin, kDay = 24 * kHour;
// Midnight, so adding hours stays within the same day and taking off any time leaves it.
constexpr int64_t kNow = 1767225600000;  // 2026-01-01 00:00:00 UTC

// Values round to the nearest unit, and the rounded value picks the unit: 59 min 30 s would round
// to 60 minutes and so moves on to "an hour ago". Hours run on to 47, and two full days start the
// count of days.
TEST(Util, AgoWording) {
  struct Case {
    int64_t before;
    const char* want;
  } cases[] = {
      {0, "just now"},
      {89 * kSec, "just now"},
      {90 * kSec, "2 minutes ago"},
      {5 * kMin, "5 minutes ago"},
      {59 * kMin + 29 * kSec, "59 minutes ago"},
      {59 * kMin + 30 * kSec, "an hour ago"},  // never "60 minutes ago"
      {kHour, "an hour ago"},
      {kHour + 29 * kMin, "an hour ago"},
      {kHour + 30 * kMin, "2 hours ago"},
      {3 * kHour, "3 hours ago"},
      {47 * kHour, "47 hours ago"},
      {2 * kDay, "2 days ago"},
      {10 * kDay + 11 * kHour, "10 days ago"},
      {10 * kDay + 12 * kHour, "11 days ago"},
      {-5 * kMin, "just now"},  // a time in the future
  };
  for (const auto& c : cases) EXPECT_EQ(util::ago(kNow - c.before, kNow), c.want) << c.before;
}

// clock() words local time, so these tests set the zone to UTC and put the old one back
// afterwards, which keeps them from affecting other tests in the process.
class UtilClock : public ::testing::Test {
 protected:
  void SetUp() override {
    // Copies the text, because the pointer from getenv() may not survive the setenv() below. had_
    // keeps an unset TZ apart from one set to an empty string.
    if (const char* tz = std::getenv("TZ")) saved_ = tz, had_ = true;
    setenv("TZ", "UTC", 1);
    // Makes the C library take up the changed variable.
    tzset();
  }
  void TearDown() override {
    if (had_)
      setenv("TZ", saved_.c_str(), 1);
    else
      unsetenv("TZ");
    tzset();
  }
  std::string saved_;
  bool had_ = false;
};

TEST_F(UtilClock, TimeOfDayAndDateOfAnotherDay) {
  // The extra 999 ms must be cut: rounding would show 14:05:10.
  int64_t t = kNow + 14 * kHour + 5 * kMin + 9 * kSec + 999;
  EXPECT_EQ(util::clock(t), "14:05");
  EXPECT_EQ(util::clock(t, true), "14:05:09");
  EXPECT_EQ(util::clock(t, false, kNow), "14:05");  // same day
  // The third argument is the present time. The date is added when it falls on another day, later
  // or earlier.
  EXPECT_EQ(util::clock(t, false, kNow + kDay), "2026-01-01 14:05");
  EXPECT_EQ(util::clock(t, true, kNow - kDay), "2026-01-01 14:05:09");
  EXPECT_EQ(util::clock(0), "00:00");
  // A time before 1970 is held at zero, or it would read 23:59.
  EXPECT_EQ(util::clock(-5), "00:00");
}

// Units step by 1000. Below ten of a unit there is one decimal, from ten up none, and the rest is
// cut: 1999 gives "1.9 kB" and 999999 stays "999 kB". TB is the last unit, so larger sizes just
// count on. Negative and non-finite sizes read as zero.
TEST(Util, BytesWording) {
  struct Case {
    double n;
    const char* want;
  } cases[] = {
      {0, "0 bytes"},
      {1, "1 byte"},
      {2, "2 bytes"},
      {512, "512 bytes"},
      {999.9, "999 bytes"},
      {1000, "1.0 kB"},
      {1500, "1.5 kB"},
      {1999, "1.9 kB"},
      {12000, "12 kB"},
      {999999, "999 kB"},
      {1e6, "1.0 MB"},
      {12e6, "12 MB"},
      {1.5e9, "1.5 GB"},
      {2e12, "2.0 TB"},
      {5e15, "5000 TB"},
      {-1, "0 bytes"},
      {std::numeric_limits<double>::quiet_NaN(), "0 bytes"},
      {std::numeric_limits<double>::infinity(), "0 bytes"},
  };
  for (const auto& c : cases) EXPECT_EQ(util::bytes(c.n), c.want) << c.n;
}

TEST(Util, Crc32StandardVectors) {
  EXPECT_EQ(util::crc32(""), 0u);
  EXPECT_EQ(util::crc32("a"), 0xE8B7BE43u);
  EXPECT_EQ(util::crc32("123456789"), 0xCBF43926u);
  EXPECT_EQ(util::crc32("The quick brown fox jumps over the lazy dog"), 0x414FA339u);
  EXPECT_EQ(util::crc32(std::string("\0\0", 2)), util::crc32(std::string("\0\0", 2)));
  // A zero byte is data like any other and changes the sum. The length is passed because a plain
  // literal would end at that byte.
  EXPECT_NE(util::crc32(std::string("\0", 1)), util::crc32(""));
}

TEST(Util, Sha256StandardVectors) {
  EXPECT_EQ(util::sha256(""), "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
  EXPECT_EQ(util::sha256("abc"),
            "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
  // These 56 bytes leave no room for the padding and length in one 64-byte block, so a second
  // block is needed.
  EXPECT_EQ(util::sha256("abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq"),
            "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1");
  EXPECT_EQ(util::sha256(std::string(1000000, 'a')),
            "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0");
}

// The text "3" counts as the number 3 and ties with d, and ties keep the list's order. Then come
// 2.5, 1 and -1, and last the entries c, e and h without a number, again in their own order.
TEST(Util, SortByIsHighestFirstStableAndPutsNonNumbersLast) {
  std::vector<Value> list = {
      {{"n", 1}, {"id", "a"}},  {{"n", "3"}, {"id", "b"}},     {{"id", "c"}},
      {{"n", 3}, {"id", "d"}},  {{"n", "x"}, {"id", "e"}},     {{"n", 2.5}, {"id", "f"}},
      {{"n", -1}, {"id", "g"}}, {{"n", nullptr}, {"id", "h"}},
  };
  std::string order;
  for (const Value& v : util::sort_by(list, "n")) order += pellix::text(v, "id");
  EXPECT_EQ(order, "bdfagceh");
  EXPECT_TRUE(util::sort_by({}, "n").empty());
}

TEST(Util, Trim) {
  EXPECT_EQ(util::trim(" a b \t\r\n"), "a b");
  EXPECT_EQ(util::trim("ab"), "ab");
  EXPECT_EQ(util::trim("   "), "");
  EXPECT_EQ(util::trim(""), "");
  EXPECT_EQ(util::trim("\xc2\xa0x"), "\xc2\xa0x");  // only ASCII white space
}

// An empty want means the input is rejected, which differs from the empty text that "" decodes to.
// White space is skipped. One character left over after the groups of four carries only 6 bits,
// less than a byte, so "TWFuT" fails. Padding may be left out, but if given it must complete the
// group and end the text.
TEST(Util, Unbase64) {
  struct Case {
    const char* in;
    std::optional<std::string> want;
  } cases[] = {
      {"", ""},
      {"TWFu", "Man"},
      {"TWE=", "Ma"},
      {"TWE", "Ma"},  // padding optional
      {"TQ==", "M"},
      {"TQ", "M"},
      {" TW\r\nFu\t", "Man"},
      {"TWFuTWE=", "ManMa"},
      {"+/+/", "\xfb\xff\xbf"},
      {"T", {}},
      {"TWFuT", {}},
      {"TQ=", {}},  // padding given but short
      {"TQ===", {}},
      {"T===", {}},
      {"TW=u", {}},
      {"TQ==TQ==", {}},
      {"====", {}},
      {"=", {}},
      {"TWFu!", {}},
      {"TW-_", {}},  // the URL alphabet is not taken
      {"TW\x80u", {}},
  };
  for (const auto& c : cases) EXPECT_EQ(util::unbase64(c.in), c.want) << c.in;
}

TEST(Util, Base64RoundTripsEveryByte) {
  std::string all;
  for (int i = 0; i < 256; ++i) all += static_cast<char>(i);
  // Covers every remainder of a length divided by three, which decides the padding, and with 256
  // every byte value.
  for (size_t n : {0, 1, 2, 3, 4, 255, 256}) {
    std::string part = all.substr(0, n);
    EXPECT_EQ(util::unbase64(util::base64(part)), part) << n;
  }
  EXPECT_EQ(util::base64("Ma"), "TWE=");
}

// The limit counts bytes, not characters. A cut that falls inside a character moves back to its
// start, so the result may be shorter than the limit but stays valid UTF-8.
TEST(Util, CutUtf8KeepsWholeCharacters) {
  struct Case {
    const char* in;
    size_t max;
    const char* want;
  } cases[] = {
      {"hello", 10, "hello"},
      {"hello", 5, "hello"},
      {"hello", 2, "he"},
      {"hello", 0, ""},
      {"h\xc3\xa9llo", 2, "h"},  // é is 2 bytes
      {"h\xc3\xa9llo", 3, "h\xc3\xa9"},
      {"\xe2\x82\xac", 1, ""},  // € is 3 bytes
      {"\xe2\x82\xac", 2, ""},
      {"\xe2\x82\xac!", 3, "\xe2\x82\xac"},
      {"a\xf0\x9f\x98\x80", 4, "a"},  // 😀 is 4 bytes
      {"a\xf0\x9f\x98\x80", 5, "a\xf0\x9f\x98\x80"},
  };
  for (const auto& c : cases) EXPECT_EQ(util::cut_utf8(c.in, c.max), c.want) << c.in << c.max;
}

TEST(Util, ValidUtf8) {
  // The last two are edges: U+FFFF, the highest with three bytes, and U+10FFFF, the highest of
  // all.
  for (const char* good : {"", "plain", "h\xc3\xa9", "\xe2\x82\xac", "\xf0\x9f\x98\x80",
                           "\xef\xbf\xbf", "\xf4\x8f\xbf\xbf"})
    EXPECT_TRUE(util::valid_utf8(good)) << good;
  // Covers a lead byte alone, a continuation byte alone, longer forms than needed such as c0 af,
  // the surrogate ed a0 80, a value above U+10FFFF, a five-byte form, and a sequence cut short or
  // broken.
  for (const char* bad :
       {"\xc3", "\x80", "a\xffz", "\xc0\xaf", "\xc1\xbf", "\xe0\x80\xaf", "\xed\xa0\x80",
        "\xf0\x80\x80\xaf", "\xf4\x90\x80\x80", "\xf8\x88\x80\x80\x80", "\xe2\x82", "\xe2\x28\xa1"})
    EXPECT_FALSE(util::valid_utf8(bad)) << bad;
}

TEST(Util, CaseHelpersTouchOnlyAscii) {
  EXPECT_EQ(util::upper("n0call/p \xc3\xa9"), "N0CALL/P \xc3\xa9");
  EXPECT_EQ(util::lower("N0CALL"), "n0call");
  EXPECT_TRUE(util::iequals("n0Call", "N0CALL"));
  EXPECT_FALSE(util::iequals("N0CAL", "N0CALL"));
  EXPECT_TRUE(util::starts_with("air:0CQCQCQ", "air:"));
  // A text shorter than the prefix must give false without reading past its end.
  EXPECT_FALSE(util::starts_with("ai", "air:"));
}

TEST(Util, FormatGrowsToAnyLength) {
  EXPECT_EQ(util::format("%d %s", 5, "x"), "5 x");
  // The result must come back whole and not cut to some fixed buffer size.
  EXPECT_EQ(util::format("%s", std::string(5000, 'y').c_str()).size(), 5000u);
  EXPECT_EQ(util::format("%s", ""), "");
}

}  // namespace
