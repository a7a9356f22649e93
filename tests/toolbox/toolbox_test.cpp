// The Toolbox drawn through the recording toolkit.
#include "applet.h"

#include <gtest/gtest.h>

#include "pellix/testing/fakes.h"

using pellix::Value;
using pellix::testing::Fakes;
using pellix::testing::Target;
using pellix::testing::Widget;

namespace {

// Drives a Toolbox through fakes: a test queues an action such as a press or typed text on f.ui,
// draws a frame so the applet answers it, then looks at the widgets that frame recorded.
class ToolboxTest : public testing::Test {
 protected:
  void frame(float w = 640, float h = 480) { f.frame(app, w, h); }
  // One frame is enough, because the page follows the picked tab within the frame that takes the
  // pick.
  void show(const char* tab, float w = 640, float h = 480) {
    f.ui.pick_item(tab);
    frame(w, h);
  }
  std::vector<std::string> kinds() const {
    std::vector<std::string> out;
    for (const Widget& w : f.ui.widgets()) out.push_back(w.kind);
    return out;
  }

  Fakes f;
  // Built from f.host, so f must be declared before it and outlive it.
  pellix::toolbox::Toolbox app{f.host};
};

// 200 by 120 is the smallest size that shows the tabs. One less in either direction leaves the
// hint alone, and at 39 wide even the hint is gone.
TEST_F(ToolboxTest, TooSmallShowsOnlyTheHint) {
  frame(199, 300);
  EXPECT_EQ(kinds(), std::vector<std::string>{"hint"});
  EXPECT_TRUE(f.ui.shows("Make this window larger to use it."));
  frame(300, 119);
  EXPECT_EQ(kinds(), std::vector<std::string>{"hint"});
  frame(39, 100);
  EXPECT_TRUE(f.ui.widgets().empty());
  frame(200, 120);
  EXPECT_TRUE(f.ui.has("tabs", Target::with_item("Widgets")));
}

TEST_F(ToolboxTest, TabsInTheirOrder) {
  frame();
  const Widget& tabs = f.ui.at("tabs", Target::with_item("Widgets"));
  EXPECT_EQ(tabs.items, (std::vector<std::string>{"Widgets", "Drawing", "3D", "Station", "Files",
                                                  "Messenger"}));
  EXPECT_EQ(tabs.index, 0);
  show("Files");
  // The held tab counts from 1 and the widget's index from 0: Files is tab 5 at index 4.
  EXPECT_EQ(app.held().tab, 5);
  EXPECT_TRUE(f.ui.has("button", "Save"));
}

TEST_F(ToolboxTest, GreetToastsTheNameAndShouts) {
  frame();
  f.ui.type("your name", "Ann");
  // Typing and pressing fall in the same frame, so the toast must already carry the new name.
  f.ui.press("Greet");
  frame();
  ASSERT_FALSE(f.ui.toasts().empty());
  EXPECT_EQ(f.ui.toasts().back().text, "Hello, Ann.");
  EXPECT_EQ(f.ui.toasts().back().tone, "ok");
  f.ui.tick("Shout");
  // Shout gets a frame of its own, so it is set before Greet is pressed again.
  frame();
  f.ui.press("Greet");
  frame();
  EXPECT_EQ(f.ui.toasts().back().text, "Hello, Ann!");
}

TEST_F(ToolboxTest, ProgressShowsTheLevelAsAPercent) {
  frame();
  EXPECT_EQ(f.ui.at("progress", Target::nth("progress", 0)).text, "50 %");
  f.ui.slide("Level", 0.555);
  // The first frame takes the slide; after the second the bar must show the new level, 0.555 as 56
  // %.
  frame();
  frame();
  EXPECT_EQ(f.ui.at("progress", Target::nth("progress", 0)).text, "56 %");
  EXPECT_TRUE(f.ui.has("choice", Target::with_item("Repeater")));
}

TEST_F(ToolboxTest, WidgetsPageScrollsWhenItDoesNotFit) {
  // At 160 high the page must scroll, and at the default 480 it must stop doing so. Each size gets
  // two frames to settle before the check.
  frame(640, 160);
  frame(640, 160);
  EXPECT_TRUE(f.ui.has("scroll", "widgets"));
  frame();
  frame();
  EXPECT_FALSE(f.ui.has("scroll", "widgets"));
  const Widget& notes = f.ui.at("text_area", Target::nth("text_area", 0));
  EXPECT_FLOAT_EQ(notes.abs.bottom(), 480 - 6);  // the notes fill the page
}

TEST_F(ToolboxTest, LoadBeforeSaveShowsTheFileStoresError) {
  frame();
  show("Files");
  f.ui.press("Load");
  frame();
  EXPECT_TRUE(f.ui.shows(std::string("Nothing loaded: ") + pellix::testing::FakeFiles::kMissing));
  ASSERT_NE(f.ui.with_text("Nothing loaded: no such file"), nullptr);
  EXPECT_EQ(f.ui.with_text("Nothing loaded: no such file")->tone, "muted");
}

TEST_F(ToolboxTest, SaveThenLoadKeepsTheNote) {
  frame();
  show("Files");
  f.ui.type("something to keep", "73 de N0CALL");
  f.ui.press("Save");
  frame();
  EXPECT_TRUE(f.ui.shows("Saved."));
  EXPECT_EQ(f.runtime.files().text("note.txt"), "73 de N0CALL");
  // Emptying the field first proves that the text seen afterwards came from the file and was not
  // simply left there.
  f.ui.type("something to keep", "");
  f.ui.press("Load");
  // Two frames, so that the field is drawn again after the load has changed the note.
  frame();
  frame();
  EXPECT_TRUE(f.ui.shows("Loaded."));
  EXPECT_EQ(f.ui.at("input", "something to keep").text, "73 de N0CALL");

  f.runtime.files().set_error("disk full");
  f.ui.press("Save");
  frame();
  EXPECT_TRUE(f.ui.shows("Not saved: disk full"));
}

// A Toolbox that took no handover already shows 1; one loaded with its saved value shows 2 and
// opens on the same page.
TEST_F(ToolboxTest, RunsSinceOpenedGoesUpWithEachHandover) {
  show("Files");
  EXPECT_TRUE(f.ui.shows("Runs since opened"));
  EXPECT_TRUE(f.ui.shows("1"));
  Value saved = app.save();
  pellix::toolbox::Toolbox next(f.host);
  next.load(saved);
  // frame() would draw app, so the second Toolbox is drawn through f directly.
  f.frame(next, 640, 480);
  EXPECT_TRUE(f.ui.shows("2"));
  EXPECT_TRUE(f.ui.has("button", "Save"));  // the Files page still shows
}

// 7 lies past the last tab and 2.0 has the wrong type. Each value gets a new Toolbox, so nothing
// carries over from the one before.
TEST_F(ToolboxTest, HandedOverBadTabLeavesWidgets) {
  for (Value tab : {Value(7), Value(2.0)}) {
    pellix::toolbox::Toolbox next(f.host);
    next.load({{"tab", tab}});
    f.frame(next, 640, 480);
    EXPECT_EQ(f.ui.at("tabs", Target::with_item("Widgets")).index, 0) << tab;
    EXPECT_TRUE(f.ui.has("button", "Greet"));
  }
}

TEST_F(ToolboxTest, OpenedWithATabShowsIt) {
  app.opened({{"tab", 3}});
  frame();
  EXPECT_EQ(f.ui.at("tabs", Target::with_item("3D")).index, 2);
  EXPECT_TRUE(f.ui.has("canvas", "scene"));
  EXPECT_EQ(f.ui.redraw_rate(), 30);
  // A float and a null are both ignored, so the tab stays at 3 from the first call.
  app.opened({{"tab", 4.0}});
  app.opened(nullptr);
  frame();
  EXPECT_EQ(app.held().tab, 3);
}

TEST_F(ToolboxTest, DrawingPageHasItsHintAndCanvasBelow) {
  show("Drawing");
  const Widget* hint = f.ui.with_text(
      "Click to drop a dot. The canvas is raw raylib: anything raylib draws, it draws.");
  ASSERT_NE(hint, nullptr);
  const Widget& canvas = f.ui.at("canvas", "dots");
  // The canvas may touch the hint but not overlap it, and it reaches down to the page's margin of
  // 6, at 474.
  EXPECT_GE(canvas.abs.y, hint->abs.bottom());
  EXPECT_FLOAT_EQ(canvas.abs.bottom(), 480 - 6);
}

TEST_F(ToolboxTest, StationPageWhileTheLinkIsDown) {
  f.link.set_connected(false);
  show("Station");
  const Widget& notice = f.ui.at("notice", Target::nth("notice", 0));
  EXPECT_EQ(notice.title, "Not connected");
  EXPECT_EQ(notice.tone, "warn");
  EXPECT_EQ(notice.text, "Connect to the station to see what it hears.");
  EXPECT_FALSE(f.ui.has("sheet", "heard"));
}

// The link is up here, but until the station's state is known the page gives the same notice as
// for a link that is down.
TEST_F(ToolboxTest, StationPageBeforeTheStationsStateIsKnown) {
  f.link.set_state_known(false);
  show("Station");
  EXPECT_TRUE(f.ui.shows("Not connected"));
}

TEST_F(ToolboxTest, StationPageSaysWhenNoStationWasHeard) {
  show("Station");
  EXPECT_TRUE(f.ui.shows("No station heard yet."));
}

TEST_F(ToolboxTest, StationPageShowsThisStationAndTheHeardList) {
  f.link.set_me({.callsign = "", .grid = "JO01"});
  f.link.set_radio({.transmitting = false, .mac_state = "idle"});
  int64_t now = f.link.time_ms();
  // Both stations carry the same time, so time cannot decide their order. N0BBB is given second
  // and must still come first in the table.
  f.link.set_stations({{"N0AAA", "JO02", 1.0, now}, {"N0BBB", "JO03", 9.0, now}});
  show("Station");
  EXPECT_TRUE(f.ui.shows("(no callsign yet)"));
  EXPECT_TRUE(f.ui.shows("idle"));
  EXPECT_FALSE(f.ui.shows("No station heard yet."));
  const Widget& sheet = f.ui.at("sheet", "heard");
  ASSERT_EQ(sheet.columns.size(), 5u);
  EXPECT_EQ(sheet.columns[2].title, "km");
  EXPECT_TRUE(sheet.columns[2].narrow);
  ASSERT_EQ(sheet.cells.size(), 2u);
  EXPECT_EQ(sheet.cells[0][0], "N0BBB");

  f.link.set_me({.callsign = "N1CALL", .grid = "JO01"});
  // mac_state is still idle, yet the page must say transmitting: sending takes precedence over the
  // state's name.
  f.link.set_radio({.transmitting = true, .mac_state = "idle"});
  frame();
  EXPECT_TRUE(f.ui.shows("N1CALL"));
  EXPECT_TRUE(f.ui.shows("transmitting"));
}

// Margins of 6 on each side leave 531 - 12 = 519, one short of the 520 at which both panes show.
// The list then takes the full width.
TEST_F(ToolboxTest, NarrowMessengerShowsTheListUntilAConversationIsChosen) {
  show("Messenger", 531, 480);  // a page 519 wide
  EXPECT_TRUE(f.ui.has("chat_list", "conversations"));
  EXPECT_FALSE(f.ui.has("line_log", "lines"));
  EXPECT_FLOAT_EQ(f.ui.at("chat_list", "conversations").rect.w, 519);

  f.ui.pick_chat("net");
  // The first frame takes the pick; by the second the conversation must have replaced the list.
  frame(531, 480);
  frame(531, 480);
  EXPECT_FALSE(f.ui.has("chat_list", "conversations"));
  const Widget& back = f.ui.at("button", "back");
  EXPECT_EQ(back.label, "");  // the arrow alone, no "<" beside it
  EXPECT_EQ(back.icon, "back");
  EXPECT_TRUE(f.ui.shows("net"));
  const Widget& log = f.ui.at("line_log", "lines");
  EXPECT_EQ(log.lines.size(), 24u);
  EXPECT_EQ(log.divider, "l20");
  EXPECT_TRUE(log.day_breaks);
  EXPECT_EQ(log.empty, "Empty Chat");

  f.ui.press("back");
  frame(531, 480);
  frame(531, 480);
  EXPECT_TRUE(f.ui.has("chat_list", "conversations"));
  EXPECT_FALSE(f.ui.has("line_log", "lines"));
}

// 532 - 12 = 520 is the narrowest page with both panes. The list gets 36 % of it, 187.2, and the
// log ends at the right margin, 532 - 6 = 526.
TEST_F(ToolboxTest, WideMessengerShowsBoth) {
  show("Messenger", 532, 480);  // a page 520 wide
  const Widget& list = f.ui.at("chat_list", "conversations");
  const Widget& log = f.ui.at("line_log", "lines");
  EXPECT_FLOAT_EQ(list.rect.w, 520 * 0.36f);
  EXPECT_GT(log.rect.x, list.rect.right());
  EXPECT_FLOAT_EQ(log.rect.right(), 526);
  // Nothing was picked, yet a wide page already has a conversation highlighted, where a narrow one
  // waits for a choice.
  EXPECT_EQ(list.highlighted, "air");
  ASSERT_EQ(list.chats.size(), 4u);
  EXPECT_EQ(list.chats[0].section, "Conversations");
  EXPECT_EQ(list.chats[3].section, "Rooms");
  EXPECT_EQ(list.chats[3].reason, "Register with the mailserver first");

  // A conversation chosen on a wide page stays open when the page narrows.
  f.ui.pick_chat("inet");
  // The pick is taken while the page is wide; at 400 the page is 388, too narrow for both, and
  // must keep the conversation instead of falling back to the list.
  frame(532, 480);
  frame(400, 480);
  EXPECT_TRUE(f.ui.has("line_log", "lines"));
  EXPECT_TRUE(f.ui.shows("inet"));
}

// Opening the menu and choosing from it take a frame each. A copied line has its sender in front,
// while a copied selection is the selected text alone.
TEST_F(ToolboxTest, LineMenuCopiesTheLineOrTheSelection) {
  show("Messenger");
  f.ui.line_menu("l5");
  frame();
  EXPECT_TRUE(f.ui.menu_is_open("line menu"));
  f.ui.choose("line menu", "Copy this line");
  frame();
  ASSERT_EQ(f.ui.copied().size(), 1u);
  EXPECT_EQ(f.ui.copied()[0], "N0CALL: Line 5");

  // A menu opened off the lines must forget l5; otherwise this choice would copy that line a
  // second time and the count would reach 2.
  f.ui.log_menu_empty();
  frame();
  f.ui.choose("line menu", "Copy this line");
  frame();
  EXPECT_EQ(f.ui.copied().size(), 1u);  // not on a line: nothing

  f.ui.log_menu_empty();
  f.ui.choose("line menu", "Copy the selection");
  frame();
  EXPECT_EQ(f.ui.copied().size(), 1u);  // no selection: nothing

  // The selection is in place before the menu opens, and the same choice that copied nothing above
  // now adds a second entry.
  f.ui.select_text("Line 7");
  f.ui.log_menu_empty();
  frame();
  f.ui.choose("line menu", "Copy the selection");
  frame();
  ASSERT_EQ(f.ui.copied().size(), 2u);
  EXPECT_EQ(f.ui.copied()[1], "Line 7");
}

}  // namespace
