/*
 * Drives timers, saved state, permissions, notifications and files by hand, without real waiting.
 * advance() steps the clock through each due time in turn, so a callback reads its own time and
 * may add or cancel timers on the way. Given a link's clock, the runtime's timers also fire when
 * the link is advanced. Edits to the live state record reach the saved copy through save_state().
 */
#include "pellix/testing/fake_runtime.h"

#include <gtest/gtest.h>

#include "pellix/link.h"
#include "pellix/testing/fake_link.h"

using namespace pellix;
using namespace pellix::testing;

namespace {

TEST(FakeRuntime, TimersFireInTimeOrderWithTheClockAtTheirTime) {
  FakeRuntime rt;
  double t0 = rt.clock()->now();
  std::vector<std::pair<std::string, double>> fired;
  auto note = [&](const char* what) {
    // what is copied because the parameter is gone once note returns; the rest is captured by
    // reference and outlives the timers.
    return [&, what] { fired.push_back({what, rt.clock()->now() - t0}); };
  };
  rt.after(2, note("after 2"));
  Handle every = rt.every(0.75, note("every"));
  rt.after(0.5, note("after 0.5"));
  rt.after(0.75, note("after 0.75"));  // same time as the first repeat: posted later, runs later

  // The end is inclusive: the timer due at exactly 2.0 still runs.
  rt.advance(2.0);
  std::vector<std::pair<std::string, double>> want = {
      {"after 0.5", 0.5}, {"every", 0.75}, {"after 0.75", 0.75}, {"every", 1.5}, {"after 2", 2.0}};
  EXPECT_EQ(fired, want);
  EXPECT_DOUBLE_EQ(rt.clock()->now() - t0, 2.0);
  // One-shot timers are gone once fired, which leaves the repeat.
  EXPECT_EQ(rt.timers(), 1);

  every.cancel();
  // Uncancelled, the repeat would have run seven more times, from 2.25 to 6.75.
  rt.advance(5);
  EXPECT_EQ(fired.size(), want.size());
  EXPECT_EQ(rt.timers(), 0);
}

TEST(FakeRuntime, TimersMadeOrCancelledInsideTimers) {
  FakeRuntime rt;
  int ticks = 0, chained = 0;
  Handle h;
  h = rt.every(1, [&] {
    if (++ticks == 3) h.cancel();  // cancels itself
  });
  // 0.5 + 0.25 puts the inner timer at 0.75, well inside the ten seconds being advanced.
  rt.after(0.5, [&] { rt.after(0.25, [&] { ++chained; }); });  // due before the end: runs
  rt.advance(10);
  EXPECT_EQ(ticks, 3);
  EXPECT_EQ(chained, 1);
}

TEST(FakeRuntime, ZeroIntervalRepeatsStillLetTimePass) {
  FakeRuntime rt;
  int n = 0;
  // Taken literally, an interval of zero would keep the repeat due at the same instant and
  // advance() would never end.
  rt.every(0, [&] { ++n; });
  rt.advance(1);
  EXPECT_NEAR(n, 100, 1);  // every FakeRuntime::kShortest
}

TEST(FakeRuntime, TimersAndLinkAnswersShareOneClock) {
  FakeLink link;
  FakeRuntime rt(link.clock());
  std::vector<std::string> order;
  link.answer("slow", Value::object(), 1.5);
  link.request("slow", {}, [&](const Value&, const std::string&) { order.push_back("answer"); });
  rt.after(1, [&] { order.push_back("timer 1"); });
  rt.after(2, [&] { order.push_back("timer 2"); });
  // Only the link is advanced, yet the timers at 1 and 2 fire around the answer at 1.5.
  link.advance(3);
  EXPECT_EQ(order, (std::vector<std::string>{"timer 1", "answer", "timer 2"}));
}

TEST(FakeRuntime, StateIsTheSavedRecordElseTheDefaults) {
  FakeRuntime fresh;
  // Must be bound as a reference, or the edit below would change a copy and not the record.
  Value& s = fresh.state({{"ratio", 0.34}}, 1);
  EXPECT_EQ(s["ratio"], 0.34);
  EXPECT_EQ(fresh.state_version(), 1);
  s["ratio"] = 0.5;
  EXPECT_TRUE(fresh.saved().is_null());
  fresh.save_state();
  EXPECT_EQ(fresh.saves(), 1);
  EXPECT_EQ(fresh.saved()["ratio"], 0.5);
  EXPECT_EQ(&fresh.state({{"ratio", 0.34}}, 0), &s);  // the same live record

  FakeRuntime again;
  // Comes before the first state() call, so the saved 0.5 is taken over the default 0.34.
  again.set_saved(fresh.saved());
  EXPECT_EQ(again.state({{"ratio", 0.34}}, 0)["ratio"], 0.5);
}

TEST(FakeRuntime, AllowedNotifyFiles) {
  FakeRuntime rt;
  EXPECT_TRUE(rt.allowed("background"));
  rt.refuse_ask("background");
  EXPECT_FALSE(rt.allowed("background"));

  rt.notify({"message", "N0CALL", "hello", std::string(47, 'k')});
  EXPECT_EQ(rt.notifications().size(), 1u);
  // 47 bytes is the longest key accepted; at 48 the call throws and records nothing.
  EXPECT_THROW(rt.notify({"message", "t", "b", std::string(48, 'k')}), std::invalid_argument);
  EXPECT_EQ(rt.notifications().size(), 1u);

  EXPECT_EQ(rt.fs().read("note.txt").error, FakeFiles::kMissing);
  EXPECT_TRUE(rt.fs().write("note.txt", "kept").ok);
  EXPECT_EQ(rt.fs().read("note.txt").text, "kept");
  rt.files().set_error("disk full");
  auto w = rt.fs().write("note.txt", "x");
  EXPECT_FALSE(w.ok);
  EXPECT_EQ(w.error, "disk full");
  // Read from the store directly, past the scripted error: the failed write left the old text in
  // place.
  EXPECT_EQ(rt.files().text("note.txt"), "kept");
}

}  // namespace
