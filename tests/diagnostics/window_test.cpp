// The Diagnostics window drawn through the recording toolkit on a fake link: tabs, polling
// only what is on screen, the polled tabs' contents and status, the log, Copy and Share.
#include <gtest/gtest.h>

#include "applet.h"
#include "pellix/testing/fakes.h"

namespace {

using pellix::Value;
using pellix::diagnostics::Diagnostics;
using pellix::testing::Fakes;
using pellix::testing::Target;
using pellix::testing::Widget;
namespace rows = pellix::diagnostics::rows;

// The widget of that kind showing that text, or nullptr.
const Widget* shown(const Fakes& f, std::string_view kind, std::string_view text) {
  for (const Widget* w : f.ui.find(kind))
    if (w->text == text) return w;
  // The nullptr lets a caller stop with ASSERT_TRUE before it reads the tone or rect of a widget
  // that was not drawn.
  return nullptr;
}

// Each test gets its own fake link, recorder and app, so scripted answers and request counts start
// from nothing.
class Window : public testing::Test {
 protected:
  // Loading nullptr stands for a window with no saved choices, so each test starts from the
  // defaults.
  void SetUp() override { app.load(nullptr); }
  void frame(float w = 640, float h = 520) { f.frame(app, w, h); }
  void open(const char* key) { app.opened(Value{{"tab", key}}); }
  // Draws, lets the answers come, and draws what came.
  void settle(float w = 640, float h = 520) {
    // The first draw sends the requests, advance(0) delivers the scripted answers without moving
    // the clock, and the second draw shows them. With one draw alone a test would still see the
    // state before the answer.
    frame(w, h);
    f.advance(0);
    frame(w, h);
  }
  // Relies on the status line being the first label drawn. front() needs at least one label, so
  // this cannot be used after a draw that was too small for the page.
  std::string status() const { return f.ui.find("label").front()->text; }
  int tab() const { return app.window().tab; }

  // Must stay above app: members are built in this order and app takes f.host. On the way out app
  // is destroyed first, while the link and recorder it uses still exist.
  Fakes f;
  Diagnostics app{f.host};
};

// Two verdicts that count and one with an empty id, which has to be left out: the tests expect "2
// things to check" and no sign of "dropped". The held and of pairs 3/5 and 1/1 give a caption with
// and without its count.
Value verdicts() {
  return Value{{"watching", true},
               {"verdicts",
                Value::array({Value{{"id", "alc_high"},
                                    {"severity", "warning"},
                                    {"hint", "Lower the level."},
                                    {"held", 3},
                                    {"of", 5}},
                              Value{{"id", "cat_slow"},
                                    {"severity", "notice"},
                                    {"hint", "Slow."},
                                    {"held", 1},
                                    {"of", 1}},
                              Value{{"id", ""}, {"severity", "warning"}, {"hint", "dropped"}}})}};
}

TEST_F(Window, TargetsOpenTheirTabAndOtherKeysChangeNothing) {
  struct Case {
    Value args;
    int tab;
  };
  // The cases share one app and run in order, so a bad key is expected to leave the tab of the
  // case before it. "log" gives 4, the relay target gives 6, the four bad values stay at 6, and
  // "selftest" moves on to 2.
  const Case cases[] = {{Value{{"tab", "log"}}, 4},     {Value{{"target", "diagnostics:relay"}}, 6},
                        {Value{{"tab", "map"}}, 6},     {Value{{"target", "diagnostics:map"}}, 6},
                        {Value{{"tab", 3}}, 6},         {nullptr, 6},
                        {Value{{"tab", "selftest"}}, 2}};
  for (const Case& c : cases) {
    app.opened(c.args);
    EXPECT_EQ(tab(), c.tab) << c.args.dump();
  }
  frame();
  // The window numbers its tabs from 1 and the widget from 0, so tab 2 is index 1.
  EXPECT_EQ(f.ui.at("tabs", "tabs").index, 1);
}

TEST_F(Window, NarrowWindowsListTheTabsAndSmallOnesShowOnlyTheHint) {
  // The switch from a tab strip to a dropdown lies between these two widths: 480 still has the
  // strip, 470 does not.
  frame(480, 520);
  EXPECT_EQ(f.ui.at("tabs", "tabs").items, rows::tab_labels());
  frame(470, 520);
  EXPECT_TRUE(f.ui.find("tabs").empty());
  EXPECT_EQ(f.ui.at("dropdown", "tabs").items, rows::tab_labels());
  // The dropdown keeps the id "tabs", so the same pick works on both forms. The choice is taken in
  // the next draw.
  f.ui.pick("tabs", "Counters");
  frame(470, 520);
  EXPECT_EQ(tab(), 5);

  // A fresh link that has seen no normal draw, so the request count below speaks for the small
  // draws alone.
  Fakes quiet;
  Diagnostics small(quiet.host);
  small.load(nullptr);
  // Each size breaks a limit of 240 wide or 180 high: 239 and 230 are too narrow, 179 is too low,
  // even with ample room the other way.
  for (auto [w, h] : {std::pair{239.0f, 520.0f}, {640.0f, 179.0f}, {230.0f, 400.0f}}) {
    quiet.frame(small, w, h);
    ASSERT_EQ(quiet.ui.widgets().size(), 1u) << w << "x" << h;
    EXPECT_EQ(quiet.ui.widgets()[0].text, "Make this window larger to use it.");
  }
  // At 39 wide even the hint is left out, and none of these small draws has asked the station for
  // anything.
  quiet.frame(small, 39, 100);
  EXPECT_TRUE(quiet.ui.widgets().empty());
  EXPECT_EQ(quiet.link.requests().size(), 0u);
  // Exactly 240 by 180 is the smallest size that draws the page, so both limits are inclusive.
  quiet.frame(small, 240, 180);
  EXPECT_TRUE(quiet.ui.has("dropdown", "tabs"));
}

TEST_F(Window, PollsOnlyTheTabOnScreenAndOnlyWhileDrawn) {
  f.link.answer("get_audio_health", verdicts());
  f.link.answer("get_diagnostics", Value::object());
  settle();
  EXPECT_EQ(f.link.count("get_audio_health"), 1);
  // 4.9 s and then 5.1 s after the answer put the period of this tab at five seconds from both
  // sides.
  f.advance(4.9);
  frame();
  EXPECT_EQ(f.link.count("get_audio_health"), 1);  // the period counts from the answer
  f.advance(0.2);
  frame();
  EXPECT_EQ(f.link.count("get_audio_health"), 2);
  f.advance(60);  // a window not drawn asks nothing
  EXPECT_EQ(f.link.count("get_audio_health"), 2);

  open("counters");
  settle();
  EXPECT_EQ(f.link.count("get_diagnostics"), 1);
  // The audio tab is long overdue by now, yet opening another tab does not make it ask.
  EXPECT_EQ(f.link.count("get_audio_health"), 2);
  // Refresh asks without waiting for the period: no time has passed since the last answer.
  f.ui.press("Refresh");
  frame();
  EXPECT_EQ(f.link.count("get_diagnostics"), 2);

  f.link.set_connected(false);
  // Ten seconds without a link send nothing, however overdue the tab is.
  f.advance(10);
  frame();
  EXPECT_EQ(f.link.count("get_diagnostics"), 2);
  // The link comes back: the tab shown asks at once, whatever its period says.
  f.link.set_connected(true);
  // Asking again is tied to the "link" event sent next, on top of the changed connection state.
  f.advance(0.5);
  f.link.emit("link", Value{{"connected", true}});
  frame();
  EXPECT_EQ(f.link.count("get_diagnostics"), 3);
  EXPECT_EQ(f.ui.redraw_rate(), 1);
}

TEST_F(Window, AudioAndRadioListsWhatToCheck) {
  f.link.answer("get_audio_health", verdicts());
  settle();
  // The answer holds three verdicts; the one with the empty id is not counted.
  EXPECT_EQ(status(), "2 things to check");
  const Widget* warning = shown(f, "caption", "Warning  -  seen in 3 of the last 5 checks");
  ASSERT_TRUE(warning);
  EXPECT_EQ(warning->tone, "warn");
  // Held 1 of 1 adds no "seen in" part, so the caption is the severity alone.
  const Widget* notice = shown(f, "caption", "Notice");
  ASSERT_TRUE(notice);
  EXPECT_EQ(notice->tone, "muted");
  EXPECT_TRUE(f.ui.shows("Lower the level."));
  EXPECT_FALSE(f.ui.shows("dropped"));

  f.ui.press("Copy");
  frame();
  ASSERT_EQ(f.ui.copied().size(), 1u);
  // The copied text puts the count in brackets where the screen uses a dash, and the dropped
  // verdict is missing here too.
  EXPECT_EQ(f.ui.copied()[0],
            "Audio and radio\nWarning (seen in 3 of the last 5 checks): Lower the level.\n"
            "Notice: Slow.");
  f.ui.press("Share");
  frame();
  // Share hands over the very text that Copy made, so a change to one format shows up in both.
  EXPECT_EQ(f.ui.shared().back(), f.ui.copied()[0]);
  f.ui.set_can_share(false);
  frame();
  EXPECT_FALSE(f.ui.has("button", "Share"));

  f.ui.press("Sound devices");
  frame();
  // "Sound devices" leaves this window through a navigate action on the link, while "CAT profile"
  // below just switches to tab 3 of the same window.
  ASSERT_TRUE(f.link.last_action("navigate"));
  EXPECT_EQ(f.link.last_action("navigate")->args[0], "sound_devices");
  f.ui.press("CAT profile");
  frame();
  EXPECT_EQ(tab(), 3);
}

TEST_F(Window, AudioAndRadioStates) {
  struct Case {
    const char* what;
    Value answer;
    const char* shown;
    const char* tone;
  };
  const Case cases[] = {
      {"a build on simulated air", Value{{"watching", false}, {"verdicts", verdicts()["verdicts"]}},
       "Not watched in this build (simulated air).", "muted"},
      {"nothing found", Value{{"watching", true}, {"verdicts", Value::array()}},
       "No problems found with this station's audio or radio control.", "ok"},
  };
  for (const Case& c : cases) {
    // Each case needs its own link and app, because an answer already held would still be on
    // screen in the next case.
    Fakes g;
    Diagnostics d(g.host);
    d.load(nullptr);
    g.link.answer("get_audio_health", c.answer);
    g.frame(d, 640, 520);
    g.advance(0);
    g.frame(d, 640, 520);
    const Widget* w = shown(g, "text", c.shown);
    ASSERT_TRUE(w) << c.what;
    EXPECT_EQ(w->tone, c.tone) << c.what;
    EXPECT_TRUE(g.ui.find("caption").empty()) << c.what;
  }
  // The fixture's own app has had no answer yet, so the failure has nothing to stand beside and
  // fills both the status line and the page.
  f.link.fail("get_audio_health", "the station is restarting");
  settle();
  EXPECT_EQ(status(), "The station did not answer: the station is restarting");
  const Widget* failed = shown(f, "text", "The station did not answer: the station is restarting");
  ASSERT_TRUE(failed);
  EXPECT_EQ(failed->tone, "warn");
}

TEST_F(Window, AFailedPollKeepsTheLastAnswerAndSaysSo) {
  open("counters");
  // Cut before the first draw, so no request goes out and the status names the missing link
  // instead of a pending question.
  f.link.set_connected(false);
  frame();
  EXPECT_EQ(status(), "Not connected to the station.");
  f.link.set_connected(true);
  frame();
  EXPECT_EQ(status(), "Asking the station...");
  // respond settles the request that is already waiting and the clock stands still, hence the age
  // of 0 s.
  f.link.respond("get_diagnostics", Value{{"status", {{"mac_state", "listening"}}}});
  frame();
  EXPECT_EQ(status(), "Updated 0 s ago");
  f.link.fail("get_diagnostics", "timed out");
  // The draw after 3.5 s sends the next poll, its failure arrives during the following 2 s, and
  // the last draw shows it. Without the draw in the middle nothing would have been asked.
  f.advance(3.5);
  frame();
  f.advance(2);
  frame();
  // The start and end are checked apart because the age between them depends on how the seconds
  // are rounded.
  EXPECT_TRUE(status().starts_with("Last answer ")) << status();
  EXPECT_TRUE(status().ends_with(" s ago (then: timed out)")) << status();
  EXPECT_TRUE(f.ui.shows("listening"));
  // The answer held mac_state and nothing else, so a row whose value is missing still keeps its
  // label.
  EXPECT_TRUE(f.ui.shows("Convergence phase"));
}

TEST_F(Window, TheLinkComingBackAsksAtOnceAndTheStatusKeepsTheAnswersAge) {
  open("counters");
  frame();
  f.link.respond("get_diagnostics", Value::object());
  // The answer is 1.4 s old when the link event forces a new request. That request is still open
  // at the next draw, and the status goes on giving the held answer's age as 1 s.
  f.advance(1.4);
  f.link.emit("link", Value{{"connected", true}});
  frame();
  EXPECT_EQ(f.link.count("get_diagnostics"), 2);
  EXPECT_EQ(status(), "Updated 1 s ago");  // not the age of "long ago" while it is asked
}

TEST_F(Window, CountersAreSectionsOfLabelledValues) {
  open("counters");
  Value answer{
      {"status", {{"mac_state", "listening"}, {"frames_rx", 12}}},
      {"ann_lanes",
       Value::array({Value{{"lane_hz", 1500}, {"lane_fails", 4}, {"lane_saturated", true}}})}};
  f.link.answer("get_diagnostics", answer);
  settle();
  std::vector<std::string> headings;
  for (const Widget* w : f.ui.find("heading")) headings.push_back(w->text);
  EXPECT_EQ(headings.front(), "Status");
  // The answer carries just status and ann_lanes, yet seven headings are drawn: a section does not
  // vanish because its data is absent.
  EXPECT_EQ(headings.size(), 7u);
  // The count 4 comes from lane_fails and the remark from lane_saturated; both fields end up in
  // one value.
  EXPECT_TRUE(f.ui.shows("4  (occupied: not waited for before sending)"));
  const Widget* label = shown(f, "label", "Frames received (PHY)");
  ASSERT_TRUE(label);
  EXPECT_LE(label->rect.w, 260);
  EXPECT_EQ(label->tone, "muted");
  // Narrow: a heading too long for one line wraps whole instead of losing its end.
  frame(300, 520);
  // At 300 wide the heading is drawn as a wrapping "text" widget, so a search for "heading" would
  // no longer find it.
  EXPECT_TRUE(shown(f, "text", "Announce channels (unreadable detections, last minute)"));
  f.ui.press("Copy");
  frame();
  // The clipboard is compared with the row functions run on the same answer. The check after it
  // pins the format itself: section names in capitals, then "label: value" lines.
  EXPECT_EQ(f.ui.copied().back(), rows::counters_text(rows::counters(answer)));
  EXPECT_TRUE(f.ui.copied().back().starts_with("STATUS\nMAC state: listening\n"));
}

TEST_F(Window, RelayShowsCandidatesAndRoutesAsSheets) {
  open("relay");
  // last_heard is set from the link's own clock, so 30 s ago reads as "just now" whatever the real
  // time is.
  double now = f.link.now();
  f.link.answer("get_relay_candidates",
                Value{{"candidates", Value::array({Value{{"callsign", "K2CALL"},
                                                         {"grid", ""},
                                                         {"last_snr_db", 3},
                                                         {"last_heard", now - 30}}})}});
  f.link.answer("get_relay_routes", Value{{"routes", Value::array()}});
  settle();
  const Widget& sheet = f.ui.at("sheet", "candidates");
  ASSERT_EQ(sheet.cells.size(), 1u);
  // An empty grid becomes "-" and an SNR of 3 becomes "+3.0 dB", with sign and one decimal.
  EXPECT_EQ(sheet.cells[0], (std::vector<std::string>{"K2CALL", "-", "+3.0 dB", "just now"}));
  EXPECT_EQ(sheet.columns[0].title, "Station");
  EXPECT_TRUE(f.ui.shows("None yet: routes appear after a relayed delivery succeeds."));
  // This tab makes two separate reads, candidates and routes, and one visit sends both.
  EXPECT_EQ(f.link.count("get_relay_routes"), 1);
  f.ui.press("Copy");
  frame();
  // Cells are joined by two spaces and sections by a blank line. The empty list is "None" here,
  // shorter than the sentence on screen.
  EXPECT_EQ(f.ui.copied().back(),
            "RELAY CANDIDATES\nK2CALL  -  +3.0 dB  just now\n\nLEARNED ROUTES\nNone");
  // Too low for two halves of 40 under a toolbar of two rows: only the toolbar.
  frame(240, 180);
  EXPECT_TRUE(f.ui.has("button", "Copy"));
  EXPECT_TRUE(f.ui.find("sheet").empty());
  EXPECT_TRUE(f.ui.find("heading").empty());
}

TEST_F(Window, SavedChoicesComeBackAndBadOnesAreLeftOut) {
  Diagnostics other(f.host);
  // Both values are bad, an unknown key and a number out of range, so the defaults of tab 1 and
  // show 2 remain.
  other.load(Value{{"tab", "map"}, {"show", 4}});
  EXPECT_EQ(other.window().tab, 1);
  EXPECT_EQ(other.window().show, 2);
  // Each field is judged by itself: the tab is taken, while 3.0 is refused for being a
  // floating-point number although it is whole.
  other.load(Value{{"tab", "relay"}, {"show", 3.0}});
  EXPECT_EQ(other.window().tab, 6);
  EXPECT_EQ(other.window().show, 2);
  // A load without a tab keeps the relay tab from the load before. Saving writes the tab's key,
  // not its number.
  other.load(Value{{"show", 1}});
  EXPECT_EQ(other.save(), (Value{{"tab", "relay"}, {"show", 1}}));
}

// --- Log ---

Value log_line(int64_t t, const char* level, const char* message, const char* cat = "rig") {
  // A history line has its time in t_ms, on the same station clock that a live line gives as
  // uptime_ms. The tests depend on that when they mix the two.
  return Value{{"t_ms", t}, {"level", level}, {"cat", cat}, {"message", message}};
}

// The uptime is what the tests set against a history's latest_ms to decide whether the line is
// new.
Value live(int64_t uptime, const char* message, const char* level = "info") {
  return Value{{"uptime_ms", uptime},
               {"time_ms", 1},
               {"level", level},
               {"cat", "mac"},
               {"message", message}};
}

// Reads the last draw, so a line that has just been emitted needs a frame() before it shows up
// here.
std::vector<std::string> shown_texts(const Fakes& f) {
  std::vector<std::string> out;
  for (const pellix::LogRow& r : f.ui.at("line_log", "log").lines) out.push_back(r.text);
  return out;
}

class LogTab : public Window {
 protected:
  // Opening the tab does not draw it, so a test can still script the get_log answer before the
  // first request goes out.
  void SetUp() override {
    Window::SetUp();
    open("log");
  }
  Value history(std::vector<Value> lines, int64_t latest) {
    // The station's "now" is set one second after its newest line, which gives each line a known
    // age.
    return Value{{"now_ms", latest + 1000}, {"latest_ms", latest}, {"lines", lines}};
  }
};

TEST_F(LogTab, HistoryThenLiveLinesWithNoneLostOrTwice) {
  frame();
  ASSERT_EQ(f.link.waiting("get_log"), 1);
  // The default choice, information and above, is what sets min_level to "info".
  EXPECT_EQ(f.link.last_params("get_log"), (Value{{"max_lines", 512}, {"min_level", "info"}}));
  EXPECT_EQ(f.link.listeners("log"), 1);
  // Lines that come while the history is on its way wait for it.
  f.link.emit("log", live(9000, "already in the history"));
  f.link.emit("log", live(9500, "after the history"));
  // With latest_ms at 9000, the held line at 9000 is dropped as a repeat and the one at 9500 is
  // kept.
  f.link.respond("get_log", history({log_line(8000, "info", "first"),
                                     log_line(9000, "warn", "already in the history")},
                                    9000));
  frame();
  EXPECT_EQ(shown_texts(f),
            (std::vector<std::string>{"first", "already in the history", "after the history"}));
  EXPECT_EQ(status(), "3 lines");
  // The history's times are the station's clock moved to the wall clock.
  const auto& lines = f.ui.at("line_log", "log").lines;
  // The history's now_ms is 10000 and this line is at 8000, so it lies 2000 ms before the current
  // wall clock.
  EXPECT_EQ(lines[0].time_ms, f.link.time_ms() - 2000);
  EXPECT_EQ(lines[0].who, "rig");
  EXPECT_EQ(lines[1].mark->label, "WARN");
  // The station's log has no favourites: no star is offered on its lines.
  EXPECT_FALSE(f.ui.at("line_log", "log").stars);
  f.link.emit("log", live(9700, "live"));
  frame();
  EXPECT_EQ(shown_texts(f).back(), "live");
  // A live line goes straight into the list once the history is there, with no second read.
  EXPECT_EQ(f.link.count("get_log"), 1);
}

TEST_F(LogTab, LeavingTheTabStopsListeningAndReadsTheHistoryAgainOnReturn) {
  f.link.answer("get_log", history({log_line(100, "info", "one")}, 100));
  settle();
  EXPECT_EQ(f.link.listeners("log"), 1);
  f.ui.pick("tabs", "Counters");
  frame();
  EXPECT_EQ(f.link.listeners("log"), 0);
  f.link.emit("log", live(200, "missed"));  // never delivered: nobody listens
  f.ui.pick("tabs", "Log");
  settle();
  // Lines may have passed while nobody listened, so coming back needs a new history read, not just
  // a new listener.
  EXPECT_EQ(f.link.count("get_log"), 2);
  EXPECT_EQ(f.link.last_params("get_log")["min_level"], "info");
  // The same history came twice but "one" is listed once: the new read replaces the old lines
  // instead of adding to them.
  EXPECT_EQ(shown_texts(f), (std::vector<std::string>{"one"}));
  // Closing the window has to end the listening too, as no later draw will do it.
  app.close();
  EXPECT_EQ(f.link.listeners("log"), 0);
}

TEST_F(LogTab, ShowAsksAgainOnlyToOrFromEverything) {
  // The scripted answer holds a debug line whatever level is asked for, so what is hidden at the
  // lower settings is the window's own filtering.
  f.link.answer("get_log", history({log_line(100, "debug", "detail"), log_line(200, "info", "note"),
                                    log_line(300, "error", "bad")},
                                   300));
  settle();
  f.ui.pick(Target::with_item("Everything"), "Everything");
  frame();
  frame();
  EXPECT_EQ(f.link.count("get_log"), 2);
  EXPECT_EQ(f.link.last_params("get_log")["min_level"], "debug");
  // The request for "debug" has been sent but not answered; this delivers it without moving the
  // clock.
  f.advance(0);
  frame();
  EXPECT_EQ(shown_texts(f).size(), 3u);
  EXPECT_TRUE(f.ui.at("line_log", "log").lines[0].dim);

  f.ui.pick(Target::with_item("Everything"), "Information and above");
  frame();
  frame();
  EXPECT_EQ(f.link.count("get_log"), 3);
  f.advance(0);
  // Warnings are a part of what an "info" read already brought, so this step needs no request,
  // unlike the two changes to and from Everything.
  f.ui.pick(Target::with_item("Information and above"), "Warnings and errors");
  frame();
  frame();
  EXPECT_EQ(f.link.count("get_log"), 3);  // the same level: the lines held are filtered
  EXPECT_EQ(shown_texts(f), (std::vector<std::string>{"bad"}));
  EXPECT_EQ(status(), "1 of 3 lines");
}

TEST_F(LogTab, FindFiltersAndTheMenuCopiesALineOrAll) {
  f.link.answer("get_log", history({log_line(100, "info", "Rig keyed", "mac"),
                                    log_line(200, "info", "other", "rig"),
                                    log_line(300, "info", "unrelated", "air")},
                                   300));
  settle();
  // Spaces around the word and its case are ignored. "Rig keyed" matches by its message and
  // "other" by its category "rig"; the "air" line matches in neither.
  f.ui.type("find", "  RIG ");
  frame();
  frame();
  EXPECT_EQ(shown_texts(f), (std::vector<std::string>{"Rig keyed", "other"}));
  EXPECT_EQ(status(), "2 of 3 lines");

  const std::string key = f.ui.at("line_log", "log").lines[1].key;
  f.ui.line_menu(key, "log");
  frame();
  ASSERT_TRUE(f.ui.menu_is_open("log line"));
  f.ui.choose("log line", "Copy this line");
  frame();
  ASSERT_FALSE(f.ui.copied().empty());
  // The start of the copied line is a time that depends on the clock, so just the end is compared.
  EXPECT_TRUE(f.ui.copied().back().ends_with("  INFO  rig  other")) << f.ui.copied().back();
  // The menu also opens on the empty part of the log, where there is no line to copy but the whole
  // list can be.
  f.ui.log_menu_empty("log");
  frame();
  f.ui.choose("log line", "Copy every line shown");
  frame();
  // One line break means two lines joined without a trailing one: the line hidden by the filter is
  // not copied.
  EXPECT_EQ(std::count(f.ui.copied().back().begin(), f.ui.copied().back().end(), '\n'), 1);
}

TEST_F(LogTab, InTheSmallestWindowNothingLiesOverTheFindField) {
  frame(240, 180);
  const Widget& find = f.ui.at("input", "find");
  EXPECT_LE(find.rect.bottom(), 180);
  // A hint may start exactly at the bottom edge of the field but not above it, or it would cover
  // what the operator types.
  for (const Widget* w : f.ui.find("hint")) EXPECT_GE(w->rect.y, find.rect.bottom()) << w->text;
  frame(640, 520);
  EXPECT_TRUE(f.ui.shows_part("pellixd.log"));
}

TEST_F(LogTab, HoldsTheNewest512Lines) {
  std::vector<Value> lines;
  // The times run from 1 to 512, so the live line at 600 counts as newer than the history.
  for (int i = 1; i <= 512; ++i) lines.push_back(log_line(i, "info", "line"));
  f.link.answer("get_log", history(lines, 512));
  settle();
  ASSERT_EQ(app.window().log.lines().size(), 512u);
  // All 512 messages are alike, so the key is what tells whether the oldest line has gone.
  std::string first = app.window().log.lines().front().key;
  f.link.emit("log", live(600, "513th"));
  frame();
  ASSERT_EQ(app.window().log.lines().size(), 512u);
  EXPECT_NE(app.window().log.lines().front().key, first);
  EXPECT_EQ(app.window().log.lines().back().text, "513th");
}

TEST_F(LogTab, AFailedHistoryIsAskedAgainAndTheLinkComingBackReadsItAnew) {
  // The single failure is used up first, after which the standing answer below applies.
  f.link.fail_once("get_log", "busy");
  f.link.answer("get_log", history({log_line(100, "info", "one")}, 100));
  settle();  // the first is refused; the next draw asks again
  EXPECT_EQ(f.link.count("get_log"), 2);
  EXPECT_TRUE(shown_texts(f).empty());
  // The second request was still open after the first settle; this one delivers it, so the count
  // stays at 2 while the line appears.
  settle();
  EXPECT_EQ(f.link.count("get_log"), 2);
  EXPECT_EQ(shown_texts(f).size(), 1u);
  // The event alone starts a new read, even though the link had not been seen to drop.
  f.link.emit("link", Value{{"connected", true}});
  settle();
  EXPECT_EQ(f.link.count("get_log"), 3);
  f.link.set_connected(false);
  f.link.emit("link", Value{{"connected", false}});
  settle();
  EXPECT_EQ(f.link.count("get_log"), 3);
  // Losing the link neither asks again nor clears the list: the lines already read stay visible.
  EXPECT_EQ(status(), "1 lines");
}

}  // namespace
