/*
 * Checks the readers that turn loosely typed values into C++ values, and the way such values go
 * out to text and back. A reader given one value answers with an optional; a reader given a record
 * and a field name falls back to a default or to something empty, so bad input is an ordinary
 * result and not an exception. Several tests are tables of input and wanted result, and print the
 * input's dump on failure to show which row broke. The last tests hold dump and parse to the same
 * rule, down to invalid bytes and very deep nesting.
 */
#include "pellix/value.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using pellix::Value;

namespace {

// Used as input, not as a wanted result: NaN is unequal to itself, so EXPECT_EQ could not match
// it.
const double kNaN = std::numeric_limits<double>::quiet_NaN();
const double kInf = std::numeric_limits<double>::infinity();

// Text counts when the whole of it, less the white space around it, is a decimal number: " 7 "
// gives 7, but "12abc" and "0x10" give none. "1e999" is too large for a double and gives none too,
// so no row yields an infinity.
TEST(Value, NumberReadsNumbersAndNumericText) {
  struct Case {
    Value v;
    std::optional<double> want;
  } cases[] = {
      {12, 12},
      {-3, -3},
      {12.5, 12.5},
      {UINT64_MAX, static_cast<double>(UINT64_MAX)},
      {"12.5", 12.5},
      {" 7 ", 7},
      {"\t-7\n", -7},
      {"+3", 3},
      {"1e3", 1000},
      {".5", 0.5},
      {"12abc", {}},
      {"abc", {}},
      {"1 2", {}},
      {"+-3", {}},
      {"--3", {}},
      {"0x10", {}},
      {"nan", {}},
      {"NaN", {}},
      {"inf", {}},
      {"-infinity", {}},
      {"1e999", {}},
      {"", {}},
      {"   ", {}},
      {"+", {}},
      {kNaN, {}},
      {kInf, {}},
      {-kInf, {}},
      {nullptr, {}},
      {true, {}},
      {Value::array({1}), {}},
      {Value::object(), {}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(pellix::as_number(c.v), c.want) << c.v.dump();
    // The strict reader: the same for every number, none for every text.
    std::optional<double> real = c.v.is_string() ? std::nullopt : c.want;
    EXPECT_EQ(pellix::as_real(c.v), real) << c.v.dump();
  }
}

// Fields follow as_number, so the text "-4.5" is a number here; a value that is no record gives
// the default as a missing field does.
TEST(Value, NumberOfAFieldFallsBackToTheDefault) {
  Value rec = {{"snr", "-4.5"}, {"bad", "x"}, {"off", nullptr}};
  EXPECT_EQ(pellix::number(rec, "snr"), -4.5);
  EXPECT_EQ(pellix::number(rec, "bad", 9), 9);
  EXPECT_EQ(pellix::number(rec, "off", 9), 9);
  EXPECT_EQ(pellix::number(rec, "missing", 9), 9);
  EXPECT_EQ(pellix::number(Value::array({1, 2}), "snr", 9), 9);
  EXPECT_EQ(pellix::number(nullptr, "snr", 9), 9);
}

// The stored kind decides, not the value: 2.0 is refused although it is whole. INT64_MAX + 1 gives
// none instead of wrapping round to a negative number.
TEST(Value, IntegerTakesOnlyWholeNumberType) {
  struct Case {
    Value v;
    std::optional<int64_t> want;
  } cases[] = {
      {2, 2},
      {-2, -2},
      {0, 0},
      {INT64_MIN, INT64_MIN},
      {INT64_MAX, INT64_MAX},
      {static_cast<uint64_t>(INT64_MAX) + 1, {}},
      {UINT64_MAX, {}},
      {2.0, {}},
      {2.5, {}},
      {"2", {}},
      {true, {}},
      {nullptr, {}},
  };
  for (const auto& c : cases) EXPECT_EQ(pellix::as_integer(c.v), c.want) << c.v.dump();
}

// Truncation goes toward zero, so -2.9 gives -2 and not -3. Values past the range stop at its
// ends, since casting such a double to int64 is undefined; NaN has no nearest end and gives none.
TEST(Value, WholeTruncatesAnyNumberAndClamps) {
  struct Case {
    Value v;
    std::optional<int64_t> want;
  } cases[] = {
      {7, 7},
      {2.9, 2},
      {-2.9, -2},
      {"41.7", 41},
      {1e30, INT64_MAX},
      {-1e30, INT64_MIN},
      {9.2e18, 9200000000000000000},  // below the int64 limit: kept
      {-9.2e18, -9200000000000000000},
      {9.3e18, INT64_MAX},
      {UINT64_MAX, INT64_MAX},
      {"x", {}},
      {kNaN, {}},
      {nullptr, {}},
  };
  for (const auto& c : cases) EXPECT_EQ(pellix::as_whole(c.v), c.want) << c.v.dump();
  EXPECT_EQ(pellix::whole(Value{{"n", 3.7}}, "n", -1), 3);
  EXPECT_EQ(pellix::whole(Value{{"n", "?"}}, "n", -1), -1);
}

TEST(Value, TextAndFlagTakeOnlyTheirOwnKind) {
  Value rec = {{"s", "hi"}, {"n", 5},        {"t", true},      {"f", false},
               {"one", 1},  {"yes", "true"}, {"null", nullptr}};
  EXPECT_EQ(pellix::text(rec, "s"), "hi");
  EXPECT_EQ(pellix::text(rec, "n", "dflt"), "dflt");
  EXPECT_EQ(pellix::text(rec, "missing", "dflt"), "dflt");
  EXPECT_EQ(pellix::as_text(Value(5)), std::nullopt);
  // Empty text is still text, so it must not be confused with none.
  EXPECT_EQ(pellix::as_text(Value("")), "");

  EXPECT_TRUE(pellix::flag(rec, "t"));
  // "f" is false by its value, the other names because they hold no boolean or are missing.
  for (const char* name : {"f", "one", "yes", "null", "missing", "s"})
    EXPECT_FALSE(pellix::flag(rec, name)) << name;
  EXPECT_FALSE(pellix::flag(Value(true), "t"));  // not a record
}

TEST(Value, RecordsKeepOnlyRecordEntries) {
  Value list = Value::parse(R"([{"a":1}, 2, "x", null, [], {"b":2}, {}])");
  auto got = pellix::records(list);
  ASSERT_EQ(got.size(), 3u);
  EXPECT_EQ(got[0], Value({{"a", 1}}));
  EXPECT_EQ(got[1], Value({{"b", 2}}));
  EXPECT_EQ(got[2], Value::object());

  EXPECT_TRUE(pellix::records(Value::object()).empty());
  // Text that spells an array is not parsed on the way.
  EXPECT_TRUE(pellix::records(Value("[]")).empty());
  EXPECT_EQ(pellix::records(Value{{"rows", list}}, "rows").size(), 3u);
  EXPECT_TRUE(pellix::records(Value{{"rows", 5}}, "rows").empty());
}

TEST(Value, RecordGivesAnEmptyRecordForAnythingElse) {
  Value rec = {{"inner", {{"x", 1}}}, {"list", {1, 2}}, {"s", "t"}};
  EXPECT_EQ(pellix::record(rec, "inner"), Value({{"x", 1}}));
  for (const char* name : {"list", "s", "missing"}) {
    EXPECT_TRUE(pellix::record(rec, name).is_object()) << name;
    EXPECT_TRUE(pellix::record(rec, name).empty()) << name;
  }
  EXPECT_TRUE(pellix::field(Value(3), "x").is_null());
}

TEST(Value, DumpNeverThrowsOnInvalidUtf8) {
  // The literal is in two parts because a hex escape takes every hex digit after it: "\xfeb" would
  // be one escape. The last byte, 0xc3, opens a two-byte character that never ends.
  std::string bad =
      "a\xff\xfe"
      "b\xc3";
  Value v = {{"text", bad}, {bad, 1}, {"list", {bad, 2}}};
  std::string out;
  ASSERT_NO_THROW(out = pellix::dump(v));
  EXPECT_TRUE(pellix::parse(out).has_value()) << "the replaced text is JSON again";
  EXPECT_NO_THROW(pellix::dump(v, 2));
}

TEST(Value, ParseGivesNoneOnAnyError) {
  EXPECT_EQ(pellix::parse(R"({"a":[1,2]})"), Value({{"a", {1, 2}}}));
  for (const char* bad : {"", "{", "{\"a\":}", "[1,]", "nul", "{} x"})
    EXPECT_EQ(pellix::parse(bad), std::nullopt) << bad;
}

TEST(Value, ParseRefusesNestingPastTheBound) {
  auto nested = [](int depth, const std::string& open, const std::string& close) {
    std::string s;
    for (int i = 0; i < depth; ++i) s += open;
    for (int i = 0; i < depth; ++i) s += close;
    return s;
  };
  std::string why;
  EXPECT_TRUE(pellix::parse(nested(pellix::kMaxDepth, "[", "]"), &why));
  // Objects and arrays count alike: one repeat opens two levels, so half the bound in repeats just
  // reaches it.
  EXPECT_TRUE(pellix::parse(nested(pellix::kMaxDepth / 2, "{\"k\":[", "]}"), &why));
  for (int depth : {pellix::kMaxDepth + 1, 200000}) {
    for (auto [open, close] : {std::pair{"[", "]"}, std::pair{"{\"k\":[", "]}"}}) {
      // Cleared so that the reason from an earlier pass cannot satisfy the check below.
      why.clear();
      EXPECT_EQ(pellix::parse(nested(depth, open, close), &why), std::nullopt) << depth;
      EXPECT_EQ(why, "nested deeper than 64 levels") << depth;
    }
  }
  // Brackets inside texts are not nesting, escaped quotes included.
  std::string in_text = "[\"\\\"" + std::string(500, '[') + "\"]";
  // The wanted value is an array of one text, a quote followed by 500 brackets. A scan that took
  // the escaped quote for the end of the text would count those brackets as depth.
  EXPECT_EQ(pellix::parse(in_text), Value({"\"" + std::string(500, '[')}));
  why.clear();
  EXPECT_EQ(pellix::parse("{\"a\":", &why), std::nullopt);
  EXPECT_EQ(why, "not JSON");
}

}  // namespace
