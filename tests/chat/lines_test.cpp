// The line store: on-air paging, MeshCore priming, internet rooms, seats and trimming.
#include <gtest/gtest.h>

#include <algorithm>
#include <deque>

#include "lines.h"
#include "pellix/util.h"

namespace lines = pellix::chat::lines;
using lines::Line;
using pellix::Value;

namespace {

// The asks the store made, answered by the test.
struct Asks {
  // One request with its callback still unused, so a test can look at the parameters first and
  // then decide whether the read succeeds, fails or stays lost.
  struct Ask {
    std::string cmd;
    Value params;
    lines::Reply reply;
  };
  // Oldest first. A callback that asks again appends here, so a follow-up read shows up as a new
  // entry once the old one is taken off.
  std::deque<Ask> out;
  // The store's clock, in milliseconds. It moves only when a test changes it, so time limits can
  // be checked to the second.
  double now_ms = 1.7e12;

  // Both lambdas capture this, so the Asks object must outlive the Asker and stay where it is.
  lines::Asker io() {
    return {[this](const std::string& cmd, const Value& params, lines::Reply reply) {
              out.push_back({cmd, params, std::move(reply)});
            },
            [this] { return now_ms; }};
  }
  // Answers the oldest ask (which must be of cmd).
  void answer(const std::string& cmd, const Value& result) {
    // A failed ASSERT returns from this helper only; the calling test goes on with the failure
    // recorded.
    ASSERT_FALSE(out.empty()) << "nothing asked, wanted " << cmd;
    // Moved out and popped before the reply runs, because the reply may push a new ask into the
    // same deque.
    Ask a = std::move(out.front());
    out.pop_front();
    ASSERT_EQ(a.cmd, cmd);
    // An empty error string is what marks an answer as a success.
    if (a.reply) a.reply(result, "");
  }
  void fail(const std::string& cmd, const std::string& error = "no") {
    ASSERT_FALSE(out.empty());
    Ask a = std::move(out.front());
    out.pop_front();
    ASSERT_EQ(a.cmd, cmd);
    if (a.reply) a.reply(nullptr, error);
  }
};

// The arrival time follows the id, so rows with rising ids are also in time order. A null kind
// leaves kind_name out altogether instead of storing an empty one.
Value air_row(int64_t id, const char* kind = "TEXT") {
  Value row = {
      {"id", id}, {"sender", "W1AW"}, {"receiver", ""}, {"text", "hi"}, {"arrived_ms", 1000 * id}};
  if (kind) row["kind_name"] = kind;
  return row;
}

// Goes through from_inet so that the line gets its id from seq and belongs to a thread such as
// "inet:#cq", the form of key the trim markers use.
Line inet_line(int64_t seq, const char* room = "cq") {
  Value row = {{"seq", seq}, {"from", "W1AW"}, {"ts_ms", 1000 * seq}, {"text", "t"}};
  return pellix::chat::threads::from_inet(row, room, "N0CALL");
}

Value page(std::vector<Value> rows) { return Value{{"messages", rows}}; }

std::vector<int64_t> ids(const std::vector<Line>& list) {
  std::vector<int64_t> out;
  for (const Line& l : list) out.push_back(l.id);
  return out;
}

class Store : public ::testing::Test {
 protected:
  lines::Store s = lines::make("N0CALL");
  Asks asks;
  // Built from asks, so it has to be declared after it: members are initialised in the order of
  // declaration.
  lines::Asker io = asks.io();

  // Primes the on-air link with one page.
  void prime_air(std::vector<Value> rows) {
    // The answer runs the store's reply at once, so the rows are already in s.air when this helper
    // returns.
    lines::pull_air(s, io);
    asks.answer("get_messages", page(std::move(rows)));
  }
};

}  // namespace

TEST_F(Store, FirstAirReadSendsNoCursorAndAFullFirstPageDoesNotChain) {
  lines::pull_air(s, io);
  ASSERT_EQ(asks.out.size(), 1u);
  EXPECT_FALSE(asks.out[0].params.contains("after_id"));
  EXPECT_EQ(asks.out[0].params["limit"], 200);
  EXPECT_EQ(asks.out[0].params["include_body"], true);
  std::vector<Value> rows;
  // Exactly the limit of 200 rows, the size that on a later read means more may be waiting.
  for (int i = 1; i <= 200; ++i) rows.push_back(air_row(i));
  asks.answer("get_messages", page(rows));
  EXPECT_TRUE(asks.out.empty());  // older history is never paged through
  EXPECT_TRUE(s.air_primed);
  EXPECT_EQ(s.air_after, 200);
  EXPECT_EQ(s.air.size(), 200u);
}

TEST_F(Store, APageOfFiveTextRowsInTwoHundredMovesPastAllAndReadsAgain) {
  prime_air({air_row(10)});
  lines::pull_air(s, io);
  EXPECT_EQ(asks.out.front().params["after_id"], 10);
  std::vector<Value> rows;
  // Ids 11 to 210 fill the page, but only the multiples of 40 are text: 40, 80, 120, 160 and 200.
  // Whether to read on must depend on the 200 rows received, not on the five kept.
  for (int i = 11; i <= 210; ++i) rows.push_back(air_row(i, i % 40 == 0 ? "TEXT" : "BEACON"));
  asks.answer("get_messages", page(rows));
  EXPECT_EQ(ids(s.air), (std::vector<int64_t>{10, 40, 80, 120, 160, 200}));
  // The cursor stands at the last row read, not at 200, the last one kept; otherwise the beacons
  // behind it would be fetched again.
  EXPECT_EQ(s.air_after, 210);
  ASSERT_EQ(asks.out.size(), 1u);
  EXPECT_EQ(asks.out.front().params["after_id"], 210);
  // An empty page ends the chain.
  asks.answer("get_messages", page({}));
  EXPECT_TRUE(asks.out.empty());
}

TEST_F(Store, IdZeroIsDroppedAndAHeldIdIsReplacedInPlace) {
  Value mine = air_row(5);
  mine["sender"] = "N0CALL";
  mine["receiver"] = "W1AW";
  mine["mine"] = true;
  mine["mark"] = "queued";
  prime_air({air_row(3), mine, air_row(0), air_row(8)});
  EXPECT_EQ(ids(s.air), (std::vector<int64_t>{3, 5, 8}));
  int64_t rev = s.rev;
  mine["mark"] = "acked";
  lines::pull_air(s, io);
  // Id 5 lies below the cursor, which is at 8 by now. The row is still taken, because a held line
  // is matched by its id and keeps its position.
  asks.answer("get_messages", page({mine}));
  EXPECT_EQ(ids(s.air), (std::vector<int64_t>{3, 5, 8}));
  EXPECT_EQ(s.air[1].mark, "acked");
  // The list of ids is the same as before, so rev is what tells a reader that something in it
  // changed.
  EXPECT_GT(s.rev, rev);
}

TEST_F(Store, AirTextComesFromTheBodyAndKindsOtherThanTextAreSkipped) {
  // A row without any kind_name counts as text, while the MAIL row below is skipped.
  Value row = air_row(1, nullptr);
  row.erase("text");
  row["preview"] = "cut";
  // The body wins over the preview, which may be cut short.
  row["body_b64"] = pellix::util::base64("the whole line");
  prime_air({row, air_row(2, "MAIL")});
  ASSERT_EQ(s.air.size(), 1u);
  EXPECT_EQ(s.air[0].text, "the whole line");
}

TEST_F(Store, AnEventDuringAReadGivesOneMoreReadAndAFailedFirstReadStaysUnprimed) {
  lines::pull_air(s, io);
  lines::pull_air(s, io);
  lines::pull_air(s, io);
  // Pulls made while a read is out are merged into one wish for another read, however many there
  // were.
  EXPECT_EQ(asks.out.size(), 1u);
  asks.fail("get_messages");
  EXPECT_FALSE(s.air_primed);
  ASSERT_EQ(asks.out.size(), 1u);  // the one wanted meanwhile
  // The failed read placed no cursor, so the second one starts like a first read.
  EXPECT_FALSE(asks.out.front().params.contains("after_id"));
  asks.answer("get_messages", page({air_row(4)}));
  EXPECT_TRUE(asks.out.empty());
  EXPECT_TRUE(s.air_primed);
}

TEST_F(Store, ALostAnswerHoldsALinkBackOnlyForAWhile) {
  lines::pull_air(s, io);
  lines::pull_mc(s, io);
  lines::pull_seat(s, io);
  EXPECT_EQ(asks.out.size(), 3u);
  // One second short of the limit: each link still waits for its first answer.
  asks.now_ms += (lines::kReadWaitS - 1) * 1000;
  lines::pull_air(s, io);
  lines::pull_mc(s, io);
  lines::pull_seat(s, io);
  EXPECT_EQ(asks.out.size(), 3u);
  // Now exactly kReadWaitS seconds have passed, and that is enough for all three links to ask
  // again.
  asks.now_ms += 1000;
  lines::pull_air(s, io);
  lines::pull_mc(s, io);
  lines::pull_seat(s, io);
  ASSERT_EQ(asks.out.size(), 6u);
  // The lost first reads answer after all: their rows are taken, but the newer reads stay out.
  asks.answer("get_messages", page({air_row(7)}));
  EXPECT_EQ(ids(s.air), (std::vector<int64_t>{7}));
  // The late answer belongs to the older read. If it ended the wait of the newer one, a third read
  // could go out beside it.
  EXPECT_TRUE(s.air_busy(asks.now_ms / 1000));
}

TEST_F(Store, AStateEventMovesTheMarkAndTellsTheWholeWait) {
  Value mine = air_row(5);
  mine["mine"] = true;
  mine["sender"] = "N0CALL";
  mine["receiver"] = "W1AW";
  mine["mark"] = "relay_wait";
  mine["kept_until_ms"] = 9e12;
  mine["wait_why"] = "relay";
  prime_air({mine});
  int64_t rev = s.rev;
  // Id 99 is not held, so the event changes nothing and must not raise rev either.
  lines::air_state(s, Value{{"change", "state"}, {"id", 99}, {"mark", "acked"}}, 1);
  EXPECT_EQ(s.rev, rev);
  // The count arrives as the string "3" and is stored as a number. The event carries no
  // kept_until_ms or wait_why, and since it describes the whole wait, the old values are cleared
  // instead of being left beside the new mark.
  lines::air_state(s, Value{{"change", "state"}, {"id", 5}, {"mark", "acked"}, {"tries", "3"}}, 1);
  EXPECT_EQ(s.air[0].mark, "acked");
  EXPECT_EQ(s.air[0].tries, 3);
  EXPECT_FALSE(s.air[0].kept_until_ms);
  EXPECT_FALSE(s.air[0].wait_why);
  EXPECT_GT(s.rev, rev);
}

TEST_F(Store, ASetAsideLineIsReadAgainPastItsDeadline) {
  Value mine = air_row(5);
  mine["mine"] = true;
  mine["sender"] = "N0CALL";
  mine["receiver"] = "W1AW";
  mine["mark"] = "relay_wait";
  mine["kept_until_ms"] = 1.7e12;
  prime_air({mine});
  lines::Asked asked;
  // The line gets five seconds of grace after its deadline: at exactly 5000 ms nothing is asked,
  // one millisecond later it is.
  lines::recheck_kept(s, io, 1.7e12 + 5000, asked);
  EXPECT_TRUE(asks.out.empty());
  lines::recheck_kept(s, io, 1.7e12 + 5001, asked);
  ASSERT_EQ(asks.out.size(), 1u);
  EXPECT_EQ(asks.out[0].params, (Value{{"id", 5}}));
  mine["mark"] = "gave_up";
  asks.answer("get_message", Value{{"message", mine}});
  EXPECT_EQ(s.air[0].mark, "gave_up");
  // The line now has a final mark, so a much later check has nothing to ask for.
  lines::recheck_kept(s, io, 1.7e12 + 60000, asked);
  EXPECT_TRUE(asks.out.empty());
}

TEST_F(Store, MeshCorePrimesFromTheLastSeq) {
  struct Case {
    int64_t last_seq;
    int64_t from;
  };
  // The read starts 1500 rows before last_seq, but never below 0: 5000 gives 3500, while 1000
  // would give -500 and becomes 0.
  for (Case c : {Case{1000, 0}, Case{5000, 3500}}) {
    lines::Store st = lines::make("N0CALL");
    Asks a;
    lines::pull_mc(st, a.io());
    ASSERT_EQ(a.out.size(), 1u);
    // This first read takes a single row, because only last_seq is wanted from it.
    EXPECT_EQ(a.out[0].params, (Value{{"after_seq", 0}, {"limit", 1}}));
    a.answer("get_meshcore_messages", Value{{"messages", Value::array({{{"seq", 1}, {"id", 1}}})},
                                            {"last_seq", c.last_seq}});
    ASSERT_EQ(a.out.size(), 1u);
    EXPECT_EQ(a.out[0].params, (Value{{"after_seq", c.from}, {"limit", 200}})) << c.last_seq;
    // Knowing where to start is not enough; the link is primed only once the second read has
    // ended, one way or the other.
    EXPECT_FALSE(st.mc_primed);
    a.fail("get_meshcore_messages");
    EXPECT_TRUE(st.mc_primed);  // also without an answer to the second read
  }
}

TEST_F(Store, MeshCoreWithoutAnAnswerIsPrimedAndPlacesItsCursorOnTheNextRead) {
  lines::pull_mc(s, io);
  // The reply itself succeeds but its object holds an error. The link counts as primed, yet no
  // cursor is placed, which is why the next pull has to start with the one-row read.
  asks.answer("get_meshcore_messages", Value{{"error", "no board"}});
  EXPECT_TRUE(s.mc_primed);
  EXPECT_TRUE(asks.out.empty());
  // The next read learns where the newest rows are before reading any: the old history
  // it then reads does not count as news.
  lines::pull_mc(s, io);
  EXPECT_EQ(asks.out[0].params, (Value{{"after_seq", 0}, {"limit", 1}}));
  asks.answer("get_meshcore_messages", Value{{"messages", Value::array()}, {"last_seq", 1600}});
  // 1600 less 1500 gives 100.
  EXPECT_EQ(asks.out[0].params, (Value{{"after_seq", 100}, {"limit", 200}}));
  Value old = {{"seq", 101},
               {"id", 1},
               {"board", "a1b2c3d4e5f6"},
               {"kind", "channel"},
               {"channel_secret", std::string(32, 'a')},
               {"text", "old"}};
  asks.answer("get_meshcore_messages", Value{{"messages", {old}}, {"last_seq", 1600}});
  // The thread lands in history, which marks its lines as old ones. The key is made of the board
  // and the channel secret.
  EXPECT_EQ(s.history, (pellix::chat::threads::Keys{"mc:a1b2c3d4e5f6:#" + std::string(32, 'a')}));
  // Later lines are news again; an empty page with a higher last_seq moves the cursor.
  s.history.clear();
  lines::pull_mc(s, io);
  asks.answer("get_meshcore_messages", Value{{"messages", Value::array()}, {"last_seq", 1700}});
  EXPECT_EQ(s.mc_after, 1700);
  EXPECT_TRUE(s.history.empty());
}

TEST_F(Store, MeshCoreDataChannelIsNeverStoredButMovesTheCursor) {
  // With both flags set, the pull skips the one-row read and asks for rows directly.
  s.mc_primed = s.mc_placed = true;
  lines::pull_mc(s, io);
  Value data = {{"seq", 9},
                {"id", 3},
                {"board", "a1b2c3d4e5f6a7"},
                {"kind", "channel"},
                {"channel_name", "#PellixData"},
                {"text", "x"}};
  Value chat = {{"seq", 7},
                {"id", 2},
                {"board", "a1b2c3d4e5f6a7"},
                {"kind", "channel"},
                {"channel_name", "Public"},
                {"text", "hello"}};
  asks.answer("get_meshcore_messages", Value{{"messages", {chat, data}}, {"last_seq", 9}});
  EXPECT_EQ(ids(s.mc), (std::vector<int64_t>{2}));
  // The skipped row has the higher seq, 9 against 7. If only stored rows moved the cursor, each
  // later read would fetch it again.
  EXPECT_EQ(s.mc_after, 9);
  // A state change of a held line comes as a row with a new seq and replaces it.
  chat["seq"] = 10;
  chat["state"] = "sent";
  lines::pull_mc(s, io);
  asks.answer("get_meshcore_messages", Value{{"messages", {chat}}, {"last_seq", 10}});
  // Matched by id 2, not by seq, so the new row does not become a second line.
  ASSERT_EQ(s.mc.size(), 1u);
  EXPECT_EQ(s.mc[0].state, "sent");
}

TEST_F(Store, RoomRowsOutOfOrderAndAfterLeaving) {
  // Room names are folded to lower case, so "CQ" here and "cq" below are one room with one wait.
  // The last argument is the time in seconds; the clock in asks plays no part.
  lines::pull_inet(s, io, "CQ", 100);
  ASSERT_EQ(asks.out.size(), 1u);
  EXPECT_EQ(asks.out[0].params, (Value{{"channel", "cq"}, {"after_seq", 0}}));
  lines::pull_inet(s, io, "cq", 109.9);
  EXPECT_EQ(asks.out.size(), 1u);  // an unanswered fetch holds the room back 10 s
  lines::pull_inet(s, io, "cq", 110);
  EXPECT_EQ(asks.out.size(), 2u);

  auto row = [](int64_t seq) {
    return Value{{"seq", seq}, {"from", "W1AW"}, {"ts_ms", 1000 * seq}, {"text", "t"}};
  };
  // Puts the cursor at 5 by hand, so of the rows 7, 5 and 6 the middle one counts as seen. The
  // other two are sorted before they are stored.
  s.inet_after["cq"] = 5;
  lines::inet_rows(s, Value{{"what", "chat_rows"},
                            {"channel", "CQ"},
                            {"ok", true},
                            {"rows", {row(7), row(5), row(6)}}});
  EXPECT_EQ(ids(s.inet), (std::vector<int64_t>{6, 7}));
  EXPECT_EQ(s.inet_after["cq"], 7);
  // An answer ends the wait at once, well before the 10 s are over.
  EXPECT_FALSE(lines::inet_waiting(s, "cq", 111));

  lines::inet_rows(s, Value{{"channel", "cq"}, {"ok", false}, {"error", "down"}});
  EXPECT_EQ(s.inet_error, "down");
  // A failed fetch sets the error but leaves the lines already held alone.
  EXPECT_EQ(s.inet.size(), 2u);
  lines::inet_rows(s, Value{{"channel", "cq"}, {"ok", false}});
  EXPECT_EQ(s.inet_error, "the mailserver did not answer");

  // Leaving also blocks the room: rows still on their way are ignored and pulls send nothing until
  // join_inet opens it again.
  lines::drop_inet(s, "cq");
  EXPECT_TRUE(s.inet.empty());
  lines::inet_rows(s, Value{{"channel", "cq"}, {"ok", true}, {"rows", {row(8)}}});
  EXPECT_TRUE(s.inet.empty());
  size_t before = asks.out.size();
  lines::pull_inet(s, io, "cq", 200);
  EXPECT_EQ(asks.out.size(), before);
  lines::join_inet(s, "cq");
  lines::pull_inet(s, io, "cq", 200);
  ASSERT_EQ(asks.out.size(), before + 1);
  // The cursor went with the lines. Had it stayed at 7, a rejoined room would come back without
  // its earlier lines.
  EXPECT_EQ(asks.out.back().params["after_seq"], 0);
}

TEST_F(Store, ASeatLineDuringTheSeatReadIsNotAddedByItself) {
  // A row whose client_id equals the session is our own; the row from op1 below has client_id 2
  // for that reason.
  s.session = 2;
  lines::pull_seat(s, io);
  Value line = {{"from", "op2"}, {"client_id", 3}, {"ms", 5000}, {"text", "hello"}};
  lines::seat_line(s, line);
  EXPECT_TRUE(s.seat.empty());
  // This answer was made before the line was said, so it lacks it. seat_tried is set, but the
  // seats are not taken as loaded yet.
  asks.answer("get_station_chat", Value{{"rows", Value::array()}});
  EXPECT_TRUE(s.seat_tried);
  EXPECT_TRUE(s.seat.empty());
  ASSERT_EQ(asks.out.size(), 1u);  // read again for the line
  Value mine = {{"from", "op1"}, {"client_id", 2}, {"ms", 4000}, {"text", "mine"}};
  asks.answer("get_station_chat", Value{{"rows", {mine, line}}});
  EXPECT_TRUE(s.history.empty());  // the first load counts as priming
  ASSERT_EQ(s.seat.size(), 2u);
  EXPECT_TRUE(s.seat[0].mine);
  EXPECT_TRUE(s.seat_loaded);
  // With the seats loaded and no read out, a line is added directly, without another read.
  lines::seat_line(s, Value{{"from", "op2"}, {"ms", 6000}, {"text", "later"}});
  EXPECT_EQ(s.seat.size(), 3u);
}

TEST_F(Store, TrimKeepsEachThreadsNewestAndEveryUnreadLine) {
  // One room of 320 lines whose marker sits just below its 220 newest.
  for (int64_t i = 1; i <= 320; ++i) s.inet.push_back(inet_line(i));
  int64_t rev = s.rev;
  lines::trim_all(s, {{"inet:#cq", 100}});
  ASSERT_EQ(s.inet.size(), 220u);
  EXPECT_EQ(s.inet.front().id, 101);
  EXPECT_GT(s.rev, rev);
}

TEST_F(Store, OverKeepTheReadLinesGoBeforeTheUnread) {
  // 100 read lines of one room, older than 1500 unread lines of another.
  for (int64_t i = 1; i <= 100; ++i) s.inet.push_back(inet_line(i, "qrp"));
  // This room has no marker below, so all its lines count as unread.
  for (int64_t i = 101; i <= 1600; ++i) s.inet.push_back(inet_line(i, "cq"));
  lines::trim_all(s, {{"inet:#qrp", 100}});
  // The 100 lines are all that qrp has, yet they go: 1600 lines are 100 over kKeep, and the total
  // comes before keeping the newest read lines of a thread.
  ASSERT_EQ(s.inet.size(), lines::kKeep);
  EXPECT_EQ(s.inet.front().id, 101);
}

TEST_F(Store, ABurstInAnotherRoomNeverDropsUnreadLines) {
  auto rows = [](int64_t from, int64_t to) {
    Value out = Value::array();
    for (int64_t seq = from; seq <= to; ++seq)
      out.push_back({{"seq", seq}, {"from", "W1AW"}, {"ts_ms", 1000 * seq}, {"text", "t"}});
    return out;
  };
  auto answer = [&](const char* room, Value got) {
    lines::inet_rows(s, Value{{"channel", room}, {"ok", true}, {"rows", std::move(got)}});
  };
  struct Case {
    const char* name;
    const char* burst_room;  // brings 1300 rows in one answer
  } cases[] = {{"a read room's burst", "qrp"}, {"a newly joined room's history", "dx"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    s = lines::make("N0CALL");
    answer("cq", rows(1, 10));    // 10 unread lines
    answer("qrp", rows(1, 200));  // 200 read lines
    // Either case brings the total to 10 + 200 + 1300 = 1510 lines, ten over kKeep. The room cq
    // has no marker and holds some of the oldest lines, so a cut by age alone would hit it.
    answer(c.burst_room, rows(201, 1500));
    lines::trim_all(s, {{"inet:#qrp", 200}});
    // Counted by room, because seq numbers start again in each room and an id alone does not tell
    // them apart.
    size_t cq = std::count_if(s.inet.begin(), s.inet.end(),
                              [](const Line& l) { return l.channel == "cq"; });
    EXPECT_EQ(cq, 10u);
    EXPECT_LE(s.inet.size(), lines::kKeep);
  }
}

TEST_F(Store, SeatLinesAreCutOnlyByTrimWhateverOrderTheStationListsThem) {
  // Newest first: a cut by position at the read would drop the newest lines, unread ones.
  Value rows = Value::array();
  for (int64_t ms = 1600; ms >= 1; --ms)
    rows.push_back({{"from", "op2"}, {"ms", ms}, {"text", "t"}});
  lines::pull_seat(s, io);
  asks.answer("get_station_chat", Value{{"rows", rows}});
  // A seat line uses its time as its id, so this marker is a time in ms. It leaves 1591 to 1600
  // unread, ten lines, which stand at the front of the answer.
  lines::trim_all(s, {{"seat", 1590}});
  std::vector<int64_t> unread;
  for (const Line& l : s.seat)
    if (l.id > 1590) unread.push_back(l.id);
  EXPECT_EQ(unread.size(), 10u);
  EXPECT_LE(s.seat.size(), lines::kKeep);
}

TEST_F(Store, ASeatLineDuringALateSeatReadIsReadAgainNotLost) {
  lines::pull_seat(s, io);
  asks.now_ms += (lines::kReadWaitS + 5) * 1000;  // the read is out past its limit
  Value line = {{"from", "op2"}, {"ms", 5000}, {"text", "hello"}};
  // Although its limit has passed, the read has not been answered or replaced, so the line is
  // noted as a wish for another read and not added by itself.
  lines::seat_line(s, line);
  EXPECT_TRUE(s.seat.empty());
  // The late answer, without the line, is still the read out: the seats are read again.
  asks.answer("get_station_chat", Value{{"rows", Value::array()}});
  ASSERT_EQ(asks.out.size(), 1u);
  asks.answer("get_station_chat", Value{{"rows", {line}}});
  ASSERT_EQ(s.seat.size(), 1u);
  EXPECT_EQ(s.seat[0].text, "hello");
}

TEST_F(Store, AReadWantedWhileALostOneWasOutGoesWhenItsLimitRunsOut) {
  // Lets the MeshCore pull be a plain read, so that all three links have just one request out.
  s.mc_primed = s.mc_placed = true;
  lines::pull_air(s, io);
  lines::pull_mc(s, io);
  lines::pull_seat(s, io);
  // The callbacks go with the asks, so no answer can reach the store any more and only the clock
  // can free the links.
  asks.out.clear();        // lost
  lines::pull_air(s, io);  // events meanwhile
  lines::pull_mc(s, io);
  // A seat line counts as a wish to read here, just like the two pulls above.
  lines::seat_line(s, Value{{"from", "op2"}, {"ms", 5000}, {"text", "hello"}});
  asks.now_ms += (lines::kReadWaitS - 1) * 1000;
  // Still one second short of the limit, so the wishes stay where they are.
  lines::read_lost(s, io);
  EXPECT_TRUE(asks.out.empty());
  asks.now_ms += 1000;
  lines::read_lost(s, io);
  ASSERT_EQ(asks.out.size(), 3u);
  EXPECT_EQ(asks.out[0].cmd, "get_messages");
  EXPECT_EQ(asks.out[1].cmd, "get_meshcore_messages");
  EXPECT_EQ(asks.out[2].cmd, "get_station_chat");
  // Sending used up each wish and started a new wait, so a second call finds nothing to do.
  lines::read_lost(s, io);  // each went once
  EXPECT_EQ(asks.out.size(), 3u);
}
