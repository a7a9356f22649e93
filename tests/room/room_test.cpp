// The room between stations on a fake air: a small counting game whose state is the list of
// its moves, so that what the room does is easy to see.
#include <gtest/gtest.h>

#include <random>

#include "fake_air.h"
#include "pellix/bits.h"

namespace pellix::test {
namespace {

using room::Kind;

// One operator's side of the game. The constructor wires a room to the station: callbacks write
// what happens as text lines into `events`, moves heard from others go into `moves`, and the
// latest record to keep lands in `data`. The callbacks hold `this`, so a Player must stay at its
// address for as long as its room lives.
struct Player {
  Player(AirStation& s, Value kept = nullptr, int max = 2) : st(s) {
    RoomOptions o;
    o.max = max;
    // Setup, moves and snapshot entries are all 8 bits wide, so 0 to 255 fit. The refusal test
    // relies on this when it invites with n = 300.
    o.setup = bits::schema({bits::uint("n", 8)});
    o.move = bits::schema({bits::uint("v", 8)});
    o.snapshot = bits::schema({bits::list("moves", 50, bits::uint(8))});
    o.quiet = 600;
    // The check sent with a move is made from this value, and the snapshot below carries the same
    // list. Both must describe `moves`, or a member that took a snapshot would still fail the next
    // check.
    o.state = [this] { return Value(moves); };
    o.snapshot_state = [this] { return Value{{"moves", moves}}; };
    o.waiting_for = [this] { return awaited; };
    // Asked about moves that come from another station, not about one's own: B can send 99, and it
    // is A's room that turns it down.
    o.check = [this](const std::string&, const Value& m) {
      if (whole(m, "v") == 99) return Done::no("not a move here");
      return Done::yes();
    };
    o.keep = [this](const Value& d) { data = d; };
    // The callbacks outlive the constructor, so they take `say` by copy; the copy holds just the
    // Player's pointer.
    auto say = [this](std::string line) { events.push_back(std::move(line)); };
    o.on.invite = [=](const std::string& c, const Value& s) {
      say("invite " + c + " " + std::to_string(whole(s, "n")));
    };
    o.on.withdrawn = [=](const std::string& c) { say("withdrawn " + c); };
    o.on.declined = [=](const std::string& c, const std::optional<std::string>& r) {
      say("declined " + c + (r ? ": " + *r : ""));
    };
    o.on.start = [=](const Value& s, const std::string& c) {
      say("start " + c + " " + std::to_string(whole(s, "n")));
    };
    o.on.joined = [=](const std::string& c) { say("joined " + c); };
    // A station's own moves do not come through here, since `play` adds them. That way a move
    // enters each station's list once.
    o.on.move = [this, say](const std::string& c, const Value& m) {
      moves.push_back(static_cast<int>(whole(m, "v")));
      say("move " + c + " " + std::to_string(whole(m, "v")));
    };
    o.on.out_of_step = [=](const std::string& c, const std::string& r) {
      say("out_of_step " + c + ": " + r);
    };
    // The list is replaced, not extended, because moves the maker never took have to vanish: B's
    // {5, 6} becomes {5, 8} in the out-of-step test.
    o.on.snapshot = [this, say](const std::string& c, const Value& rec) {
      moves.clear();
      for (const auto& v : field(rec, "moves")) moves.push_back(v.get<int>());
      say("snapshot " + c);
    };
    o.on.left = [=](const std::string& c) { say("left " + c); };
    o.on.ended = [=](const std::string& r) { say("ended " + r); };
    // The seconds are cut to a whole number, so a test can compare the line exactly, as in "quiet
    // K2BBB 60".
    o.on.quiet = [=](const std::string& c, double secs) {
      say("quiet " + c + " " + std::to_string(static_cast<int>(secs)));
    };
    room = st.runtime.room(o, kept);
  }

  // Plays a move: sent first, then kept here.
  bool play(int v) {
    // The room reads `moves` through `o.state` while it sends, so the check covers the game before
    // the move. With {5} on both sides, a 6 goes out with the check of {5}; added first, it would
    // go out with the check of {5, 6} and the receiver would find itself out of step. A refused
    // send leaves the list as it was.
    if (!room->move(Value{{"v", v}})) return false;
    moves.push_back(v);
    return true;
  }
  bool saw(const std::string& line) const {
    return std::find(events.begin(), events.end(), line) != events.end();
  }
  bool saw_part(const std::string& part) const {
    for (const auto& e : events)
      if (e.find(part) != std::string::npos) return true;
    return false;
  }
  // The operator presses a button under the invitation from `from`.
  void answer(const std::string& from, const char* button) {
    // The press is set up before the frame is drawn because the invitation's buttons exist just
    // while `draw` runs `invite_buttons`. The answer has taken effect when this returns: the
    // room's status is already "joining".
    st.ui.press(testing::Target(button).in("invite:" + from));
    draw();
  }
  void draw() {
    st.ui.frame(400, 300, [&] {
      Column col(st.ui, {0, 0, 400, 300});
      room->invite_buttons(col, [](const Value& s, const std::string& c) {
        return c + " invites you (" + std::to_string(whole(s, "n")) + ")";
      });
    });
  }
  std::vector<std::string> calls() {
    std::vector<std::string> out;
    for (const auto& m : room->members()) out.push_back(m.call);
    return out;
  }

  AirStation& st;
  std::vector<int> moves;
  std::vector<std::string> events;
  std::optional<std::string> awaited;
  // The last record handed to `o.keep`. Tests read its count and status, and the restart test
  // feeds it to a new Player.
  Value data;
  // Declared last so that it is destroyed first: its callbacks write to the members above.
  std::unique_ptr<Room> room;
};

class RoomTest : public ::testing::Test {
 protected:
  // A live room of A (the maker) and B.
  void go_live() {
    // The first second carries the invitation to B, the next carries the acceptance back. The call
    // is given in lower case and still reaches K2BBB. An ASSERT that fails here returns from this
    // helper alone, which is why it has to be void.
    ASSERT_TRUE(a.room->invite("k2bbb", Value{{"n", 7}}));
    air.advance(1);
    b.answer("K1AAA", "Accept");
    air.advance(1);
    ASSERT_EQ(a.room->status(), "live");
    ASSERT_EQ(b.room->status(), "live");
  }

  FakeAir air;
  AirStation& sa = air.add("K1AAA");
  AirStation& sb = air.add("K2BBB");
  Player a{sa};
  Player b{sb};
};

TEST_F(RoomTest, AnInvitationAcceptedMakesTheRoomLiveAtBothStations) {
  ASSERT_TRUE(a.room->invite("k2bbb", Value{{"n", 7}}));
  EXPECT_EQ(a.room->status(), "inviting");
  EXPECT_TRUE(a.room->is_host());
  air.advance(1);
  EXPECT_TRUE(b.saw("invite K1AAA 7"));
  b.draw();
  EXPECT_TRUE(sb.ui.shows("K1AAA invites you (7)"));
  b.answer("K1AAA", "Accept");
  EXPECT_EQ(b.room->status(), "joining");
  EXPECT_EQ(b.room->host(), "K1AAA");
  air.advance(1);

  EXPECT_TRUE(a.saw("start K2BBB 7"));
  EXPECT_TRUE(b.saw("start K1AAA 7"));
  EXPECT_EQ(a.calls(), (std::vector<std::string>{"K1AAA", "K2BBB"}));
  EXPECT_EQ(b.calls(), a.calls());
  auto bm = b.room->members();
  // The maker comes first in both lists, while `me` depends on whose room is asked. B has heard
  // from A, so A's `seen_ms` is set.
  EXPECT_TRUE(bm[0].maker && !bm[0].me && bm[0].seen_ms);
  EXPECT_TRUE(!bm[1].maker && bm[1].me);
  EXPECT_FALSE(b.room->is_host());
  // The kept record says so too, setup and all.
  EXPECT_EQ(whole(field(b.data, "setup"), "n"), 7);
  EXPECT_EQ(text(b.data, "status"), "live");
  b.draw();
  EXPECT_FALSE(sb.ui.has("button", "Accept"));
}

TEST_F(RoomTest, DeclineWithdrawAndRefusals) {
  ASSERT_TRUE(a.room->invite("K2BBB", Value{{"n", 1}}));
  air.advance(1);
  b.answer("K1AAA", "Decline");
  air.advance(1);
  EXPECT_TRUE(a.saw("declined K2BBB"));
  EXPECT_EQ(a.room->status(), "idle");

  ASSERT_TRUE(a.room->invite("K2BBB", Value{{"n", 2}}));
  air.advance(1);
  // Leaving before anyone has accepted takes the invitation back: B gets "withdrawn" rather than
  // "left", and its buttons go.
  ASSERT_TRUE(a.room->leave("canceled"));
  air.advance(1);
  EXPECT_TRUE(b.saw("withdrawn K1AAA"));
  b.draw();
  EXPECT_FALSE(sb.ui.has("button", "Accept"));

  struct Case {
    std::string call;
    Value setup;
    std::string reason;
  };
  for (const Case& c : std::vector<Case>{{"K1AAA", {{"n", 1}}, "that is this station"},
                                         {"", {{"n", 1}}, "not a callsign"},
                                         {"K2BBB", {{"n", 300}}, "does not fit"}}) {
    Done d = a.room->invite(c.call, c.setup);
    EXPECT_FALSE(d);
    EXPECT_NE(d.reason.find(c.reason), std::string::npos) << d.reason;
  }
  // A send refused at once must leave no half-made invitation: the link's reason is passed on and
  // the room stays idle.
  sa.link.refuse("room_send", "busy", "8 requests wait");
  Done d = a.room->invite("K2BBB", Value{{"n", 1}});
  EXPECT_FALSE(d);
  EXPECT_EQ(d.reason, "8 requests wait");
  EXPECT_EQ(a.room->status(), "idle");
}

TEST_F(RoomTest, MovesGoBothWaysWithCountAndCheck) {
  go_live();
  ASSERT_TRUE(a.play(5));
  air.advance(1);
  ASSERT_TRUE(b.play(6));
  air.advance(1);
  EXPECT_TRUE(b.saw("move K1AAA 5"));
  EXPECT_TRUE(a.saw("move K2BBB 6"));
  EXPECT_EQ(a.moves, b.moves);
  // The newest record is B's 6. Its count and check describe the game before it: one move played,
  // and the check of {5}. Both rooms then keep a count of 2.
  auto last = air.records.back().envelope();
  EXPECT_EQ(last.kind, Kind::move);
  EXPECT_EQ(last.count, 1);
  EXPECT_EQ(last.check, room::state_check(Value(std::vector<int>{5})));
  EXPECT_EQ(whole(a.data, "count"), 2);
  EXPECT_EQ(whole(b.data, "count"), 2);

  sb.link.refuse("room_send", "rate");
  Done d = b.room->move(Value{{"v", 1}});
  EXPECT_FALSE(d);
  EXPECT_EQ(whole(b.data, "count"), 2);
}

TEST_F(RoomTest, ASendTheStationFailsIsLoggedAndNoAnswerReachesARoomThatIsGone) {
  go_live();
  auto logged = [&](const std::string& line) {
    const auto& lines = sa.runtime.log_lines();
    return std::count(lines.begin(), lines.end(), line);
  };
  // Three ways for a send to go wrong: `fail` takes the request and reports later, so the move
  // counts as played and the log tells of it; `deny` refuses at once, so the caller gets the
  // reason; `hold` leaves the request open until the test answers it.
  sa.link.fail("room_send", "the air is busy");
  ASSERT_TRUE(a.play(5));  // sent: the failure comes later
  air.advance(1);
  EXPECT_EQ(logged("room: the move to K2BBB failed: the air is busy"), 1);

  sa.link.deny("room_send", "room_send is not granted");
  Done d = a.room->move(Value{{"v", 6}});
  EXPECT_FALSE(d);
  EXPECT_EQ(d.reason, "room_send is not granted");

  sa.link.hold("room_send");
  ASSERT_TRUE(a.play(7));
  // The room goes while its request is still open. The late error then has to find no room to
  // call, so its line must not be in the log.
  a.room.reset();
  EXPECT_TRUE(sa.link.respond_error("room_send", "too late"));
  air.advance(2);  // nor a record or a tick
  EXPECT_EQ(logged("room: the move to K2BBB failed: too late"), 0);
}

TEST_F(RoomTest, AMemberOutOfStepGetsTheMakersGame) {
  go_live();
  ASSERT_TRUE(a.play(5));
  air.lose_next = 1;  // the maker's move goes missing
  ASSERT_TRUE(a.play(8));
  air.advance(1);
  // B has only 5 and plays on: the maker finds the count and the check wrong.
  ASSERT_TRUE(b.play(6));
  air.advance(1);
  // A holds {5, 8}, a count of 2, and B's 6 came with a count of 1. A does not take the 6 but
  // sends its snapshot, which also overwrites the 6 B had added to its own list.
  EXPECT_TRUE(a.saw("out_of_step K2BBB: the move count is 2 here and 1 there"));
  EXPECT_EQ(air.count(Kind::snapshot, "K1AAA", "K2BBB"), 1);
  EXPECT_TRUE(b.saw("snapshot K1AAA"));
  EXPECT_EQ(b.moves, (std::vector<int>{5, 8}));
  EXPECT_EQ(b.moves, a.moves);
  // In step again: the next move is taken.
  ASSERT_TRUE(b.play(4));
  air.advance(1);
  EXPECT_TRUE(a.saw("move K2BBB 4"));
  EXPECT_EQ(a.moves, b.moves);
}

TEST_F(RoomTest, AMoveTheMakerRefusesOrAWrongCheckBringsTheGameBack) {
  go_live();
  ASSERT_TRUE(b.play(99));  // the maker's check says no
  air.advance(1);
  EXPECT_TRUE(a.saw("out_of_step K2BBB: not a move here"));
  EXPECT_TRUE(a.moves.empty());
  // B had put 99 in its own list on sending; the maker's snapshot of an empty game removed it.
  EXPECT_TRUE(b.moves.empty());

  // The member's game differs: it asks the maker, and takes the maker's game.
  b.moves = {1, 2};
  // B's list was changed behind its room's back, so the counts still agree and the check alone
  // shows the difference. B is not the maker, so it asks for the game instead of sending its own;
  // the move, the question and the snapshot need the longer advance.
  ASSERT_TRUE(a.play(3));
  air.advance(2);
  EXPECT_TRUE(b.saw("out_of_step K1AAA: the game here differs from theirs"));
  EXPECT_EQ(air.count(Kind::ask, "K2BBB", "K1AAA"), 1);
  EXPECT_EQ(b.moves, a.moves);
  EXPECT_EQ(b.room->ask_state().ok, true);
  // At the maker it sends its game to the others instead: one that lost a move (or its
  // side) comes back into step.
  air.advance(1);
  // Counted after B's own `ask_state` has been answered, so the one more snapshot expected below
  // comes from A's call.
  int snapshots = air.count(Kind::snapshot, "K1AAA", "K2BBB");
  b.moves = {7};
  EXPECT_TRUE(a.room->ask_state());
  air.advance(1);
  EXPECT_EQ(air.count(Kind::snapshot, "K1AAA", "K2BBB"), snapshots + 1);
  EXPECT_EQ(b.moves, a.moves);
}

TEST_F(RoomTest, QuietAfterTheOptionsSecondsOfSilence) {
  go_live();
  a.awaited = "K2BBB";
  auto told = [&] {
    return std::count_if(a.events.begin(), a.events.end(),
                         [](auto& e) { return e.starts_with("quiet"); });
  };
  // Told first within a minute, then after the options' seconds and each multiple.
  air.advance(59);
  EXPECT_FALSE(a.saw_part("quiet"));
  air.advance(2);
  EXPECT_TRUE(a.saw("quiet K2BBB 60"));
  // That makes 599 seconds since the room went live, still short of the second notice; two more
  // pass 600.
  air.advance(538);
  EXPECT_EQ(told(), 1);
  air.advance(2);
  EXPECT_TRUE(a.saw("quiet K2BBB 600"));
  // Heard again: a new stretch of silence.
  ASSERT_TRUE(b.play(1));
  air.advance(30);
  // B's move started the silence anew. At 30 seconds nothing is added, by 300 the one-minute
  // notice has come again, and by 601 the one at 600 seconds.
  EXPECT_EQ(told(), 2);
  air.advance(270);
  EXPECT_EQ(told(), 3);
  air.advance(301);
  EXPECT_EQ(told(), 4);
}

TEST_F(RoomTest, RecordsFromStrangersOrMalformedAreIgnoredAndLogged) {
  go_live();
  ASSERT_TRUE(a.play(5));
  air.advance(1);
  // A stranger's move with the room's own number and a count and check that fit.
  room::Envelope e = air.records.back().envelope();
  // The stranger's record is well formed, with a value that fits the move schema, so the sender is
  // what gets it turned away, at the maker as well as at the member.
  e.body = bits::schema({bits::uint("v", 8)})->pack(Value{{"v", 9}}).bytes;
  air.deliver("K9XXX", "K2BBB", room::encode(e).bytes);
  air.deliver("K9XXX", "K1AAA", room::encode(e).bytes);
  air.advance(1);
  EXPECT_EQ(b.moves, (std::vector<int>{5}));
  EXPECT_EQ(a.moves, (std::vector<int>{5}));
  auto logged = [](AirStation& s, const std::string& part) {
    for (const auto& l : s.runtime.log_lines())
      if (l.find(part) != std::string::npos) return true;
    return false;
  };
  EXPECT_TRUE(logged(sb, "ignored the move from K9XXX"));
  EXPECT_TRUE(logged(sa, "ignored the move from K9XXX"));

  // Bytes of every shape: truncated records, flipped bits, garbage, another game's.
  std::string good = room::encode(e).bytes;
  // A fixed seed gives the same bytes on each run, so a failure can be repeated.
  std::mt19937 rng(4);
  for (int i = 0; i < 3000; ++i) {
    // The cut may fall anywhere from 0 to the full length. By `i % 3`, a record is just cut, cut
    // with one bit flipped, or replaced by 0 to 39 random bytes; an empty one is not flipped, as
    // there is no byte to pick.
    std::string bytes = good.substr(0, rng() % (good.size() + 1));
    if (i % 3 == 1 && !bytes.empty()) bytes[rng() % bytes.size()] ^= char(1 << (rng() % 8));
    if (i % 3 == 2) {
      bytes.assign(rng() % 40, '\0');
      for (auto& c : bytes) c = static_cast<char>(rng());
    }
    air.deliver("K1AAA", "K2BBB", bytes);
  }
  // These go straight to B's link because `deliver` takes raw bytes and a call, so it could not
  // carry text that is not base64 or a sender that is a number.
  sb.link.emit("room", Value{{"from", "K1AAA"}, {"to", "K2BBB"}, {"data_b64", "%%%"}});
  sb.link.emit("room", Value{{"from", 12}, {"data_b64", util::base64(good)}});
  air.advance(1);
  room::Envelope other = e;
  other.game = room::game_tag("ridgeburst");
  size_t lines = sb.runtime.log_lines().size();
  air.deliver("K1AAA", "K2BBB", room::encode(other).bytes);
  air.advance(1);
  EXPECT_EQ(sb.runtime.log_lines().size(), lines);  // another game's records are not ours
  EXPECT_TRUE(logged(sb, "not base64"));
  EXPECT_TRUE(logged(sb, "from no station"));
  // An uncut copy of the record can get through as the maker's own move, so B's list is not
  // compared exactly here; status and members must hold.
  EXPECT_EQ(b.room->status(), "live");
  EXPECT_EQ(b.calls(), a.calls());
  // Whatever got through was a well-formed record of the maker's.
  for (int v : b.moves) EXPECT_LT(v, 256);
}

TEST_F(RoomTest, DifferentRulesAreToldToBothOperators) {
  AirStation& sc = air.add("K3CCC", "0123456789abcdef");
  Player c{sc};
  ASSERT_TRUE(a.room->invite("K3CCC", Value{{"n", 1}}));
  air.advance(1);
  EXPECT_TRUE(c.saw("invite K1AAA 1"));
  // C's operator has pressed nothing yet: C's room answers by itself when the versions differ. The
  // messages show the first eight characters of the version.
  EXPECT_TRUE(a.saw("declined K3CCC: their rules differ (version 01234567 there, 37894e0d here)"));
  c.draw();
  EXPECT_TRUE(sc.ui.shows_part("The rules differ: version 37894e0d at K1AAA, 01234567 here."));
  EXPECT_FALSE(sc.ui.has("button", "Accept"));
  c.answer("K1AAA", "Dismiss");
  c.draw();
  EXPECT_FALSE(sc.ui.has("button", "Dismiss"));
}

TEST_F(RoomTest, LeavingEndsTheRoomForTheOther) {
  go_live();
  ASSERT_TRUE(b.room->leave("left the game"));
  EXPECT_EQ(b.room->status(), "ended");
  air.advance(1);
  EXPECT_TRUE(a.saw("left K2BBB"));
  // With B gone A is alone in a room of two, so "left" is followed by "ended"; in the room of
  // three below, a departure leaves it live.
  EXPECT_TRUE(a.saw("ended K2BBB left the game"));
  EXPECT_EQ(a.room->status(), "ended");
  EXPECT_FALSE(a.room->move(Value{{"v", 1}}));
  // A new invitation makes a new room.
  ASSERT_TRUE(a.room->invite("K2BBB", Value{{"n", 3}}));
  EXPECT_EQ(a.room->status(), "inviting");
}

TEST_F(RoomTest, TheKeptRecordCarriesTheRoomOverARestart) {
  go_live();
  ASSERT_TRUE(a.play(5));
  air.advance(1);
  Value kept = a.data;
  a.room.reset();
  // The old room is gone before the new one starts on the same station. `a` has no room from here
  // on.
  Player again(sa, kept);
  // A new Player begins with an empty list, and the check is made from it. Without this copy, B's
  // 6, sent with the check of {5}, would be found out of step.
  again.moves = a.moves;
  EXPECT_EQ(again.room->status(), "live");
  EXPECT_EQ(again.calls(), b.calls());
  ASSERT_TRUE(b.play(6));
  air.advance(1);
  EXPECT_TRUE(again.saw("move K2BBB 6"));
  EXPECT_EQ(again.moves, b.moves);

  // A kept record that is not whole starts idle.
  for (Value bad : {Value{{"status", "live"}, {"members", {"K1AAA"}}},
                    Value{{"status", "live"},
                          {"maker", "K1AAA"},
                          {"me", "K1AAA"},
                          {"members", {"K1AAA", "bad call!"}},
                          {"room", 1},
                          {"count", 0}},
                    Value{{"status", "sideways"}}, Value("live")}) {
    Player p(sa, bad);
    EXPECT_EQ(p.room->status(), "idle") << bad.dump();
  }
}

TEST(RoomOfThree, MembersAreInTheSameOrderAndMovesGoThroughTheMaker) {
  FakeAir air;
  AirStation &sa = air.add("K1AAA"), &sb = air.add("K2BBB"), &sc = air.add("K3CCC");
  Player a(sa, nullptr, 3), b(sb, nullptr, 3), c(sc, nullptr, 3);
  ASSERT_TRUE(a.room->invite("K3CCC", Value{{"n", 1}}));
  ASSERT_TRUE(a.room->invite("K2BBB", Value{{"n", 1}}));
  // The maker and two open invitations already fill the three places, though nobody has accepted
  // yet.
  EXPECT_FALSE(a.room->invite("K4DDD", Value{{"n", 1}}));  // full with the invitations
  air.advance(1);
  b.answer("K1AAA", "Accept");
  air.advance(1);
  c.answer("K1AAA", "Accept");
  air.advance(1);
  // The first acceptance starts the game; a later one is told as "joined" to those already in it.
  // C was invited first but is listed last, so the order of the invitations does not decide the
  // order of members.
  EXPECT_TRUE(a.saw("start K2BBB 1"));
  EXPECT_TRUE(a.saw("joined K3CCC"));
  EXPECT_TRUE(b.saw("joined K3CCC"));
  std::vector<std::string> order{"K1AAA", "K2BBB", "K3CCC"};
  EXPECT_EQ(a.calls(), order);
  EXPECT_EQ(b.calls(), order);
  EXPECT_EQ(c.calls(), order);

  ASSERT_TRUE(b.play(4));
  // The move takes two hops, B to the maker and the maker to C, hence two seconds. C's event still
  // names B as the player.
  air.advance(2);
  EXPECT_TRUE(c.saw("move K2BBB 4"));
  EXPECT_EQ(c.moves, b.moves);
  EXPECT_EQ(a.moves, b.moves);

  // C learns why it was taken out, while B just sees it leave. Two members remain, so the room
  // stays live.
  a.room->drop("K3CCC", "quiet too long");
  air.advance(1);
  EXPECT_TRUE(c.saw("ended K1AAA took this station out of the room: quiet too long"));
  EXPECT_TRUE(b.saw("left K3CCC"));
  EXPECT_EQ(b.calls(), (std::vector<std::string>{"K1AAA", "K2BBB"}));
  EXPECT_EQ(a.room->status(), "live");
}

}  // namespace
}  // namespace pellix::test
