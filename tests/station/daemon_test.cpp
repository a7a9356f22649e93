// The daemon over TCP: seats, the shared air, a link that dies under requests, and stores
// that outlive the daemon.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

#include "daemon_harness.h"
#include "pellix/station/sim.h"
#include "pellix/util.h"

namespace pellix::station {
namespace {

using testing::access;
using testing::ask;
using testing::Daemon;
using testing::pump_until;
using testing::RecordingActions;

// Runs daemons on this machine and drives them over TCP as applets do. Client pairs one
// StationClient with one Link; a request goes out and its answer comes back only while the test
// polls, through pump_until or ask, so handlers run inside those calls. A test starts its Daemon
// first, then a Client, waits for ready() and then asks. Faults are set from a separate RawSeat,
// which shows the token before its first command, so the client under test sees only their effect.
struct Client {
  explicit Client(const Daemon& d, TcpOptions o = {}) {
    // The daemon's seat() is applied first, so the backoff and the log set below stand over
    // whatever it returned.
    o = d.seat(o);
    // A dropped client tries again after 0.05 to 0.2 s, which keeps the tests that cut the link
    // short.
    o.backoff_min_s = 0.05;
    o.backoff_max_s = 0.2;
    // The callback holds `this`, so a Client must stay where it was built: do not copy or move it.
    o.log = [this](const std::string& l) { logged.push_back(l); };
    station = tcp("127.0.0.1", d.port(), o);
    link = station->link_for(access("chat"), actions);
  }
  bool ready() {
    return pump_until(*station, [&] { return station->ready() && station->connected(); });
  }
  // This member hides the imported testing::ask inside the struct, hence the qualified call below.
  // Without `error`, a failed ask shows only in the returned value.
  Value ask(const std::string& cmd, const Value& params = Value::object(),
            std::string* error = nullptr) {
    return testing::ask(*station, *link, cmd, params, error);
  }
  // Members are destroyed in reverse order, so the link goes first, then the station, and last the
  // actions and the log that those two were given.
  RecordingActions actions;
  std::vector<std::string> logged;
  std::unique_ptr<StationClient> station;
  std::unique_ptr<Link> link;
};

// Compares the decoded bytes, so the page must have been asked for with include_body.
bool has_line(const Value& page, const std::string& from, const std::string& body) {
  for (const Value& row : records(page, "messages")) {
    if (text(row, "sender") == from && util::unbase64(text(row, "body_b64")) == body) return true;
  }
  return false;
}

TEST(Daemon, ALineSentOnTheAirAtOneIsHeardAtTheOther) {
  // The two daemons hear each other because both are given this one air.
  std::string air = testing::fresh_air();
  Daemon a({"--call", "K1AAA", "--air", air, "--no-traffic"});
  Daemon b({"--call", "K2BBB", "--air", air, "--no-traffic"});
  ASSERT_GT(a.port(), 0);
  ASSERT_GT(b.port(), 0);
  Client at_a(a), at_b(b);
  ASSERT_TRUE(at_a.ready());
  ASSERT_TRUE(at_b.ready());
  EXPECT_EQ(at_b.link->me().callsign, "K2BBB");

  std::vector<std::string> marks;
  // Subscribed before the send, so the first mark is not missed. The order matters below: the
  // first has to be on_air and the last acked.
  at_a.link->on("chat", [&](const Value& d) {
    if (text(d, "change") == "state") marks.push_back(text(d, "mark"));
  });
  // Read before the send, to show afterwards that hearing K1AAA changed the list of stations at B.
  int64_t stations_rev = at_b.link->rev("stations");
  ASSERT_TRUE(at_a.link->send_chat("K2BBB", "hello from a").ok);

  Value page;
  // Asks afresh on each turn, since the line needs time on the air before B has stored it.
  EXPECT_TRUE(pump_until(*at_b.station, [&] {
    page = at_b.ask("get_messages", Value{{"limit", 50}, {"include_body", true}});
    return has_line(page, "K1AAA", "hello from a");
  }));
  // B heard A, and its acknowledgment makes the line delivered at A.
  EXPECT_NE(at_b.link->rev("stations"), stations_rev);
  ASSERT_FALSE(at_b.link->stations().empty());
  EXPECT_EQ(at_b.link->stations().front().callsign, "K1AAA");
  EXPECT_TRUE(pump_until(*at_a.station, [&] { return !marks.empty() && marks.back() == "acked"; }));
  EXPECT_EQ(marks.front(), "on_air");
}

TEST(Daemon, RoomRecordsAndInternetRoomsTravelTheAir) {
  std::string air = testing::fresh_air();
  Daemon a({"--call", "K1AAA", "--air", air, "--no-traffic"});
  Daemon b({"--call", "K2BBB", "--air", air, "--no-traffic"});
  Client at_a(a), at_b(b);
  ASSERT_TRUE(at_a.ready() && at_b.ready());

  Value record;
  at_b.link->on("room", [&](const Value& d) { record = d; });
  // The length is given because the bytes end in a zero, which a plain C string would lose. With
  // 0xff among them they are not valid UTF-8 either, so they travel as base64.
  std::string bytes("\x01\x02\xff\x00", 4);
  std::string error;
  // Addressed in lower case on purpose: the record must still reach K2BBB.
  at_a.ask("room_send", Value{{"to", "k2bbb"}, {"data_b64", util::base64(bytes)}}, &error);
  EXPECT_EQ(error, "");
  EXPECT_TRUE(pump_until(*at_b.station, [&] { return !record.is_null(); }));
  EXPECT_EQ(text(record, "from"), "K1AAA");
  EXPECT_EQ(util::unbase64(text(record, "data_b64")), bytes);

  // One byte over the limit, counted before base64, has to be refused. The same `error` is used
  // again below, so a later success must clear it.
  std::string big(kRoomRecordMax + 1, 'x');
  at_a.ask("room_send", Value{{"to", "K2BBB"}, {"data_b64", util::base64(big)}}, &error);
  EXPECT_NE(error, "");

  Value rows;
  // The rows of a chat_fetch come as an event, not in its answer, so this handler keeps the latest
  // set for the loop below.
  at_b.link->on("inet_chat", [&](const Value& d) {
    if (text(d, "what") == "chat_rows") rows = d;
  });
  at_a.ask("chat_post", Value{{"channel", "CQ"}, {"text", "hi room"}}, &error);
  EXPECT_EQ(error, "");
  // The post has to cross the air first, so B fetches again on each turn. It was posted to CQ and
  // is fetched from cq: the case of the channel does not matter.
  EXPECT_TRUE(pump_until(*at_b.station, [&] {
    at_b.ask("chat_fetch", Value{{"channel", "cq"}, {"after_seq", 0}});
    for (const Value& r : records(rows, "rows"))
      if (text(r, "from") == "K1AAA" && text(r, "text") == "hi room") return true;
    return false;
  }));
}

TEST(Daemon, TwoClientsChatAsTwoSeats) {
  Daemon d({"--call", "K1SEA", "--no-traffic"});
  Client one(d), two(d);
  ASSERT_TRUE(one.ready() && two.ready());
  // The session numbers tell the seats apart; the first one comes back below as the client_id of
  // the line that seat sent.
  int64_t s1 = one.link->me().session, s2 = two.link->me().session;
  EXPECT_GT(s1, 0);
  EXPECT_NE(s1, s2);

  Value heard;
  two.link->on("station_chat", [&](const Value& d) { heard = d; });
  std::string error;
  one.ask("send_station_chat", Value{{"text", "coffee is ready"}}, &error);
  EXPECT_EQ(error, "");
  EXPECT_TRUE(pump_until(*two.station, [&] { return !heard.is_null(); }));
  EXPECT_EQ(text(heard, "text"), "coffee is ready");
  EXPECT_EQ(whole(heard, "client_id"), s1);
  EXPECT_GT(whole(heard, "ms"), 0);

  Value rows = two.ask("get_station_chat");
  ASSERT_EQ(records(rows, "rows").size(), 1u);
  // The daemon was not started with --multi, yet with two seats on it the posture must read multi.
  EXPECT_EQ(text(two.ask("get_status"), "posture"), "multi");
}

TEST(Daemon, ASearchOfTheHistoryGoesOverTheLink) {
  Daemon d({"--call", "K1SRC", "--no-traffic", "--multi"});
  Client c(d);
  ASSERT_TRUE(c.ready());
  std::string error;
  // One line goes on the air and the other to the station chat. Both hold the words in lower case,
  // so the search in capitals must find one in each.
  EXPECT_TRUE(c.link->send_chat("0CQCQCQ", "where is the net tonight").ok);
  c.ask("send_station_chat", Value{{"text", "the net tonight is on 40 m"}}, &error);
  Value found = c.ask("search_messages", Value{{"text", "NET TONIGHT"}}, &error);
  EXPECT_EQ(error, "");
  std::vector<std::string> links;
  for (const Value& r : records(found, "results")) links.push_back(text(r, "link"));
  std::sort(links.begin(), links.end());  // both may come in one millisecond
  EXPECT_EQ(links, (std::vector<std::string>{"air", "seat"}));
  // Two characters, one short of the least allowed.
  c.ask("search_messages", Value{{"text", "ne"}}, &error);
  EXPECT_EQ(error, "`text` needs at least 3 characters");
}

TEST(Daemon, DroppedLinkAnswersEveryWaitingRequestThenComesBack) {
  Daemon d({"--call", "K1DIE", "--no-traffic", "--test"});
  Client c(d);
  ASSERT_TRUE(c.ready());
  // Filled from after the first connection, so it starts with the drop.
  std::vector<bool> link;
  c.link->on("link", [&](const Value& v) { link.push_back(flag(v, "connected")); });
  testing::RawSeat faults(d.port());
  faults.say(dump(Value{{"token", d.token()}}));
  // Holds answers back for 5 s, so the three requests below are still waiting when the link is
  // cut.
  ASSERT_TRUE(faults.command(1, "sim_fault", Value{{"delay_ms", 5000}}).contains("result"));
  std::vector<std::string> errors;
  for (int i = 0; i < 3; ++i) {
    ASSERT_TRUE(c.link
                    ->request("get_status", {},
                              [&](const Value& r, const std::string& e) {
                                EXPECT_TRUE(r.is_null());
                                errors.push_back(e);
                              })
                    .ok);
  }
  // The station drops every client and takes none for 1.5 s.
  faults.command(2, "sim_fault", Value{{"drop_link_ms", 1500}, {"delay_ms", 0}});
  // Each waiting request has to end with an error and no result. The command that cut the link
  // also set the delay back to 0, so the ask at the end is answered promptly.
  EXPECT_TRUE(pump_until(*c.station, [&] { return errors.size() == 3; }));
  for (auto& e : errors) EXPECT_FALSE(e.empty());
  // The client retries within 0.2 s but is not let in for 1.5 s, so it is still offline here and a
  // new request is refused at once.
  EXPECT_FALSE(c.station->connected());
  EXPECT_EQ(c.link->request("get_status", {}, nullptr).code, "offline");

  EXPECT_TRUE(pump_until(*c.station, [&] { return c.station->connected(); }));
  // One drop and one return: the failed attempts in between must not be reported as changes.
  EXPECT_EQ(link, (std::vector<bool>{false, true}));
  EXPECT_EQ(text(c.ask("get_status"), "callsign"), "K1DIE");
}

// A station too busy for anything else still ends a tune: its busy fault refuses a change
// of the radio but never the stop, and the radio unkeys at once.
TEST(Daemon, ABusyStationStillStopsATune) {
  Daemon d({"--call", "K1TUN", "--no-traffic", "--test"});
  Client c(d);
  ASSERT_TRUE(c.ready());
  testing::RawSeat faults(d.port());
  faults.say(dump(Value{{"token", d.token()}}));
  // Declared before the link that is given its address, so it outlives it.
  PressMark press;
  auto rig = c.station->link_for(access("rig", {}, &press), c.actions);
  // The mark is up only while the ask runs, so only commands sent through here count as an
  // operator's press.
  auto pressed = [&](const std::string& cmd, const Value& params, std::string* error) {
    press.set = true;
    Value r = ask(*c.station, *rig, cmd, params, error);
    press.set = false;
    return r;
  };
  std::string error;
  pressed("press_rig_control", Value{{"id", "tune"}, {"value", 1}}, &error);
  ASSERT_EQ(error, "");
  // The fault must let sim_fault itself through, or the test could not lift it again below.
  ASSERT_TRUE(faults.command(1, "sim_fault", Value{{"busy", 1}}).contains("result"));
  pressed("set_rig_power", Value{{"watts", 20}}, &error);
  EXPECT_NE(error, "");
  pressed("stop_rig_control", Value::object(), &error);
  EXPECT_EQ(error, "");
  ASSERT_TRUE(faults.command(2, "sim_fault", Value{{"busy", 0}}).contains("result"));
  Value controls = c.ask("get_rig_controls", Value{{"refresh", true}});
  EXPECT_EQ(text(controls, "tune_state"), "off");
  EXPECT_FALSE(flag(controls, "tx_active"));
  EXPECT_EQ(text(controls, "tune_end"),
            "The tune was stopped before the tuner matched the antenna.");
}

// The daemon's refusals reach an applet as the in-process station's do: request() says no
// with the code and never calls back; the one the daemon refused is sent again later.
TEST(Daemon, RefusalsReachTheAppletAsTheyDoInProcess) {
  // Each code is also the name of its fault, so one body serves both, in the options, on the
  // command line and in sim_fault.
  for (std::string code : {"busy", "rate"}) {
    SimOptions o;
    o.traffic = false;
    o.log = [](const std::string&) {};
    (code == "busy" ? o.faults.busy : o.faults.rate) = 1;
    auto local = in_process(o);
    RecordingActions actions;
    auto local_link = local->link_for(access("chat"), actions);
    local->poll();
    // The in-process station refuses in the returned Sent, with no callback. Its code and reason
    // are what the daemon's client must give below.
    Sent in_process = local_link->request("get_status", {}, nullptr);
    ASSERT_FALSE(in_process.ok);

    Daemon d({"--call", "K1REF", "--no-traffic", "--test", "--fault-" + code, "1"});
    Client c(d);
    ASSERT_TRUE(c.ready());
    // A change of the radio is never sent again after its press: its refusal is its answer.
    PressMark press;
    auto rig = c.station->link_for(access("rig", {}, &press), c.actions);
    std::string power_error = "not answered";
    press.set = true;
    // The request is accepted here because the client has not yet heard of the fault; the refusal
    // arrives later, through the callback. The mark need only be up for the call itself.
    ASSERT_TRUE(rig->request("set_rig_power", Value{{"watts", 20}},
                             [&](const Value&, const std::string& e) { power_error = e; })
                    .ok);
    press.set = false;
    EXPECT_TRUE(pump_until(
        *c.station, [&] { return power_error != "not answered"; }, 2));
    EXPECT_EQ(power_error, code) << code;

    Value first;
    std::string first_error = "not answered";
    ASSERT_TRUE(c.link
                    ->request("get_status", {},
                              [&](const Value& r, const std::string& e) {
                                first = r;
                                first_error = e;
                              })
                    .ok);
    // The condition never holds, so this just polls for 0.3 s.
    pump_until(
        *c.station, [] { return false; }, 0.3);  // the daemon refuses it meanwhile
    // The refusal of a plain read is not passed on: the client keeps the request to send it again.
    EXPECT_EQ(first_error, "not answered") << code;
    bool called = false;
    // By now the client knows the daemon refuses, so it says no itself, at once.
    Sent sent =
        c.link->request("get_status", {}, [&](const Value&, const std::string&) { called = true; });
    EXPECT_FALSE(sent.ok) << code;
    EXPECT_EQ(sent.code, in_process.code);
    EXPECT_EQ(sent.reason, in_process.reason);

    // Once the daemon takes requests again, the refused one is answered.
    testing::RawSeat faults(d.port());
    faults.say(dump(Value{{"token", d.token()}}));
    ASSERT_TRUE(faults.command(1, "sim_fault", Value{{code, 0}}).contains("result"));
    EXPECT_TRUE(pump_until(
        *c.station, [&] { return first_error != "not answered"; }, 5));
    EXPECT_EQ(first_error, "") << code;
    EXPECT_EQ(text(first, "callsign"), "K1REF");
    // The second request was turned down at the call, so unlike the first it must not be sent
    // later.
    EXPECT_FALSE(called);
    EXPECT_EQ(text(c.ask("get_status"), "callsign"), "K1REF");
  }
}

TEST(Daemon, ACrashedDaemonFailsWhatWaits) {
  // The 5 s delay keeps the request unanswered until the kill.
  Daemon d({"--call", "K1DIE", "--no-traffic", "--test", "--fault-delay-ms", "5000"});
  Client c(d);
  ASSERT_TRUE(c.ready());
  std::string error;
  bool answered = false;
  c.link->request("get_status", {}, [&](const Value&, const std::string& e) {
    error = e;
    answered = true;
  });
  c.station->poll();
  // SIGKILL leaves the daemon no chance to answer or say goodbye; the client has to find out from
  // the broken connection.
  d.stop(SIGKILL);
  EXPECT_TRUE(pump_until(*c.station, [&] { return answered; }));
  EXPECT_FALSE(error.empty());
  EXPECT_FALSE(c.station->connected());
}

TEST(Daemon, StoresSurviveARestart) {
  auto dir =
      std::filesystem::temp_directory_path() / ("pellix-station-test-" + std::to_string(getpid()));
  // A run that broke off may have left a folder under the same process id, and old rows would
  // upset the counts.
  std::filesystem::remove_all(dir);
  std::vector<std::string> args = {"--call", "K1KEP", "--data", dir.string(), "--no-traffic"};
  Daemon d(args);
  int64_t line_id = 0;
  TcpOptions kept;
  kept.seat = "kept";  // the same seat after the restart finds its markers again
  {
    // This client lives in its own block, so it is gone before the daemon stops.
    Client c(d, kept);
    ASSERT_TRUE(c.ready());
    std::string error;
    c.ask("set_marker", Value{{"key", "chat:air:0CQCQCQ"}, {"value", 42}}, &error);
    ASSERT_EQ(error, "");
    c.ask("send_station_chat", Value{{"text", "kept line"}});
    c.ask("chat_post", Value{{"channel", "cq"}, {"text", "kept post"}});
    c.ask("sim_set", Value{{"tx_inhibited", true}});
    c.ask("sim_set", Value{{"tx_inhibited", false}});
    ASSERT_TRUE(c.link->send_chat("W1AW", "kept on air").ok);
    // Repeats until the sent line is listed, and keeps its id to ask for the same line after the
    // restart.
    pump_until(*c.station, [&] {
      for (const Value& row :
           records(c.ask("get_messages", Value{{"include_body", true}}), "messages"))
        if (util::unbase64(text(row, "body_b64")) == "kept on air") line_id = whole(row, "id");
      return line_id > 0;
    });
    ASSERT_GT(line_id, 0);
  }
  d.stop();
  // The same arguments, and so the same data folder, serve the second run.
  d.restart();
  Client c(d, kept);
  ASSERT_TRUE(c.ready());
  Value markers = record(c.ask("get_markers", Value{{"scope", "chat:"}}), "markers");
  EXPECT_EQ(whole(markers, "chat:air:0CQCQCQ"), 42);
  auto seat = records(c.ask("get_station_chat"), "rows");
  ASSERT_EQ(seat.size(), 1u);
  EXPECT_EQ(text(seat[0], "text"), "kept line");
  Value line = record(c.ask("get_message", Value{{"id", line_id}}), "message");
  EXPECT_EQ(util::unbase64(text(line, "body_b64")), "kept on air");
  EXPECT_TRUE(flag(line, "mine"));

  Value rows;
  c.link->on("inet_chat", [&](const Value& v) { rows = v; });
  c.ask("chat_fetch", Value{{"channel", "cq"}, {"after_seq", 0}});
  ASSERT_TRUE(pump_until(*c.station, [&] { return !rows.is_null(); }));
  auto posts = records(rows, "rows");
  ASSERT_FALSE(posts.empty());
  EXPECT_EQ(text(posts.back(), "text"), "kept post");
  // Stopped before the folder is removed, so the daemon no longer uses it.
  d.stop();
  std::filesystem::remove_all(dir);
}

}  // namespace
}  // namespace pellix::station
