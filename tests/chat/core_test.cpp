// Chat's core against a fake station link and runtime: early start, facts, markers,
// notifications, opening threads and leaving rooms.
#include <gtest/gtest.h>

#include "applet.h"
#include "pellix/testing/fakes.h"
#include "station_answers.h"

using chat_test::answer_station_reads;
using pellix::Value;
using pellix::chat::ChatApplet;
using pellix::chat::Core;
using pellix::testing::Fakes;

namespace {

// Twelve characters and 52 zeros make a key of 64. MC carries the same twelve, so the two
// constants must change together.
const std::string BOARD_KEY = "a1b2c3d4e5f6" + std::string(52, '0');
const std::string MC = "mc:a1b2c3d4e5f6";

// pellixdata_channel points at slot 3, which is also in the channel list. Tests that count rooms
// depend on both: three channels here, but two threads to pin.
Value mc_status() {
  return {{"enabled", true},
          {"connected", true},
          {"board", BOARD_KEY},
          {"self", {{"public_key", BOARD_KEY}, {"name", "Base"}}},
          {"channels",
           {{{"slot", 0}, {"name", "Public"}},
            {{"slot", 1}, {"name", "#emcomm"}},
            {{"slot", 3}, {"name", "#pellixdata"}}}},
          {"max_channels", 8},
          {"pellixdata_channel", 3}};
}

class ChatCore : public ::testing::Test {
 protected:
  void SetUp() override {
    answer_station_reads(f.link, air);
    f.runtime.set_in_view(false);
    f.link.answer("get_meshcore_status", mc_status());
    f.link.answer("get_meshcore_contacts", Value{{"contacts", Value::array()}});
    f.link.answer("get_meshcore_messages", Value{{"messages", Value::array()}, {"last_seq", 0}});
  }

  void start() {
    // Loading and the first ten ticks happen here, so a test has to set its answers, holds and
    // saved state before it calls start().
    app = std::make_unique<ChatApplet>(f.host);
    app->load(nullptr);
    run(1);
  }
  Core& core() { return app->core(); }
  static double lines_wait() { return pellix::chat::lines::kReadWaitS; }

  // Time passes in steps of 0.1 s, with a tick in each.
  void run(double secs) {
    // Adding 0.5 rounds to the nearest step: a product such as 2.9 * 10 may fall just below 29,
    // and the cast alone would cut it to 28. Less than 0.05 s gives no step at all.
    for (int i = 0; i < static_cast<int>(secs * 10 + 0.5); ++i) {
      f.advance(0.1);
      app->tick();
    }
  }

  // A line on the air reaches the station.
  void hear(const char* from, const char* to = "", const char* words = "hello") {
    int64_t id = static_cast<int64_t>(air.size()) + 1;
    air.push_back({{"id", id},
                   {"sender", from},
                   {"receiver", to},
                   {"text", words},
                   {"arrived_ms", f.link.time_ms()}});
    // The event carries the id but not the words. Core has to fetch the line with a read, so air
    // is filled before the event goes out.
    f.link.emit("chat", {{"change", "new"}, {"id", id}});
  }

  const pellix::chat::threads::Thread* thread(const std::string& key) {
    return core().upkeep().all.find(key);
  }

  // Members are destroyed in reverse order, so app goes first, while the host it was built on
  // still exists. Keep f declared above app.
  Fakes f;
  std::vector<Value> air;
  std::unique_ptr<ChatApplet> app;
};

}  // namespace

TEST_F(ChatCore, BeforeTheStationsStateNothingIsAskedOrWaitedFor) {
  f.link.set_state_known(false);
  start();
  EXPECT_FALSE(core().wired());
  EXPECT_TRUE(f.link.requests().empty());
  EXPECT_EQ(f.link.listeners("chat"), 0);
  run(31);  // the timers do nothing until wired
  EXPECT_TRUE(f.link.requests().empty());
  f.link.set_state_known(true);
  run(1);
  EXPECT_TRUE(core().wired());
  EXPECT_EQ(f.link.listeners("chat"), 1);
  EXPECT_TRUE(core().primed());
  EXPECT_EQ(f.link.count("get_markers"), 1);
}

TEST_F(ChatCore, FirstReadsPrimeEveryLinkAndPinTheBoardsRooms) {
  start();
  EXPECT_TRUE(core().primed());
  EXPECT_EQ(core().me(), "N0CALL");
  EXPECT_EQ(core().store().session, 2);
  EXPECT_TRUE(core().facts().inet_registered);
  ASSERT_EQ(f.link.count("chat_fetch"), 1);
  EXPECT_EQ(f.link.last_params("chat_fetch")["channel"], "cq");
  EXPECT_EQ(f.link.count("get_meshcore_contacts"), 1);
  EXPECT_EQ(core().mesh().board_name, "Base");
  // Public and #emcomm are rooms; the data channel never is.
  std::vector<std::string> keys;
  for (const auto& t : core().upkeep().listed) keys.push_back(t.key);
  std::string pub = MC + ":#" + std::string(pellix::chat::threads::kPublicSecret);
  std::string emcomm = MC + ":#" + pellix::chat::threads::hashtag_secret("#emcomm");
  // Order counts: radio, internet, then the MeshCore rooms by slot. A MeshCore key holds the board
  // and the channel's secret; for #emcomm that secret is worked out from the name.
  EXPECT_EQ(keys, (std::vector<std::string>{"air:0CQCQCQ", "inet:#cq", pub, emcomm}));
  ASSERT_TRUE(core().facts().mc_rooms);
  EXPECT_EQ(core().facts().mc_rooms->size(), 3u);
  EXPECT_EQ(thread(pub)->label, "MeshCore \xc2\xb7 Public");
}

// The slot count is held within 1 to 64: 200 becomes 64, 0 becomes 1 and 12 stays. A value that is
// no number, here "x", gives 40. The net answer has a role and a number, yet net_member must stay
// false.
TEST_F(ChatCore, MeshCoreSlotCountAndNetMembershipAreHeldToSense) {
  struct Case {
    Value max;
    int64_t slots;
  };
  for (Case c : {Case{200, 64}, Case{0, 1}, Case{12, 12}, Case{"x", 40}}) {
    Value status = mc_status();
    status["max_channels"] = c.max;
    Fakes g;
    g.link.set_callsign("N0CALL");
    g.link.answer("*", Value::object());
    g.link.answer("get_meshcore_status", status);
    g.link.answer("get_net", Value{{"net_name", ""}, {"role", "nc"}, {"number", 3}});
    ChatApplet chat(g.host);
    chat.load(nullptr);
    // No tick() follows: load() and one step of the clock must be enough for these facts to
    // arrive.
    g.advance(0.1);
    EXPECT_EQ(chat.core().mesh().slots, c.slots) << c.max.dump();
    EXPECT_FALSE(chat.core().facts().net_member);
  }
}

// Counted from the start, the event comes at 2 s and is held back; at 4.9 s there is still no
// refresh, at 5.1 s there is one. An event too soon after a refresh is delayed, not dropped.
TEST_F(ChatCore, BurstsOfStationEventsRefreshTheFactsEveryFiveSeconds) {
  start();
  int before = f.link.count("get_status");
  run(1);  // 2 s after the refresh at the start
  f.link.emit("station");
  EXPECT_EQ(f.link.count("get_status"), before);
  run(2.9);
  EXPECT_EQ(f.link.count("get_status"), before);
  run(0.2);
  EXPECT_EQ(f.link.count("get_status"), before + 1);
  run(6);
  f.link.emit("net");  // long after: at once
  EXPECT_EQ(f.link.count("get_status"), before + 2);
}

TEST_F(ChatCore, NoNotificationBeforePrimingAndOneAfterForEachThread) {
  // Holding the markers keeps priming unfinished while the first line arrives. That line raises
  // the badge but must not notify, neither now nor when priming ends.
  f.link.hold("get_markers");
  start();
  hear("W1AW");
  run(1);
  EXPECT_FALSE(core().primed());
  EXPECT_TRUE(f.runtime.notifications().empty());
  EXPECT_EQ(f.runtime.attention_count(), 1);
  f.link.respond("get_markers", Value{{"markers", Value::object()}});
  run(1);
  EXPECT_TRUE(core().primed());
  EXPECT_TRUE(f.runtime.notifications().empty());  // what came before is old
  // Three lines with no tick between them fall in two threads, so two notifications are due, and
  // the room's shows its newest line, K1ABC's. The badge counts lines, not threads: 1 from before
  // and 3 new make 4.
  hear("W1AW", "", "one");
  hear("K1ABC", "", "two");
  hear("G4KLM", "N0CALL", "to us");
  run(1);
  ASSERT_EQ(f.runtime.notifications().size(), 2u);
  const auto& room = f.runtime.notifications()[0];
  EXPECT_EQ(room.kind, "message");
  EXPECT_EQ(room.title, "Radio \xc2\xb7 Everyone");
  EXPECT_EQ(room.body, "K1ABC: two");
  const auto& direct = f.runtime.notifications()[1];
  EXPECT_EQ(direct.title, "Radio \xc2\xb7 G4KLM");
  EXPECT_EQ(direct.body, "to us");  // the title names the person already
  EXPECT_EQ(f.runtime.attention_count(), 4);
}

TEST_F(ChatCore, InViewTheBadgeRisesButNothingIsNotified) {
  start();
  f.runtime.set_in_view(true);
  hear("W1AW");
  run(1);
  EXPECT_EQ(f.runtime.attention_count(), 1);
  // Leaving the view must not bring out a late notification for a line that came while the window
  // was in view.
  f.runtime.set_in_view(false);
  run(1);
  EXPECT_TRUE(f.runtime.notifications().empty());  // told either way
}

// 32 keys are remembered. The call made from i gets key i + 1, so key 2 leads to W1AA and key 33
// to W32AA. Key 1 is gone, and opening it leaves the starting thread open.
TEST_F(ChatCore, TheThirtyThirdNotificationForgetsTheFirstsKey) {
  start();
  for (int i = 0; i < 33; ++i) {
    std::string call = "W" + std::to_string(i) + "AA";
    hear(call.c_str(), "N0CALL");
    run(0.2);
  }
  ASSERT_EQ(f.runtime.notifications().size(), 33u);
  EXPECT_EQ(f.runtime.notifications()[0].key, "1");
  EXPECT_EQ(f.runtime.notifications()[32].key, "33");
  core().opened(Value{{"notify_key", "1"}});
  EXPECT_EQ(core().state().open, "air:0CQCQCQ");
  core().opened(Value{{"notify_key", "2"}});
  EXPECT_EQ(core().state().open, "air:@W1AA");
  core().opened(Value{{"notify_key", "33"}});
  EXPECT_EQ(core().state().open, "air:@W32AA");
  // A key must match whole. Read as a number up to its first letter, "2x" would open W1AA.
  core().opened(Value{{"notify_key", "2x"}});
  EXPECT_EQ(core().state().open, "air:@W32AA");
}

// The rows arrive as inet_chat events, apart from the chat_fetch request. Rows 1 and 2 come in the
// first answer after joining and raise unread to 2 in silence; row 3 comes in the second answer
// and notifies.
TEST_F(ChatCore, ARoomsFirstAnswerIsHistoryAndItsNextLineNotifies) {
  start();
  ASSERT_TRUE(core().join_room("#QRP"));
  EXPECT_EQ(core().state().open, "inet:#qrp");
  EXPECT_EQ(f.link.last_params("chat_fetch")["channel"], "qrp");
  auto row = [](int64_t seq) {
    return Value{{"seq", seq}, {"from", "W1AW"}, {"ts_ms", 1000 * seq}, {"text", "old"}};
  };
  f.link.emit(
      "inet_chat",
      {{"what", "chat_rows"}, {"channel", "qrp"}, {"ok", true}, {"rows", {row(1), row(2)}}});
  run(0.5);
  EXPECT_TRUE(f.runtime.notifications().empty());
  EXPECT_EQ(thread("inet:#qrp")->unread, 2);
  f.link.emit("inet_chat",
              {{"what", "chat_rows"}, {"channel", "qrp"}, {"ok", true}, {"rows", {row(3)}}});
  run(0.5);
  ASSERT_EQ(f.runtime.notifications().size(), 1u);
  EXPECT_EQ(f.runtime.notifications()[0].title, "Internet \xc2\xb7 #qrp");
  EXPECT_EQ(f.runtime.notifications()[0].body, "W1AW: old");
}

// Ids 10 to 21 are read one second apart. 10 goes out without a wait; at 5 s the newest is 15 and
// at 10 s it is 20. The ids between are skipped, and 21 is still waiting when the loop ends.
TEST_F(ChatCore, AMarkerIsWrittenAtMostOnceInFiveSecondsWithTheNewestValue) {
  start();
  for (int64_t id = 10; id < 22; ++id) {  // reading the same thread for 12 s
    core().mark_read("air:0CQCQCQ", id);
    run(1);
  }
  auto writes = f.link.sent("set_marker");
  ASSERT_EQ(writes.size(), 3u);
  EXPECT_EQ(writes[0]->params, (Value{{"key", "chat:air:0CQCQCQ"}, {"value", 10}}));
  EXPECT_EQ(writes[1]->params["value"], 15);
  EXPECT_EQ(writes[2]->params["value"], 20);
  run(5);
  EXPECT_EQ(f.link.sent("set_marker").back()->params["value"], 21);
  EXPECT_EQ(core().markers().seen.at("air:0CQCQCQ"), 21);
}

TEST_F(ChatCore, AMarkerTheStationCannotKeepWarnsOncePerRun) {
  f.link.fail("set_marker", "the store is full");
  start();
  core().mark_read("air:0CQCQCQ", 5);
  core().mark_read("inet:#cq", 7);
  run(1);
  EXPECT_EQ(f.link.count("set_marker"), 2);
  ASSERT_EQ(f.ui.toasts().size(), 1u);
  EXPECT_EQ(f.ui.toasts()[0].text,
            "The station could not keep what you have read: the store is full");
  EXPECT_EQ(f.ui.toasts()[0].tone, "warn");
  EXPECT_EQ(core().markers().seen.at("inet:#cq"), 7);  // still seen here
  // Read on, it is written again in its turn, with no second warning.
  f.link.answer("set_marker", Value::object());
  // seen holds 7 already, yet 7 must be sent again because the station did not take it. A failed
  // write still starts the five-second wait, so the count stays at 2 for now. The other marker is
  // not read again and not retried, which is why the count ends at 3.
  core().mark_read("inet:#cq", 7);
  run(4);
  EXPECT_EQ(f.link.count("set_marker"), 2);
  core().mark_read("inet:#cq", 7);
  run(1.1);
  ASSERT_EQ(f.link.count("set_marker"), 3);
  EXPECT_EQ(f.link.last_params("set_marker"), (Value{{"key", "chat:inet:#cq"}, {"value", 7}}));
  EXPECT_EQ(f.ui.toasts().size(), 1u);
}

TEST_F(ChatCore, TheLinesOfTheLastPrimingReadAreNotNews) {
  // MeshCore primes last: its second read brings the newest changes.
  f.link.answer_once("get_meshcore_messages",
                     Value{{"messages", Value::array({{{"seq", 1}}})}, {"last_seq", 3}});
  // The first read returns row 1 while last_seq is 3, so a second read is needed, and holding that
  // one keeps priming open. Its answer repeats seq 1, and the badge still ends at 3, not 4.
  f.link.hold("get_meshcore_messages");
  start();
  EXPECT_FALSE(core().primed());
  Value rows = Value::array();
  for (int id = 1; id <= 3; ++id)
    rows.push_back({{"seq", id},
                    {"id", id},
                    {"board", BOARD_KEY},
                    {"kind", "channel"},
                    {"channel_name", "Public"},
                    {"channel_secret", pellix::chat::threads::kPublicSecret},
                    {"sender_name", "Bob"},
                    {"text", "old news"}});
  ASSERT_TRUE(f.link.respond("get_meshcore_messages", Value{{"messages", rows}, {"last_seq", 3}}));
  run(1);
  EXPECT_TRUE(core().primed());
  EXPECT_EQ(f.runtime.attention_count(), 3);
  EXPECT_TRUE(f.runtime.notifications().empty());
}

// One read at the start and the lost one for W1AW make 2. K2BBB's line adds none while that read
// is out. The count is checked 1 s before the limit and 0.5 s after it, when a third read brings
// both lines.
TEST_F(ChatCore, ALineHeardWhileAnOnAirReadWasLostIsReadWhenItsLimitRunsOut) {
  start();
  f.link.script_once("get_messages", pellix::testing::Reply::none());
  hear("W1AW");  // its read is lost
  run(2);
  hear("K2BBB");  // wanted while the lost read holds the link
  run(lines_wait() - 3);
  EXPECT_EQ(f.link.count("get_messages"), 2);
  run(1.5);  // the limit runs out, well before the 30 s reads
  EXPECT_EQ(f.link.count("get_messages"), 3);
  ASSERT_NE(thread("air:0CQCQCQ"), nullptr);
  EXPECT_EQ(thread("air:0CQCQCQ")->lines.size(), 2u);
}

// The station's keys put "chat:" before the thread key. It is taken off in seen, and "other",
// which lacks it, is left out, hence the size of 2. A value sent as text, "6", is read as a
// number.
TEST_F(ChatCore, MarkersComeFromTheStationAndAClearedScopeForgetsByPrefix) {
  f.link.answer("get_markers",
                Value{{"markers", {{"chat:inet:#cq", 4}, {"chat:inet:#cqdx", "6"}, {"other", 9}}}});
  start();
  EXPECT_EQ(core().markers().seen.at("inet:#cq"), 4);
  EXPECT_EQ(core().markers().seen.at("inet:#cqdx"), 6);
  EXPECT_EQ(core().markers().seen.size(), 2u);
  f.link.emit("marker", {{"key", "chat:inet:#dx"}, {"value", 3}});
  f.link.emit("marker", {{"key", "chat:inet:#dx"}, {"value", 2}});  // never back
  EXPECT_EQ(core().markers().seen.at("inet:#dx"), 3);
  core().mark_read("inet:#cq", 8);
  run(0.1);
  EXPECT_EQ(f.link.count("set_marker"), 1);
  f.link.emit("marker", {{"type", "markers_cleared"}, {"scope", "chat:inet:#cq"}});
  EXPECT_FALSE(core().markers().seen.count("inet:#cq"));
  EXPECT_FALSE(core().markers().seen.count("inet:#cqdx"));
  EXPECT_EQ(core().markers().seen.at("inet:#dx"), 3);
  // The record of the write went too: reading the room again writes at once.
  core().mark_read("inet:#cq", 8);
  run(0.1);
  EXPECT_EQ(f.link.count("set_marker"), 2);
}

// The call is trimmed and put in capitals, then moves from third place to the front instead of
// being listed twice. Its archived entry goes too.
TEST_F(ChatCore, StartChatPutsTheCallFirstAndOpensIt) {
  f.runtime.set_saved(
      {{"started", {"K1ABC", "N2XYZ", "W1AW", "G4KLM"}}, {"archived", {{"air:@W1AW", 5}}}});
  start();
  ASSERT_TRUE(core().start_chat(" w1aw "));
  EXPECT_EQ(core().state().started, (std::vector<std::string>{"W1AW", "K1ABC", "N2XYZ", "G4KLM"}));
  EXPECT_TRUE(core().state().archived.empty());
  EXPECT_EQ(core().state().open, "air:@W1AW");
  EXPECT_EQ(f.runtime.saved()["started"][0], "W1AW");
  run(0.1);
  ASSERT_TRUE(thread("air:@W1AW"));
  EXPECT_TRUE(thread("air:@W1AW")->lines.empty());

  EXPECT_FALSE(core().start_chat("0CQ"));
  EXPECT_EQ(f.ui.toasts().back().text, "A name starting with 0 is a room, not a station.");
  EXPECT_EQ(f.ui.toasts().back().tone, "warn");
  // Four earlier calls and 30 new ones make 34, of which the 30 newest stay. The newest stand
  // first, so K0ZZ, the loop's first, is now the last.
  for (int i = 0; i < 30; ++i) core().start_chat("K" + std::to_string(i) + "ZZ");
  EXPECT_EQ(core().state().started.size(), 30u);
  EXPECT_EQ(core().state().started.back(), "K0ZZ");
}

// Markers are cleared by prefix, so while cqdx is joined, leaving cq drops only Chat's own copy.
// Leaving cqdx later does send its scope, since the remaining cq does not begin with cqdx.
TEST_F(ChatCore, LeavingARoomClearsItsMarkersUnlessALongerRoomSharesItsName) {
  f.runtime.set_saved({{"rooms", {"cq", "cqdx"}}, {"open", "inet:#cq"}});
  start();
  core().see("inet:#cq", 5);
  core().leave_room("inet:#CQ");
  EXPECT_EQ(core().state().rooms, (std::vector<std::string>{"cqdx"}));
  EXPECT_EQ(f.link.count("clear_markers"), 0);  // it would take cqdx's marker too
  EXPECT_FALSE(core().markers().seen.count("inet:#cq"));
  EXPECT_EQ(core().state().open, "air:0CQCQCQ");
  EXPECT_EQ(core().view().page, "list");
  EXPECT_TRUE(core().store().left.count("cq"));

  core().join_room("cq");
  core().leave_room("inet:#cqdx");
  ASSERT_EQ(f.link.count("clear_markers"), 1);
  EXPECT_EQ(f.link.last_params("clear_markers"), (Value{{"scope", "chat:inet:#cqdx"}}));
  core().leave_room("inet:#nowhere");
  EXPECT_EQ(core().state().rooms, (std::vector<std::string>{"cq"}));
  EXPECT_EQ(f.runtime.saved()["rooms"], Value::array({"cq"}));
}

TEST_F(ChatCore, OpenedFromElsewhere) {
  start();
  core().opened(Value{{"to", "W9XYZ"}});
  EXPECT_EQ(core().state().open, "air:@W9XYZ");
  EXPECT_EQ(core().state().started.front(), "W9XYZ");
  core().opened(Value{{"to", "0CQCQCQ"}});
  EXPECT_EQ(core().state().open, "air:0CQCQCQ");
  core().opened(Value{{"thread", "inet:#cq"}});
  EXPECT_EQ(core().state().open, "inet:#cq");
  // The key is put in small letters and cut to its first 12 characters, so the final 99 does not
  // reach the thread's key.
  core().opened(Value{{"meshcore", "00FF00FF00FF99"}});
  EXPECT_EQ(core().state().open, MC + ":@00ff00ff00ff");
  core().opened(Value{{"notify_key", "7"}});
  EXPECT_EQ(core().state().open, MC + ":@00ff00ff00ff");
}

// The seat row is there from the start; the posture decides whether it shows. After the change to
// multi, the next round of reads makes the thread and counts the line.
TEST_F(ChatCore, OneSeatShowsNoSeatsThreadAndCountsNoSeatLines) {
  f.link.answer(
      "get_station_chat",
      Value{{"rows", {{{"from", "op2"}, {"client_id", 3}, {"ms", 5000}, {"text", "hi"}}}}});
  start();
  EXPECT_FALSE(thread("seat"));
  EXPECT_EQ(f.runtime.attention_count(), 0);
  f.link.answer("get_status", Value{{"posture", "multi"}, {"callsign", "N0CALL"}});
  run(30);
  ASSERT_TRUE(thread("seat"));
  EXPECT_EQ(thread("seat")->unread, 1);
  EXPECT_EQ(f.runtime.attention_count(), 1);
}

TEST_F(ChatCore, EndingsRememberedKeepTheThreeHundredNewest) {
  start();
  for (int i = 0; i < 301; ++i) {
    core().remember_ends({"air:" + std::to_string(i)});
    // Each ending gets a later time than the one before, so there is no doubt which of the 301 is
    // the oldest and has to go.
    f.advance(0.01);
  }
  const auto& ended = core().state().ended_seen;
  EXPECT_EQ(ended.size(), 300u);
  EXPECT_FALSE(ended.count("air:0"));
  EXPECT_TRUE(ended.count("air:300"));
}

// One bad key does not spoil the rest: sort 3 becomes 1, both room entries are dropped and a null
// open gives the default thread, while the valid ratio of 0.5 is kept.
TEST_F(ChatCore, ADamagedStateFileFallsBackKeyByKey) {
  f.runtime.set_saved({{"sort", 3}, {"rooms", {"", 4}}, {"ratio", 0.5}, {"open", nullptr}});
  start();
  EXPECT_EQ(core().state().sort, 1);
  EXPECT_TRUE(core().state().rooms.empty());
  EXPECT_EQ(core().state().ratio, 0.5);
  EXPECT_EQ(core().state().open, "air:0CQCQCQ");
  EXPECT_EQ(f.runtime.state_version(), 1);
  EXPECT_EQ(f.runtime.record()["sort"], 1);  // the live record holds only checked values
}
