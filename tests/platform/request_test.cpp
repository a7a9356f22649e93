/*
 * Checks how a request to the station ends, with FakeLink playing the station under a clock the
 * tests move by hand. ask() reports every outcome through the callback, while send() returns an
 * immediate refusal or error and keeps the callback for real answers. A Reply tells three endings
 * apart: answered, with or without an error, refused by the link, or raised by it. Each request is
 * tied to a Life, and once that is destroyed its callback is not called.
 */
#include "pellix/request.h"

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <vector>

#include "pellix/testing/fake_link.h"

using pellix::Life;
using pellix::Reply;
using pellix::Value;
using pellix::testing::FakeLink;

namespace {

// Every reply a callback was given, in order.
struct Replies {
  std::vector<Reply> got;
  // The callback holds a pointer to this object, so a Replies must stay in place and outlive every
  // delivery it may receive.
  pellix::ReplyFn fn() {
    return [this](const Reply& r) { got.push_back(r); };
  }
};

TEST(Request, AnAnswerComesLaterWithItsResult) {
  FakeLink link;
  Life life;
  Replies replies;
  // Sets up the answer beforehand; it reaches the callback only when deliver() runs.
  link.answer("get_status", Value{{"callsign", "K1ABC"}});
  EXPECT_TRUE(pellix::ask(link, life, "get_status", Value::object(), replies.fn()));
  EXPECT_TRUE(replies.got.empty());  // never inside the call
  link.deliver();
  ASSERT_EQ(replies.got.size(), 1u);
  const Reply& r = replies.got[0];
  EXPECT_TRUE(r.ok());
  EXPECT_TRUE(r.answered());
  EXPECT_EQ(pellix::text(r.result, "callsign"), "K1ABC");
  EXPECT_EQ(r.code, "");
}

// An error from the station is still an answer: answered() is true, and the words are in error.
// The code stays empty, since codes belong to requests that never got an answer.
TEST(Request, AnAnswersErrorIsAnsweredButNotOk) {
  FakeLink link;
  Life life;
  Replies replies;
  link.fail("get_band_table", "no table");
  EXPECT_TRUE(pellix::ask(link, life, "get_band_table", Value::object(), replies.fn()));
  link.deliver();
  ASSERT_EQ(replies.got.size(), 1u);
  const Reply& r = replies.got[0];
  EXPECT_FALSE(r.ok());
  EXPECT_TRUE(r.answered());
  EXPECT_FALSE(r.refused());
  EXPECT_FALSE(r.for_load());
  EXPECT_TRUE(r.result.is_null());
  EXPECT_EQ(r.error, "no table");
  EXPECT_EQ(r.code, "");
}

TEST(Request, ARefusalReachesTheCallbackAtOnceWithItsCode) {
  struct Case {
    const char* code;
    const char* reason;
    const char* want_code;
    bool for_load;
  } cases[] = {
      {"busy", "8 requests are waiting already", "busy", true},
      {"rate", "20 requests were started in the last second", "rate", true},
      {"offline", "the station is not connected", "offline", false},
      {"unknown", "no such command", "unknown", false},
      {"", "", "refused", false},  // a refusal without a code still reads as one
  };
  for (const Case& c : cases) {
    FakeLink link;
    Life life;
    Replies replies;
    link.refuse("get_status", c.code, c.reason);
    // The false result says nothing went out, yet the callback has already run by the time ask()
    // returns.
    EXPECT_FALSE(pellix::ask(link, life, "get_status", Value::object(), replies.fn())) << c.code;
    ASSERT_EQ(replies.got.size(), 1u) << c.code;
    const Reply& r = replies.got[0];
    EXPECT_FALSE(r.ok()) << c.code;
    EXPECT_FALSE(r.answered()) << c.code;
    EXPECT_FALSE(r.raised()) << c.code;
    EXPECT_TRUE(r.refused()) << c.code;
    EXPECT_EQ(r.code, c.want_code);
    EXPECT_EQ(r.for_load(), c.for_load) << c.code;
    EXPECT_EQ(r.error, c.code[0] ? c.reason : "refused");  // the fake's words for no code
    // Moves the clock well on, to show that the one reply stays the only one.
    link.advance(60);
    EXPECT_EQ(replies.got.size(), 1u) << c.code << ": a refused request is never answered";
  }
}

TEST(Request, ARaisedLinkErrorIsAReplyNotAnException) {
  FakeLink link;
  Life life;
  Replies replies;
  // deny() makes the link raise instead of refusing. ask() turns that into a Reply with raised()
  // set and refused() not, so callers need no try block.
  link.deny("set_rig_freq", "set_rig_freq needs \"rig_control\"");
  EXPECT_FALSE(pellix::ask(link, life, "set_rig_freq", Value{{"hz", 7074000}}, replies.fn()));
  ASSERT_EQ(replies.got.size(), 1u);
  const Reply& r = replies.got[0];
  EXPECT_TRUE(r.raised());
  EXPECT_FALSE(r.refused());
  EXPECT_FALSE(r.answered());
  EXPECT_EQ(r.code, "not_allowed");
  EXPECT_EQ(r.error, "set_rig_freq needs \"rig_control\"");

  link.set_state_known(false);  // before the station's state: the link raises as well
  EXPECT_FALSE(pellix::ask(link, life, "get_status", Value::object(), replies.fn()));
  ASSERT_EQ(replies.got.size(), 2u);
  EXPECT_TRUE(replies.got[1].raised());
}

// send() returns a Reply only when nothing went out, whether refused or raised; an empty optional
// means the request is on its way. A caller therefore handles each outcome in exactly one place.
TEST(Request, SendGivesARefusalBackAndNeverCallsTheCallback) {
  FakeLink link;
  Life life;
  Replies replies;
  // Holds for a single request, so the same command can go out further down.
  link.refuse_once("get_status", "busy");
  std::optional<Reply> now = pellix::send(link, life, "get_status", Value::object(), replies.fn());
  ASSERT_TRUE(now);
  EXPECT_EQ(now->code, "busy");
  EXPECT_EQ(now->error, "too many requests are waiting");
  link.deny("chat_post");
  now = pellix::send(link, life, "chat_post", Value::object(), replies.fn());
  ASSERT_TRUE(now);
  EXPECT_TRUE(now->raised());
  EXPECT_EQ(now->error, "not allowed: chat_post");

  link.answer("get_status", Value::object());
  EXPECT_FALSE(pellix::send(link, life, "get_status", Value::object(), replies.fn()));
  link.advance(60);
  ASSERT_EQ(replies.got.size(), 1u);  // the one that went out, and only it
  EXPECT_TRUE(replies.got[0].ok());
}

TEST(Request, NoReplyReachesAnOwnerThatIsGone) {
  FakeLink link;
  // The answer takes one second, which leaves time to destroy the owner while its request is under
  // way.
  link.answer("get_status", Value::object(), 1.0);
  Replies gone_replies, kept_replies;
  Life kept;
  // Held by pointer so that the owner can be ended in the middle of the test.
  auto gone = std::make_unique<Life>();
  pellix::ask(link, *gone, "get_status", Value::object(), gone_replies.fn());
  pellix::ask(link, kept, "get_status", Value::object(), kept_replies.fn());
  Life copy = *gone;  // a copy is an owner of its own, not a way to keep the first alive
  pellix::ask(link, copy, "get_status", Value::object(), kept_replies.fn());
  gone.reset();
  link.advance(2);
  EXPECT_TRUE(gone_replies.got.empty());
  // One reply belongs to kept and one to copy, which was made from the destroyed owner but lives
  // on.
  EXPECT_EQ(kept_replies.got.size(), 2u);
}

}  // namespace
