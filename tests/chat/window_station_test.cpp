// The Chat window on the simulated station in this process: a line typed in the room to
// everyone goes out, shows in the log, and its mark follows the station's outbox.
#include <gtest/gtest.h>

#include "applet.h"
#include "pellix/station/client.h"
#include "pellix/testing/fake_runtime.h"
#include "pellix/testing/recording_ui.h"
#include "station_applet.h"

namespace station = pellix::station;
using pellix::Value;

TEST(ChatWindowOnStation, ASentLinesMarkMovesInTheLog) {
  station::SimOptions o;  // with the station's traffic
  o.seed = 11;
  o.log = [](const std::string&) {};
  pellix::test::StationSeat at("chat", o);
  pellix::chat::ChatApplet app(at.host);
  app.load(nullptr);

  // Simulated time in steps of 0.1 s, a frame of the window in each.
  auto run = [&](double secs) {
    for (int i = 0; i < static_cast<int>(secs * 10 + 0.5); ++i) {
      at.clock->advance(100);
      at.runtime.advance(0.1);
      at.client->poll();
      app.tick();
      at.ui.draw(app, 900, 600);
    }
  };
  // The mark of our line in the log, "" while it is not there.
  auto mark_of = [&](const std::string& words) -> std::string {
    const auto* log = at.ui.get("line_log", pellix::testing::Target::nth("line_log", 0));
    if (!log) return "";
    for (const pellix::LogRow& r : log->lines)
      if (r.mine && r.text == words) return r.mark ? r.mark->label : "(none)";
    return "";
  };

  run(3);
  ASSERT_TRUE(app.core().primed());
  EXPECT_EQ(app.core().state().open, "air:0CQCQCQ");
  at.ui.type("message", "window test on the air");
  run(0.1);
  at.ui.press("Send by radio");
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
