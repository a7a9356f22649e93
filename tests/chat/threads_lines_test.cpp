// Station rows to lines, thread keys and line identities.
#include <gtest/gtest.h>

#include <random>

#include "pellix/util.h"
#include "threads.h"

namespace threads = pellix::chat::threads;
using pellix::Value;
using threads::Line;

static Value row(const char* json) { return pellix::parse(json).value(); }

// A board key and its 12-digit id.
static const char* BOARD = "A1B2C3D4E5F60718293A4B5C6D7E8F90";
// The first 12 of the key's 32 digits in lower case, the form in which boards appear inside thread
// keys.
static const std::string BOARD_ID = "a1b2c3d4e5f6";

TEST(AirRoomOf, AddressesToRooms) {
  // A leading 0 marks an address that isn't a station. A net name may have up to 8 characters
  // after it: 0NET12345 keeps its own room, while 0NET123456 with 9 falls back to the common one.
  // So does a name holding ":", which would break the key's structure.
  struct Case {
    const char* to;
    std::optional<std::string> room;
  } cases[] = {
      {"", "air:0CQCQCQ"},
      {"0CQCQCQ", "air:0CQCQCQ"},
      {"0CQQTH", "air:0CQCQCQ"},
      {"0ares", "air:0ARES"},
      {"0NET12345", "air:0NET12345"},
      {"N0CALL", std::nullopt},
      // not a net name: still no station, shown with everyone
      {"0NET123456", "air:0CQCQCQ"},
      {"0a:b", "air:0CQCQCQ"},
      {"0", "air:0CQCQCQ"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(threads::air_room_of(c.to), c.room) << c.to;
    // The two functions must agree: an address is a room address exactly when a room comes back
    // for it. An empty address counts as one.
    EXPECT_EQ(threads::is_room_address(c.to), c.room.has_value()) << c.to;
  }
}

TEST(FromAir, RoomsAndDirectThreads) {
  struct Case {
    const char* what;
    const char* row;
    std::optional<std::string> room, direct;
    // `to_me` and `direct` are separate results. A line to us from an unknown or unusable sender
    // is still to us, but there is no callsign to build a direct key from.
    bool to_me;
  } cases[] = {
      {"no receiver", R"({"id":1,"sender":"W1AW"})", "air:0CQCQCQ", {}, false},
      {"geocast", R"({"id":1,"sender":"W1AW","receiver":"0CQQTH"})", "air:0CQCQCQ", {}, false},
      {"a net", R"({"id":1,"sender":"W1AW","receiver":"0ares"})", "air:0ARES", {}, false},
      {"ours to a station", R"({"id":1,"sender":"N0CALL","receiver":"w1aw","mine":true})",
       "air:0CQCQCQ", "air:@W1AW", false},
      {"between two others",
       R"({"id":1,"sender":"W1AW","receiver":"K1ABC"})",
       "air:0CQCQCQ",
       {},
       false},
      {"to us", R"({"id":1,"sender":"w1aw","receiver":"N0CALL"})", "air:0CQCQCQ", "air:@W1AW",
       true},
      {"to us from ?", R"({"id":1,"receiver":"n0call"})", "air:0CQCQCQ", {}, true},
      {"to us, sender not a callsign",
       R"({"id":1,"sender":"x:y","receiver":"N0CALL"})",
       "air:0CQCQCQ",
       {},
       true},
      {"from/to fallbacks", R"({"id":1,"from":"W1AW","to":"N0CALL"})", "air:0CQCQCQ", "air:@W1AW",
       true},
      {"mine not exactly true", R"({"id":1,"sender":"W1AW","receiver":"N0CALL","mine":1})",
       "air:0CQCQCQ", "air:@W1AW", true},
  };
  for (const Case& c : cases) {
    // A line between stations still lands in the common room, and a direct key is added when we
    // are one of the two ends. The number 1 in `mine` isn't the boolean true, so that row is read
    // as heard from W1AW, not as sent by us.
    Line l = threads::from_air(row(c.row), "N0CALL", 1000);
    EXPECT_EQ(l.link, "air") << c.what;
    EXPECT_EQ(l.room, c.room) << c.what;
    EXPECT_EQ(l.direct, c.direct) << c.what;
    EXPECT_EQ(l.to_me, c.to_me) << c.what;
  }
}

// Arrival comes from the first present of first_heard_ms, arrived_ms and time_ms. A positive
// written_ms then replaces the line's time but not its arrival: arrived 5000 and written 1000 give
// time 1000, arrived 5000. Zero or negative written times count as absent.
TEST(FromAir, WhereTheLineSitsInTime) {
  struct Case {
    const char* row;
    double time_ms, arrived_ms;
    std::optional<double> written_ms;
  } cases[] = {
      {R"({"arrived_ms":5000,"written_ms":0})", 5000, 5000, {}},
      {R"({"arrived_ms":5000,"written_ms":-3})", 5000, 5000, {}},
      {R"({"arrived_ms":5000,"written_ms":1000})", 1000, 5000, 1000},
      {R"({"first_heard_ms":4000,"arrived_ms":5000,"time_ms":6000})", 4000, 4000, {}},
      {R"({"time_ms":"6000"})", 6000, 6000, {}},
      // the first present field decides, even when it does not read as a number
      {R"({"first_heard_ms":"soon","arrived_ms":5000})", 0, 0, {}},
      {R"({})", 0, 0, {}},
  };
  for (const Case& c : cases) {
    Line l = threads::from_air(row(c.row), "", std::nullopt);
    EXPECT_EQ(l.time_ms, c.time_ms) << c.row;
    EXPECT_EQ(l.arrived_ms, c.arrived_ms) << c.row;
    EXPECT_EQ(l.written_ms, c.written_ms) << c.row;
  }
}

TEST(FromAir, FieldsAndFallbacks) {
  // Numbers arrive in loose forms: the id is text and becomes 17, and tries of 3.7 is cut to 3.
  // Sender, receiver and note are left out to show their fallbacks.
  Line l = threads::from_air(row(R"({"id":"17","preview":"hi","tries":3.7,"snr":-4,
      "mark":"retry","state":"pending","outbox_id":9,"content_id":"c1",
      "kept_until_ms":90000,"kept_for_ms":60000,"wait_why":"relay","wait_for":"K1ABC"})"),
                             "", 1000);
  EXPECT_EQ(l.id, 17);
  EXPECT_EQ(l.from, "?");
  EXPECT_EQ(l.to, "");
  EXPECT_EQ(l.text, "hi");
  EXPECT_EQ(l.tries, 3);
  EXPECT_EQ(l.snr, -4);
  EXPECT_EQ(l.mark, "retry");
  EXPECT_EQ(l.state, "pending");
  EXPECT_EQ(l.outbox_id, 9);
  EXPECT_EQ(l.content_id, "c1");
  // The local deadline is our clock plus the remaining time, 1000 + 60000, so it doesn't depend on
  // the station's clock agreeing with ours. The station's own value is kept beside it.
  EXPECT_EQ(l.kept_until_ms, 61000);
  EXPECT_EQ(l.kept_station_ms, 90000);
  EXPECT_EQ(l.wait_why, "relay");
  EXPECT_EQ(l.wait_for, "K1ABC");
  EXPECT_FALSE(l.note);
  // snr_db wins over snr; text wins over preview
  Line m = threads::from_air(row(R"({"snr_db":7.5,"snr":1,"text":"a","preview":"b"})"), "", {});
  EXPECT_EQ(m.snr, 7.5);
  EXPECT_EQ(m.text, "a");
}

TEST(KeptFrom, LocalAndStationDeadlines) {
  struct Case {
    const char* row;
    std::optional<double> now;
    // `local` is measured on our clock, `station` is the value as received. Without either the
    // current time or kept_for_ms, both are the station's value; kept_for_ms alone gives no
    // deadline at all.
    std::optional<double> local, station;
  } cases[] = {
      {R"({"kept_until_ms":90000})", 1000, 90000, 90000},
      {R"({"kept_until_ms":90000,"kept_for_ms":60000})", 1000, 61000, 90000},
      {R"({"kept_until_ms":90000,"kept_for_ms":60000})", std::nullopt, 90000, 90000},
      {R"({"kept_for_ms":60000})", 1000, {}, {}},
      {R"({"kept_until_ms":"x"})", 1000, {}, {}},
  };
  for (const Case& c : cases) {
    auto k = threads::kept_from(row(c.row), c.now);
    // Both sides agree on presence from here on, so rows that expect nothing can be skipped before
    // the dereferences.
    ASSERT_EQ(k.has_value(), c.local.has_value()) << c.row;
    if (!k) continue;
    EXPECT_EQ(k->local_ms, *c.local) << c.row;
    EXPECT_EQ(k->station_ms, *c.station) << c.row;
  }
}

TEST(WaitFrom, OnlyWhatTheStationClaims) {
  // A reason outside the known set is dropped instead of passed on, and empty strings count as
  // absent.
  auto w = threads::wait_from(row(R"({"wait_why":"bored","wait_for":"","note":""})"));
  EXPECT_FALSE(w.why);
  EXPECT_FALSE(w.who);
  EXPECT_FALSE(w.note);
  w = threads::wait_from(row(R"({"wait_why":"relay_report","wait_for":"K1ABC","note":"x"})"));
  EXPECT_EQ(w.why, "relay_report");
  EXPECT_EQ(w.who, "K1ABC");
  EXPECT_EQ(w.note, "x");
}

TEST(FromInet, RoomLines) {
  // The room name is given in upper case and comes out in lower case in `to`, `room` and
  // `channel`. The sender's case is ignored too when deciding whether the line is ours.
  Line l = threads::from_inet(row(R"({"seq":42,"from":"n0call","ts_ms":1234,"text":"hi"})"), "CQ",
                              "N0CALL");
  EXPECT_EQ(l.id, 42);
  EXPECT_EQ(l.to, "#cq");
  EXPECT_EQ(l.room, "inet:#cq");
  EXPECT_EQ(l.channel, "cq");
  EXPECT_EQ(l.time_ms, 1234);
  EXPECT_TRUE(l.mine);
  EXPECT_FALSE(l.to_me);
  EXPECT_FALSE(l.direct);
  // a room name the mailserver would not take makes no thread
  EXPECT_FALSE(threads::from_inet(row("{}"), "a:b", "").room);
  // Thirty-three characters is too long for a room name. The line itself is still made, just
  // without a room key.
  EXPECT_FALSE(threads::from_inet(row("{}"), std::string(33, 'a'), "").room);
  EXPECT_EQ(threads::from_inet(row("{}"), "cq", "").from, "?");
}

TEST(FromSeat, TimeServesAsId) {
  // The row has no id, so its time stands in for one. The client id is text here and still equals
  // session 3.
  Line l = threads::from_seat(row(R"({"ts_ms":777,"client_id":"3","text":"x"})"), 3);
  EXPECT_EQ(l.id, 777);
  EXPECT_EQ(l.time_ms, 777);
  EXPECT_TRUE(l.mine);
  EXPECT_EQ(l.room, "seat");
  EXPECT_EQ(l.to, "");
  // Without a session of our own no line can be ours, even if it carries a client id.
  EXPECT_FALSE(threads::from_seat(row(R"({"ms":5,"client_id":3})"), std::nullopt).mine);
  EXPECT_FALSE(threads::from_seat(row(R"({"ms":5,"client_id":4})"), 3).mine);
  // When both fields are present, `ms` decides over `ts_ms`.
  EXPECT_EQ(threads::from_seat(row(R"({"ms":5,"ts_ms":6})"), 3).id, 5);
}

TEST(FromMc, DirectAndChannelLines) {
  std::string b = std::string(R"("board":")") + BOARD + "\"";
  // An empty sender name falls back to the contact, which is cut to 12 lower-case digits. A direct
  // line has no channel, so it gets a direct key and no room.
  Line d = threads::from_mc(
      row(("{" + b + R"(,"kind":"direct","contact":"FFEEDDCCBBAA99","sender_name":"","id":3})")
              .c_str()));
  EXPECT_EQ(d.board, BOARD_ID);
  EXPECT_EQ(d.contact, "ffeeddccbbaa");
  EXPECT_EQ(d.from, "ffeeddccbbaa");
  EXPECT_EQ(d.direct, "mc:" + BOARD_ID + ":@ffeeddccbbaa");
  EXPECT_FALSE(d.room);
  EXPECT_TRUE(d.to_me);
  EXPECT_FALSE(d.to);

  // Upper case on purpose: two spellings of one key must lead to one room.
  const char* key = "8B3387E9C5CDEA6AC9E5EDBAA115CD72";
  Line c = threads::from_mc(row(("{" + b + R"(,"channel_secret":")" + key +
                                 R"(","channel_name":"Public","channel_slot":0,"rx_ms":9})")
                                    .c_str()));
  EXPECT_EQ(c.room, "mc:" + BOARD_ID + ":#8b3f796cb46e7e773cc7a93b0dd6d6af");
  EXPECT_EQ(c.channel_slot, 0);
  EXPECT_EQ(c.channel_name, "Public");
  EXPECT_EQ(c.time_ms, 9);
  EXPECT_FALSE(c.to_me);

  Line none = threads::from_mc(row(R"({"channel_slot":-1,"sender_time":12})"));
  EXPECT_FALSE(none.channel_slot);
  // With neither board nor key known the parts stay empty but the separators remain, so the key
  // can still be taken apart.
  EXPECT_EQ(none.room, "mc::#");
  // sender_time is in seconds, unlike rx_ms, so 12 becomes 12000.
  EXPECT_EQ(none.time_ms, 12000);
}

TEST(FromMc, HostileKeysMakeNoMisleadingThread) {
  // Each row carries a value that would change how the key is parsed. It is left out, not
  // repaired: "s5" would read as a slot, a ":" in the board would shift the parts, and a 36-digit
  // key isn't cut to 32.
  struct Case {
    const char* row;
    std::string room;
  } cases[] = {
      // a channel "key" that would read back as slot 5
      {R"({"board":"a1b2c3d4e5f6","channel_secret":"s5","channel_slot":2})", "mc:a1b2c3d4e5f6:#"},
      // a board holding ":" would shift what describe reads
      {R"({"board":"ab:#s7","channel_secret":"8b3387e9c5cdea6ac9e5edbaa115cd72"})",
       "mc::#8b3f796cb46e7e773cc7a93b0dd6d6af"},
      {R"({"board":"a1b2c3d4e5f6","channel_secret":"8b3387e9c5cdea6ac9e5edbaa115cd72ffff"})",
       "mc:a1b2c3d4e5f6:#"},
  };
  for (const Case& c : cases) {
    Line l = threads::from_mc(row(c.row));
    EXPECT_EQ(l.room, c.room) << c.row;
    // Reads the key back through the parser that would be misled; no slot may appear in any of the
    // cases.
    EXPECT_FALSE(threads::describe(*l.room).channel_slot) << c.row;
  }
}

TEST(BoardId, TwelveHexDigits) {
  EXPECT_EQ(threads::board_id(BOARD), BOARD_ID);
  EXPECT_EQ(threads::board_id(""), "");
  // A shorter id is kept as it is, so the result has at most 12 digits, not exactly 12. One
  // character that isn't a hex digit among the first 12 empties the whole id.
  EXPECT_EQ(threads::board_id("abc"), "abc");
  EXPECT_EQ(threads::board_id("ab:cdef0123456"), "");
  EXPECT_EQ(threads::contact_prefix("FFEEDDCCBBAA99"), "ffeeddccbbaa");
}

// describe is the inverse of the key builders. Rooms carry a group number, used here as 1 for the
// common air room, 2 for nets, 3 for inet, 4 for MeshCore and 5 for the seat; direct threads have
// none.
TEST(Describe, KeysReadBack) {
  std::string mc = "mc:" + BOARD_ID;
  auto d = threads::describe("seat");
  EXPECT_EQ(d.kind, "room");
  EXPECT_EQ(d.link, "seat");
  EXPECT_EQ(d.group, 5);

  d = threads::describe("air:@W1AW");
  EXPECT_EQ(d.kind, "direct");
  EXPECT_EQ(d.peer, "W1AW");
  EXPECT_FALSE(d.group);

  d = threads::describe("air:0CQCQCQ");
  EXPECT_EQ(d.group, 1);
  EXPECT_EQ(d.address, "0CQCQCQ");
  EXPECT_EQ(d.net, "");

  d = threads::describe("air:0ARES");
  EXPECT_EQ(d.kind, "room");
  EXPECT_EQ(d.group, 2);
  EXPECT_EQ(d.net, "ARES");

  d = threads::describe("inet:#cq");
  EXPECT_EQ(d.link, "inet");
  EXPECT_EQ(d.channel, "cq");
  EXPECT_EQ(d.group, 3);

  d = threads::describe(mc + ":#s3");
  EXPECT_EQ(d.kind, "room");
  EXPECT_EQ(d.group, 4);
  EXPECT_EQ(d.board, BOARD_ID);
  EXPECT_EQ(d.channel_slot, 3);
  // For a slot key the text after "#" also stays in channel_secret, so that field isn't proof of a
  // real key; channel_slot tells the two apart.
  EXPECT_EQ(d.channel_secret, "s3");

  d = threads::describe(mc + ":#8b3f796cb46e7e773cc7a93b0dd6d6af");
  EXPECT_EQ(d.channel_secret, "8b3f796cb46e7e773cc7a93b0dd6d6af");
  EXPECT_FALSE(d.channel_slot);

  d = threads::describe(mc + ":@ffeeddccbbaa");
  EXPECT_EQ(d.kind, "direct");
  EXPECT_EQ(d.contact, "ffeeddccbbaa");
  EXPECT_EQ(d.board, BOARD_ID);

  // A malformed mc key still yields a link and a kind, with board and contact empty, so callers
  // must allow for empty parts.
  d = threads::describe("mc:nocolonhere");
  EXPECT_EQ(d.kind, "direct");
  EXPECT_EQ(d.link, "mc");
  EXPECT_EQ(d.board, "");
  EXPECT_EQ(d.contact, "");

  // The digits exceed 64 bits; the slot is left unset rather than wrapped to some other number.
  d = threads::describe(mc + ":#s99999999999999999999999");
  EXPECT_FALSE(d.channel_slot);

  d = threads::describe("weird");
  EXPECT_EQ(d.key, "weird");
  EXPECT_EQ(d.kind, "");
  EXPECT_EQ(d.link, "");
}

TEST(DirectKey, ForStationsAndContacts) {
  // The two links normalize in opposite directions, callsigns to upper case and contacts to lower
  // case, and mc also needs the board to make the key complete.
  EXPECT_EQ(threads::direct_key("air", "w1aw"), "air:@W1AW");
  EXPECT_EQ(threads::direct_key("mc", "FFEEDDCCBBAA99", BOARD),
            "mc:" + BOARD_ID + ":@ffeeddccbbaa");
}

TEST(RelinkAir, CallsignLearnedLater) {
  // Read with our callsign still empty, so the line can't be recognized as ours to receive.
  Line l = threads::from_air(row(R"({"id":1,"sender":"W1AW","receiver":"N0CALL"})"), "", 0);
  EXPECT_FALSE(l.to_me);
  EXPECT_FALSE(l.direct);
  threads::relink_air(l, "n0call");
  EXPECT_TRUE(l.to_me);
  EXPECT_EQ(l.direct, "air:@W1AW");
  EXPECT_EQ(l.room, "air:0CQCQCQ");
  // A second change of callsign must also undo: to_me and the direct key are worked out afresh,
  // not merely added. The room doesn't depend on who we are and stays.
  threads::relink_air(l, "K1ABC");
  EXPECT_FALSE(l.to_me);
  EXPECT_FALSE(l.direct);

  Line inet = threads::from_inet(row(R"({"from":"W1AW"})"), "cq", "");
  inet.to = "N0CALL";
  // Only air lines are relinked; this one has our callsign as its receiver and is still left
  // alone.
  threads::relink_air(inet, "N0CALL");
  EXPECT_FALSE(inet.to_me);
}

TEST(LineIdentities, KeysOfALine) {
  Line l;
  l.link = "air";
  l.id = 12;
  l.from = "W1AW/P-1";
  l.text = "a";
  struct Case {
    double time_ms;
    const char* ms;
  } times[] = {{1234.9, "1234"}, {1e15, "0"}, {-5, "0"}, {999999999999999.5, "999999999999999"}};
  // The time part is cut to whole milliseconds, and anything negative or of 16 digits becomes "0",
  // which keeps the key's length bounded. 999999999999999.5 is the largest kind of value that
  // still passes. For "a" the hash is 177670, or 2b606 in hex, padded to 8 digits.
  for (const Case& c : times) {
    l.time_ms = c.time_ms;
    // hash of "a": 5381 * 33 + 97
    EXPECT_EQ(threads::line_key(l), std::string("air:") + c.ms + ":W1AW/P-1:0002b606");
  }
  l.time_ms = 1234;
  l.from = "dl1 \xc3\xa4" + std::string(40, 'x');
  l.text = "";
  // The name part is limited to 24 bytes. The space and the two bytes of the umlaut each become
  // "_", giving 6 characters with "dl1", and 18 of the 40 x's fit after them. The hash of empty
  // text is the start value 5381, hex 1505.
  EXPECT_EQ(threads::line_key(l), "air:1234:dl1___" + std::string(18, 'x') + ":00001505");
  // ident keeps the sender unaltered and uses the \x1f separator. The literal is split after it
  // because a hex escape takes in all hex digits that follow, so "\x1f1234" would be read as one
  // character.
  EXPECT_EQ(threads::ident(l),
            "air\x1f"
            "1234\x1f" +
                l.from + "\x1f");
  EXPECT_EQ(threads::end_key(l), "air:12");
  l.time_ms = 1.5;
  // Unlike line_key, ident keeps the fraction of the time. Offset 4 skips "air" and its separator.
  EXPECT_EQ(threads::ident(l).substr(4, 3), "1.5");
}

TEST(Preview, WhoAndWords) {
  Line l;
  l.from = "W1AW";
  // Holds three control characters: a newline, \x7f and the two-byte \xc2\x85. Each becomes one
  // space, hence the double space before "three", while the umlaut, which also starts with a high
  // byte, must come through whole.
  l.text = "one\ntwo\x7f\xc2\x85three \xc3\xa4";
  EXPECT_EQ(threads::preview(l, ""), "W1AW: one two  three \xc3\xa4");
  l.mine = true;
  EXPECT_EQ(threads::preview(l, ""), "You: one two  three \xc3\xa4");
  l.mine = false;
  l.from = "";
  EXPECT_EQ(threads::preview(l, "").substr(0, 3), "?: ");
  EXPECT_EQ(threads::preview(nullptr, ""), "");
}

TEST(MarkerKey, FitsTheStation) {
  EXPECT_EQ(threads::marker_key("air:0CQCQCQ"), "chat:air:0CQCQCQ");
  EXPECT_FALSE(threads::marker_key(""));
  // The prefix "chat:" takes 5 characters, so 91 more make 96, the longest marker accepted. Longer
  // keys are refused, not cut, since a cut could make two threads share a marker.
  EXPECT_TRUE(threads::marker_key(std::string(91, 'a')));
  EXPECT_FALSE(threads::marker_key(std::string(92, 'a')));
}

TEST(PageTop, CursorOverEveryRow) {
  // Ids may be text, and a null id or an element that isn't a record is passed over. The highest
  // id wins wherever it stands in the list.
  Value rows = row(R"([{"id":3},{"id":"9"},{"id":null},7,{"id":5}])");
  EXPECT_EQ(threads::page_top(rows, "id"), 9);
  // The given cursor is a floor: a page of older rows can't move it back. Something that isn't a
  // list leaves it as it was.
  EXPECT_EQ(threads::page_top(rows, "id", 20), 20);
  EXPECT_EQ(threads::page_top(row("{}"), "id", 4), 4);
}

TEST(Normalize, PicksTheMapping) {
  threads::Context ctx;
  ctx.me = "N0CALL";
  ctx.now_ms = 1000;
  // An unknown link gives no line. For the known ones even an empty record gives one, with the
  // room filled from defaults.
  EXPECT_FALSE(threads::normalize("mail", row("{}"), ctx));
  EXPECT_EQ(threads::normalize("inet", row("{}"), ctx)->room, "inet:#cq");
  EXPECT_EQ(threads::normalize("seat", row("{}"), ctx)->room, "seat");
  EXPECT_EQ(threads::normalize("mc", row("{}"), ctx)->link, "mc");
  EXPECT_TRUE(threads::normalize("air", row(R"({"receiver":"n0call"})"), ctx)->to_me);
}

// ---------------------------------------------------------------------------------------
// Random and malformed rows: every link gives a line, and every key it makes reads back
// as what it is and fits the station's marker keys.

namespace {

// Makes malformed rows that are the same on each run. It takes values straight from the generator
// and reduces them by remainder, because the standard's distributions may give different results
// between libraries. Each draw advances the shared state, so adding or removing one changes all
// rows after it.
class RowMaker {
 public:
  explicit RowMaker(uint32_t seed) : rng_(seed) {}

  Value any(int depth = 0) {
    // From depth 2 on the choice is among 0 to 6, which leaves out lists and records. This is what
    // ends the recursion.
    switch (pick(depth > 1 ? 7 : 9)) {
      case 0:
        return nullptr;
      case 1:
        return pick(2) == 0;
      case 2:
        return big_number();
      case 3:
        // Widened before the subtraction, so a 32-bit draw spreads over -2147483648 to 2147483647
        // without overflow.
        return static_cast<int64_t>(rng_()) - (1ll << 31);
      case 4:
        return bytes();
      case 5:
        return numeric_text();
      case 6:
        return hex(pick(40));
      case 7: {
        Value list = Value::array();
        for (int i = pick(4); i > 0; --i) list.push_back(any(depth + 1));
        return list;
      }
      default: {
        Value rec = Value::object();
        for (int i = pick(4); i > 0; --i) rec[std::string(bytes())] = any(depth + 1);
        return rec;
      }
    }
  }

  Value row() {
    static const char* names[] = {"id",
                                  "sender",
                                  "from",
                                  "receiver",
                                  "to",
                                  "mine",
                                  "first_heard_ms",
                                  "arrived_ms",
                                  "time_ms",
                                  "written_ms",
                                  "text",
                                  "preview",
                                  "tries",
                                  "snr_db",
                                  "snr",
                                  "mark",
                                  "state",
                                  "outbox_id",
                                  "content_id",
                                  "kept_until_ms",
                                  "kept_for_ms",
                                  "wait_why",
                                  "wait_for",
                                  "note",
                                  "seq",
                                  "ts_ms",
                                  "ms",
                                  "client_id",
                                  "board",
                                  "sender_name",
                                  "rx_ms",
                                  "sender_time",
                                  "attempt",
                                  "channel_slot",
                                  "kind",
                                  "contact",
                                  "channel_secret",
                                  "channel_name",
                                  "error"};
    // One row in twenty is an arbitrary value; the mappings must cope with being handed something
    // other than a record.
    if (pick(20) == 0) return any(1);  // not a record at all
    Value rec = Value::object();
    for (const char* name : names) {
      // Each field is absent a third of the time, so the fallbacks between fields such as sender
      // and from get used.
      if (pick(3) == 0) continue;
      // Random values would almost never spell "direct" or begin with "0", so these two are forced
      // often enough to reach the direct lines and the room addresses.
      if (std::string_view(name) == "kind" && pick(2) == 0)
        rec[name] = "direct";
      else if (std::string_view(name) == "receiver" && pick(3) == 0)
        rec[name] = "0" + bytes();
      else
        rec[name] = any();
    }
    return rec;
  }

  std::string bytes() {
    std::string s;
    // A third of the strings may run to 299 bytes, the rest to 11. Bytes range over 0 to 255, so
    // zero bytes, control characters, ":" and broken UTF-8 all occur.
    for (int n = pick(3) == 0 ? pick(300) : pick(12); n > 0; --n) s += static_cast<char>(pick(256));
    return s;
  }

 private:
  // `n` must be above 0, as a remainder by zero is undefined. The result runs from 0 to n - 1.
  int pick(int n) { return static_cast<int>(rng_() % static_cast<uint32_t>(n)); }
  Value big_number() {
    // Values at which conversions go wrong: 9.3e18 lies just outside the signed 64-bit range of
    // about 9.22e18, and the largest unsigned number below doesn't fit it either.
    static const double v[] = {1e308, -1e308, 1e15, 1e300, -1, 0.5, 9.3e18, -9.3e18, 1e-300};
    if (pick(4) == 0) return std::numeric_limits<uint64_t>::max();
    if (pick(4) == 0) return std::numeric_limits<int64_t>::min();
    return v[pick(9)];
  }
  std::string numeric_text() {
    static const char* t[] = {"12", " 3.5 ", "1e400", "nan",
                              "-0", "inf",   "0x10",  "99999999999999999999"};
    return t[pick(8)];
  }
  std::string hex(int n) {
    std::string s;
    // The set has 22 hex digits and the 4 characters that give a thread key its structure, so
    // near-valid keys with a stray separator turn up often.
    for (int i = 0; i < n; ++i) s += "0123456789abcdefABCDEF:s#@"[pick(26)];
    return s;
  }
  std::mt19937 rng_;
};

// `slot_ok`: a room keyed by slot is sound (a board channel without a known key), never
// for a line, whose key comes from its channel key.
void check_key(const std::string& key, const std::string& link, const char* kind,
               bool slot_ok = false) {
  auto d = threads::describe(key);
  EXPECT_EQ(d.link, link) << key;
  EXPECT_EQ(d.kind, kind) << key;
  EXPECT_TRUE(threads::marker_key(key)) << key;
  EXPECT_TRUE(pellix::util::valid_utf8(key)) << key;
  if (link == "mc") {
    // Running the board through board_id again must change nothing, which shows that the key
    // already holds the normalized form.
    EXPECT_TRUE(d.board.empty() || d.board == threads::board_id(d.board)) << key;
    if (std::string(kind) == "room" && !slot_ok) {
      EXPECT_FALSE(d.channel_slot) << key;
    }
  }
}

}  // namespace

TEST(NormalizeFuzz, AnyRowGivesASoundLine) {
  RowMaker make(20240601);
  const char* links[] = {"air", "inet", "seat", "mc"};
  for (int i = 0; i < 4000; ++i) {
    for (const char* link : links) {
      // The remainders 3, 5, 7 and 2 share no factor, so every mix of random or fixed callsign,
      // clock or none, given or default channel, and session or none comes round within 210
      // passes.
      threads::Context ctx;
      ctx.me = i % 3 ? "N0CALL" : make.bytes();
      ctx.now_ms = i % 5 ? std::optional<double>(1e12) : std::nullopt;
      if (i % 7 == 0) ctx.channel = make.bytes();
      ctx.session = i % 2 ? std::optional<int64_t>(3) : std::nullopt;
      Value r = make.row();
      auto line = threads::normalize(link, r, ctx);
      // The four links are all known, so a line is due however bad the row is.
      ASSERT_TRUE(line) << link;
      EXPECT_EQ(line->link, link);
      if (line->room) check_key(*line->room, link, "room");
      if (line->direct) check_key(*line->direct, link, "direct");

      std::string key = threads::line_key(*line);
      EXPECT_GE(key.size(), 1u);
      EXPECT_LE(key.size(), 127u);
      EXPECT_TRUE(pellix::util::valid_utf8(key));
      // The cast matters: where char is signed, bytes from 0x80 up would be negative and fail the
      // comparison.
      for (char c : key) EXPECT_GE(static_cast<unsigned char>(c), 0x20);
      // The results of these calls aren't compared; they have to get through any line without
      // failing. Relinking comes last because it alters the line.
      threads::ident(*line);
      threads::end_key(*line);
      threads::preview(*line, ctx.me);
      if (line->link == "air") threads::relink_air(*line, make.bytes());
    }
  }
}

TEST(NormalizeFuzz, AnyBoardRowGivesASoundRoomKey) {
  RowMaker make(7);
  for (int i = 0; i < 2000; ++i) {
    Value rows = Value::array();
    // Gives 0 to 5 rows, so the empty list is covered too.
    for (int k = i % 6; k > 0; --k) {
      Value row = make.row();
      // row() makes no slot, name or secret, so without these fields few records could become a
      // channel. On even passes they stay out, which covers rows that lack them.
      if (row.is_object() && i % 2) {
        row["slot"] = make.any();
        row["name"] = i % 3 ? Value(make.bytes()) : make.any();
        row["secret"] = make.any();
      }
      rows.push_back(row);
    }
    if (i % 11 == 0) rows = make.any();
    auto channels = threads::mc_board_channels(rows, make.bytes(), {}, std::nullopt);
    for (const threads::BoardChannel& c : channels) {
      // A channel without a secret is keyed by its slot, which is allowed here, and that slot must
      // read back unchanged. With a secret, the key must not look like a slot.
      check_key(c.key, "mc", "room", !c.secret);
      if (!c.secret) {
        EXPECT_EQ(threads::describe(c.key).channel_slot, c.slot);
      }
      EXPECT_GE(c.slot, 0);
    }
    // Run on the same rows for their handling of bad input; the answers are not checked.
    threads::mc_free_slot(rows, 64);
    threads::slot_holds(rows, i % 5, "x");
  }
}
