// The test double of the station link against the real one: what raises before the
// station's state is known, and which refusal wins when several apply. Applet tests run on
// FakeLink, so wherever the two differ an applet can pass its tests and fail on a station.
#include <gtest/gtest.h>

#include <functional>

#include "harness.h"
#include "pellix/testing/fake_link.h"

namespace pellix::station {
namespace {

using testing::access;
using testing::RecordingActions;

struct Op {
  const char* name;
  std::function<void(Link&)> call;
  bool raises;  // before the station's state is known
};

const Op kOps[] = {
    {"request", [](Link& l) { l.request("get_status", {}, nullptr); }, true},
    {"on", [](Link& l) { l.on("chat", [](const Value&) {}); }, false},
    {"now", [](Link& l) { l.now(); }, false},
    {"time_ms", [](Link& l) { l.time_ms(); }, false},
    {"connected", [](Link& l) { l.connected(); }, true},
    {"me", [](Link& l) { l.me(); }, true},
    {"radio", [](Link& l) { l.radio(); }, true},
    {"stations", [](Link& l) { l.stations(); }, true},
    {"rev", [](Link& l) { l.rev("stations"); }, true},
    {"send_chat", [](Link& l) { l.send_chat("W1AW", "hi"); }, true},
    {"stop_message", [](Link& l) { l.stop_message(5, "W1AW"); }, true},
    {"navigate", [](Link& l) { l.navigate("radio"); }, false},
    {"open_applet", [](Link& l) { l.open_applet("chat", Value::object()); }, false},
    {"open_station", [](Link& l) { l.open_station("W1AW"); }, false},
    {"show_on_map", [](Link& l) { l.show_on_map("W1AW"); }, false},
    {"compose_mail", [](Link& l) { l.compose_mail("W1AW", "s", "b"); }, false},
    {"friend", [](Link& l) { l.friend_("W1AW"); }, false},
    {"is_friend", [](Link& l) { l.is_friend("W1AW"); }, false},
    {"offer_contact_log", [](Link& l) { l.offer_contact_log("W1AW"); }, false},
    {"updates", [](Link& l) { l.updates(); }, true},
    {"update", [](Link& l) { l.update("applet", "chat"); }, true},
    {"check_updates", [](Link& l) { l.check_updates(); }, true},
    {"station_test", [](Link& l) { l.station_test(StationTest::self_test, Value::object()); },
     true},
};

bool raises(const Op& op, Link& link) {
  try {
    op.call(link);
    return false;
  } catch (const LinkError&) {
    return true;
  }
}

class FakeAgrees : public ::testing::Test {
 protected:
  void SetUp() override {
    SimOptions o;
    o.traffic = false;
    o.clock = clock;
    o.log = [](const std::string&) {};
    o.fault_switch = faults;
    client = in_process(o);
    real = client->link_for(access("rig", {"rig_control"}), actions);
    // The fake told what the real link knows of these commands.
    fake.known_commands({"get_status", "set_rig_freq", "rig_update"});
    fake.deny("set_rig_freq");  // its `asks` entry was refused
    fake.needs_press({"set_rig_freq", "rig_update"});
    fake.answer("*", Value::object());
  }

  std::shared_ptr<ManualClock> clock = std::make_shared<ManualClock>();
  std::shared_ptr<FaultSwitch> faults = std::make_shared<FaultSwitch>();
  RecordingActions actions;
  std::unique_ptr<StationClient> client;
  std::unique_ptr<Link> real;
  pellix::testing::FakeLink fake;
};

TEST_F(FakeAgrees, OnWhatRaisesBeforeTheStationsStateIsKnown) {
  ASSERT_FALSE(client->ready());
  fake.set_state_known(false);
  for (const Op& op : kOps) {
    EXPECT_EQ(raises(op, *real), op.raises) << "real link: " << op.name;
    EXPECT_EQ(raises(op, fake), op.raises) << "FakeLink: " << op.name;
  }
}

TEST_F(FakeAgrees, OnWhichRefusalComesFirstWhileTheLinkIsDown) {
  client->poll();
  faults->set(Value{{"drop_link_ms", 5000}});
  client->poll();
  ASSERT_FALSE(real->connected());
  fake.set_connected(false);

  struct Case {
    const char* cmd;
    Value params;
    const char* code;  // "raise": request() throws
  } cases[] = {
      {"no_such_command", Value::object(), "unknown"},    // the command before the link
      {"set_rig_freq", Value{{"hz", 7074000}}, "raise"},  // its grant before the link
      {"rig_update", Value::object(), "press"},           // the press before the link
      {"get_status", Value(5), "params"},                 // the parameters before the link
      {"get_status", Value::object(), "offline"},
  };
  for (const Case& c : cases) {
    for (Link* link : {real.get(), static_cast<Link*>(&fake)}) {
      const char* which = link == real.get() ? "real link" : "FakeLink";
      std::string code;
      try {
        code = link->request(c.cmd, c.params, nullptr).code;
      } catch (const LinkError&) {
        code = "raise";
      }
      EXPECT_EQ(code, c.code) << which << ": " << c.cmd << " " << dump(c.params);
    }
  }
}

}  // namespace
}  // namespace pellix::station
