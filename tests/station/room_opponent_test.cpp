// The room side that the games' players on the air share, with a game of its own that
// reads any setup but "bad": what it accepts, declines and ignores, and when it leaves.
#include <gtest/gtest.h>

#include <map>

#include "pellix/station/room_opponent.h"

namespace pellix::station {
namespace {

constexpr const char* kRules = "37894e0d89ea1f45";
constexpr const char* kOtherRules = "0123456789abcdef";

// The whole state of a table in the test's game, just enough to show which records the base class
// passed on.
struct Counted {
  uint32_t room = 0;
  int records = 0;  // records of the room handed to the game
};

// The smallest game that fits on RoomOpponent: the base class handles invitations, rooms and
// storage and calls the private overrides for the game's part. The two public methods open the
// base's tables to the tests.
class Player : public RoomOpponent<Counted> {
 public:
  Player() : RoomOpponent("N0TEST", kRules, "checkers", "busy with other games") {}
  // Null when there is no table with that maker, which is how the tests see that one was refused
  // or dropped.
  const Counted* table(const std::string& maker) const { return table_with(maker); }
  size_t tables_now() { return tables().size(); }

 private:
  // Returning nothing with `error` set gets the invitation logged and left unanswered; it does not
  // send a decline.
  std::optional<Counted> seat(const room::Envelope& invite, std::string& error) override {
    if (invite.body == "bad") {
      error = "not a setup";
      return std::nullopt;
    }
    // The room stays 0 here. The base class fills in the invitation's number, as the tests that
    // read `room` show.
    return Counted{};
  }
  // Counts whatever arrives here. The invitation that opened the table is not among it.
  void record(AirBotContext&, const std::string&, Counted& t, const room::Envelope&) override {
    ++t.records;
  }
  // Has to write the same keys that `table_from` reads, or tables would be lost over a restart.
  Value table_record(const Counted& t) const override {
    return Value{{"room", t.room}, {"records", t.records}};
  }
  std::optional<Counted> table_from(const Value& r, AirBotContext&) const override {
    auto records = as_integer(field(r, "records"));
    // A row without a whole number in `records` gives no table, and the base class then leaves it
    // out.
    if (!records) return std::nullopt;
    return Counted{static_cast<uint32_t>(whole(r, "room")), static_cast<int>(*records)};
  }
};

// Plays the station for a player: time stands at 0, and what is sent, logged or kept stays in
// memory. An Air that outlives its Player acts as the store across a restart.
struct Air : AirBotContext {
  int64_t now_ms() override { return 0; }
  void send_room(const std::string& to, const std::string& bytes) override {
    // Decoded at once, so that tests compare envelopes and not bytes.
    sent.push_back({to, room::decode(bytes, room::game_tag("checkers")).envelope});
  }
  void log(const std::string& line) override { logged.push_back(line); }
  // A key not kept yet gives a null value, which is what a new player finds.
  Value kept(const std::string& key) override { return store[key]; }
  void keep(const std::string& key, const Value& record) override { store[key] = record; }
  std::vector<std::pair<std::string, room::Envelope>> sent;
  std::vector<std::string> logged;
  std::map<std::string, Value> store;
};

std::string record_of(room::Kind kind, uint32_t id, const char* rules = kRules,
                      std::string body = "setup", const char* game = "checkers") {
  room::Envelope e = envelope_of(kind, id);
  e.game = room::game_tag(game);
  e.rules = room::rules_bits(rules).value_or(0);
  // Derived from the full rules value just set, so the short and the long form in one record
  // agree.
  e.rules16 = room::rules16(e.rules);
  e.body = std::move(body);
  return room::encode(e).bytes;
}

TEST(RoomOpponent, AcceptsWhatItCanPlayAndDeclinesTheRest) {
  struct Case {
    const char* name;
    std::string bytes;
    room::Kind answer;
    const char* reason;
  } cases[] = {
      {"its rules", record_of(room::Kind::invite, 7), room::Kind::accept, ""},
      {"other rules", record_of(room::Kind::invite, 7, kOtherRules), room::Kind::decline,
       "the rules differ"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A new player and a new Air for each case, so the single record sent can only answer this
    // invitation.
    Player p;
    Air air;
    p.room("K1AAA", c.bytes, air);
    ASSERT_EQ(air.sent.size(), 1u);
    EXPECT_EQ(air.sent[0].first, "K1AAA");
    const room::Envelope& e = air.sent[0].second;
    EXPECT_EQ(e.kind, c.answer);
    EXPECT_EQ(e.room, 7u);
    EXPECT_EQ(e.reason, c.reason);
    EXPECT_EQ(e.rules, *room::rules_bits(kRules));  // its own rules, stamped on every record
    EXPECT_EQ(p.table("K1AAA") != nullptr, c.answer == room::Kind::accept);
  }
}

TEST(RoomOpponent, UnreadableRecordsAndSetupsAreLoggedAndOtherGamesIgnored) {
  Player p;
  Air air;
  // Of these three records two leave a log line. The one for another game is dropped silently, and
  // none gets an answer.
  p.room("K1AAA", "\x01garbage", air);
  p.room("K1AAA", record_of(room::Kind::invite, 7, kRules, "bad"), air);
  p.room("K1AAA", record_of(room::Kind::invite, 7, kRules, "setup", "ridgeburst"), air);
  EXPECT_TRUE(air.sent.empty());
  EXPECT_EQ(p.table("K1AAA"), nullptr);
  ASSERT_EQ(air.logged.size(), 2u);
  // Only the start is compared, because the decoder's own reason follows it.
  EXPECT_EQ(air.logged[0].rfind("N0TEST: ignored a record from K1AAA: ", 0), 0u);
  EXPECT_EQ(air.logged[1], "N0TEST: ignored an invitation from K1AAA: not a setup");
}

TEST(RoomOpponent, PastItsTablesANewMakerIsDeclinedAndAKnownOneIsNot) {
  Player p;
  Air air;
  // The makers are K0AAA, K1AAA and so on, one table each, until the limit is reached. K9ZZZ below
  // cannot be among them.
  for (size_t i = 0; i < Player::kTables; ++i)
    p.room("K" + std::to_string(i) + "AAA", record_of(room::Kind::invite, 1), air);
  EXPECT_EQ(p.tables_now(), Player::kTables);
  // Drops the acceptances, so that the decline is the only record left to check.
  air.sent.clear();
  p.room("K9ZZZ", record_of(room::Kind::invite, 2), air);
  ASSERT_EQ(air.sent.size(), 1u);
  EXPECT_EQ(air.sent[0].second.kind, room::Kind::decline);
  EXPECT_EQ(air.sent[0].second.reason, "busy with other games");
  // A maker it already plays with may invite it to a new room.
  p.room("K0AAA", record_of(room::Kind::invite, 3), air);
  EXPECT_EQ(air.sent.back().second.kind, room::Kind::accept);
  EXPECT_EQ(p.table("K0AAA")->room, 3u);
  // The new room took the place of the old one with the same maker, so the count stays at the
  // limit.
  EXPECT_EQ(p.tables_now(), Player::kTables);
}

TEST(RoomOpponent, OnlyItsRoomsRecordsReachTheGameAndItsEndDropsTheTable) {
  for (room::Kind end : {room::Kind::withdraw, room::Kind::leave, room::Kind::drop}) {
    SCOPED_TRACE(std::string(room::kind_name(end)));
    Player p;
    Air air;
    p.room("K1AAA", record_of(room::Kind::invite, 7), air);
    p.room("K1AAA", record_of(room::Kind::welcome, 7), air);
    p.room("K1AAA", record_of(room::Kind::welcome, 8), air);  // another room of that maker
    p.room("K2BBB", record_of(room::Kind::welcome, 7), air);  // another maker
    // Of the three welcomes only the one with both the right maker and the right room counts.
    EXPECT_EQ(p.table("K1AAA")->records, 1);
    p.room("K1AAA", record_of(end, 8), air);  // not its room: nothing ends
    ASSERT_NE(p.table("K1AAA"), nullptr);
    p.room("K1AAA", record_of(end, 7), air);
    EXPECT_EQ(p.table("K1AAA"), nullptr);
  }
}

// The player keeps its tables in the station's store: a new one on the same store (the
// station started again) carries on in the same rooms, and a row that does not read is
// left out.
TEST(RoomOpponent, ItsTablesOutliveARestartOfTheStation) {
  Air air;
  {
    Player p;
    p.room("K1AAA", record_of(room::Kind::invite, 7), air);
    p.room("K1AAA", record_of(room::Kind::move, 7), air);
    p.room("K2BBB", record_of(room::Kind::invite, 9), air);
  }
  // A reference into the store, so the rows added below are what the next player reads.
  Value& rows = air.store["N0TEST"]["tables"];
  ASSERT_EQ(rows.size(), 2u);
  // Two rows that cannot be read: in the first the table is a text, in the second the maker is a
  // number.
  rows.push_back(Value{{"maker", "K3CCC"}, {"table", "not a table"}});
  rows.push_back(Value{{"maker", 7}, {"table", {{"room", 3}, {"records", 0}}}});
  Player again;
  // The constructor is given no context, so kept tables can be read only once a record arrives.
  // That record must still count: one move before the restart and this one make 2.
  again.room("K1AAA", record_of(room::Kind::move, 7), air);
  ASSERT_NE(again.table("K1AAA"), nullptr);
  EXPECT_EQ(again.table("K1AAA")->room, 7u);
  EXPECT_EQ(again.table("K1AAA")->records, 2);
  ASSERT_NE(again.table("K2BBB"), nullptr);
  EXPECT_EQ(again.tables_now(), 2u);
  // Its end is kept too.
  again.room("K2BBB", record_of(room::Kind::leave, 9), air);
  // K1AAA alone remains, so the unreadable rows are gone from the store as well.
  EXPECT_EQ(air.store["N0TEST"]["tables"].size(), 1u);
}

}  // namespace
}  // namespace pellix::station
