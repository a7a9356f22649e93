// The Updates window drawn through the recording toolkit against a scripted link.
#include <gtest/gtest.h>

#include "../support/malformed.h"
#include "applet.h"
#include "pellix/testing/fakes.h"
#include "pellix/util.h"

using pellix::Done;
using pellix::Rect;
using pellix::Value;
using pellix::testing::Fakes;
using pellix::testing::Reply;
using pellix::testing::Target;
using pellix::testing::Widget;

namespace {

// Builds one row of the updates view, as the station would list it. The title is the id with its
// first letter raised by character arithmetic, so "checkers" becomes "Checkers"; the id must not
// be empty and must start with a lower-case letter.
Value applet(const std::string& id, const std::string& state, const std::string& available = "") {
  std::string title = id;
  title[0] = static_cast<char>(title[0] - 'a' + 'A');
  return Value{{"kind", "applet"},
               {"id", id},
               {"title", title},
               {"state", state},
               {"have", "1.0"},
               {"author", "Pellix"},
               {"available", available},
               {"bytes", 0},
               {"automatic", true},
               {"note", ""},
               {"error", ""}};
}

// Reuses the applet row so that both kinds carry the same fields, then sets the kind, which
// becomes the first part of the button key ("map_pack:eu"), and a title that the short id could
// not give. A pack has a newer version to offer just in the state "available".
Value pack(const std::string& id, const std::string& title, const std::string& state) {
  Value p = applet(id, state, state == "available" ? "2026.02" : "");
  p["kind"] = "map_pack";
  p["title"] = title;
  return p;
}

// A rig row with version 3 installed and version 4 on offer. The in_use flag matters for two rules
// below: it changes the button's label, and it keeps the row out of "Update all".
Value rig(const std::string& file, const std::string& name, const std::string& status,
          bool in_use = false) {
  return Value{{"rig_file", file},     {"rig_name", name},      {"rig_status", status},
               {"rig_in_use", in_use}, {"rig_have_version", 3}, {"rig_from", "bundled"},
               {"rig_new_version", 4}, {"rig_change", ""},      {"rig_error", ""}};
}

// Must build the same key as the window does: "rig", the CRC-32 of the file name as eight hex
// digits, a colon and the action. The key depends on the file name alone, so neither the shown
// name nor the row's position changes it.
std::string rig_key(const std::string& file, const std::string& action) {
  return pellix::util::format("rig%08x:", pellix::util::crc32(file)) + action;
}

// Fixture that holds one window and the scripted link behind it. A test changes the link's answers
// or presses a button, then draws; a press is taken up by the next frame drawn, so a check on what
// was sent comes after a frame.
class UpdatesTest : public testing::Test {
 protected:
  // The rows are chosen so that the states differ and the summary can be counted by hand:
  // checkers, the pack eu, osprey and marlin are the 4 updates; meshcore, heron and Pellix 3.3.0
  // are the 3 that wait for a choice.
  UpdatesTest() {
    // Times are taken relative to the link's clock, so the ages the window works out do not depend
    // on when the test runs.
    double now = f.link.now();
    // Marks rig updates as requests that need an operator's press; the tests below check the
    // pressed flag on the ones that were sent.
    f.link.needs_press({"rig_update"});
    f.link.set_updates(
        Value{{"lists",
               {{"applets", {{"state", "ok"}, {"fetched", now - 3600}}},
                {"map_packs", {{"state", "ok"}, {"fetched", now - 3600}}}}},
              {"applets",
               {applet("chat", "current"), applet("checkers", "available", "1.2"),
                applet("meshcore", "edited", "1.3"), applet("clock", "needs_newer", "2.0"),
                applet("toolbox", "not_listed")}},
              {"map_packs",
               {pack("eu", "Europe west", "available"), pack("na", "North America", "current"),
                pack("pa", "Pacific", "current")}},
              {"history", Value::array()}});
    f.link.answer("get_release_status", Value{{"build_version", "3.2.0"},
                                              {"update_available", true},
                                              {"newest_version", "3.3.0"},
                                              {"last_check_utc", now - 600},
                                              {"last_check_ok", true}});
    f.link.answer("list_rig_updates", Value{{"manifest_state", "ok"},
                                            {"manifest_unix", now - 60},
                                            {"rigs",
                                             {rig("osprey.ini", "Osprey", "available", true),
                                              rig("marlin.ini", "Marlin M-100", "available"),
                                              rig("heron.ini", "", "own_copy")}},
                                            {"rig_history", Value::array()}});
  }

  // The default width of 780 gives the one-line top (from 560) and a single column of sections
  // (two start at 900). Tests of the layout pass their own sizes.
  void frame(float w = 780, float h = 620) { f.frame(app, w, h); }
  // A frame that asks, the answers, and a frame that shows them.
  void settle(float w = 780, float h = 620) {
    frame(w, h);
    // Long enough for the answers to come in, yet far below the shortest reading period of 1 s, so
    // settling hardly moves the window's timers.
    f.advance(0.1);
    frame(w, h);
  }
  // The text of the hint under the top line.
  std::string top_hint() const { return f.ui.find("hint").at(0)->text; }
  // Changes just what the link will answer. The window sees it at its next read of the rig list,
  // due 10 s after the last one, which is why tests advance the clock by 10 before they settle
  // again.
  void set_rigs(Value rigs) {
    f.link.answer("list_rig_updates", Value{{"manifest_state", "ok"}, {"rigs", std::move(rigs)}});
  }
  // Replaces the applets in the current view and empties the map packs, so that counts in the
  // summary and on "Update all" come from the given rows and the rig files alone. The rest of the
  // view, such as the history, stays.
  void set_applets(Value rows) {
    Value v = f.link.updates();
    v["applets"] = std::move(rows);
    v["map_packs"] = Value::array();
    f.link.set_updates(v);
  }

  // Must stay declared before the window: members are built in this order, and the window is built
  // from f.host. Destruction runs the other way, so the window goes first.
  Fakes f;
  pellix::updates::Updates app{f.host};
};

TEST_F(UpdatesTest, RowsAndTheirButtonsFromTheAnswers) {
  settle();
  // The product, with the way to About this build.
  EXPECT_TRUE(f.ui.shows("Pellix 3.2.0"));
  EXPECT_TRUE(f.ui.shows("Pellix 3.3.0 is out"));
  f.ui.press(Target::label("Install from About this build"));
  frame();
  ASSERT_NE(f.link.last_action("navigate"), nullptr);
  EXPECT_EQ(f.link.last_action("navigate")->args[0], "about");

  // Applets: a button for each state that has one, keyed by kind and id; quiet rows as one hint.
  EXPECT_EQ(f.ui.at("button", "applet:checkers").label, "Update");
  // The dots tell that a question follows: an edited applet is not updated by this press alone, as
  // the test of the edited applet shows.
  EXPECT_EQ(f.ui.at("button", "applet:meshcore").label, "Update...");
  EXPECT_FALSE(f.ui.has("button", "applet:clock"));
  EXPECT_TRUE(f.ui.shows("Needs a newer Pellix"));
  // Toolbox is in the state "not_listed", which offers nothing to press, so it joins Chat in the
  // hint of quiet rows.
  EXPECT_TRUE(f.ui.shows("Up to date: Chat, Toolbox."));
  // This holds because shows compares a whole text: "Chat" inside the hint above does not count.
  // shows_part would find it there.
  EXPECT_FALSE(f.ui.shows("Chat"));
  // Map packs: the one to update as a row, the quiet ones counted.
  EXPECT_EQ(f.ui.at("button", "map_pack:eu").label, "Update");
  EXPECT_TRUE(f.ui.shows("2 packs up to date."));

  // Rig files: keys from the file's name; the row without a name goes by its file.
  EXPECT_EQ(f.ui.at("button", rig_key("osprey.ini", "install")).label, "Use it now");
  // Osprey and Marlin have the same status; rig_in_use alone turns "Install" into "Use it now".
  EXPECT_EQ(f.ui.at("button", rig_key("marlin.ini", "install")).label, "Install");
  EXPECT_EQ(f.ui.at("button", rig_key("heron.ini", "keep_mine")).label, "Keep mine");
  EXPECT_EQ(f.ui.at("button", rig_key("heron.ini", "use_new")).label, "Use the new one");
  EXPECT_TRUE(f.ui.shows("heron.ini"));
  // State words start with a capital letter.
  EXPECT_TRUE(f.ui.shows("Version 4 available"));

  // The summary: checkers, the map pack and two rig files to update; meshcore, the own copy
  // and the new Pellix wait for a choice.
  const Widget* sum = f.ui.with_text("4 updates available, 3 wait for your choice");
  // An assertion that ends the test, since the next line reads through the pointer.
  ASSERT_NE(sum, nullptr);
  EXPECT_EQ(sum->tone, "warn");
}

// Checks both sides of the limit, 560 and 559, so a change from "at least" to "more than" in the
// layout would show. The rectangles are in window coordinates, with a margin of 6 at the sides.
TEST_F(UpdatesTest, TheTopLineFromAndBelow560Wide) {
  settle(560, 620);  // the summary at the left, "Update all" outermost at the right
  Rect sum = f.ui.with_text("4 updates available, 3 wait for your choice")->abs;
  Rect check = f.ui.at("button", "check_now").abs, all = f.ui.at("button", "update_all").abs;
  EXPECT_EQ(check.y, sum.y);
  EXPECT_FLOAT_EQ(all.right(), 560 - 6);  // inside the margin
  EXPECT_LT(check.right(), all.x);
  EXPECT_LE(sum.right(), check.x);

  settle(559, 620);  // the summary on its own line, the buttons under it, "Check now" first
  sum = f.ui.with_text("4 updates available, 3 wait for your choice")->abs;
  check = f.ui.at("button", "check_now").abs, all = f.ui.at("button", "update_all").abs;
  EXPECT_GT(check.y, sum.y);
  EXPECT_EQ(check.y, all.y);
  EXPECT_EQ(check.x, 6);
  EXPECT_LT(check.x, all.x);
}

// The height of 2000 lets all sections fit without scrolling, so the widths follow from the
// window's width alone. At 780 a place is (780 - 12 - 12) / 3 = 252 wide, even though the row has
// two buttons; at 500 the two share the row at (500 - 12 - 6) / 2 = 241.
TEST_F(UpdatesTest, RowButtonsFillTheirPlaces) {
  settle(780, 2000);  // one column of 780: not narrow, three places a row
  Rect row = f.ui.at("button", rig_key("heron.ini", "keep_mine")).abs;
  EXPECT_FLOAT_EQ(row.w, (780 - 2 * 6 - 2 * 6) / 3.0f);  // inside the margins
  settle(500, 2000);                                     // narrow: the two buttons share the row
  EXPECT_FLOAT_EQ(f.ui.at("button", rig_key("heron.ini", "keep_mine")).abs.w,
                  (500 - 2 * 6 - 6) / 2.0f);
}

// Applets are started first and without a limit; rig files follow while fewer than six items have
// been started. With 8 applets no rig file goes out, with 2 applets four do (2 + 4 = 6). The label
// counts all that could be updated, so it says 11 where 8 are started.
TEST_F(UpdatesTest, UpdateAllStartsAppletsThenRigFilesWhileFewerThanSix) {
  struct Case {
    int applets, rigs;
    const char* label;
    int updates, rig_updates;
  } cases[] = {{8, 3, "Update all (11)", 8, 0},
               {2, 8, "Update all (10)", 2, 4},
               {1, 0, "Update all (1)", 1, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    // The link keeps what was sent in the earlier cases, so each case compares with the counts
    // from before its own press.
    size_t updates_before = f.link.actions("update").size();
    size_t rigs_before = f.link.sent("rig_update").size();
    Value apps = Value::array(), rigs = Value::array();
    // A failed applet can be tried again, so it counts as one to update just like an available
    // one.
    for (int i = 0; i < c.applets; ++i) apps.push_back(applet("app" + std::to_string(i), "failed"));
    for (int i = 0; i < c.rigs; ++i)
      rigs.push_back(rig("r" + std::to_string(i) + ".ini", "R" + std::to_string(i), "available"));
    // The radio in use is counted in the summary but never part of "Update all".
    rigs.push_back(rig("in-use.ini", "In use", "available", true));
    set_applets(apps);
    set_rigs(rigs);
    f.advance(10);
    settle();
    const Widget& all = f.ui.at("button", "update_all");
    EXPECT_EQ(all.label, c.label);
    // The 1 is the radio in use: in the first case the summary says 12 while the button says 11.
    EXPECT_TRUE(f.ui.shows_part(std::to_string(c.applets + c.rigs + 1) + " updates available"));
    f.ui.press("update_all");
    frame();
    frame();
    EXPECT_EQ(f.link.actions("update").size() - updates_before, static_cast<size_t>(c.updates));
    auto rigs_sent = f.link.sent("rig_update");
    ASSERT_EQ(rigs_sent.size() - rigs_before, static_cast<size_t>(c.rig_updates));
    for (size_t i = rigs_before; i < rigs_sent.size(); ++i) {
      EXPECT_EQ(pellix::text(rigs_sent[i]->params, "action"), "install");
      EXPECT_NE(pellix::text(rigs_sent[i]->params, "rig_file"), "in-use.ini");
      EXPECT_TRUE(rigs_sent[i]->pressed);
    }
    // The note counts what was started, not what the label promised: 8, then 6, then 1, where the
    // last takes the singular.
    int n = c.updates + c.rig_updates;
    EXPECT_EQ(top_hint(),
              n == 1 ? "Updating 1 item." : "Updating " + std::to_string(n) + " items.");
  }
}

// The one update left is for the radio in use, which "Update all" leaves alone. The button
// therefore loses its count and goes off, while "Check now" stays on.
TEST_F(UpdatesTest, UpdateAllWithNothingToUpdateIsOff) {
  set_applets(Value::array({applet("chat", "current")}));
  set_rigs(Value::array({rig("in-use.ini", "In use", "available", true)}));
  settle();
  EXPECT_EQ(f.ui.at("button", "update_all").label, "Update all");
  EXPECT_FALSE(f.ui.at("button", "update_all").enabled);
  EXPECT_TRUE(f.ui.at("button", "check_now").enabled);
}

// One press asks in three ways: the check of the lists, the version check, and a read of the rig
// files with refresh set. The clock then stands 19.6 s after the press, still checking, and at
// 20.1 s, where the running state has ended by time alone.
TEST_F(UpdatesTest, CheckNowRefreshesAndCountsAsRunningFor20Seconds) {
  settle();
  f.advance(1);
  f.ui.press("check_now");
  frame();
  EXPECT_EQ(f.link.actions("check_updates").size(), 1u);
  EXPECT_EQ(f.link.count("release_check_now"), 1);
  EXPECT_TRUE(pellix::flag(f.link.last_params("list_rig_updates"), "refresh"));
  EXPECT_EQ(top_hint(),
            "Checking the lists. What is new shows here; nothing is installed until you press for "
            "it.");
  // Counted after the frame that took the press, so the one more read found below belongs to the
  // next frame. Without that early read the window would wait for its usual 30 s.
  int releases = f.link.count("get_release_status");
  f.advance(0.1);
  frame();
  EXPECT_TRUE(f.ui.shows("Checking for updates..."));
  EXPECT_EQ(f.link.count("get_release_status"), releases + 1);  // read again at once
  f.advance(19.5);
  frame();
  EXPECT_TRUE(f.ui.shows("Checking for updates..."));
  f.advance(0.5);
  frame();
  EXPECT_FALSE(f.ui.shows("Checking for updates..."));
}

// The two steps fail differently. If the check of the lists is refused, the version check is not
// sent at all. If the lists are accepted and only the version check fails, the note gives the
// reason but the window still counts as checking.
TEST_F(UpdatesTest, CheckNowRefusedOrNotStarted) {
  settle();
  f.link.action_result("check_updates", Done::no("the station is busy"));
  f.ui.press("check_now");
  frame();
  EXPECT_EQ(top_hint(), "Could not check: the station is busy");
  EXPECT_EQ(f.ui.find("hint").at(0)->tone, "warn");
  EXPECT_EQ(f.link.count("release_check_now"), 0);

  f.link.action_result("check_updates", Done::yes());
  f.link.fail("release_check_now", "no internet");
  f.ui.press("check_now");
  frame();
  // This failure comes as an answer to a request, so time must pass before the note can show it;
  // the refusal above was known within the frame of the press.
  f.advance(0.1);
  frame();
  EXPECT_EQ(top_hint(), "The version check did not start: no internet");
  EXPECT_TRUE(f.ui.shows("Checking for updates..."));
}

// The note is made from the outcome: a success that carries a text shows that text as a warning, a
// plain success gets a sentence made from the row's title, and a refusal puts the title before its
// reason.
TEST_F(UpdatesTest, OutcomesOfPressesBecomeTheNote) {
  struct Case {
    const char* name;
    Done done;
    const char* note;
    const char* tone;
  } local[] = {
      {"warning", {true, "Your changes give way."}, "Your changes give way.", "warn"},
      {"plain", Done::yes(), "Checkers: updating.", "ok"},
      {"refused", Done::no("it is updating already"), "Checkers: it is updating already", "warn"}};
  settle();
  for (const Case& c : local) {
    SCOPED_TRACE(c.name);
    f.link.action_result("update", c.done);
    f.ui.press("applet:checkers");
    frame();
    EXPECT_EQ(f.link.last_action("update")->args, (std::vector<std::string>{"applet", "checkers"}));
    frame();  // the top line is drawn before the rows: the note shows from the next frame
    EXPECT_EQ(top_hint(), c.note);
    EXPECT_EQ(f.ui.find("hint").at(0)->tone, c.tone);
  }

  struct RigCase {
    const char* name;
    Reply reply;
    const char* note;
    const char* tone;
  } rigs[] = {
      {"message", Reply::ok({{"message", "Marlin: downloading."}}), "Marlin: downloading.", "ok"},
      {"empty", Reply::ok(Value::object()), "Marlin M-100: done.", "ok"},
      {"error", Reply::fail("not while the radio transmits"),
       "Marlin M-100: not while the radio transmits", "warn"}};
  for (const RigCase& c : rigs) {
    SCOPED_TRACE(c.name);
    // Rig updates are answered later, unlike the applet's outcome. The answer is in before the
    // next frame starts, so a single frame after the wait already shows the note. An empty answer
    // still counts as done and gets a sentence with the rig's name.
    f.link.script_once("rig_update", c.reply);
    f.ui.press(rig_key("marlin.ini", "install"));
    frame();
    EXPECT_TRUE(f.link.last("rig_update")->pressed);
    f.advance(0.1);
    frame();
    EXPECT_EQ(top_hint(), c.note);
    EXPECT_EQ(f.ui.find("hint").at(0)->tone, c.tone);
  }
}

// An applet the operator changed: its button asks first, and only a yes sends the update;
// a row with a kept copy offers to go back to it.
TEST_F(UpdatesTest, AnEditedAppletIsUpdatedOnlyAfterTheOperatorSaysYes) {
  settle();
  f.ui.press("applet:meshcore");
  frame();
  frame();
  // The question alone must send nothing; the update goes out in the frame that takes the press on
  // yes.
  EXPECT_TRUE(f.link.actions("update").empty());
  ASSERT_TRUE(f.ui.has("modal", "Replace your changes?"));
  EXPECT_TRUE(f.ui.shows_part("1.3 replaces the copy of Meshcore that you changed"));
  f.ui.press("replace_no");
  frame();
  frame();
  // Saying no closes the question and drops the update, and the row can be pressed again to ask
  // anew.
  EXPECT_FALSE(f.ui.has("modal", "Replace your changes?"));
  EXPECT_TRUE(f.link.actions("update").empty());

  f.ui.press("applet:meshcore");
  frame();
  frame();
  f.ui.press("replace_yes");
  frame();
  ASSERT_EQ(f.link.actions("update").size(), 1u);
  EXPECT_EQ(f.link.last_action("update")->args, (std::vector<std::string>{"applet", "meshcore"}));
  frame();
  EXPECT_FALSE(f.ui.has("modal", "Replace your changes?"));

  // A current applet would normally be folded into the hint of quiet rows. The backup field gives
  // it a line about the kept copy and a button to go back.
  Value kept = applet("meshcore", "current");
  kept["backup"] = "1.0";
  set_applets(Value::array({kept}));
  // Just over the 1 s after which the window reads the view again.
  f.advance(1.1);
  frame();
  EXPECT_TRUE(f.ui.shows_part("Your changed copy (1.0) is kept"));
  f.link.answer("update_restore", Value::object());
  f.ui.press("applet:meshcore:restore");
  frame();
  EXPECT_EQ(f.link.last_params("update_restore"), (Value{{"kind", "applet"}, {"id", "meshcore"}}));
  // The note waits for the station's answer to the restore, not just for the press.
  f.advance(0.1);
  frame();
  EXPECT_EQ(top_hint(), "Meshcore: back to your changed copy.");
}

// The time runs from the frame that took the press: at 14.9 s the note is still there, at 15.1 s
// the automatic line is back.
TEST_F(UpdatesTest, TheNoteShowsFor15SecondsThenTheAutomaticLine) {
  settle();
  std::string auto_line = top_hint();
  EXPECT_TRUE(pellix::util::starts_with(auto_line, "Applets and rig files that come with Pellix"));
  EXPECT_EQ(f.ui.find("hint").at(0)->tone, "muted");
  f.ui.press("applet:checkers");
  frame();
  f.advance(14.9);
  frame();
  EXPECT_EQ(top_hint(), "Checkers: updating.");
  f.advance(0.2);
  frame();
  EXPECT_EQ(top_hint(), auto_line);
}

// Both texts must take up the same height. Otherwise the rows would shift when a note comes or
// goes, and a second press could land on another row's button.
TEST_F(UpdatesTest, TheNoteTakesTheAutomaticLinesPlaceWithoutMovingTheRows) {
  settle();
  float before = f.ui.at("applet:checkers").abs.y;
  f.ui.press("applet:checkers");
  frame();
  frame();
  ASSERT_EQ(top_hint(), "Checkers: updating.");
  EXPECT_FLOAT_EQ(f.ui.at("applet:checkers").abs.y, before);
  f.advance(15.1);
  frame();
  EXPECT_FLOAT_EQ(f.ui.at("applet:checkers").abs.y, before);
}

TEST_F(UpdatesTest, RecentMergesBothHistoriesNewestFirstAndShows14) {
  settle();
  EXPECT_TRUE(f.ui.shows("Nothing has been updated yet."));
  double now = f.link.now();
  Value local = Value::array(), rigs = Value::array();
  // Ages of 2, 6, 10 up to 30 minutes here and 4, 8, 12 up to 32 for the rig files, so the merged
  // list must alternate between the two histories. Joining them without sorting would fail.
  for (int i = 0; i < 8; ++i)
    local.push_back({{"what", "updated"},
                     {"title", "A" + std::to_string(i)},
                     {"time", now - 120 * (2 * i + 1)}});
  for (int i = 0; i < 8; ++i)
    rigs.push_back({{"hist_what", "kept_own"},
                    {"hist_name", "R" + std::to_string(i)},
                    {"hist_unix", now - 120 * (2 * i + 2)}});
  // The time is a text instead of a number, which makes 17 entries in all. The 14 newest end at 28
  // minutes with R6, so A7, R7 and this one fall away.
  local.push_back({{"what", "failed"}, {"title", "Bad"}, {"text", "no space"}, {"time", "soon"}});
  Value v = f.link.updates();
  v["history"] = local;
  f.link.set_updates(v);
  Value answer{{"manifest_state", "ok"}, {"rigs", Value::array()}, {"rig_history", rigs}};
  f.link.answer("list_rig_updates", answer);
  f.advance(10);
  // High enough to keep the long list from being cut short by the window's height.
  settle(780, 3000);
  std::vector<std::string> shown;
  bool in_recent = false;
  // Widgets come in the order they were drawn, so a hint belongs to the last heading before it.
  // The flag goes off again at another heading, which keeps hints of other sections out.
  for (const Widget& w : f.ui.widgets()) {
    if (w.kind == "section") in_recent = w.text == "Recent";
    if (in_recent && w.kind == "hint") shown.push_back(w.text);
  }
  ASSERT_EQ(shown.size(), 14u);
  EXPECT_EQ(shown[0], "2 minutes ago  A0: updated (you pressed Update)");
  EXPECT_EQ(shown[1], "4 minutes ago  R0: you kept your own rig file");
  EXPECT_EQ(shown[13], "28 minutes ago  R6: you kept your own rig file");
  // A time that is not real sorts as 0, last, and is not among the 14.
  EXPECT_FALSE(f.ui.shows_part("Bad: update failed"));
}

TEST_F(UpdatesTest, TwoColumnsFrom900WideEachScrollingByItself) {
  // Searches the frame drawn last and gives null when the heading is missing, so it has to be
  // called again after a new frame.
  auto section_at = [&](const std::string& title) -> const Widget* {
    for (const Widget& w : f.ui.widgets())
      if (w.kind == "section" && w.text == title) return &w;
    return nullptr;
  };
  // The first width with two columns. The right one starts near the middle, at about 450, so an x
  // above 400 is enough to tell it from the left one at 6.
  settle(900, 620);
  ASSERT_NE(section_at("Rig files"), nullptr);
  EXPECT_GT(section_at("Rig files")->abs.x, 400);
  EXPECT_EQ(section_at("Applets")->abs.x, 6);  // the window's margin
  EXPECT_GT(section_at("Recent")->abs.x, 400);
  EXPECT_EQ(section_at("World Map packs")->abs.x, 6);

  // One pixel less puts all sections in one column, where the rig files come between the applets
  // and the map packs instead of beside them.
  settle(899, 620);
  std::vector<std::string> order;
  for (const Widget& w : f.ui.widgets())
    if (w.kind == "section") {
      order.push_back(w.text);
      EXPECT_EQ(w.abs.x, 6);
    }
  EXPECT_EQ(order, (std::vector<std::string>{"Pellix on this station", "Applets", "Rig files",
                                             "World Map packs", "Recent"}));
}

// A part's height is known only once it has been drawn, so the window decides whether to scroll
// from the height it measured in an earlier frame. That is why the tests draw again after a change
// of size.
TEST_F(UpdatesTest, APartThatDidNotFitScrollsWithLastFramesHeight) {
  settle(780, 2000);  // everything fits: drawn in place
  EXPECT_TRUE(f.ui.find("scroll").empty());
  frame(780, 300);  // measured at 2000 high, the height is kept...
  frame(780, 300);  // ...and the part scrolls with it
  auto scrolls = f.ui.find("scroll");
  ASSERT_EQ(scrolls.size(), 1u);
  EXPECT_EQ(scrolls[0]->key, "sections");
  EXPECT_GT(scrolls[0]->content_h, 300);
  // Drawing inside the scroll must measure the same height again; if it drifted, the scrolled part
  // would grow or shrink from frame to frame.
  float h = scrolls[0]->content_h;
  frame(780, 300);
  EXPECT_FLOAT_EQ(f.ui.find("scroll").at(0)->content_h, h);

  // Two columns scroll apart: the short right one stays in place.
  set_rigs(Value::array());
  // Without rig rows the right column becomes short enough for 400, while the left one still does
  // not fit.
  f.advance(10);
  settle(1000, 400);
  frame(1000, 400);
  scrolls = f.ui.find("scroll");
  ASSERT_EQ(scrolls.size(), 1u);
  EXPECT_EQ(scrolls[0]->key, "left");
}

TEST_F(UpdatesTest, ReadsOnlyWhileDrawnAtTheirOwnPace) {
  f.advance(120);  // never drawn: nothing asked
  EXPECT_TRUE(f.link.requests().empty());
  // The frames fall at 0, 0.5 and so on up to 30.0 s. The 61st is needed: with 60 the last would
  // be at 29.5 s and miss the reads due at 30.
  for (int i = 0; i < 61; ++i) {  // 30 s at 2 frames a second
    frame();
    f.advance(0.5);
  }
  EXPECT_EQ(f.link.count("get_release_status"), 2);  // at 0 and 30 s
  EXPECT_EQ(f.link.count("list_rig_updates"), 4);    // at 0, 10, 20 and 30 s
  // The regular reads carry auto_refresh, which sets them apart from the read after "Check now",
  // which carries refresh.
  EXPECT_TRUE(pellix::flag(f.link.last_params("list_rig_updates"), "auto_refresh"));
  EXPECT_EQ(f.ui.redraw_rate(), 2);
}

// The applet rows come from a view the client holds, so they can be drawn without a connection.
// The release and the rig files need requests, which are not sent while the link is down, so their
// place says that the station is being asked.
TEST_F(UpdatesTest, LinkDownAsksNothingButShowsTheView) {
  f.link.set_connected(false);
  settle();
  EXPECT_TRUE(f.link.requests().empty());
  EXPECT_TRUE(f.ui.shows("Not connected to the Pellix station"));
  EXPECT_FALSE(f.ui.at("button", "check_now").enabled);
  EXPECT_FALSE(f.ui.at("button", "update_all").enabled);
  EXPECT_TRUE(f.ui.shows("Asking the station..."));
  EXPECT_EQ(f.ui.at("button", "applet:checkers").label, "Update");
  // The rows' buttons wait for the station like the two at the top.
  EXPECT_FALSE(f.ui.at("button", "applet:checkers").enabled);
  EXPECT_FALSE(f.ui.at("button", "applet:meshcore").enabled);
  // The view is read again every second.
  set_applets(Value::array({applet("checkers", "downloading")}));
  f.advance(1);
  frame();
  EXPECT_TRUE(f.ui.shows("Updating..."));
}

// The link going down under known rig rows turns their buttons off too; a refusal's
// reason continues the note's sentence in lower case.
TEST_F(UpdatesTest, RowButtonsGoOffWithTheLinkAndReasonsReadAsOneSentence) {
  settle();
  EXPECT_TRUE(f.ui.at("button", rig_key("marlin.ini", "install")).enabled);
  // The reason starts with a capital here; the note below has it in lower case because it follows
  // "Checkers: ".
  f.link.action_result("update", Done::no("The client is not connected to the station."));
  f.ui.press("applet:checkers");
  frame();
  frame();
  EXPECT_EQ(top_hint(), "Checkers: the client is not connected to the station.");
  f.link.set_connected(false);
  frame();
  EXPECT_FALSE(f.ui.at("button", rig_key("marlin.ini", "install")).enabled);
  EXPECT_FALSE(f.ui.at("button", "applet:checkers").enabled);
}

// Covers a failure before there was any answer, where both reads show the error, and one after a
// good answer, where the known row M stays on screen.
TEST_F(UpdatesTest, AFailedReadKeepsTheLastGoodAnswer) {
  f.link.fail("get_release_status", "no route to the station");
  f.link.fail("list_rig_updates", "no route to the station");
  settle();
  EXPECT_EQ(f.ui.find("hint").size() > 0, true);
  int errors = 0;
  for (const Widget* h : f.ui.find("hint"))
    errors += h->text == "The station did not answer: no route to the station";
  EXPECT_EQ(errors, 2);

  f.link.answer("list_rig_updates",
                Value{{"manifest_state", "ok"}, {"rigs", {rig("m.ini", "M", "current")}}});
  // Passes the 10 s after which the rig list is due again; a failed read does not stop the later
  // ones.
  f.advance(10);
  settle();
  EXPECT_TRUE(f.ui.shows("M"));
  f.link.fail("list_rig_updates", "timeout");
  f.advance(10);
  settle();
  EXPECT_TRUE(f.ui.shows("M"));
}

// The window needs at least 240 by 120. One less in either direction leaves just the hint, and at
// a width of 39 not even that is drawn. The reads still go out, so the content is ready once the
// window is made larger.
TEST_F(UpdatesTest, TooSmallShowsOnlyTheHintButStillReads) {
  frame(239, 300);  // narrower than its widest button
  ASSERT_EQ(f.ui.widgets().size(), 1u);
  EXPECT_EQ(f.ui.widgets()[0].text, "Make this window larger to use it.");
  EXPECT_EQ(f.link.count("get_release_status"), 1);
  EXPECT_EQ(f.link.count("list_rig_updates"), 1);
  frame(300, 119);
  EXPECT_EQ(f.ui.widgets().size(), 1u);
  frame(39, 300);
  EXPECT_TRUE(f.ui.widgets().empty());
  frame(240, 120);
  EXPECT_TRUE(f.ui.has("button", "check_now"));
}

}  // namespace

namespace {

// Whatever the station sends, the window draws, and its buttons do no harm.
TEST(UpdatesRobust, MalformedAnswersAndViews) {
  // The generator gets the field names and the values the window looks for, so junk can turn up
  // where real data would and reach the code behind the lookups. A field the window starts to read
  // should be added here to be covered.
  pellix::test::Malformed gen(777,
                              {"lists",
                               "applets",
                               "map_packs",
                               "history",
                               "kind",
                               "id",
                               "title",
                               "state",
                               "have",
                               "have_from",
                               "author",
                               "available",
                               "bytes",
                               "automatic",
                               "note",
                               "error",
                               "fetched",
                               "next_auto",
                               "rigs",
                               "rig_history",
                               "rig_file",
                               "rig_name",
                               "rig_status",
                               "rig_in_use",
                               "rig_have_version",
                               "rig_from",
                               "rig_new_version",
                               "manifest_state",
                               "manifest_unix",
                               "next_auto_unix",
                               "build_version",
                               "update_available",
                               "last_check_utc",
                               "message",
                               "time"},
                              {"current", "available", "failed", "edited", "downloading",
                               "own_copy", "applet", "map_pack", "install", "ok", "fetching"});
  // Mostly of the right shape, with rows of junk; now and then junk all through.
  auto rows = [&] {
    Value l = Value::array();
    // The count can be 0, so empty lists are tried too.
    for (int n = gen.pick(5); n > 0; --n) l.push_back(gen.pick(4) == 0 ? gen.any() : gen.record());
    return l;
  };
  auto shaped = [&](std::initializer_list<const char*> lists) {
    // Returned before the lists are put in, so the whole answer may be something other than an
    // object.
    if (gen.pick(6) == 0) return gen.any();
    Value v = gen.record();
    for (const char* name : lists) v[name] = rows();
    return v;
  };
  Fakes f;
  // One window lives through all 60 rounds, so what it kept from one round's junk meets the junk
  // of the next.
  pellix::updates::Updates app{f.host};
  for (int i = 0; i < 60; ++i) {
    f.link.set_updates(shaped({"applets", "map_packs", "history"}));
    f.link.answer("get_release_status", gen.pick(5) == 0 ? gen.any() : gen.record());
    f.link.answer("list_rig_updates", shaped({"rigs", "rig_history"}));
    f.link.answer("rig_update", gen.record());
    // Pressed before the frame, so in the first round there may be a press before anything has
    // been drawn.
    if (gen.pick(2)) f.ui.press("update_all");
    if (gen.pick(4) == 0) f.ui.press("check_now");
    // One column at 780 and two at 1000, so both layouts meet the junk.
    float w = gen.pick(2) ? 780 : 1000;
    ASSERT_NO_THROW(f.frame(app, w, 620));
    // 10 s makes the next read of the rig list due, while 0.5 s draws again mostly on what is
    // already known.
    f.advance(gen.pick(2) ? 0.5 : 10);
  }
  // The junk held rows to update now and then.
  EXPECT_GT(f.link.actions("update").size(), 0u);
}

}  // namespace
