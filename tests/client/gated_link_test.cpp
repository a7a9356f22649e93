// The applet's link as the client hands it out.
#include <gtest/gtest.h>

#include <memory>

#include "host/gated_link.h"
#include "pellix/testing/fake_link.h"

namespace pellix::client {
namespace {

struct Gated {
  Gated() {
    auto inner = std::make_unique<testing::FakeLink>();
    fake = inner.get();
    gate->guard = [](const std::function<void()>& fn) { fn(); };
    link = std::make_unique<GatedLink>(std::move(inner), gate);
  }
  testing::FakeLink* fake;
  std::shared_ptr<Gate> gate = std::make_shared<Gate>();
  std::unique_ptr<GatedLink> link;
};

// The answers a request that never goes out is holding: each keeps what it captured alive.
TEST(GatedLink, KeepsNoAnswerOfARequestThatRaisedOrWasRefused) {
  Gated g;
  auto held = std::make_shared<int>(0);
  auto ask = [&] {
    return g.link->request("get_status", {}, [held](const Value&, const std::string&) {});
  };
  // An applet polling before the station's state is known, for a whole session.
  g.fake->set_state_known(false);
  for (int i = 0; i < 1000; ++i) EXPECT_THROW(ask(), LinkError);
  EXPECT_EQ(held.use_count(), 1);
  g.fake->set_state_known(true);
  g.fake->set_connected(false);
  EXPECT_EQ(ask().code, "offline");
  EXPECT_EQ(held.use_count(), 1);
  // One that went out holds its answer until it comes, then lets it go.
  g.fake->set_connected(true);
  g.fake->answer("get_status", Value::object());
  EXPECT_TRUE(ask().ok);
  EXPECT_EQ(held.use_count(), 2);
  g.fake->deliver();
  EXPECT_EQ(held.use_count(), 1);
}

}  // namespace
}  // namespace pellix::client
