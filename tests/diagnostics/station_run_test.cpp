// The Diagnostics window on the simulated station in this process, on a hand-driven clock:
// the operator starts the radio self test and the tab follows it to the station's verdict.
#include <gtest/gtest.h>

#include "applet.h"
#include "pellix/station/client.h"
#include "pellix/testing/fake_runtime.h"
#include "pellix/testing/recording_ui.h"
#include "station_applet.h"

namespace {

using pellix::Value;
using pellix::testing::Widget;

struct OnTheStation : pellix::test::StationSeat {
  OnTheStation() : StationSeat("diagnostics") {}

  // A frame as the client makes it: what the station sent first, then the draw.
  void frame() {
    client->poll();
    ui.draw(app, 640, 520);
  }
  void run_ms(int64_t ms) {
    for (int64_t t = 0; t < ms; t += 100) {
      clock->advance(100);
      frame();
    }
  }
  const Widget* shown(std::string_view kind, std::string_view text) const {
    for (const Widget* w : ui.find(kind))
      if (w->text == text) return w;
    return nullptr;
  }

  pellix::diagnostics::Diagnostics app{host};
};

TEST(OnTheStation, ASelfTestRunsToItsVerdict) {
  OnTheStation s;
  s.client->poll();
  s.app.load(nullptr);
  s.app.opened(Value{{"tab", "selftest"}});
  s.frame();
  s.frame();
  ASSERT_TRUE(s.ui.has("button", "Start the test"));
  ASSERT_TRUE(s.ui.at("button", "Start the test").enabled);
  // The radio is above its lowest power: Pellix may lower it for the test.
  s.ui.press("Start the test");
  s.frame();
  ASSERT_EQ(s.ui.toasts().size(), 1u);
  EXPECT_NE(s.ui.toasts()[0].text.find("above its lowest power"), std::string::npos);
  s.ui.clear_toasts();
  s.ui.tick("Pellix may lower the power for the test and put it back");
  s.frame();
  s.ui.press("Start the test");
  s.frame();
  EXPECT_TRUE(s.ui.toasts().empty());
  s.frame();
  ASSERT_TRUE(s.ui.has("button", "Cancel"));
  EXPECT_TRUE(s.link->radio().transmitting);

  s.run_ms(5000);  // midway: one tone plays, the ones before it are read
  EXPECT_EQ(s.ui.redraw_rate(), 10);
  int strong = 0, reads = 0;
  for (const Widget* w : s.ui.find("label")) {
    strong += w->strong && w->text.ends_with(" Hz") ? 1 : 0;
    reads += w->text == "4 reads" ? 1 : 0;
  }
  EXPECT_EQ(strong, 1);
  EXPECT_GE(reads, 2);

  for (int i = 0; i < 100 && !s.ui.has("button", "Test again"); ++i) s.run_ms(100);
  ASSERT_TRUE(s.ui.has("button", "Test again"));
  const Widget* verdict = nullptr;
  for (const Widget* w : s.ui.find("text"))
    if (w->text.starts_with("Supported: ")) verdict = w;
  ASSERT_TRUE(verdict);
  EXPECT_EQ(verdict->tone, "ok");
  EXPECT_TRUE(s.ui.shows("Judged on the power meter: it reads what goes out."));
  int passed = 0;
  for (const Widget* w : s.ui.find("label")) passed += w->text == "pass" && w->tone == "ok";
  EXPECT_EQ(passed, 7);
  EXPECT_FALSE(s.link->radio().transmitting);

  // And the station logged it: the Log tab reads it back.
  s.ui.pick("tabs", "Log");
  s.frame();
  s.frame();
  bool logged = false;
  for (const pellix::LogRow& r : s.ui.at("line_log", "log").lines)
    logged = logged || (r.who == "selftest" && r.text.starts_with("Supported: "));
  EXPECT_TRUE(logged);
}

}  // namespace
