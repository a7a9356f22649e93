// The Chat window on the simulated station in this process: a line typed in the room to
// everyone goes out, shows in the log, and its mark follows the station's outbox.
#include <gtest/gtest.h>

#include "applet.h"
#include "pellix/station/client.h"
#include "pellix/testing/fake_runtime.h"
#include "pellix/testing/recording_ui.h"

namespace station = pellix::station;
using pellix::Value;

namespace {

class Yes : public station::ClientActions {
 public:
  pellix::Done navigate(std::string_view) override { return pellix::Done::yes(); }
  pellix::Done open_applet(std::string_view, const Value&) override { return pellix::Done::yes(); }
  pellix::Done open_station(std::string_view) override { return pellix::Done::yes(); }
  pellix::Done show_on_map(std::string_view) override { return pellix::Done::yes(); }
  pellix::Done compose_mail(std::string_view, std::string_view, std::string_view) override {
    return pellix::Done::yes();
  }
  pellix::Done friend_(std::string_view) override { return pellix::Done::yes(); }
  bool is_friend(std::string_view) override { return false; }
  pellix::Done offer_contact_log(std::string_view) override { return pellix::Done::yes(); }
};

}  // namespace

TEST(ChatWindowOnStation, ASentLinesMarkMovesInTheLog) {
  auto clock = std::make_shared<station::ManualClock>();
  station::SimOptions o;
  o.clock = clock;
  o.seed = 11;
  o.log = [](const std::string&) {};
  auto client = station::in_process(o);
  station::AppletAccess access;
  access.name = "chat";
  access.granted = [](std::string_view) { return true; };
  Yes actions;
  auto link = client->link_for(access, actions);
  pellix::testing::FakeRuntime runtime;
  pellix::testing::RecordingUi ui;
  pellix::Host host{runtime, *link, ui};
  pellix::chat::ChatApplet app(host);
  app.load(nullptr);

  // Simulated time in steps of 0.1 s, a frame of the window in each.
  auto run = [&](double secs) {
    for (int i = 0; i < static_cast<int>(secs * 10 + 0.5); ++i) {
      clock->advance(100);
      runtime.advance(0.1);
      client->poll();
      app.tick();
      ui.draw(app, 900, 600);
    }
  };
  // The mark of our line in the log, "" while it is not there.
  auto mark_of = [&](const std::string& words) -> std::string {
    const auto* log = ui.get("line_log", pellix::testing::Target::nth("line_log", 0));
    if (!log) return "";
    for (const pellix::LogRow& r : log->lines)
      if (r.mine && r.text == words) return r.mark ? r.mark->label : "(none)";
    return "";
  };

  run(3);
  ASSERT_TRUE(app.core().primed());
  EXPECT_EQ(app.core().state().open, "air:0CQCQCQ");
  ui.type("message", "window test on the air");
  run(0.1);
  ui.press("Send by radio");
  run(0.1);
  EXPECT_EQ(app.core().view().typed, "");

  std::vector<std::string> marks;
  for (int i = 0; i < 300 && (marks.empty() || marks.back() != "sent"); ++i) {
    run(0.1);
    std::string m = mark_of("window test on the air");
    if (!m.empty() && (marks.empty() || marks.back() != m)) marks.push_back(m);
  }
  ASSERT_FALSE(marks.empty());
  EXPECT_EQ(marks.back(), "sent");
  EXPECT_GE(marks.size(), 2u) << "the mark never moved";
  EXPECT_EQ(marks.front(), "waiting");
}
