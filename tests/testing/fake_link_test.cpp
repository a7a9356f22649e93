/*
 * Exercises a link whose answers are scripted by request name and whose clock the tests move by
 * hand. Scripts are set first, then request() returns at once with a Sent that tells acceptance or
 * a refusal code, and the answer itself reaches the callback later, through deliver(), advance()
 * or respond(). deliver() runs one round of due answers, while advance() also follows requests
 * made inside callbacks. Requests and actions are recorded as they are made, so a test can read
 * back what was asked, including calls that were turned down.
 */
#include "pellix/testing/fake_link.h"

#include <gtest/gtest.h>

using namespace pellix;
using namespace pellix::testing;

namespace {

// What one request got back.
struct Got {
  // Counts callbacks, so a missing answer can be told from one that came with a null result.
  int calls = 0;
  Value result;
  std::string error;
  // Link time read inside the callback, which is when the answer arrived and not when it was asked
  // for.
  double at = 0;
};

// The returned callback holds references to both arguments, so they must outlive any answer still
// waiting. If one Got serves several requests, the counter adds up while result, error and time
// keep the latest answer.
Answer into(Got& g, FakeLink& link) {
  return [&g, &link](const Value& r, const std::string& e) {
    ++g.calls;
    g.result = r;
    g.error = e;
    g.at = link.now();
  };
}

TEST(FakeLink, AnswersComeLaterNeverInsideRequest) {
  FakeLink link;
  link.answer("get_messages", {{"rows", Value::array()}});
  Got g;
  Sent s = link.request("get_messages", {{"after", 5}}, into(g, link));
  // Acceptance only: ok is already true here although no answer has come.
  EXPECT_TRUE(s.ok);
  EXPECT_EQ(g.calls, 0);
  link.deliver();
  EXPECT_EQ(g.calls, 1);
  EXPECT_EQ(g.result, Value({{"rows", Value::array()}}));
  EXPECT_EQ(g.error, "");
  link.deliver();
  EXPECT_EQ(g.calls, 1);  // once only
  // ASSERT stops the test on a null pointer, which the dereference below could not survive.
  ASSERT_NE(link.last("get_messages"), nullptr);
  EXPECT_EQ(link.last_params("get_messages"), Value({{"after", 5}}));
  EXPECT_TRUE(link.last("get_messages")->answered);
}

TEST(FakeLink, DelayedNeverErrorAndHeldAnswers) {
  FakeLink link;
  // Taken before the requests, so that the delay can be measured from the moment they are sent.
  double t0 = link.now();
  link.answer("slow", {{"ok", true}}, 2.0);
  link.never("lost");
  link.fail("bad", "no such rig");
  Got slow, lost, bad, held;
  link.request("slow", {}, into(slow, link));
  link.request("lost", {}, into(lost, link));
  link.request("bad", {}, into(bad, link));
  // A name with no script is accepted and held until respond() answers it by hand.
  link.request("unscripted", {}, into(held, link));

  // Stops 0.1 short of the delayed answer, while the failure has no delay and arrives in the same
  // step.
  link.advance(1.9);
  EXPECT_EQ(slow.calls, 0);
  EXPECT_EQ(bad.calls, 1);
  EXPECT_TRUE(bad.result.is_null());
  EXPECT_EQ(bad.error, "no such rig");
  // The clock ends at 2.1, past the due time of 2.0. A clock that jumped straight to the end would
  // give 2.1 inside the callback.
  link.advance(0.2);
  EXPECT_EQ(slow.calls, 1);
  EXPECT_DOUBLE_EQ(slow.at - t0, 2.0);  // the clock reads the answer's time
  link.advance(100);
  EXPECT_EQ(lost.calls, 0);
  EXPECT_EQ(held.calls, 0);
  // The two still open are "lost" and "unscripted"; time alone answers neither.
  EXPECT_EQ(link.waiting(), 2);

  // respond() runs the callback before it returns, so the result is checked with no deliver() in
  // between.
  EXPECT_TRUE(link.respond("unscripted", {{"n", 1}}));
  EXPECT_EQ(held.result, Value({{"n", 1}}));
  EXPECT_FALSE(link.respond("unscripted", {}));  // none waits now
  EXPECT_FALSE(link.respond("lost", {}));        // never means never
}

TEST(FakeLink, OneShotScriptsComeFirstThenTheStandingOne) {
  FakeLink link;
  // The standing answer is scripted before the one-shots, so the order of the scripting calls
  // cannot be what puts them first.
  link.answer("rig_status", {{"n", 0}});
  link.answer_once("rig_status", {{"n", 1}});
  link.fail_once("rig_status", "timeout");
  // Results and errors go into one list, which shows the order across both kinds: the one-shots in
  // the order they were scripted, then the standing answer.
  std::vector<std::string> seen;
  for (int i = 0; i < 3; ++i)
    link.request("rig_status", {}, [&](const Value& r, const std::string& e) {
      seen.push_back(e.empty() ? dump(r) : e);
    });
  link.deliver();
  EXPECT_EQ(seen, (std::vector<std::string>{R"({"n":1})", "timeout", R"({"n":0})"}));

  // The reply is computed from the parameters of the request, here wrapping {"x": 2} under "got".
  link.answer_with("echo", [](const Value& p) { return Reply::ok({{"got", p}}); });
  Got g;
  link.request("echo", {{"x", 2}}, into(g, link));
  link.deliver();
  EXPECT_EQ(g.result["got"]["x"], 2);
}

TEST(FakeLink, DeliverIsOneRoundAdvanceFollowsChains) {
  FakeLink link;
  link.answer("page", Value::object());
  int pages = 0;
  // A std::function and not auto, because the lambda has to call itself by name.
  std::function<void()> ask = [&] {
    link.request("page", {}, [&](const Value&, const std::string&) {
      // The bound ends the chain: the fifth answer asks for nothing more, which lets advance(0)
      // finish.
      if (++pages < 5) ask();
    });
  };
  ask();
  link.deliver();
  EXPECT_EQ(pages, 1);  // the next page waits for the next round
  // No time passes, yet answers due now are followed through: page 1 came from deliver(), pages 2
  // to 5 come here.
  link.advance(0);
  EXPECT_EQ(pages, 5);
}

TEST(FakeLink, RefusalsNeverCallBack) {
  FakeLink link;
  // Shared by all the requests below, so a single count of zero at the end covers every one of
  // them.
  Got g;
  link.refuse("chat_post", "busy");
  Sent s = link.request("chat_post", {}, into(g, link));
  EXPECT_FALSE(s.ok);
  EXPECT_EQ(s.code, "busy");
  EXPECT_FALSE(s.reason.empty());

  link.set_connected(false);
  s = link.request("rig_status", {}, into(g, link));
  EXPECT_EQ(s.code, "offline");

  // The link must be up again, or the denied request might meet the offline refusal first.
  link.set_connected(true);
  link.deny("send_station_chat");
  // A denied command throws, unlike the refusals above, which come back as a code.
  EXPECT_THROW(link.request("send_station_chat", {}, into(g, link)), LinkError);

  // Once a list is given, a name outside it is refused as unknown instead of being held for
  // respond().
  link.known_commands({"rig_status"});
  EXPECT_EQ(link.request("no_such", {}, into(g, link)).code, "unknown");

  link.advance(10);
  EXPECT_EQ(g.calls, 0);
  EXPECT_EQ(link.count("chat_post"), 0);  // refused: recorded but not sent
  // One each for chat_post, rig_status, send_station_chat and no_such, so the request that threw
  // is recorded too.
  EXPECT_EQ(link.requests().size(), 4u);
}

TEST(FakeLink, RealLimitsBusyAtEightWaitingRateAtTwentyASecond) {
  FakeLink link;
  link.real_limits();
  // Requests that are never answered stay waiting, so eight of them fill the link and the ninth is
  // busy.
  link.never("poll");
  for (int i = 0; i < 8; ++i) EXPECT_TRUE(link.request("poll", {}, nullptr).ok) << i;
  EXPECT_EQ(link.request("poll", {}, nullptr).code, "busy");

  // A second link starts with no requests counted against its rate.
  FakeLink quick;
  quick.real_limits();
  quick.answer("ping", Value::object());
  for (int i = 0; i < 20; ++i) {
    EXPECT_TRUE(quick.request("ping", {}, nullptr).ok) << i;
    // Runs after requests 5, 10, 15 and 20, so at most five wait at once and only 0.4 seconds pass
    // in all.
    if (i % 5 == 4) quick.advance(0.1);  // answered, so never 8 waiting
  }
  EXPECT_EQ(quick.request("ping", {}, nullptr).code, "rate");
  // The clock is now at 1.1 and the first five requests were sent at 0, so they no longer count
  // towards the twenty.
  quick.advance(0.7);  // the first ones are more than a second old now
  EXPECT_TRUE(quick.request("ping", {}, nullptr).ok);
}

TEST(FakeLink, RadioCommandsNeedThePressMark) {
  FakeLink link;
  PressMark mark;
  // The link keeps the address and reads the mark at request time, so the mark must stay alive
  // while requests are made.
  link.watch_press(&mark);
  link.needs_press({"set_rig_freq"});
  // Scripted before the refused attempt, which must not use it up.
  link.answer_once("set_rig_freq", Value::object());
  EXPECT_EQ(link.request("set_rig_freq", {{"hz", 7074000}}, nullptr).code, "press");
  mark.set = true;
  EXPECT_TRUE(link.request("set_rig_freq", {{"hz", 7074000}}, nullptr).ok);
  EXPECT_TRUE(link.last("set_rig_freq")->pressed);
  link.deliver();
  EXPECT_TRUE(link.last("set_rig_freq")->answered);  // the one-shot answer was kept for it
}

TEST(FakeLink, StateNotKnownYetRaises) {
  // Each call against the real link: tests/station/fake_agrees_test.cpp.
  FakeLink link;
  link.set_state_known(false);
  EXPECT_THROW(link.request("rig_status", {}, nullptr), LinkError);
  EXPECT_THROW(link.me(), LinkError);
  EXPECT_THROW(link.connected(), LinkError);
  EXPECT_THROW(link.send_chat("N0CALL", "hi"), LinkError);
  // Listening, navigating and reading the clock need no station state, so they work before it is
  // known.
  EXPECT_NO_THROW(link.on("chat", [](const Value&) {}));
  EXPECT_NO_THROW(link.navigate("radio"));
  EXPECT_NO_THROW(link.now());
  link.set_state_known(true);
  EXPECT_EQ(link.me().callsign, "N0CALL");
  EXPECT_TRUE(link.connected());
}

TEST(FakeLink, AOneShotScriptWaitsOutARefusalOfTheLink) {
  FakeLink link;
  link.answer_once("get_status", Value{{"n", 1}});
  link.set_connected(false);
  EXPECT_EQ(link.request("get_status", {}, nullptr).code, "offline");
  link.set_connected(true);
  Value got;
  link.request("get_status", {}, [&](const Value& r, const std::string&) { got = r; });
  link.deliver();
  // Nothing but the callback writes got, so a match also proves that the answer was delivered.
  EXPECT_EQ(got, (Value{{"n", 1}}));
}

TEST(FakeLink, EventsReachLiveListenersOnly) {
  FakeLink link;
  int a = 0, b = 0;
  Handle ha = link.on("chat", [&](const Value& d) { a += static_cast<int>(number(d, "n")); });
  // Declared ahead of the assignment so that the listener can capture it; it holds the live handle
  // by the time an event arrives.
  Handle hb;
  hb = link.on("chat", [&](const Value&) {
    ++b;
    hb.off();  // a listener may take itself off
  });
  link.emit("chat", {{"n", 2}});
  link.emit("chat", {{"n", 3}});
  link.emit("rig", {{"n", 100}});
  // 2 + 3 from the two chat events; the 100 went out under another name and is not added.
  EXPECT_EQ(a, 5);
  EXPECT_EQ(b, 1);
  ha.off();
  link.emit("chat", {{"n", 3}});
  EXPECT_EQ(a, 5);
  EXPECT_EQ(link.listeners("chat"), 0);

  // From here on, listening for a name outside this list throws.
  link.known_events({"chat", "rig"});
  EXPECT_THROW(link.on("no_such", [](const Value&) {}), LinkError);
  EXPECT_NO_THROW(link.on("rig", [](const Value&) {}));
}

TEST(FakeLink, StationsMoveTheirRevision) {
  FakeLink link;
  int64_t r0 = link.rev("stations");
  link.set_stations({{"K1ABC", "FN42", 3.5, 1000}});
  // Only a change is checked, not a direction or a step size.
  EXPECT_NE(link.rev("stations"), r0);
  ASSERT_EQ(link.stations().size(), 1u);
  EXPECT_EQ(link.stations()[0].snr, 3.5);
}

TEST(FakeLink, ActionsAreRecordedWithScriptedResults) {
  FakeLink link;
  EXPECT_TRUE(link.send_chat("K1ABC", "hello").ok);
  link.action_result("open_station", Done::no("not heard"));
  EXPECT_EQ(link.open_station("K1ABC").reason, "not heard");
  link.action_raises("navigate", "this client cannot");
  EXPECT_THROW(link.navigate("waiting"), LinkError);

  // compose_mail takes a callsign or nothing, as the client does.
  EXPECT_TRUE(link.compose_mail("K1ABC/P", "", "body").ok);
  EXPECT_TRUE(link.compose_mail("", "", "body").ok);
  EXPECT_THROW(link.compose_mail("Bob's node", "", "body"), LinkError);

  link.set_friend("K1ABC", true);
  EXPECT_TRUE(link.is_friend("K1ABC"));
  link.station_test_result(StationTest::self_test, {{"state", "running"}});
  EXPECT_EQ(link.station_test(StationTest::self_test, nullptr)["state"], "running");
  // With no scripted result a station test reports ok.
  EXPECT_EQ(link.station_test(StationTest::self_test_start, nullptr)["ok"], true);

  ASSERT_NE(link.last_action("send_chat"), nullptr);
  EXPECT_EQ(link.last_action("send_chat")->args, (std::vector<std::string>{"K1ABC", "hello"}));
  // Two accepted calls and the one that threw: an action is recorded even when its arguments are
  // rejected.
  EXPECT_EQ(link.actions("compose_mail").size(), 3u);
}

}  // namespace
