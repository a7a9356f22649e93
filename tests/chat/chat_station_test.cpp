// Chat's core against the simulated station in this process, for a few simulated minutes
// of traffic: every line the station holds is read, the unread counts and the badge agree
// with the station's own lines and markers, and what the operator read is kept there.
#include <gtest/gtest.h>

#include "applet.h"
#include "pellix/station/client.h"
#include "pellix/testing/fake_runtime.h"
#include "pellix/testing/recording_ui.h"
#include "pellix/util.h"
#include "station_applet.h"

namespace station = pellix::station;
namespace threads = pellix::chat::threads;
using pellix::Value;

namespace {

struct Run {
  const char* name;
  station::Faults faults;
};

// A clean station, and one that refuses some requests for load and loses some answers.
const Run RUNS[] = {{"clean", {}}, {"lossy", {.busy = 0.1, .rate = 0.05, .drop = 0.3}}};

std::unique_ptr<station::StationClient> simulated(std::shared_ptr<station::Clock> clock,
                                                  const station::Faults& faults) {
  station::SimOptions o;
  o.clock = std::move(clock);
  o.faults = faults;
  o.seed = 7;
  o.test_switches = true;  // the traffic paused
  o.log = [](const std::string&) {};
  return station::in_process(o);
}

class ChatOnStation : public ::testing::TestWithParam<Run> {
 protected:
  void SetUp() override {
    runtime.set_in_view(false);  // the window is closed
    app = std::make_unique<pellix::chat::ChatApplet>(host);
    app->load(nullptr);
  }

  pellix::chat::Core& core() { return app->core(); }
  bool clean() const { return GetParam().faults.drop == 0; }

  // Simulated time passes in steps of 0.1 s: the station runs, answers and events come,
  // the runtime's timers fire and Chat ticks.
  void run(double secs) {
    for (int i = 0; i < static_cast<int>(secs * 10 + 0.5); ++i) {
      station_clock->advance(100);
      runtime.advance(0.1);
      client->poll();
      app->tick();
    }
  }

  // A command of the probe's, answered by the station.
  Value ask(const std::string& cmd, Value params = Value::object()) {
    Value out;
    bool done = false;
    bool failed = false;
    pellix::Sent sent = probe->request(cmd, params, [&](const Value& r, const std::string& error) {
      out = r;
      failed = !error.empty();
      done = true;
    });
    if (!sent.ok) return ask(cmd, params);  // refused for load: at once again
    for (int i = 0; i < 50 && !done; ++i) client->poll();
    if (!done || failed) return ask(cmd, params);  // its answer was lost
    return out;
  }

  // The threads the station's own lines make, on air and on MeshCore, with Chat's markers
  // (which the test compares with the station's on their own).
  threads::ThreadList station_threads() {
    std::vector<threads::Line> lines;
    double now = static_cast<double>(link->time_ms());
    for (Value row : pellix::records(ask("get_messages", {{"limit", 500}, {"include_body", true}}),
                                     "messages")) {
      std::string kind = pellix::text(row, "kind_name", "TEXT");
      if (kind != "TEXT") continue;
      if (pellix::text(row, "text").empty())
        row["text"] = pellix::util::unbase64(pellix::text(row, "body_b64")).value_or("");
      threads::Line l = threads::from_air(row, core().me(), now);
      if (l.id > 0) lines.push_back(l);
    }
    std::map<int64_t, threads::Line> mc;  // each change of a line has its own seq: the last wins
    for (const Value& row : pellix::records(
             ask("get_meshcore_messages", {{"after_seq", 0}, {"limit", 500}}), "messages")) {
      threads::Line l = threads::from_mc(row);
      bool data = l.channel_name && pellix::util::iequals(*l.channel_name, "#pellixdata");
      if (!data && !(l.room && core().mesh().hidden.count(*l.room))) mc[l.id] = l;
    }
    for (auto& [id, l] : mc) lines.push_back(l);
    return threads::threads(std::move(lines), core().markers().seen, {}, {}, core().me(), {});
  }

  threads::Seen station_markers() {
    threads::Seen seen;
    Value answer = ask("get_markers", {{"scope", "chat:"}});
    for (auto& [key, value] : answer["markers"].items()) seen[key.substr(5)] = value.get<int64_t>();
    return seen;
  }

  // The station and the runtime start at the same moment and move together.
  std::shared_ptr<station::ManualClock> station_clock = std::make_shared<station::ManualClock>();
  pellix::test::NoPlaces actions;
  std::unique_ptr<station::StationClient> client = simulated(station_clock, GetParam().faults);
  std::unique_ptr<pellix::Link> link = client->link_for(pellix::test::granted_all("chat"), actions);
  std::unique_ptr<pellix::Link> probe =
      client->link_for(pellix::test::granted_all("probe"), actions);
  pellix::testing::FakeRuntime runtime;
  pellix::testing::RecordingUi ui;
  pellix::Host host{runtime, *link, ui};
  std::unique_ptr<pellix::chat::ChatApplet> app;
};

}  // namespace

TEST_P(ChatOnStation, UnreadCountsTheBadgeAndTheStationsMarkersAgree) {
  ASSERT_EQ(station_clock->now_ms(), static_cast<int64_t>(runtime.clock()->now() * 1000));
  // Lost answers hold priming back until the links are read again.
  for (int i = 0; i < 1200 && !core().primed(); ++i) run(0.1);
  run(0.1);
  ASSERT_TRUE(core().wired());
  ASSERT_TRUE(core().primed());
  // What was there at the start is old. (With lost answers priming takes long enough for
  // new traffic to come meanwhile, and that is news.)
  if (clean()) {
    EXPECT_TRUE(runtime.notifications().empty());
  }

  run(60);
  pellix::Done sent = link->send_chat("W1AW", "hello from the test");
  EXPECT_TRUE(sent.ok) << sent.reason;
  run(60);

  // The operator opens Chat and reads two threads; the markers go to the station.
  runtime.set_in_view(true);
  std::vector<std::string> read;
  for (const threads::Thread& t : core().upkeep().listed)
    if (t.unread > 0 && read.size() < 2) read.push_back(t.key);
  ASSERT_FALSE(read.empty());
  for (int i = 0; i < 60; ++i) {
    for (const std::string& key : read) core().mark_seen(core().upkeep().all.find(key));
    run(0.2);
  }
  size_t told = runtime.notifications().size();
  for (const std::string& key : read) EXPECT_EQ(core().upkeep().all.find(key)->unread, 0) << key;
  runtime.set_in_view(false);
  run(90);
  EXPECT_GT(runtime.notifications().size(), told);

  // The station goes quiet; Chat's 30 s reads catch up with everything, also after a
  // lost answer has held a link back.
  ask("sim_set", {{"traffic", false}});
  run(70);

  const auto& list = core().upkeep().all.list;
  // What the operator read is kept at the station, and the station knows no more than
  // Chat. (A write whose answer is lost is made again only when the thread is read again.)
  threads::Seen at_station = station_markers();
  if (clean()) {
    for (const std::string& key : read) EXPECT_EQ(at_station[key], core().markers().seen.at(key));
  }
  for (const auto& [key, value] : at_station) {
    ASSERT_TRUE(core().markers().seen.count(key)) << key;
    EXPECT_LE(value, core().markers().seen.at(key)) << key;
    if (clean()) {
      EXPECT_EQ(value, core().markers().seen.at(key)) << key;
    }
  }

  // Chat holds every line the station holds, and counts them as the station's lines make
  // them count.
  threads::ThreadList theirs = station_threads();
  int compared = 0;
  for (const threads::Thread& t : theirs.list) {
    if (t.lines.empty()) continue;
    const threads::Thread* ours = core().upkeep().all.find(t.key);
    ASSERT_TRUE(ours) << t.key;
    EXPECT_EQ(ours->lines.size(), t.lines.size()) << t.key;
    EXPECT_EQ(ours->unread, t.unread) << t.key;
    EXPECT_EQ(ours->top_id, t.top_id) << t.key;
    ++compared;
  }
  EXPECT_GE(compared, 5);

  int badge =
      threads::unread_total(list) + threads::needs_me_total(list, core().state().ended_seen);
  EXPECT_GT(badge, 0);
  EXPECT_EQ(runtime.attention_count(), badge);
}

INSTANTIATE_TEST_SUITE_P(Stations, ChatOnStation, ::testing::ValuesIn(RUNS),
                         [](const auto& info) { return std::string(info.param.name); });
