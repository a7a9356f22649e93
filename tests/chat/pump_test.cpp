// The request pump: at most five reads out, twenty handled per pump, lost answers given up,
// load refusals tried again from the head, other refusals answered at once.
#include <gtest/gtest.h>

#include "pellix/testing/fake_link.h"
#include "station.h"

using pellix::Value;
using pellix::chat::Pump;
using pellix::testing::FakeLink;

namespace {

struct Answers {
  std::vector<std::string> got;  // "cmd:ok" or "cmd:the error"
  pellix::chat::lines::Reply for_(std::string cmd) {
    // Captures this, so the Answers object must stay in place for as long as a reply may still
    // come.
    return [this, cmd](const Value& result, const std::string& error) {
      // Only an empty error together with an object counts as "ok". A null result without an error
      // would be recorded as the command and a bare colon.
      got.push_back(cmd + ":" + (error.empty() && result.is_object() ? "ok" : error));
    };
  }
};

}  // namespace

TEST(Pump, TwentyReadsAtOnceGoOutFiveAtATime) {
  FakeLink link;
  Pump pump(link);
  Answers a;
  // Each ask pumps by itself, so the first five leave during the loop and the other fifteen queue.
  for (int i = 0; i < 20; ++i) pump.ask("get_status", Value::object(), a.for_("get_status"));
  EXPECT_EQ(link.count("get_status"), 5);
  EXPECT_EQ(pump.queued(), 15u);
  ASSERT_TRUE(link.respond("get_status", Value::object()));
  link.deliver();
  EXPECT_EQ(a.got.size(), 1u);
  pump.pump();  // each answer lets one more out
  // Five went out before and one was answered, so a sixth follows and five are out again.
  EXPECT_EQ(link.count("get_status"), 6);
  EXPECT_EQ(pump.outstanding(), 5u);
}

TEST(Pump, ALostAnswerGivesItsPlaceBackAfterTenSeconds) {
  FakeLink link;
  // The link takes these requests but never answers them, so only the clock can free their places.
  link.never("get_net");
  Pump pump(link);
  Answers a;
  for (int i = 0; i < 6; ++i) pump.ask("get_net", Value::object(), a.for_("get_net"));
  EXPECT_EQ(link.count("get_net"), 5);
  link.advance(9.9);
  pump.pump();
  EXPECT_EQ(link.count("get_net"), 5);
  // Brings the wait to exactly ten seconds, which is enough to give up.
  link.advance(0.1);
  pump.pump();
  EXPECT_EQ(link.count("get_net"), 6);
  // All five were given up together, leaving the sixth as the only one out. A caller that must
  // notice a lost answer needs a time limit of its own.
  EXPECT_EQ(pump.outstanding(), 1u);
  EXPECT_TRUE(a.got.empty());  // giving up answers nothing
}

TEST(Pump, ABusyRefusalStaysFirstAndGoesOutOnALaterPump) {
  FakeLink link;
  link.answer("*", Value::object());
  link.refuse_once("get_net", "busy");
  Pump pump(link);
  Answers a;
  pump.ask("get_net", Value::object(), a.for_("get_net"));
  // The refused try does not count as sent; the request is back in the queue and its reply has not
  // been called.
  EXPECT_EQ(link.count("get_net"), 0);
  EXPECT_EQ(pump.queued(), 1u);
  EXPECT_TRUE(a.got.empty());
  pump.ask("get_status", Value::object(), a.for_("get_status"));  // the next pump
  std::vector<std::string> order;
  // The link also lists refused tries, so only the sent ones show the real order.
  for (const auto& r : link.requests())
    if (r.sent) order.push_back(r.cmd);
  EXPECT_EQ(order, (std::vector<std::string>{"get_net", "get_status"}));
  link.deliver();
  EXPECT_EQ(a.got, (std::vector<std::string>{"get_net:ok", "get_status:ok"}));
}

TEST(Pump, OtherRefusalsAndRaisedErrorsAreAnsweredAtOnce) {
  FakeLink link;
  link.deny("get_station_chat", "station chat is not allowed");
  link.refuse("chat_fetch", "unknown", "no such command");
  Pump pump(link);
  Answers a;
  pump.ask("get_station_chat", Value::object(), a.for_("get_station_chat"));
  pump.ask("chat_fetch", Value::object(), a.for_("chat_fetch"));
  EXPECT_EQ(a.got, (std::vector<std::string>{"get_station_chat:station chat is not allowed",
                                             "chat_fetch:no such command"}));
  EXPECT_EQ(pump.queued(), 0u);
  EXPECT_EQ(pump.outstanding(), 0u);
  // Without a reply to call, the returned Sent is the one place where the refusal, its code and
  // its reason can be seen.
  pellix::Sent now = pump.ask_now("get_station_chat", Value::object());
  EXPECT_FALSE(now.ok);
  EXPECT_EQ(now.code, "not_allowed");
  EXPECT_EQ(now.reason, "station chat is not allowed");

  // Sent at once: ask_now gives the refusal to its reply too, send_now only returns it.
  a.got.clear();
  EXPECT_FALSE(pump.ask_now("chat_fetch", Value::object(), a.for_("ask_now")));
  EXPECT_FALSE(pump.send_now("chat_fetch", Value::object(), a.for_("send_now")));
  EXPECT_EQ(a.got, (std::vector<std::string>{"ask_now:no such command"}));
  link.answer("chat_fetch", Value::object());
  EXPECT_TRUE(pump.send_now("chat_fetch", Value::object(), a.for_("send_now")));
  link.deliver();
  EXPECT_EQ(a.got, (std::vector<std::string>{"ask_now:no such command", "send_now:ok"}));
}

TEST(Pump, TwentyItemsAreHandledPerPumpAtMost) {
  FakeLink link;
  link.refuse("chat_fetch", "offline");
  Pump pump(link);
  Answers a;
  // An answer that asks again from inside the pump joins the same turn.
  for (int i = 0; i < 25; ++i) pump.ask("chat_fetch", Value::object(), nullptr);
  // An "offline" refusal is final, unlike "busy", so nothing stays queued between the asks.
  EXPECT_EQ(link.requests().size(), 25u);  // each ask pumps, each refusal answers at once
  pump.ask("chat_fetch", Value::object(), [&](const Value&, const std::string&) {
    for (int i = 0; i < 30; ++i) pump.ask("chat_fetch", Value::object(), nullptr);
  });
  // The 26th ask is the first of its pump's twenty items. Its reply queues 30 more, and the same
  // pump handles 19 of them: 26 + 19 = 45 requests, with 30 - 19 = 11 left. If the inner asks
  // started pumps of their own, the limit would not hold.
  EXPECT_EQ(link.requests().size(), 26u + 19u);
  EXPECT_EQ(pump.queued(), 11u);
}

TEST(Pump, AnswersAfterThePumpIsGoneAreDropped) {
  FakeLink link;
  bool called = false;
  {
    // The inner scope ends while the request is still out. The link outlives the pump and delivers
    // afterwards, so the pump's end has to cut the way back to the callback.
    Pump pump(link);
    pump.ask("get_status", Value::object(),
             [&](const Value&, const std::string&) { called = true; });
  }
  link.respond("get_status", Value::object());
  link.deliver();
  EXPECT_FALSE(called);
}
