// The MeshCore board's channels as rooms.
#include <gtest/gtest.h>

#include "pellix/util.h"
#include "threads.h"

namespace threads = pellix::chat::threads;
using pellix::Value;
using threads::BoardChannel;
using threads::Line;

namespace {

// Kept in upper case and at its full 32 digits, so every expectation built on MC also checks that
// the board part of a key is lower-cased and cut to its first 12 digits.
const char* BOARD = "A1B2C3D4E5F60718293A4B5C6D7E8F90";
const std::string MC = "mc:a1b2c3d4e5f6";
const std::string EMCOMM = "a9a49340642dfc4c562d7849b7c8a258";  // "#emcomm"

Value rows(const char* json) { return pellix::parse(json).value(); }

// Leaves time and id at their defaults, so two lines made here differ in nothing that could rank
// them except their place in the vector.
Line learned_line(int64_t slot, const char* name, const std::string& secret) {
  Line l;
  l.link = "mc";
  l.board = "a1b2c3d4e5f6";
  l.channel_slot = slot;
  l.channel_name = name;
  l.channel_secret = secret;
  return l;
}

// The pointer leads into the caller's vector and holds only while that vector lives unchanged; a
// slot that is absent gives null, which callers must check.
const BoardChannel* at_slot(const std::vector<BoardChannel>& list, int64_t slot) {
  for (const BoardChannel& c : list)
    if (c.slot == slot) return &c;
  return nullptr;
}

}  // namespace

TEST(HashtagSecret, FirstSixteenBytesOfTheDigest) {
  EXPECT_EQ(threads::hashtag_secret("#emcomm"), EMCOMM);
  // letter case is kept
  EXPECT_EQ(threads::hashtag_secret("#Emcomm"), "119a51b379d8a1f028c32761e4bba701");
  // Sixteen bytes at two hex digits each make 32 characters, the same length as a derived secret.
  EXPECT_EQ(threads::kPublicSecret.size(), 32u);
}

TEST(McLearn, NewestLineOfASlotWins) {
  // Slot 2 appears twice with different keys and the later element must replace the earlier one,
  // so mc_learn expects its input oldest first.
  std::vector<Line> lines = {learned_line(2, "#emcomm", "11111111111111111111111111111111"),
                             learned_line(2, "#emcomm", EMCOMM),
                             learned_line(3, "Private", ""),  // no key: nothing learned
                             learned_line(4, "x", "22222222222222222222222222222222")};
  // A line without a board has nowhere to be filed. With slot 4 dropped for this and slot 3 for
  // its empty key, slot 2 is all that remains.
  lines[3].board = "";
  auto learned = threads::mc_learn(lines);
  ASSERT_EQ(learned.size(), 1u);
  ASSERT_EQ(learned["a1b2c3d4e5f6"].size(), 1u);
  EXPECT_EQ(learned["a1b2c3d4e5f6"][2].secret, EMCOMM);
  EXPECT_EQ(learned["a1b2c3d4e5f6"][2].name, "#emcomm");
  // adds to what it is given
  threads::Learned before = {{"ffffffffffff", {{0, {"Public", "x"}}}}};
  // The given map holds one board and the lines add another, so the result has two; the earlier
  // entry is merged, not replaced.
  EXPECT_EQ(threads::mc_learn(lines, before).size(), 2u);
}

TEST(McBoardChannels, KeysInOrderOfTrust) {
  const std::string secret = "0123456789ABCDEF0123456789ABCDEF";
  // The rows stand out of slot order and mix each source of a key: the row's own secret, a learned
  // one, one that follows from the name, and none. The rest probe which slots are accepted: the
  // text "5" reads as 5, while "x", -1, 1.5 and a missing slot drop the row, as does the empty
  // name in slot 7.
  Value board = rows(R"([
    {"slot": 3, "name": "Private"},
    {"slot": 0, "name": "Public"},
    {"slot": 1, "name": "Public", "secret": "0123456789ABCDEF0123456789ABCDEF"},
    {"slot": 2, "name": "#emcomm"},
    {"slot": 4, "name": "#other"},
    {"slot": "5", "name": "#PellixData"},
    {"slot": 6, "name": "Data"},
    {"slot": 7, "name": ""},
    {"slot": "x", "name": "Nope"},
    {"slot": -1, "name": "Negative"},
    {"slot": 1.5, "name": "Half"},
    {"name": "No slot"},
    {"slot": 8, "name": "Odd key", "secret": "s5"}
  ])");
  threads::Learned learned = {{"a1b2c3d4e5f6",
                               {{2, {"#emcomm", "33333333333333333333333333333333"}},
                                {4, {"#renamed", "44444444444444444444444444444444"}}}}};
  // The final 6 names the data slot, which is why slot 6 comes out hidden although its name is
  // plain "Data"; slot 5 is hidden by its name alone.
  auto channels = threads::mc_board_channels(board, BOARD, learned, 6);

  std::vector<int64_t> slots;
  for (const BoardChannel& c : channels) slots.push_back(c.slot);
  EXPECT_EQ(slots, (std::vector<int64_t>{0, 1, 2, 3, 4, 5, 6, 8}));

  // `exact` is true where the key came from the board row or from a learned line of the same name.
  // A key worked out from the name gives false, as does having no key. Slot 2 shows the ranking:
  // the learned 3333... beats the secret that "#emcomm" would yield.
  struct Case {
    int64_t slot;
    std::optional<std::string> secret;
    bool exact, hidden;
    std::string key;
  } cases[] = {
      {0, std::string(threads::kPublicSecret), false, false,
       MC + ":#" + std::string(threads::kPublicSecret)},
      {1, pellix::util::lower(secret), true, false, MC + ":#" + pellix::util::lower(secret)},
      {2, "33333333333333333333333333333333", true, false,
       MC + ":#33333333333333333333333333333333"},
      {3, std::nullopt, false, false, MC + ":#s3"},
      // a learned line under another name: the name's key
      {4, threads::hashtag_secret("#other"), false, false,
       MC + ":#" + threads::hashtag_secret("#other")},
      {5, threads::hashtag_secret("#PellixData"), false, true,
       MC + ":#" + threads::hashtag_secret("#PellixData")},
      {6, std::nullopt, false, true, MC + ":#s6"},
      // a key that is not 32 hex digits is no key
      {8, std::nullopt, false, false, MC + ":#s8"},
  };
  for (const Case& c : cases) {
    const BoardChannel* ch = at_slot(channels, c.slot);
    // Has to be an ASSERT, since the lines below dereference the pointer.
    ASSERT_TRUE(ch) << c.slot;
    EXPECT_EQ(ch->secret, c.secret) << c.slot;
    EXPECT_EQ(ch->exact, c.exact) << c.slot;
    EXPECT_EQ(ch->hidden, c.hidden) << c.slot;
    EXPECT_EQ(ch->key, c.key) << c.slot;
  }
  // An object in place of a list counts as no rows at all.
  EXPECT_TRUE(threads::mc_board_channels(rows("{}"), BOARD, {}, std::nullopt).empty());
}

TEST(MigrateOpen, FollowsAKeyThatBecameKnown) {
  Value board = rows(R"([{"slot": 3, "name": "Private"}, {"slot": 4, "name": "Other"}])");
  // Nothing is learned yet and the rows carry no secret, so both rooms are keyed by slot, as
  // ":#s3" and ":#s4".
  auto before = threads::mc_board_channels(board, BOARD, {}, std::nullopt);
  const std::string key = "55555555555555555555555555555555";
  threads::Learned learned = {{"a1b2c3d4e5f6", {{3, {"Private", key}}}}};
  auto after = threads::mc_board_channels(board, BOARD, learned, std::nullopt);
  // The old key is looked up in `before`, and the same slot with the same name in `after` supplies
  // the new key, so an open room survives its key becoming known.
  EXPECT_EQ(threads::migrate_open(MC + ":#s3", before, after), MC + ":#" + key);
  // Slot 4 has the same key in both lists, so there is nothing to move to; a key that is in
  // neither list gives the same empty answer.
  EXPECT_FALSE(threads::migrate_open(MC + ":#s4", before, after));
  EXPECT_FALSE(threads::migrate_open("air:0CQCQCQ", before, after));
  // the slot now holds another name: not the same channel
  Value renamed =
      rows(R"([{"slot": 3, "name": "Changed", "secret": "55555555555555555555555555555555"}])");
  EXPECT_FALSE(threads::migrate_open(MC + ":#s3", before,
                                     threads::mc_board_channels(renamed, BOARD, {}, std::nullopt)));
}

TEST(SlotHolds, Reasons) {
  // Slot 3 is given as text, so the check on "Private" below also shows that slots are read as
  // numbers before they are compared.
  Value board = rows(R"([{"slot": 2, "name": "#emcomm"}, {"slot": "3", "name": "Changed"}])");
  EXPECT_TRUE(threads::slot_holds(board, 2, "#emcomm").ok);
  auto moved = threads::slot_holds(board, 3, "Private");
  EXPECT_FALSE(moved.ok);
  EXPECT_EQ(moved.reason,
            "Not sent: the MeshCore radio's slot 3 now holds \"Changed\", not Private.");
  auto gone = threads::slot_holds(board, 5, "Private");
  EXPECT_FALSE(gone.ok);
  EXPECT_EQ(gone.reason, "Not sent: Private is no longer on the MeshCore radio.");
}

TEST(McFindChannel, ByTypedName) {
  // Slots 1 and 2 differ just in letter case. Since case changes the secret of a hashtag channel,
  // they are two channels and must not be folded together.
  Value board = rows(R"([{"slot": 0, "name": "Public"}, {"slot": 1, "name": "#Emcomm"},
                         {"slot": 2, "name": "#emcomm"}, {"slot": 3, "name": "#pellixdata"}])");
  auto channels = threads::mc_board_channels(board, BOARD, {}, std::nullopt);
  struct Case {
    const char* text;
    std::optional<int64_t> slot;
  } cases[] = {
      {"  PUBLIC ", 0},
      {"#public", 0},
      {"emcomm", 2},
      {"#Emcomm", 1},
      {"#EMCOMM", std::nullopt},
      {"#pellixdata", std::nullopt},
      {"two words", std::nullopt},
  };
  // Typed text is trimmed, and a bare word also finds its hashtag channel: "emcomm" gives slot 2,
  // not the earlier "#Emcomm". "#EMCOMM" matches neither spelling, while Public is found in any
  // case. "#pellixdata" sits in slot 3 and still isn't offered.
  for (const Case& c : cases) {
    auto found = threads::mc_find_channel(channels, c.text);
    EXPECT_EQ(found ? std::optional<int64_t>(found->slot) : std::nullopt, c.slot) << c.text;
  }
  EXPECT_FALSE(threads::mc_find_channel({}, "public"));
}

TEST(McFreeSlot, LowestUnused) {
  // The slot given as text counts as used too; 2 is the first gap between 1 and 3.
  Value used = rows(R"([{"slot": 0}, {"slot": 1}, {"slot": "3"}])");
  EXPECT_EQ(threads::mc_free_slot(used, 8), 2);
  Value full = rows(R"([{"slot":0},{"slot":1},{"slot":2},{"slot":3},{"slot":4},{"slot":5},
                        {"slot":6},{"slot":7}])");
  // The limit is exclusive: with 8, the candidates are 0 to 7 and all are taken.
  EXPECT_FALSE(threads::mc_free_slot(full, 8));
  EXPECT_EQ(threads::mc_free_slot(full), 8);  // 40 when not given
  EXPECT_FALSE(threads::mc_free_slot(full, 0));
  // The limit may be huge, so it can serve as a bound for the search but not as a size to allocate
  // or a range to walk in full.
  EXPECT_EQ(threads::mc_free_slot(rows("[]"), int64_t{1} << 62), 0);
}

TEST(ParseMcChannel, Refusals) {
  struct Case {
    std::string text;
    std::optional<std::string> name;
    std::string reason;
  } cases[] = {
      {"emcomm", "#emcomm", ""},
      {"  #EmComm\t", "#EmComm", ""},
      {"#", {}, "Type the channel's name first, like #emcomm."},
      {"   ", {}, "Type the channel's name first, like #emcomm."},
      {"two words", {}, "A channel name has no spaces."},
      {"bell\x07", {}, "A channel name has no spaces."},
      {"#" + std::string(30, 'a'), "#" + std::string(30, 'a'), ""},
      {"#" + std::string(31, 'a'), {}, "A channel name is at most 31 characters with its #."},
  };
  // An accepted name comes with an empty reason, a refused one with no value. The length counts
  // the "#": 30 letters make 31 characters and pass, 31 letters make 32 and fail. Control
  // characters get the same message as spaces.
  for (const Case& c : cases) {
    auto p = threads::parse_mc_channel(c.text);
    EXPECT_EQ(p.value, c.name) << c.text;
    EXPECT_EQ(p.reason, c.reason) << c.text;
  }
}
