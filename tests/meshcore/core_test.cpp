// The window's core: actions and their late answers, the status and contacts reads, the
// handed-over tab, the too-small rule, the notices and the question before a change.
#include <gtest/gtest.h>

#include "fixture.h"

namespace pellix::meshcore::testing {
namespace {

using pellix::testing::refusal_reason;

// The log keeps its entries newest first, so index 0 is the action just taken. There must be one.
const Entry& newest(Fixture& fx) { return *fx.app.core().log().entries().at(0); }

TEST(Actions, AResultBeforeItsNumberSettlesTheEntryAtOnce) {
  Fixture fx(board_status(), kIdentity);
  // Keeps the station's answer back until respond(), which makes room for the radio's result to
  // come first.
  fx.link.hold("set_meshcore_name");
  fx.settle();
  fx.ui.press("Set name");
  fx.frame();
  fx.radio_says(7, true);  // overtakes the station's answer
  // No entry has the number 7 yet, so the result is put aside under its id instead of being lost.
  EXPECT_TRUE(fx.app.core().log().has_early(7));
  ASSERT_TRUE(fx.link.respond("set_meshcore_name", Value{{"id", 7}}));
  // As soon as the answer gives the entry its number, the result set aside is applied and the
  // waiting state is skipped.
  EXPECT_EQ(newest(fx).state, ActionState::ok);
  EXPECT_EQ(newest(fx).text, "done: the radio accepted it");
  EXPECT_TRUE(fx.toasted("Name: done.", "ok"));
  // A "sent" notice after the radio has already accepted would be out of date, so it is left out.
  EXPECT_FALSE(fx.ui.toasted("Name: sent to the radio..."));
  // The early result is used up, so it cannot settle another entry later.
  EXPECT_FALSE(fx.app.core().log().has_early(7));
}

TEST(Actions, SentThenFailedWithoutAReasonThenTheStatusIsReadAgain) {
  Fixture fx(board_status(), kIdentity);
  fx.answer_action("set_meshcore_name", 5);
  fx.settle();
  fx.ui.press("Set name");
  fx.frame();
  EXPECT_EQ(fx.link.last_params("set_meshcore_name"), (Value{{"name", "N0CALL mesh"}}));
  EXPECT_TRUE(fx.toasted("Name: sent to the radio...", "info"));
  EXPECT_EQ(newest(fx).text, "sent to the radio, waiting for its answer...");
  // Counted before the result arrives, so the extra read below can be put down to the failure.
  int reads = fx.link.count("get_meshcore_status");
  // An empty reason is replaced by "no reason given" in both the toast and the log.
  fx.radio_says(5, false, "");
  EXPECT_TRUE(fx.toasted("Name failed: no reason given", "error"));
  EXPECT_EQ(newest(fx).text, "failed: no reason given");
  fx.frame();  // well inside the 5 s, yet asked again
  EXPECT_EQ(fx.link.count("get_meshcore_status"), reads + 1);
  fx.radio_says(5, true);  // a settled entry stays as it is
  EXPECT_EQ(newest(fx).state, ActionState::fail);
  EXPECT_FALSE(fx.ui.toasted("Name: done."));
}

TEST(Actions, NotSentShowsTheErrorInTheLogAndAToast) {
  struct Case {
    const char* name;
    std::function<void(FakeLink&)> script;
    std::string error;
  };
  // The four ways a request can fail before the radio has it. A known refusal code is turned into
  // its sentence, a given reason is shown as it is, even a single space, and denied or failed
  // calls show their own message.
  std::vector<Case> cases = {
      {"refused", [](FakeLink& l) { l.refuse("set_meshcore_name", "busy"); },
       refusal_reason("busy")},
      {"refused without a reason",
       [](FakeLink& l) { l.refuse("set_meshcore_name", "offline", " "); }, " "},
      {"raised", [](FakeLink& l) { l.deny("set_meshcore_name", "not allowed here"); },
       "not allowed here"},
      {"failed", [](FakeLink& l) { l.fail("set_meshcore_name", "the MeshCore link is off"); },
       "the MeshCore link is off"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A new fixture per case keeps the toasts and entries of one failure out of the next.
    Fixture fx(board_status(), kIdentity);
    c.script(fx.link);
    fx.settle();
    fx.ui.press("Set name");
    fx.frame();
    fx.frame();
    EXPECT_TRUE(fx.toasted("MeshCore: " + c.error, "error"));
    EXPECT_EQ(newest(fx).state, ActionState::fail);
    // "not sent" marks a failure at the station, where the radio's own refusal reads "failed".
    EXPECT_EQ(newest(fx).text, "not sent: " + c.error);
  }
}

TEST(Actions, AWaitingActionTurnsLateAfterFifteenSecondsAndStillSettles) {
  Fixture fx(board_status(), kActions);
  fx.answer_action("send_meshcore_advert", 9);
  fx.settle();
  fx.ui.press("Send advert to neighbors (zero hop)");
  fx.frame();
  EXPECT_EQ(fx.link.last_params("send_meshcore_advert"), (Value{{"flood", false}}));
  // At exactly 15 s the entry still waits; it turns late beyond that, here at 15.5 s.
  fx.link.advance(15);
  fx.frame();
  EXPECT_EQ(newest(fx).state, ActionState::waiting);
  fx.link.advance(0.5);
  fx.frame();
  EXPECT_EQ(newest(fx).state, ActionState::late);
  EXPECT_EQ(newest(fx).text,
            "no answer from the radio after 15 seconds; it may be busy or off the air. Check the "
            "Connection page.");
  EXPECT_TRUE(
      fx.toasted("Advert to neighbors: no answer from the radio after 15 seconds.", "warn"));
  // A further draw with the entry still late must not repeat the warning.
  fx.frame();
  EXPECT_EQ(fx.ui.toasts().size(), 2u);  // sent, late: once each
  // Late is not final: the number is kept, so an answer after the limit still settles the entry.
  fx.radio_says(9, true);
  EXPECT_EQ(newest(fx).state, ActionState::ok);
  EXPECT_TRUE(fx.toasted("Advert to neighbors: done.", "ok"));
}

TEST(Actions, TheStatusRequestsSettleOnlyEntriesThatExist) {
  Fixture fx(board_status(), kActions);
  Value st = board_status();
  // A leftover result for number 40 is in the status before any entry has that number. Were it
  // kept as an early result, the action below would fail at once on old news.
  st["requests"] = {{{"id", 40}, {"ok", false}, {"reason", "old"}}};
  fx.status(st);
  fx.answer_action("send_meshcore_advert", 40);
  fx.settle();
  EXPECT_FALSE(fx.app.core().log().has_early(40));  // the status keeps no early results
  fx.ui.press("Send advert across the whole mesh (flood)");
  fx.frame();
  EXPECT_EQ(newest(fx).state, ActionState::waiting);
  EXPECT_TRUE(fx.toasted("Advert across the mesh: sent to the radio...", "info"));
  // The same number now finds a waiting entry, so the next status read settles it without a
  // separate event from the radio.
  st["requests"] = {{{"id", 40}, {"ok", true}, {"reason", ""}}};
  fx.status(st);
  // The status is read every five seconds; this makes the next read due.
  fx.link.advance(5);
  fx.frame();
  EXPECT_EQ(newest(fx).state, ActionState::ok);
}

TEST(Actions, TheSeventeenthEarlyResultEmptiesTheEarlyResultsFirst) {
  ActionLog log;
  for (int64_t id = 1; id <= 16; ++id) log.early(id, {true, ""});
  EXPECT_EQ(log.early_count(), 16u);
  // The store holds sixteen. The next one clears it and is then added, so the count falls to 1 and
  // does not stay at 16.
  log.early(17, {false, "x"});
  EXPECT_EQ(log.early_count(), 1u);
  EXPECT_TRUE(log.has_early(17));
  EXPECT_FALSE(log.has_early(1));
}

TEST(Actions, AnEleventhActionPushesOutTheOldestWhoseResultThenWaitsAsEarly) {
  Fixture fx(board_status(), kActions);
  // Numbers are handed out from 1 in the order of the calls, which makes the oldest action number
  // 1.
  int64_t next = 0;
  fx.link.answer_with("send_meshcore_advert", [&](const Value&) {
    return pellix::testing::Reply::ok(Value{{"id", ++next}});
  });
  fx.settle();
  // The actions are started directly on the core, and none has been answered until deliver() below
  // gives them their numbers.
  for (int i = 0; i < 11; ++i)
    fx.app.core().act("send_meshcore_advert", Value{{"flood", false}}, "Advert to neighbors");
  fx.link.deliver();
  const ActionLog& log = fx.app.core().log();
  // The log keeps ten entries, so 11 down to 2 remain and number 1 is gone.
  ASSERT_EQ(log.entries().size(), 10u);
  EXPECT_EQ(log.entries().front()->id, 11);
  EXPECT_EQ(log.entries().back()->id, 2);
  EXPECT_EQ(log.find(1), nullptr);
  fx.ui.clear_toasts();
  // With its entry pushed out, the result looks like one that came before its number. It is put
  // aside without a toast, since there is no action left to name.
  fx.radio_says(1, true);
  EXPECT_TRUE(log.has_early(1));
  EXPECT_TRUE(fx.ui.toasts().empty());
}

TEST(Actions, RefreshIsQuietAndMakesTheContactsDue) {
  Fixture fx(board_status(), kContacts);
  fx.answer_action("refresh_meshcore", 3);
  fx.settle();
  // Both counts are taken before the press, so the checks below see what the refresh added.
  int contacts = fx.link.count("get_meshcore_contacts");
  int reads = fx.link.count("get_meshcore_status");
  fx.ui.press("Refresh");  // the button beside the tabs
  fx.frame();
  EXPECT_EQ(fx.link.count("refresh_meshcore"), 1);
  EXPECT_TRUE(fx.ui.toasts().empty());
  // This button leaves no trace in the log, so the operator's own actions are not pushed out by
  // refreshes.
  EXPECT_TRUE(fx.app.core().log().entries().empty());
  // The radio's success is what makes both reads due; no time has passed in between.
  fx.radio_says(3, true);
  EXPECT_TRUE(fx.ui.toasts().empty());
  fx.frame();
  EXPECT_EQ(fx.link.count("get_meshcore_contacts"), contacts + 1);
  EXPECT_EQ(fx.link.count("get_meshcore_status"), reads + 1);  // due at once, inside 5 s

  fx.answer_action("refresh_meshcore", 4);
  fx.ui.pick(Target("tabs"), "Actions");
  fx.frame();
  fx.ui.press("Refresh now");
  fx.frame();
  // Started from the Actions page, a refresh the radio turns down is reported like any other
  // failed action.
  fx.radio_says(4, false, "the radio is not connected");
  EXPECT_TRUE(fx.toasted("Refresh failed: the radio is not connected", "error"));
}

TEST(Window, AHandedOverTabIsTakenOnlyWhenItIsOneToSeven) {
  struct Case {
    Value saved;
    int tab;
  };
  // The value must be a whole number by kind as well as by size: 2.0 and "2" are refused just like
  // 2.5, and 0 and 8 lie just outside the range.
  for (const Case& c : std::vector<Case>{{Value{{"tab", 2}}, 2},
                                         {Value{{"tab", 7}}, 7},
                                         {Value{{"tab", 0}}, 1},
                                         {Value{{"tab", 8}}, 1},
                                         {Value{{"tab", 2.5}}, 1},
                                         {Value{{"tab", 2.0}}, 1},
                                         {Value{{"tab", "2"}}, 1},
                                         {Value(nullptr), 1}}) {
    SCOPED_TRACE(pellix::dump(c.saved));
    // The fixture starts on tab 1, so a refused value shows as the tab staying at 1.
    Fixture fx(board_status(), 1);
    fx.app.load(c.saved);
    EXPECT_EQ(fx.app.tab(), c.tab);
    // What is saved is the tab in use, so a bad value is not written back.
    EXPECT_EQ(fx.app.save(), (Value{{"tab", c.tab}}));
  }
}

TEST(Window, TooSmallShowsOnlyTheHintAndStillAsks) {
  Fixture fx;
  fx.ui.draw(fx.app, 199, 400);
  ASSERT_EQ(fx.ui.widgets().size(), 1u);
  EXPECT_EQ(fx.ui.widgets()[0].text, "Make this window larger to use it.");
  // The status is asked for even though there is no room to show it, so the page has data once the
  // window grows.
  EXPECT_EQ(fx.link.count("get_meshcore_status"), 1);
  EXPECT_EQ(fx.ui.redraw_rate(), 2);
  // 199 wide and 119 high are each one below the limit; 200 by 120 further down is the smallest
  // size that draws the tabs.
  fx.ui.draw(fx.app, 400, 119);
  EXPECT_EQ(fx.ui.widgets().size(), 1u);
  // Below 40 wide not even the hint is drawn.
  fx.ui.draw(fx.app, 39, 400);
  EXPECT_TRUE(fx.ui.widgets().empty());
  fx.ui.draw(fx.app, 200, 120);
  EXPECT_TRUE(fx.ui.has("tabs", "tabs"));
}

TEST(Window, TheStatusReadEveryFiveSecondsKeepsItThroughBusyButNotThroughErrors) {
  Fixture fx(board_status(), kStatistics);
  fx.settle();
  EXPECT_EQ(fx.link.count("get_meshcore_status"), 1);
  // 4.9 s is too early and the further 0.1 s makes it due, so a read happens at exactly five
  // seconds.
  fx.link.advance(4.9);
  fx.frame();
  EXPECT_EQ(fx.link.count("get_meshcore_status"), 1);
  // Busy is a passing refusal and keeps the status on screen. The failure scripted below counts as
  // an error and takes the status away.
  fx.link.refuse_once("get_meshcore_status", "busy");
  fx.link.advance(0.1);
  fx.frame();
  EXPECT_TRUE(fx.ui.shows("Packets"));  // the last status stays
  fx.link.fail_once("get_meshcore_status", "no such command");
  fx.link.advance(5);
  fx.frame();
  fx.frame();
  const auto& n = fx.ui.at("notice", Target::nth("notice", 0));
  EXPECT_EQ(n.tone, "warn");
  EXPECT_EQ(n.title, "The station did not answer for MeshCore");
  // The station's own message comes first, followed by a fixed explanation after a blank line.
  EXPECT_EQ(n.text,
            "no such command\n\nThis station may not have MeshCore support, or the link is not set "
            "up.");
  EXPECT_FALSE(fx.ui.shows("Packets"));
}

TEST(Window, ContactsAreReadOnceThenEveryThirtySecondsOnlyOnTheirTab) {
  Fixture fx;
  fx.settle();
  // The first read does not depend on the tab shown; the later ones do.
  EXPECT_EQ(fx.link.count("get_meshcore_contacts"), 1);
  // 31 s is past the period of 30, but with another tab on screen nothing is asked.
  fx.link.advance(31);
  fx.frame();
  EXPECT_EQ(fx.link.count("get_meshcore_contacts"), 1);
  fx.ui.pick(Target("tabs"), "Contacts");
  fx.frame();
  fx.frame();
  // The read was already overdue, so opening the tab sends it straight away.
  EXPECT_EQ(fx.link.count("get_meshcore_contacts"), 2);
  // Counted from that new read, 29 s is still inside the period.
  fx.link.advance(29);
  fx.frame();
  EXPECT_EQ(fx.link.count("get_meshcore_contacts"), 2);

  Value st = board_status();
  st["connects"] = 0;  // no data: nothing to read yet
  Fixture without(st);
  without.settle();
  EXPECT_EQ(without.link.count("get_meshcore_contacts"), 0);
}

TEST(Window, NoticesStandInForThePages) {
  // Four variants of one good status, each changed just where it matters, so a case shows which
  // field decides.
  Value off = board_status();
  off["enabled"] = false;
  Value waiting = board_status();
  waiting["connects"] = 0;
  Value away = board_status();
  away["connects"] = 0;
  away["connected"] = false;
  away["error"] = "the board stopped answering";
  // connects is left as it was: the radio has answered before, so there is data to show although
  // it is away now.
  Value gone = board_status();
  gone["connected"] = false;
  struct Case {
    const char* name;
    bool link_up;
    const Value* status;
    std::string error;
    int tab;
    std::string tone, title, body;
  };
  // The order of the checks matters. "link down" gets a status that is also switched off and must
  // still report the link, and the Connection tab gets no notice when the link is off because that
  // is where it is turned on.
  std::vector<Case> cases = {
      {"link down", false, &off, "", kRadio, "error", "Not connected to the Pellix station",
       "Connect the client to the station first."},
      {"no status yet", true, nullptr, "", kRadio, "normal", "Asking the station...", ""},
      {"connection tab", true, &off, "", kConnection, "", "", ""},
      {"link off", true, &off, "", kChannels, "warn", "The MeshCore link is off",
       "Turn it on in the Connection page (the first tab)."},
      {"waiting", true, &waiting, "", kRadio, "warn", "Waiting for the MeshCore radio",
       "the radio has not answered yet\n\nThe Connection page (the first tab) shows the link and "
       "lets you change it."},
      {"not connected", true, &away, "", kRadio, "warn", "The MeshCore radio is not connected",
       "the board stopped answering\n\nThe Connection page (the first tab) shows the link and "
       "lets you change it."},
      {"data", true, &gone, "", kRadio, "", "", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto n = page_notice(c.link_up, c.status, c.error, c.tab);
    // An empty tone in the table means that no notice is expected and the page is drawn.
    ASSERT_EQ(n.has_value(), !c.tone.empty());
    if (!n) continue;
    EXPECT_EQ(tone_name(n->tone), c.tone);
    EXPECT_EQ(n->title, c.title);
    EXPECT_EQ(n->body, c.body);
  }
  // The milder notice for a radio that was there before: it stands above the page instead of
  // replacing it.
  auto a = away_notice(&gone, kRadio);
  ASSERT_TRUE(a);
  EXPECT_EQ(a->title, "The radio is not connected right now");
  EXPECT_EQ(a->body, "no reason given. Showing what it last said.");
  // The Connection tab leaves it out here as well.
  EXPECT_FALSE(away_notice(&gone, kConnection));
  EXPECT_FALSE(away_notice(&off, kRadio) && pellix::flag(off, "connected"));
}

TEST(Window, ThePageShowsUnderAnAwayNoticeButNotUnderTheLinkDown) {
  Value gone = board_status();
  gone["connected"] = false;
  gone["error"] = "the radio is restarting";
  Fixture fx(gone, kStatistics);
  fx.settle();
  EXPECT_EQ(fx.ui.at("notice", Target::nth("notice", 0)).text,
            "the radio is restarting. Showing what it last said.");
  EXPECT_TRUE(fx.ui.shows("Packets"));
  // Losing the station outranks the away notice: the page goes, and the notice turns from a remark
  // into an error.
  fx.link.set_connected(false);
  fx.frame();
  EXPECT_EQ(fx.ui.at("notice", Target::nth("notice", 0)).tone, "error");
  EXPECT_FALSE(fx.ui.shows("Packets"));
  fx.ui.pick(Target("tabs"), "Connection");
  fx.frame();
  // Even the Connection tab is replaced while the station cannot be reached, although it stays up
  // when just the radio link is off.
  EXPECT_FALSE(fx.ui.shows("Link"));
}

// The link raises even for `connected` until it has the station's state.
TEST(Window, ALinkThatCannotSayYetCountsAsDown) {
  FakeLink link;
  // Set before the app exists, so its first draw already meets a link that cannot tell its state.
  // An error escaping from that question would end the test.
  link.set_state_known(false);
  FakeRuntime runtime(link.clock());
  RecordingUi ui;
  pellix::Host host{runtime, link, ui};
  Manager app(host);
  // Draws, delivers and draws again: the notice must still stand after the link has had its chance
  // to answer.
  ui.draw(app, 780, 600);
  link.deliver();
  ui.draw(app, 780, 600);
  EXPECT_EQ(ui.at("notice", Target::nth("notice", 0)).title, "Not connected to the Pellix station");
}

TEST(Window, AnyFieldOfAnyKindDrawsEveryPage) {
  // One value of each kind, with numbers far outside the integer range and a negative one, to
  // catch conversions that trust the field.
  const std::vector<Value> odd = {
      Value(nullptr),         Value("x"),      Value(-1e300), Value(1e300),
      Value::array({1, "a"}), Value::object(), Value(true),   Value(-7)};
  const Value base = board_status();
  // Walks an untouched copy while st is changed, and puts each odd value in each field in turn, so
  // a failure names one field and one value.
  for (const auto& [name, value] : base.items()) {
    for (const Value& v : odd) {
      SCOPED_TRACE(name + " = " + pellix::dump(v));
      Value st = board_status();
      st[name] = v;
      Fixture fx(st);
      // The odd value also arrives as a contact and as the age, next to a contact whose fields are
      // those of a status.
      fx.link.answer("get_meshcore_contacts",
                     Value{{"contacts", Value::array({v, st})}, {"age_s", v}});
      fx.link.answer("list_serial_ports", Value{{"serial_ports", Value::array({v})}});
      fx.settle();
      for (const std::string& tab : tab_names()) {
        fx.ui.pick(Target("tabs"), tab);
        // The first draw takes the pick; by the second the chosen page and its reads have had
        // their turn.
        fx.frame();
        fx.frame();
        // The page the operator picked is the one drawn, under the tabs, whatever the field.
        const auto& tabs = fx.ui.at("tabs", Target("tabs"));
        // Checked first because the index is used as a subscript in the next line.
        ASSERT_GE(tabs.index, 0);
        EXPECT_EQ(tabs.items[tabs.index], tab);
        int below = 0;
        // Counts widgets that start at or under the lower edge of the tabs. A page that gave up on
        // the odd value without an error would leave zero.
        for (const auto& w : fx.ui.widgets()) below += w.abs.y >= tabs.abs.y + tabs.abs.h;
        EXPECT_GT(below, 0) << tab << " drew nothing under its tab";
      }
    }
  }
}

TEST(Window, TheQuestionRunsItsActionOnlyOnYes) {
  Fixture fx(board_status(), kActions);
  fx.answer_action("reboot_meshcore", 2);
  fx.settle();
  // Pressing the button just opens the question; the action is sent from the answer to it.
  fx.ui.press("Restart the radio");
  fx.frame();
  const auto& m = fx.ui.at("modal", "Restart the MeshCore radio?");
  std::string body =
      "The radio restarts and is off the air for a few seconds. Messages it was about to send may "
      "be lost.";
  EXPECT_EQ(m.rect.w, 460);
  // The height follows the text: it wraps at 448, which is 12 less than the width, and 48 + 36 =
  // 84 is added. A text 40 high would give a box of 124.
  EXPECT_EQ(m.rect.h, fx.ui.wrapped_height(body, 448) + 2 * 24 + 6 * 6);
  EXPECT_TRUE(fx.ui.shows(body));
  fx.ui.press("Cancel");
  fx.frame();
  fx.frame();
  EXPECT_FALSE(fx.ui.has("modal", "Restart the MeshCore radio?"));
  fx.ui.press("Restart the radio");
  fx.frame();
  // Closing the box itself counts as a no, the same as Cancel.
  fx.ui.close_modal("Restart the MeshCore radio?");
  fx.frame();
  fx.frame();
  EXPECT_FALSE(fx.ui.has("modal", "Restart the MeshCore radio?"));
  // Checked after both ways of saying no, so neither of them has sent the action.
  EXPECT_EQ(fx.link.count("reboot_meshcore"), 0);
  fx.ui.press("Restart the radio");
  fx.frame();
  // This is the button inside the question; the one on the page has the longer label.
  fx.ui.press("Restart");
  fx.frame();
  EXPECT_EQ(fx.link.count("reboot_meshcore"), 1);
  fx.frame();
  // Saying yes also closes the question, so a second press cannot send the restart twice.
  EXPECT_FALSE(fx.ui.has("modal", "Restart the MeshCore radio?"));
}

}  // namespace
}  // namespace pellix::meshcore::testing
