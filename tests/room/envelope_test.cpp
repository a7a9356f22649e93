// The room's records: each kind packs and reads back whole, the check is the CRC it is said
// to be, and bytes that are not a record are refused.
#include <gtest/gtest.h>

#include "pellix/room/envelope.h"

namespace pellix::room {
namespace {

TEST(Envelope, EachKindReadsBackWhatWasWritten) {
  for (int k = 0; k <= static_cast<int>(Kind::drop); ++k) {
    Envelope e;
    e.kind = static_cast<Kind>(k);
    e.game = game_tag("checkers");
    e.room = 0xABCDEF;
    e.rules = 0x37894e0d89ea1f45;
    e.rules16 = rules16(e.rules);
    e.count = 1000;
    e.check = 0xBEEF;
    e.max = 6;
    e.call = "K2BBB/P";
    e.reason = "left the game";
    e.members = {"K1AAA", "K2BBB/P"};
    e.has_body = true;
    e.body = "\x01\x02";
    Encoded enc = encode(e);
    ASSERT_TRUE(enc.ok) << kind_name(e.kind) << ": " << enc.error;
    Decoded d = decode(enc.bytes, e.game);
    ASSERT_TRUE(d.ok) << kind_name(e.kind) << ": " << d.error;
    const Envelope& r = d.envelope;
    EXPECT_EQ(r.kind, e.kind);
    EXPECT_EQ(r.room, e.room);
    // Each kind carries what it needs and no more.
    switch (e.kind) {
      case Kind::invite:
        EXPECT_EQ(r.rules, e.rules);
        EXPECT_EQ(r.max, 6);
        EXPECT_EQ(r.body, e.body);
        break;
      case Kind::move:
        EXPECT_EQ(r.count, 1000);
        EXPECT_EQ(r.check, 0xBEEF);
        EXPECT_EQ(r.rules16, 0x3789);
        EXPECT_EQ(r.call, "K2BBB/P");
        EXPECT_EQ(r.body, e.body);
        break;
      case Kind::left:
        EXPECT_EQ(r.reason, "left the game");
        EXPECT_EQ(r.members, e.members);
        EXPECT_TRUE(r.body.empty());
        break;
      default:
        break;
    }
  }
}

TEST(Envelope, AMoveIsSmall) {
  Envelope e;
  e.kind = Kind::move;
  e.room = 1;
  e.count = 3;
  e.body = "ab";
  EXPECT_EQ(encode(e).bytes.size(), 16u);
}

TEST(Envelope, TheCheckIsCrc16CcittOverCompactSortedJson) {
  EXPECT_EQ(crc16("123456789"), 0x29B1);
  EXPECT_EQ(canonical(Value{{"b", 1}, {"a", {"x", ""}}}), R"({"a":["x",""],"b":1})");
  EXPECT_EQ(state_check(Value{{"b", 1}, {"a", 2}}), crc16(R"({"a":2,"b":1})"));
  EXPECT_EQ(rules_bits("37894e0d89ea1f45"), 0x37894e0d89ea1f45u);
  EXPECT_EQ(rules_bits("37"), 0x3700000000000000u);
  EXPECT_FALSE(rules_bits("xyz"));
  EXPECT_EQ(rules_text(0x37894e0d89ea1f45), "37894e0d89ea1f45");
}

TEST(Envelope, RefusesWhatIsNotARecord) {
  Envelope e;
  e.kind = Kind::ask;
  e.game = 7;
  std::string good = encode(e).bytes;
  ASSERT_TRUE(decode(good, 7).ok);
  EXPECT_TRUE(decode(good, 8).foreign);
  EXPECT_FALSE(decode(good, 8).ok);
  EXPECT_FALSE(decode(good + "x", 7).ok);  // an ask has no body
  EXPECT_FALSE(decode(good.substr(0, good.size() - 1), 7).ok);
  EXPECT_FALSE(decode("", 7).ok);
  std::string other_format = good;
  other_format[0] = static_cast<char>(0x20 | (other_format[0] & 0x0F));
  EXPECT_FALSE(decode(other_format, 7).ok);
  std::string long_head = good;
  long_head[3] = '\x7f';  // a header longer than the record
  EXPECT_FALSE(decode(long_head, 7).ok);

  e.kind = Kind::welcome;
  e.members = {"K1AAA", "bad call"};
  EXPECT_FALSE(encode(e).ok);
  // What decode refuses is never made: an empty member, a body a snapshot says it lacks.
  e.members = {"K1AAA", ""};
  EXPECT_FALSE(encode(e).ok);
  e.kind = Kind::snapshot;
  e.members = {"K1AAA"};
  e.has_body = false;
  e.body = "x";
  EXPECT_FALSE(encode(e).ok);
  e.body.clear();
  EXPECT_TRUE(decode(encode(e).bytes, 7).ok);
  EXPECT_EQ(wire_reason("caf\xc3\xa9\n"), "caf??");
  EXPECT_EQ(wire_reason(std::string(200, 'x')).size(), 80u);
  EXPECT_EQ(wire_call("k1abc/p"), "K1ABC/P");
  EXPECT_EQ(wire_call("k1 abc"), "");
}

}  // namespace
}  // namespace pellix::room
