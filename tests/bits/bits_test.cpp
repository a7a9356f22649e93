/*
 * Tests bit-packed records: exact widths and bytes, round trips, refusals with their full error
 * text, and schema definitions that throw. The schemas at the top are shared, and several tests
 * walk a local table of schema, input and expected outcome. The last part builds random records by
 * recursing through a schema's fields, then unpacks their packing, altered copies of it and plain
 * noise. Its rule is that input is either refused with an error or equals the packing of the
 * record it gives.
 */
#include "pellix/bits.h"

#include <gtest/gtest.h>

#include <random>
#include <stdexcept>

namespace bits = pellix::bits;
using pellix::Value;

namespace {

// The games' formats, as their tables give them.
auto square_path() { return bits::list(12, bits::range(1, 32)); }
const auto kMove = bits::schema({bits::list("path", 12, bits::range(1, 32))});
const auto kSetup = bits::schema({bits::choice("host_plays", {"black", "white"})});
// A list of lists: each move carries its own count of squares, and the inner list has no name
// because elements are unnamed.
const auto kGame = bits::schema({bits::list("moves", 1000, square_path())});
const auto kTurn = bits::schema({bits::range("angle", 0, 180), bits::range("power", 0, 100),
                                 bits::choice("weapon", {"shell", "heavy", "dirt"})});
const auto kInvite = bits::schema({bits::uint("seed", 16), bits::range("rounds", 1, 9)});
const auto kScore =
    bits::schema({bits::chars("call", 12, bits::CALLSIGN), bits::range("points", 0, 9)});
const auto kTank =
    bits::schema({bits::range("player", 1, 16), bits::range("x", 0, 639), bits::range("hp", 0, 100),
                  bits::range("heavy", 0, 3), bits::range("dirt", 0, 3), bits::bool_("alive")});
// A negative lower bound costs nothing extra: y has 432 values, so its offset from -16 fits 9
// bits.
const auto kHole = bits::schema({bits::range("x", 0, 639), bits::range("y", -16, 415),
                                 bits::choice("weapon", {"shell", "heavy", "dirt"})});
const auto kMatch = bits::schema({
    bits::uint("seed", 16),
    bits::range("rounds", 1, 9),
    bits::range("round", 0, 9),
    bits::bool_("started"),
    bits::bool_("over"),
    bits::varint("shots"),
    bits::range("turn", 1, 8),
    bits::list("scores", 16, bits::struct_(kScore)),
    bits::list("tanks", 8, bits::struct_(kTank)),
    bits::list("holes", 2000, bits::struct_(kHole)),
});
// Every kind at its edges.
const auto kEdges = bits::schema({
    bits::uint("u63", 63),
    bits::range("wide", INT64_MIN, INT64_MAX),
    bits::range("one", 7, 7),
    bits::choice("single", {"only"}),
    bits::varint("count"),
    bits::chars("empty_set", 3, "x"),
    bits::list("none", 0, bits::bool_()),
    bits::list("flags", 5, bits::bool_()),
});

// Takes ints so that values above 0x7f need no cast at the call. Zero bytes are kept, where a
// plain string literal would end at the first one.
std::string bytes(std::initializer_list<int> list) {
  std::string s;
  for (int b : list) s.push_back(static_cast<char>(b));
  return s;
}

// An empty argument still gives a list, which the round trip of path({}) needs.
Value path(std::initializer_list<int> squares) { return {{"path", Value(squares)}}; }

// A field takes just enough bits for its number of values, and a list or text puts its count
// first. The move 11-15 has a count of 0 to 12 in 4 bits and two squares of 5 bits each, 14 in
// all. The tank adds up as 4 + 10 + 7 + 2 + 2 + 1 = 26.
TEST(Bits, WidthsMatchTheTables) {
  struct Case {
    const char* what;
    std::shared_ptr<const bits::Schema> schema;
    Value record;
    size_t bits;
  } cases[] = {
      {"move 11-15", kMove, path({11, 15}), 14},
      {"move of 12 squares", kMove, path({1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12}), 64},
      {"checkers setup", kSetup, {{"host_plays", "white"}}, 1},
      {"empty game", kGame, {{"moves", Value::array()}}, 10},
      {"game of one move", kGame, {{"moves", {{11, 15}}}}, 24},
      {"turn", kTurn, {{"angle", 180}, {"power", 100}, {"weapon", "dirt"}}, 17},
      {"invitation", kInvite, {{"seed", 65535}, {"rounds", 9}}, 20},
      {"tank",
       kTank,
       {{"player", 1}, {"x", 639}, {"hp", 100}, {"heavy", 3}, {"dirt", 0}, {"alive", true}},
       26},
      {"hole", kHole, {{"x", 0}, {"y", -16}, {"weapon", "shell"}}, 21},
      {"score", kScore, {{"call", "N0CALL"}, {"points", 3}}, 4 + 36 + 4},
  };
  for (const auto& c : cases) {
    auto p = c.schema->pack(c.record);
    ASSERT_TRUE(p) << c.what << ": " << p.error;
    // The bit count leaves out the padding, while the byte count rounds up: 14 bits give (14 + 7)
    // / 8 = 2 bytes.
    EXPECT_EQ(p.bits, c.bits) << c.what;
    EXPECT_EQ(p.bytes.size(), (c.bits + 7) / 8) << c.what;
  }
}

TEST(Bits, BitOrderAndEncodings) {
  // Most significant bit first, fields back to back, zero padding.
  EXPECT_EQ(kMove->pack(path({11, 15})).bytes, bytes({0x25, 0x38}));  // 0010 01010 01110 00
  auto two = bits::schema({bits::uint("a", 3), bits::uint("b", 5)});
  // 5 is 101 and 1 is 00001, together 10100001, which is 0xa1.
  EXPECT_EQ(two->pack({{"a", 5}, {"b", 1}}).bytes, bytes({0xa1}));
  // A choice is its index; a range is the offset from lo.
  EXPECT_EQ(kHole->pack({{"x", 1}, {"y", -15}, {"weapon", "dirt"}}).bytes,
            bytes({0x00, 0x40, 0x30}));  // 0000000001 000000001 10 000
  // Varint: 7-bit groups, lowest first, each after its "more" bit.
  auto v = bits::schema({bits::varint("n")});
  EXPECT_EQ(v->pack({{"n", 0}}).bytes, bytes({0x00}));
  EXPECT_EQ(v->pack({{"n", 127}}).bytes, bytes({0x7f}));
  // 300 is 10 0101100 in binary. The low group 0101100 goes first with its "more" bit set, giving
  // 0xac, and the rest follows as 0x02.
  EXPECT_EQ(v->pack({{"n", 300}}).bytes, bytes({0xac, 0x02}));
  // The largest value has 63 bits, exactly 9 groups of 7, so 9 bytes is the longest a varint gets.
  EXPECT_EQ(v->pack({{"n", INT64_MAX}}).bytes.size(), 9u);
  // Chars: length, then alphabet indexes.
  auto c = bits::schema({bits::chars("call", 3, bits::CALLSIGN)});
  EXPECT_EQ(c->pack({{"call", "A-"}}).bytes, bytes({0x80, 0x94}));  // 10 000000 100101 00
}

// The two edge records take the extremes: the full 64-bit range at both ends, a range and a choice
// with one value, a list that may hold nothing, and varints on either side of the growth to two
// groups and to nine.
TEST(Bits, RoundTrips) {
  struct Case {
    std::shared_ptr<const bits::Schema> schema;
    Value record;
  } cases[] = {
      {kMove, path({})},
      {kMove, path({32, 1, 32})},
      {kSetup, {{"host_plays", "black"}}},
      {kGame, {{"moves", {{11, 15}, {22, 18}, {15, 22, 31}}}}},
      {kMatch,
       {{"seed", 4660},
        {"rounds", 3},
        {"round", 1},
        {"started", true},
        {"over", false},
        {"shots", 200},
        {"turn", 2},
        {"scores", {{{"call", "N0CALL"}, {"points", 0}}, {{"call", "DL1ABC/P-12"}, {"points", 9}}}},
        {"tanks",
         {{{"player", 2}, {"x", 100}, {"hp", 55}, {"heavy", 1}, {"dirt", 3}, {"alive", true}}}},
        {"holes", {{{"x", 639}, {"y", 415}, {"weapon", "heavy"}}}}}},
      {kEdges,
       {{"u63", INT64_MAX},
        {"wide", INT64_MIN},
        {"one", 7},
        {"single", "only"},
        {"count", INT64_MAX},
        {"empty_set", "xxx"},
        {"none", Value::array()},
        {"flags", {true, false, true, true, false}}}},
      {kEdges,
       {{"u63", 0},
        {"wide", INT64_MAX},
        {"one", 7},
        {"single", "only"},
        {"count", 128},
        {"empty_set", ""},
        {"none", Value::array()},
        {"flags", Value::array()}}},
  };
  for (const auto& c : cases) {
    auto p = c.schema->pack(c.record);
    ASSERT_TRUE(p) << c.record.dump() << ": " << p.error;
    auto u = c.schema->unpack(p.bytes);
    ASSERT_TRUE(u) << c.record.dump() << ": " << u.error;
    // Compares whole records, so a field lost, added or changed in type on the way fails too.
    EXPECT_EQ(u.record, c.record);
  }
}

// Each bad record must give this exact text, so rewording a message in the packer means changing
// it here. Nested faults carry their full path, as in moves[1][0]. Fields are checked in schema
// order and the first fault wins: the match record also lacks everything after shots, yet the
// error names shots. Types are strict as well, so 15.0 is no whole number and 1 is not true.
TEST(Bits, PackRefusesWhatDoesNotFit) {
  struct Case {
    std::shared_ptr<const bits::Schema> schema;
    Value record;
    const char* error;
  } cases[] = {
      {kMove, Value::array(), "the record is not a record"},
      {kMove, Value::object(), "path is not a list"},
      {kMove, path({11, 33}), "path[1]: 33 is outside 1 to 32"},
      {kMove, path({0}), "path[0]: 0 is outside 1 to 32"},
      {kMove, path({1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13}), "path has more than 12 elements"},
      {kMove, {{"path", {11, 15.0}}}, "path[1] is not a whole number"},
      {kMove, {{"path", {11, "15"}}}, "path[1] is not a whole number"},
      {kSetup, {{"host_plays", "red"}}, "host_plays: \"red\" is not one of its choices"},
      {kSetup, {{"host_plays", 0}}, "host_plays is not a text"},
      {kGame, {{"moves", {{11, 15}, {40}}}}, "moves[1][0]: 40 is outside 1 to 32"},
      {kInvite, {{"seed", 65536}, {"rounds", 1}}, "seed: 65536 is outside 0 to 65535"},
      {kInvite, {{"seed", -1}, {"rounds", 1}}, "seed: -1 is outside 0 to 65535"},
      {kScore,
       {{"call", "n0call"}, {"points", 1}},
       "call: \"n0call\" has a character outside its set"},
      {kScore, {{"call", "ABCDEFGHIJKLM"}, {"points", 1}}, "call has more than 12 characters"},
      {kTank,
       {{"player", 1}, {"x", 1}, {"hp", 1}, {"heavy", 1}, {"dirt", 1}, {"alive", 1}},
       "alive is not true or false"},
      {kMatch,
       {{"seed", 1},
        {"rounds", 1},
        {"round", 0},
        {"started", false},
        {"over", false},
        {"shots", -1}},
       "shots is not a whole number from 0 up"},
  };
  for (const auto& c : cases) {
    auto p = c.schema->pack(c.record);
    EXPECT_FALSE(p) << c.record.dump();
    EXPECT_EQ(p.error, c.error) << c.record.dump();
  }
}

TEST(Bits, PackRefusesMoreHolesThanTheListCarries) {
  Value holes = Value::array();
  // One hole more than the list's bound of 2000.
  for (int i = 0; i < 2001; ++i) holes.push_back({{"x", 1}, {"y", 1}, {"weapon", "shell"}});
  Value match = {{"seed", 1},
                 {"rounds", 1},
                 {"round", 1},
                 {"started", true},
                 {"over", false},
                 {"shots", 0},
                 {"turn", 1},
                 {"scores", Value::array()},
                 {"tanks", Value::array()},
                 {"holes", holes}};
  EXPECT_EQ(kMatch->pack(match).error, "holes has more than 2000 elements");
  // Dropping one element leaves exactly 2000, which must pack: the bound itself is allowed.
  holes.erase(holes.size() - 1);
  // The record holds its own copy of the array, so the shortened one has to be put back.
  match["holes"] = holes;
  auto p = kMatch->pack(match);
  ASSERT_TRUE(p) << p.error;
  EXPECT_EQ(kMatch->unpack(p.bytes).record, match);
}

// Where a field's number of values is no power of two, some bit patterns mean nothing and must be
// refused. In 0x00 0x01 0x80, angle and power use up 15 zero bits and the next two, 11, give
// weapon index 3 where the last is 2. A count is checked before its elements are read: a call
// length of 13 would need 78 more bits than these three bytes can hold, yet the error is about the
// bound and not about missing bytes.
TEST(Bits, UnpackRefusesValuesPastTheirBounds) {
  struct Case {
    std::shared_ptr<const bits::Schema> schema;
    std::string bytes;
    const char* error;
  } cases[] = {
      // angle 255 fits 8 bits but not 0 to 180
      {kTurn, bytes({0xff, 0x00, 0x00}), "angle: 255 is past its bound"},
      {kTurn, bytes({0x00, 0xfe, 0x00}), "power: 127 is past its bound"},
      // weapon index 3 of 3 texts
      {kTurn, bytes({0x00, 0x01, 0x80}), "weapon: 3 is past its bound"},
      // a count of 13 to 15 squares
      {kMove, bytes({0xd0, 0, 0, 0, 0, 0, 0, 0, 0}), "path: 13 is past its bound"},
      // a game count of 1001 to 1023
      {kGame, bytes({0xfa, 0x40}), "moves: 1001 is past its bound"},
      // call length 13, then a character code 63
      {kScore, bytes({0xd0, 0, 0}), "call: 13 is past its bound"},
      {kScore, bytes({0x1f, 0xc0}), "call: 63 is past its bound"},
      {kHole, bytes({0xff, 0xc0, 0x00}), "x: 1023 is past its bound"},
  };
  for (const auto& c : cases) {
    auto u = c.schema->unpack(c.bytes);
    EXPECT_FALSE(u) << c.error;
    EXPECT_EQ(u.error, c.error);
  }
}

// Input must end where the record does, with zero padding. Cutting the move to 0x25 leaves a count
// of 2 and four of the five bits of the first square, so the error names path[0]. For the match,
// three zero bytes cover seed, rounds and round (16 + 4 + 4 bits), and started finds nothing left.
TEST(Bits, UnpackTakesOnlyExactBytes) {
  auto move = kMove->pack(path({11, 15})).bytes;
  struct Case {
    std::shared_ptr<const bits::Schema> schema;
    std::string bytes;
    const char* error;
  } cases[] = {
      {kMove, "", "the bytes end inside path"},
      {kMove, move.substr(0, 1), "the bytes end inside path[0]"},
      {kMove, move + "x", "extra bytes after the record (1)"},
      {kMove, bytes({0x25, 0x39}), "the padding after the record is not zero"},
      {kSetup, "", "the bytes end inside host_plays"},
      {kMatch, bytes({0, 0, 0}), "the bytes end inside started"},
  };
  for (const auto& c : cases) {
    auto u = c.schema->unpack(c.bytes);
    EXPECT_FALSE(u) << c.error;
    EXPECT_EQ(u.error, c.error);
  }
  auto v = bits::schema({bits::varint("n")});
  // Zero written in two groups. Taking it would give one value two encodings.
  EXPECT_EQ(v->unpack(bytes({0x80, 0x00})).error, "n is not in its shortest form");
  // Nine groups that each announce another one; the tenth is refused whatever it holds.
  EXPECT_EQ(v->unpack(std::string(9, '\xff') + bytes({0x01})).error, "n is longer than 9 groups");
  EXPECT_EQ(v->unpack(bytes({0x80})).error, "the bytes end inside n");
}

TEST(Bits, MalformedDefinitionsThrow) {
  // Each definition comes wrapped in a lambda so that it is built, and throws, inside
  // EXPECT_THROW.
  auto bad = [](auto make) { EXPECT_THROW(make(), std::invalid_argument); };
  bad([] { return bits::uint("u", 0); });
  // Values travel as int64_t, so 63 bits is the widest unsigned field.
  bad([] { return bits::uint("u", 64); });
  bad([] { return bits::range("r", 2, 1); });
  bad([] { return bits::choice("c", {}); });
  // A repeated text would have two indexes, and so two encodings. The repeated character in "aba"
  // below is refused in the same way.
  bad([] { return bits::choice("c", {"a", "a"}); });
  bad([] { return bits::chars("s", 3, ""); });
  bad([] { return bits::chars("s", 3, "aba"); });
  bad([] { return bits::list("l", -1, bits::bool_()); });
  // List elements must be unnamed, while fields placed directly in a schema need a name, and a
  // different one each, since it is their key in the record.
  bad([] { return bits::list("l", 3, bits::bool_("named")); });
  bad([] { return bits::struct_("s", nullptr); });
  bad([] { return bits::schema({bits::bool_("a"), bits::bool_("a")}); });
  bad([] { return bits::schema({bits::bool_()}); });
}

// --- randomized unpacking ---

Value random_value(const bits::Field& f, std::mt19937_64& rng);

// Works hand in hand with random_value, which comes back here for nested structs, so the depth
// follows the schema's own nesting.
Value random_record(const bits::Schema& s, std::mt19937_64& rng) {
  Value rec = Value::object();
  for (const auto& f : s.fields()) rec[f.name] = random_value(f, rng);
  return rec;
}

// Must stay within the field's bounds, since the test below requires every record made here to
// pack. A new kind of field needs a case here as well.
Value random_value(const bits::Field& f, std::mt19937_64& rng) {
  // Gives 0 to n - 1, and 0 for n = 0 instead of dividing by zero.
  auto below = [&](uint64_t n) { return n ? rng() % n : 0; };
  switch (f.kind) {
    case bits::Kind::uint:
    case bits::Kind::range: {
      // Unsigned arithmetic, because hi - lo can overflow int64_t. For y from -16 to 415 the span
      // is 431, and offsets 0 to 431 reach both ends.
      uint64_t span = static_cast<uint64_t>(f.hi) - static_cast<uint64_t>(f.lo);
      // Over the full 64-bit range span + 1 wraps to 0, and below(0) would yield the lower bound
      // every time, so the raw draw is used.
      uint64_t off = span == UINT64_MAX ? rng() : below(span + 1);
      return static_cast<int64_t>(static_cast<uint64_t>(f.lo) + off);
    }
    case bits::Kind::choice:
      return f.texts[below(f.texts.size())];
    case bits::Kind::bool_:
      return rng() % 2 == 1;
    case bits::Kind::varint:
      // The random shift varies the length, so short varints turn up as well as long ones. The
      // last shift by one clears the sign bit, as a varint can't be negative.
      return static_cast<int64_t>(rng() >> below(64) >> 1);
    case bits::Kind::chars: {
      std::string s(below(f.n + 1), ' ');
      for (auto& c : s) c = f.alphabet[below(f.alphabet.size())];
      return s;
    }
    case bits::Kind::list: {
      Value l = Value::array();
      // Keep long lists short most of the time.
      uint64_t most = rng() % 32 == 0 ? f.n : std::min<uint64_t>(f.n, 20);
      // The count runs from 0 to the limit inclusive; a list bounded at 0 gets below(1), which is
      // 0.
      for (uint64_t i = below(most + 1); i > 0; --i) l.push_back(random_value(*f.element, rng));
      return l;
    }
    case bits::Kind::struct_:
      return random_record(*f.schema, rng);
  }
  // The cases above all return, so this is reached just by a kind that has none.
  return nullptr;
}

// Whatever unpacking takes must be the packing of what it gives.
void expect_canonical(const bits::Schema& s, const std::string& in) {
  // A refusal is a fine outcome here as long as it says why, since callers also pass in damaged
  // bytes.
  auto u = s.unpack(in);
  if (!u) {
    EXPECT_FALSE(u.error.empty());
    return;
  }
  auto p = s.pack(u.record);
  ASSERT_TRUE(p) << u.record.dump() << ": " << p.error;
  // Catches leniency in unpacking. If 0x80 0x00 were taken as a varint of 0, packing would give
  // 0x00 and the two would differ.
  EXPECT_EQ(p.bytes, in);
}

TEST(Bits, AnyBytesGiveAnErrorOrARecordWithinBounds) {
  // The fixed seed makes failures repeat. One generator serves all the schemas in turn, so adding
  // or moving one changes the input of those after it.
  std::mt19937_64 rng(20240917);
  for (const auto& s :
       {kMove, kSetup, kGame, kTurn, kInvite, kScore, kTank, kHole, kMatch, kEdges}) {
    for (int round = 0; round < 200; ++round) {
      auto good = s->pack(random_record(*s, rng));
      ASSERT_TRUE(good) << good.error;
      ASSERT_EQ(s->unpack(good.bytes).ok, true);
      expect_canonical(*s, good.bytes);
      // Every shorter prefix lacks bits; every longer string has bytes to spare.
      for (size_t n = 0; n < good.bytes.size(); n += 1 + good.bytes.size() / 16) {
        // The step keeps this to 16 prefixes at most: packings under 16 bytes try every length,
        // and one of 40 bytes goes up by 3.
        EXPECT_FALSE(s->unpack(good.bytes.substr(0, n)));
      }
      // The added byte may be zero, and even then it counts as extra, not as padding.
      EXPECT_FALSE(s->unpack(good.bytes + static_cast<char>(rng())));
      // Flipped bits and random bytes.
      std::string flipped = good.bytes;
      // Flips a single bit, as % binds tighter than <<. It may hit a count, a value or the
      // padding, so the result can be valid or not.
      if (!flipped.empty()) flipped[rng() % flipped.size()] ^= static_cast<char>(1 << rng() % 8);
      expect_canonical(*s, flipped);
      // Lengths run from 0 to 39, so empty input is tried too.
      std::string noise(rng() % 40, '\0');
      for (auto& c : noise) c = static_cast<char>(rng());
      expect_canonical(*s, noise);
    }
  }
}

}  // namespace
