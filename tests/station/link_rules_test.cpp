// The per-applet rules of the station link, on the in-process station.
#include <gtest/gtest.h>

#include "harness.h"

namespace pellix::station {
namespace {

using testing::access;
using testing::RecordingActions;

// Checks what a link allows one applet: when it may ask, how much and how often, and what becomes
// of requests the station does not answer. The fixture builds an in-process station on a manual
// clock with a fault switch, so time and failures move only when a test moves them. SetUp does not
// poll, so a test calls settle() before its first request, and again to have answers and events
// delivered. A refusal comes back in Sent with a code, while a call the applet may not make at all
// raises LinkError.
class LinkRules : public ::testing::Test {
 protected:
  void SetUp() override {
    SimOptions o;
    o.traffic = false;
    o.clock = clock;
    o.fault_switch = faults;
    client = in_process(o);
    link = client->link_for(access("chat"), actions);
  }
  void settle() { client->poll(); }

  std::shared_ptr<ManualClock> clock = std::make_shared<ManualClock>();
  std::shared_ptr<FaultSwitch> faults = std::make_shared<FaultSwitch>();
  // Declared before the client and the link, so it is destroyed after the link that was given it.
  RecordingActions actions;
  std::unique_ptr<StationClient> client;
  std::unique_ptr<Link> link;
};

TEST_F(LinkRules, CallsBeforeTheStationsStateRaise) {
  // No poll has run yet, so the station's state has not arrived.
  EXPECT_FALSE(client->ready());
  EXPECT_THROW(link->request("get_status", {}, nullptr), LinkError);
  EXPECT_THROW(link->me(), LinkError);
  EXPECT_THROW(link->connected(), LinkError);
  settle();
  EXPECT_TRUE(client->ready());
  EXPECT_TRUE(link->connected());
  EXPECT_EQ(link->me().callsign, "N0CALL");
  EXPECT_GT(link->me().session, 0);
  EXPECT_TRUE(link->me().has_position);
}

TEST_F(LinkRules, NinthWaitingRequestIsBusyAndNeverCalledBack) {
  settle();
  int answered = 0, refused_called = 0;
  // Nothing is polled inside the loop, so all eight are still waiting when the ninth is made.
  for (int i = 0; i < 8; ++i) {
    EXPECT_TRUE(
        link->request("get_status", {}, [&](const Value&, const std::string&) { ++answered; }).ok);
  }
  Sent ninth =
      link->request("get_status", {}, [&](const Value&, const std::string&) { ++refused_called; });
  EXPECT_FALSE(ninth.ok);
  EXPECT_EQ(ninth.code, "busy");
  EXPECT_FALSE(ninth.reason.empty());
  // Another applet has its own count.
  auto other = client->link_for(access("meshcore"), actions);
  EXPECT_TRUE(other->request("get_status", {}, nullptr).ok);
  settle();
  settle();
  EXPECT_EQ(answered, 8);
  // The refusal was already told in `ninth`, so its callback must stay silent.
  EXPECT_EQ(refused_called, 0);
  // The answers have freed the places.
  EXPECT_TRUE(link->request("get_status", {}, nullptr).ok);
}

// Ending a transmission is never held back by the link's own limits nor the station's
// busy faults: a window that has eight readings waiting can still stop a tune.
TEST_F(LinkRules, AStopGoesPastBusyRateAndFaults) {
  PressMark press;
  auto rig = client->link_for(access("rig", {}, &press), actions);
  settle();
  // Fills the link's eight places, so that an ordinary request is refused even with a press.
  for (int i = 0; i < 8; ++i) ASSERT_TRUE(rig->request("rig_status", {}, nullptr).ok);
  press.set = true;
  EXPECT_EQ(rig->request("set_rig_power", Value{{"watts", 20}}, nullptr).code, "busy");
  EXPECT_TRUE(rig->request("stop_rig_control", {}, nullptr).ok);
  // With the eight readings this is well past twenty requests while the clock stands still, so the
  // rate limit would apply as well.
  for (int i = 0; i < 20; ++i) rig->request("stop_rig_control", {}, nullptr);
  EXPECT_TRUE(rig->request("stop_rig_control", {}, nullptr).ok);
  // Still only on a press.
  press.set = false;
  EXPECT_EQ(rig->request("stop_rig_control", {}, nullptr).code, "press");

  // A station whose faults refuse everything as busy.
  SimOptions o;
  o.traffic = false;
  o.clock = clock;
  // This station refuses with nothing waiting on the link, which sets its own busy apart from the
  // link's count of eight.
  o.faults.busy = 1;
  auto busy = in_process(o);
  auto busy_rig = busy->link_for(access("rig", {}, &press), actions);
  busy->poll();
  press.set = true;
  EXPECT_EQ(busy_rig->request("set_rig_power", Value{{"watts", 20}}, nullptr).code, "busy");
  EXPECT_TRUE(busy_rig->request("stop_rig_control", {}, nullptr).ok);
}

// The simulated station's switches name the rig files it has, for the Radio place's list.
TEST_F(LinkRules, TheSwitchesListTheStationsRigFiles) {
  settle();
  Value got;
  ASSERT_TRUE(
      link->request("sim_get", {}, [&](const Value& r, const std::string&) { got = r; }).ok);
  settle();
  auto files = records(got, "rig_files");
  ASSERT_GE(files.size(), 2u);
  // The first entry is the rig file the station is using now.
  EXPECT_EQ(text(files[0], "rig_file"), text(got, "rig"));
  bool ridgeline = false;
  for (const Value& f : files)
    ridgeline = ridgeline || (text(f, "rig_file") == "ridgeline-r20.ini" &&
                              text(f, "rig_name") == "Ridgeline R-20");
  EXPECT_TRUE(ridgeline);
}

TEST_F(LinkRules, TwentyFirstInOneSecondIsRate) {
  settle();
  int refused_called = 0;
  for (int i = 0; i < 20; ++i) {
    ASSERT_TRUE(link->request("get_status", {}, nullptr).ok) << i;
    // Keeps the count of waiting requests at zero; otherwise the ninth would be "busy" and the
    // rate limit would not be reached.
    settle();  // answered, so nothing waits
    // Twenty steps of 10 ms make 200 ms, so the next request still falls within the same second.
    clock->advance(10);
  }
  Sent sent =
      link->request("get_status", {}, [&](const Value&, const std::string&) { ++refused_called; });
  EXPECT_FALSE(sent.ok);
  EXPECT_EQ(sent.code, "rate");
  // Moves all twenty out of the last second.
  clock->advance(1000);
  EXPECT_TRUE(link->request("get_status", {}, nullptr).ok);
  settle();
  EXPECT_EQ(refused_called, 0);
}

TEST_F(LinkRules, EveryAcceptedRequestIsAnsweredOnceAfterRequestReturned) {
  settle();
  // True only while request() is running, so a callback that fires from inside it is caught.
  bool inside = false;
  std::vector<int> count(6, 0);
  const char* cmds[] = {
      "get_status", "get_net", "no_such_on_station", "get_markers", "get_mailserver_status",
      "sim_get"};
  for (int i = 0; i < 6; ++i) {
    inside = true;
    Sent sent = link->request(cmds[i], {}, [&, i](const Value& result, const std::string& error) {
      EXPECT_FALSE(inside) << "answered inside request";
      // An answer is either an object with no error, or an error with a null result.
      EXPECT_TRUE(error.empty() ? result.is_object() : result.is_null());
      ++count[i];
    });
    inside = false;
    // The third command is the one expected here: it ends at -1, and a callback after the refusal
    // would raise it to 0.
    if (!sent.ok) count[i] = -1;  // unknown to the link: refused, so never answered
  }
  // More polls than the answers need, so that a second answer to the same request would show in
  // the counts.
  for (int n = 0; n < 3; ++n) settle();
  EXPECT_EQ(count, (std::vector<int>{1, 1, -1, 1, 1, 1}));
}

TEST_F(LinkRules, RefusalsAndRaisedErrors) {
  settle();
  PressMark press;
  auto refused = client->link_for(access("chat", {"station_chat", "rig_control"}), actions);
  auto rig = client->link_for(access("rig", {}, &press), actions);

  Sent unknown = link->request("format_disk", {}, nullptr);
  EXPECT_EQ(unknown.code, "unknown");
  // A missing grant raises, unlike an unknown command, which comes back as a code.
  EXPECT_THROW(refused->request("get_station_chat", {}, nullptr), LinkError);
  EXPECT_THROW(refused->request("set_rig_freq", Value{{"hz", 7074000}}, nullptr), LinkError);
  EXPECT_TRUE(link->request("get_station_chat", {}, nullptr).ok);
  EXPECT_THROW(link->on("no_such_event", [](const Value&) {}), LinkError);
  EXPECT_THROW(link->compose_mail("0CQCQCQ", "", ""), LinkError);
  EXPECT_THROW(link->compose_mail("a b", "", ""), LinkError);
  // An empty recipient is allowed and leaves the address open, while one that is not a callsign
  // raises.
  EXPECT_TRUE(link->compose_mail("", "hi", "there").ok);
  EXPECT_TRUE(link->compose_mail("w1aw", "", "").ok);
  // The callsign reaches the client's actions in capitals.
  EXPECT_EQ(actions.calls.back(), "compose_mail W1AW");

  Sent no_press = rig->request("set_rig_freq", Value{{"hz", 7074000}}, nullptr);
  EXPECT_FALSE(no_press.ok);
  EXPECT_EQ(no_press.code, "press");
  // The mark is read at each request, so the same link now accepts what it has just refused.
  press.set = true;
  EXPECT_TRUE(rig->request("set_rig_freq", Value{{"hz", 7074000}}, nullptr).ok);
  settle();
}

TEST_F(LinkRules, ListenersGetEventsUntilTakenOff) {
  settle();
  int markers = 0;
  Handle h = link->on("marker", [&](const Value&) { ++markers; });
  link->request("set_marker", Value{{"key", "chat:seat"}, {"value", 5}}, nullptr);
  settle();
  // Taken off before the second change, so only the first one is counted.
  h.off();
  link->request("set_marker", Value{{"key", "chat:seat"}, {"value", 6}}, nullptr);
  settle();
  EXPECT_EQ(markers, 1);
}

TEST_F(LinkRules, DroppedLinkAnswersWhatWaitsAndComesBack) {
  settle();
  std::vector<bool> link_events;
  // The returned Handle is not kept, and the listener is still expected to hear both events.
  link->on("link", [&](const Value& d) { link_events.push_back(flag(d, "connected")); });
  // Answers are held for 500 ms on a clock that does not move, so the three requests below are
  // still waiting when the link drops.
  faults->set(Value{{"delay_ms", 500}});
  settle();
  std::vector<std::string> errors;
  for (int i = 0; i < 3; ++i) {
    link->request("get_status", {},
                  [&](const Value&, const std::string& e) { errors.push_back(e); });
  }
  faults->set(Value{{"drop_link_ms", 2000}, {"delay_ms", 0}});
  settle();
  EXPECT_FALSE(link->connected());
  // Each waiting request is answered with an error at the drop, not left until the link is back.
  ASSERT_EQ(errors.size(), 3u);
  for (auto& e : errors) EXPECT_FALSE(e.empty());
  EXPECT_EQ(link->request("get_status", {}, nullptr).code, "offline");
  // One millisecond past the 2000 of the drop.
  clock->advance(2001);
  settle();
  EXPECT_TRUE(link->connected());
  EXPECT_EQ(link_events, (std::vector<bool>{false, true}));
  bool ok = false;
  link->request("get_status", {},
                [&](const Value& r, const std::string&) { ok = text(r, "callsign") == "N0CALL"; });
  settle();
  EXPECT_TRUE(ok);
}

}  // namespace
}  // namespace pellix::station

namespace pellix::station {
namespace {

// Uses no fixture, because the station must refuse as busy from its very start.
TEST(LinkFaults, RefusalsFromTheStationAndLostAnswers) {
  auto clock = std::make_shared<ManualClock>();
  SimOptions o;
  o.traffic = false;
  o.clock = clock;
  o.faults.busy = 1;
  auto faults = std::make_shared<FaultSwitch>();
  o.fault_switch = faults;
  auto client = in_process(o);
  testing::RecordingActions actions;
  auto link = client->link_for(testing::access("chat"), actions);
  client->poll();
  int called = 0;
  Sent sent = link->request("get_status", {}, [&](const Value&, const std::string&) { ++called; });
  // The station's refusal arrives in Sent just like the link's own, and the callback is not called
  // for it.
  EXPECT_EQ(sent.code, "busy");

  // Answers lost: the link gives up on them after its time limit, with an error.
  faults->set(Value{{"busy", 0}, {"drop", 1}});
  client->poll();
  std::string error;
  ASSERT_TRUE(link->request("get_status", {},
                            [&](const Value& r, const std::string& e) {
                              EXPECT_TRUE(r.is_null());
                              error = e;
                              ++called;
                            })
                  .ok);
  // At 59 seconds the link still waits, and at 61 it has given up: the limit lies between the two.
  clock->advance(59000);
  client->poll();
  EXPECT_EQ(called, 0);
  clock->advance(2000);
  client->poll();
  // One call in all, with a null result and an error, since the refused request added none.
  EXPECT_EQ(called, 1);
  EXPECT_FALSE(error.empty());
}

}  // namespace
}  // namespace pellix::station
