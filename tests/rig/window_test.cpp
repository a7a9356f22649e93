// The Rig control window through the recording toolkit: what it asks and when, presses that
// send changes and the notes on their outcomes, refusals, the stale question, band buttons,
// the step list, the fields that follow readings, and the too-small rule.
#include "../support/malformed.h"
#include "fixture.h"

namespace pellix::rig::testing {
namespace {

using pellix::testing::Request;

// --- what is asked, and when ---

TEST_F(RigWindow, FirstFrameAsksStatusAndControlsTogetherThenPollsFromDrawsAlone) {
  start();
  // All four requests have to leave in this one draw. get_rig_file cannot be among them, because
  // its ini parameter is taken from the rig_status answer.
  frame();
  EXPECT_EQ(f.link.count("rig_status"), 1);
  EXPECT_EQ(f.link.count("get_rig_controls"), 1);
  EXPECT_EQ(f.link.count("get_band_table"), 1);
  EXPECT_EQ(f.link.count("get_fpellix_config"), 1);
  EXPECT_EQ(f.link.count("get_rig_file"), 0);  // no rig_ini known yet
  EXPECT_EQ(f.ui.redraw_rate(), 2);
  // The 0.1 s lets the answers arrive and the second draw lets the window act on them: it now
  // knows rig_ini is test.ini and asks for that file.
  f.advance(0.1);
  frame();
  EXPECT_EQ(f.link.last_params("get_rig_file"), (Value{{"ini", "test.ini"}}));
  // Nothing is asked between draws, however long the window stays undrawn.
  f.advance(0.1);
  f.link.clear_record();
  f.advance(60);
  EXPECT_TRUE(f.link.requests().empty());
  // Sixty seconds is thirty polling intervals, yet one draw sends one rig_status. Polls missed
  // while undrawn are not made up, so a window that was hidden for long does not flood the link.
  frame();
  EXPECT_EQ(f.link.count("rig_status"), 1);
  EXPECT_EQ(f.link.count("get_band_table"), 0);  // held since the first answer
  EXPECT_EQ(f.link.count("get_rig_file"), 0);    // held for the same rig_ini
}

TEST_F(RigWindow, StatusIsAskedEveryTwoSecondsOrEverySecondWhileKeyed) {
  settle();
  // Dropping the requests made while settling leaves only those of the next 4 s: 4 / 2 = 2 polls
  // when receiving, and further down 4 / 1 = 4 when keyed.
  f.link.clear_record();
  run(4);
  EXPECT_EQ(f.link.count("rig_status"), 2);
  Value keyed = cat_status();
  keyed["keyed"] = true;
  // Both the polled answer and the event say keyed. With the event alone, the next poll would
  // bring back the unkeyed status and the faster rate would end with it.
  f.link.answer("rig_status", keyed);
  f.link.emit("rig", keyed);
  f.link.clear_record();
  run(4);
  EXPECT_EQ(f.link.count("rig_status"), 4);
}

TEST_F(RigWindow, WhileKeyedItShowsHowLongTheRadioHasBeenOnTheAir) {
  settle();
  EXPECT_TRUE(shows("receiving"));
  EXPECT_FALSE(shows("On the air for"));
  Value keyed = cat_status();
  keyed["keyed"] = true;
  keyed["keyed_s"] = 12;
  // The clock is not advanced between this event and the draw, so the time shown is the 12 s of
  // keyed_s with nothing added.
  f.link.emit("rig", keyed);
  frame();
  EXPECT_TRUE(shows("TRANSMITTING"));
  EXPECT_TRUE(shows("On the air for"));
  EXPECT_TRUE(shows("12 s"));
}

TEST_F(RigWindow, RigEventsReplaceTheStatusOnlyWhenTheyNameTheirBackend) {
  settle();
  Value moved = cat_status();
  moved["dial_hz"] = 7074000;
  // The event now differs from the settled status in its dial but names no backend, so it has to
  // be dropped whole: the dial stays at 14.074 until the same event is sent with a backend.
  moved.erase("backend");
  f.link.emit("rig", moved);
  frame();
  EXPECT_EQ(dial(), "14.074.000  MHz");
  moved["backend"] = "cat";
  f.link.emit("rig", moved);
  frame();
  EXPECT_EQ(dial(), "7.074.000  MHz");
  // Closed, the window stops listening; opened again, it listens again.
  applet.close();
  EXPECT_EQ(f.link.listeners("rig"), 0);
  // Drawing alone is enough to listen again, without another load(). The count of exactly 1 also
  // shows that reopening does not add a second listener.
  frame();
  EXPECT_EQ(f.link.listeners("rig"), 1);
}

// --- presses, changes and their notes ---

TEST_F(RigWindow, TypedFrequencyTunesOnPressAndTheNoteShowsTheRadiosWords) {
  settle();
  f.ui.type("freq", "7.074");
  f.ui.press("Tune VFO");
  frame();
  const Request* sent = f.link.last("set_rig_freq");
  ASSERT_NE(sent, nullptr);
  // The request carries a mark that it came from the operator's press. NothingIsSentWithoutAPress
  // relies on the same distinction from the other side.
  EXPECT_TRUE(sent->pressed);
  EXPECT_EQ(sent->params, (Value{{"hz", 7074000}}));
  // The next draw reads the radio back at once, whatever the interval says.
  f.link.clear_record();
  frame();
  EXPECT_EQ(f.link.count("rig_status"), 1);

  // The station's words on its write come once its count of writes has grown.
  Value after = cat_status();
  after["dial_hz"] = 7074000;
  // This has to be higher than the rig_writes in cat_status(), or the note would count as already
  // seen. If the count there is raised, raise this one too.
  after["rig_writes"] = 4;
  after["rig_write_note"] = "The radio rounded the dial to 10 Hz.";
  f.link.emit("rig", after);
  frame();
  ASSERT_NE(top(), nullptr);
  EXPECT_EQ(top()->text, "The radio rounded the dial to 10 Hz.");
  EXPECT_EQ(top()->tone, "warn");
  // 7074000 Hz lies on 40 m, so it is filed under that band's name. The 14.074 MHz read while
  // settling left no 20 m entry beside it.
  EXPECT_EQ(f.runtime.record()["last"], (Value{{"40 m", 7074000}}));
  // Twelve seconds on, the radio's name is back.
  run(12.5);
  EXPECT_EQ(top()->text, "Test Radio");
}

TEST_F(RigWindow, ErrorsAndRefusalsOfChangesBecomeWarnNotes) {
  struct Case {
    const char* cmd;
    std::function<void(RigWindow&)> press;
    const char* note;
  };
  const Case cases[] = {
      {"set_rig_freq", [](RigWindow& t) { t.f.ui.press("step-up"); },
       "Not tuned: the radio is busy"},
      {"set_rig_mode", [](RigWindow& t) { t.f.ui.press("Set mode"); },
       "Mode not set: the radio is busy"},
      {"set_rig_power", [](RigWindow& t) { t.f.ui.press("Set power"); },
       "Power not set: the radio is busy"},
  };
  // One window serves the three cases in turn, so each warning also has to replace the one before
  // it.
  settle();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.cmd);
    f.link.fail(c.cmd, "the radio is busy");
    c.press(*this);
    // The first draw carries the press out and sends the command, the 0.1 s brings the failure
    // back, and the second draw puts it in the note.
    frame();
    f.advance(0.1);
    frame();
    ASSERT_NE(top(), nullptr);
    EXPECT_EQ(top()->text, c.note);
    EXPECT_EQ(top()->tone, "warn");
  }
  // A refusal of the link reaches the same note, with its reason.
  f.link.refuse("set_rig_freq", "busy", "8 requests are waiting");
  f.ui.press("step-down");
  // No time has to pass here, unlike for the failures above: the link refuses at the moment of
  // asking, so the reason is in the note after a single draw.
  frame();
  EXPECT_EQ(top()->text, "Not tuned: 8 requests are waiting");
  // Typed text that cannot be read sends nothing and says why.
  f.link.clear_record();
  // The last argument submits the field as the operator would from the keyboard, with no button
  // pressed, so this covers the other way into the same parsing.
  f.ui.type("freq", "abc", true);
  frame();
  EXPECT_EQ(f.link.count("set_rig_freq"), 0);
  EXPECT_EQ(top()->text, "A frequency is a number, such as 14.074 (MHz) or 146520 (kHz).");
}

TEST_F(RigWindow, NothingIsSentWithoutAPress) {
  settle();
  // Events, answers and frames over a minute: the window reads, never writes.
  for (int i = 0; i < 20; ++i) {
    Value st = cat_status();
    // The dial moves by 1 kHz in each round, so the window has a new reading to follow every time:
    // 20 rounds of 3 s make the minute. Following a reading must not turn into writing it back.
    st["dial_hz"] = 14074000 + i * 1000;
    f.link.emit("rig", st);
    run(3);
  }
  for (const auto& cmd : kPressCommands) EXPECT_EQ(f.link.count(cmd), 0) << cmd;
  // This catches what the list above cannot: a command sent as a press that nobody has added to
  // kPressCommands.
  for (const Request& r : f.link.requests()) EXPECT_NE(r.code, "press") << r.cmd;
}

TEST_F(RigWindow, WithoutThePermissionTheWindowOnlyShowsAndSendsNothing) {
  // Set before settle(), so the permission is already refused when the window starts and the
  // controls are never offered.
  f.runtime.refuse_ask("rig_control");
  settle();
  EXPECT_TRUE(shows("Showing the radio only"));
  EXPECT_FALSE(f.ui.has("button", "Tune VFO"));
  EXPECT_FALSE(button("40 m").enabled);
  EXPECT_TRUE(shows("Allow this applet to change the radio (Applets window) to tune from here."));
  // Ticking Auto without the permission sends nothing; the box shows the station's value.
  f.ui.tick("Follow the radio (Auto)");
  frame();
  frame();
  EXPECT_EQ(f.link.count("set_fpellix_config"), 0);
  EXPECT_TRUE(f.ui.at("checkbox", "Follow the radio (Auto)").checked());
}

TEST_F(RigWindow, NoticesStandInForThePanel) {
  // Not connected: only the notice.
  f.link.set_connected(false);
  settle();
  EXPECT_TRUE(shows("Not connected to the Pellix station"));
  EXPECT_FALSE(has_section("Frequency"));

  // An error before any status replaces the panel; busy and rate are not errors.
  Fakes other;
  // A second window is needed because the case depends on no status having arrived yet. It is
  // declared after the fakes it uses, so it is destroyed before them.
  RigControl fresh(other.host);
  other.link.refuse("rig_status", "busy");
  fresh.load(nullptr);
  other.frame(fresh, w, h);
  EXPECT_FALSE(other.ui.shows("The station did not answer"));
  other.link.fail("rig_status", "no such command");
  // 2.1 s is just past the two-second interval, so the next draw asks again and meets the new
  // failure. The 0.1 s and the draw after it bring that failure to the screen.
  other.advance(2.1);
  other.frame(fresh, w, h);
  other.advance(0.1);
  other.frame(fresh, w, h);
  EXPECT_TRUE(other.ui.shows("The station did not answer"));
  EXPECT_TRUE(other.ui.shows("no such command"));
  EXPECT_FALSE(other.ui.shows("Frequency"));
  // Once a status came, later errors leave it shown.
  other.link.answer("rig_status", cat_status());
  other.advance(2.1);
  other.frame(fresh, w, h);
  other.advance(0.1);
  other.link.fail("rig_status", "timed out");
  other.advance(2.1);
  other.frame(fresh, w, h);
  other.advance(0.1);
  other.frame(fresh, w, h);
  EXPECT_FALSE(other.ui.shows("The station did not answer"));
  // The dial still shows the last good reading, so a timed-out poll costs the operator nothing
  // that was already known.
  EXPECT_EQ(other.ui.at("heading", Target::nth("heading", 0)).text, "14.074.000  MHz");
}

// A TCP station's first state line can come after the first frames.
TEST_F(RigWindow, BeforeTheStationsStateTheWindowWaitsAndComesUpWithIt) {
  f.link.set_state_known(false);
  settle();
  run(2);
  EXPECT_TRUE(shows("Not connected to the Pellix station"));
  f.link.set_state_known(true);
  run(3);
  EXPECT_FALSE(shows("Not connected to the Pellix station"));
  EXPECT_EQ(dial(), "14.074.000  MHz");
  EXPECT_TRUE(has_section("Frequency"));
  // Nothing raised before the state came holds a poll back once it is there.
  for (const char* cmd :
       {"rig_status", "get_rig_file", "get_band_table", "get_rig_controls", "get_fpellix_config"})
    EXPECT_GE(f.link.count(cmd), 1) << cmd;
}

TEST_F(RigWindow, NoRadioChosenAsksForTheRigFile) {
  Value none = cat_status();
  none["rig_ini"] = "";
  none["backend"] = "none";
  f.link.answer("rig_status", none);
  settle();
  EXPECT_TRUE(shows("Which radio is this?"));
  EXPECT_TRUE(shows("no radio chosen"));
  EXPECT_TRUE(shows("none chosen"));
  // With no radio chosen there is no file to ask for, and so Set-up notes has nothing to open and
  // stays disabled.
  EXPECT_EQ(f.link.count("get_rig_file"), 0);
  EXPECT_FALSE(button("Set-up notes").enabled);
}

// --- the Frequency section ---

TEST_F(RigWindow, BeforeTheFirstStatusTheDialIsEmptyAndNoFieldIsOffered) {
  // The request is left unanswered, not failed: an error before the first status would replace the
  // whole panel with a notice, and this test needs the panel.
  f.link.never("rig_status");
  settle();
  EXPECT_EQ(dial(), "-.---.---  MHz");
  EXPECT_TRUE(shows("Asking the station..."));
  EXPECT_FALSE(f.ui.has("input", "freq"));
  const Widget* state = f.ui.with_text("asking the station...");
  ASSERT_NE(state, nullptr);
  EXPECT_EQ(state->tone, "muted");
  // Nor does it say no radio is chosen before the station said so.
  EXPECT_FALSE(shows("none chosen"));
  int asking = 0;
  // Each comparison adds 0 or 1. The match is exact, so the hint that begins with a capital A is
  // not counted. This w is a widget and hides the fixture's width of the same name.
  for (const Widget& w : f.ui.widgets()) asking += w.text == "asking the station...";
  EXPECT_EQ(asking, 2);  // the radio and its state
}

TEST_F(RigWindow, TheFieldFollowsTheDialButKeepsTypingUntilTheDialMoves) {
  settle();
  EXPECT_EQ(f.ui.at("input", "freq").text, "14.074");
  f.ui.type("freq", "14.2");
  frame();
  run(3);  // readings of the same dial
  EXPECT_EQ(f.ui.at("input", "freq").text, "14.2");
  Value moved = cat_status();
  moved["dial_hz"] = 7074500;
  f.link.emit("rig", moved);
  frame();
  // 7074500 Hz is written as 7.0745: trailing zeros go, but digits below 1 kHz are kept, or
  // pressing Tune VFO on the untouched field would move the radio by 500 Hz.
  EXPECT_EQ(f.ui.at("input", "freq").text, "7.0745");
}

TEST_F(RigWindow, BandButtonsTuneToTheLastFrequencyElsePellixsOwn) {
  f.runtime.set_saved(Value{{"last", {{"20 m", 14230000}}}, {"step", 4}});
  settle();
  // The rig file's ranges leave 4 m out; the dial's band is in brackets.
  EXPECT_FALSE(f.ui.has("button", "4 m"));
  EXPECT_EQ(button("20 m").label, "[20 m]");
  f.ui.press("40 m");
  frame();
  EXPECT_EQ(f.link.last_params("set_rig_freq"), (Value{{"hz", 7085000}}));
  f.ui.press("20 m");
  frame();
  // The dial read 14.074 MHz while settling, which is also on 20 m, yet the saved 14.230 MHz is
  // used: a mere reading has not overwritten it.
  EXPECT_EQ(f.link.last_params("set_rig_freq"), (Value{{"hz", 14230000}}));
  // 40 m had no saved entry, so its button used the band's own 7.085 MHz, and that press then
  // saved it as the last frequency there.
  EXPECT_EQ(f.runtime.saved()["last"]["40 m"], 7085000);
  // A band without a plan frequency fills the field with its lower edge and says so.
  f.ui.press("60 m");
  frame();
  frame();
  // Still the two sent for 40 m and 20 m: the 60 m press filled the field and left the radio
  // alone.
  EXPECT_EQ(f.link.count("set_rig_freq"), 2);
  // The edge, 5330500 Hz, at the next kHz up: "%.3f" alone would write 5.330, off the band.
  EXPECT_EQ(f.ui.at("input", "freq").text, "5.331");
  EXPECT_EQ(top()->text, "Type the frequency on 60 m and press Tune VFO.");
  // Placed there, it stays through new readings until the operator presses.
  Value moved = cat_status();
  moved["dial_hz"] = 14100000;
  f.link.emit("rig", moved);
  frame();
  // Text the operator types is replaced when the dial moves, as
  // TheFieldFollowsTheDialButKeepsTypingUntilTheDialMoves shows. A frequency placed by a band
  // button is not, since the note asks for a press that is still to come.
  EXPECT_EQ(f.ui.at("input", "freq").text, "5.331");
}

TEST_F(RigWindow, StepsClampToTheListInUseAndStepOnTheGrid) {
  f.runtime.set_saved(Value{{"step", 6}});
  Value fm = cat_status();
  fm["dial_hz"] = 145070000;
  f.link.answer("rig_status", fm);
  settle();
  // The saved 6 is beyond the list used at 145.07 MHz, whose last entry is the fifth, 1 MHz, so it
  // comes down to 5.
  EXPECT_EQ(f.runtime.record()["step"], 5);
  EXPECT_EQ(button("step-up").label, "+ 1 MHz");
  f.link.answer("rig_status", cat_status());
  run(2.5);
  EXPECT_EQ(f.runtime.record()["step"], 5);
  // The step is kept as a position, not as a size: the fifth entry is 1 MHz on the list for 145.07
  // MHz and 10 kHz on the one for 14.074 MHz.
  EXPECT_EQ(button("step-up").label, "+ 10 kHz");
  f.ui.pick("step", 3);  // 1 kHz
  frame();
  // The dropdown counts from 0 and the saved step from 1, so picking item 3 saves 4.
  EXPECT_EQ(f.runtime.saved()["step"], 4);
  Value off_grid = cat_status();
  off_grid["dial_hz"] = 14074321;
  f.link.emit("rig", off_grid);
  f.ui.press("step-down");
  frame();
  // From 14074321 with a 1 kHz step, down goes to the next whole kHz below, 14074000, not to
  // 14073321. Counting from the earlier dial of 14074000 would have given 14073000, so this also
  // shows that the event was used.
  EXPECT_EQ(f.link.last_params("set_rig_freq"), (Value{{"hz", 14074000}}));
}

// --- a radio whose frequency the operator states ---

struct StatedRadio : RigWindow {
  // The file's answer has to be in place before the window first asks, so it is set as the fixture
  // is built. Each test still supplies its own rig_status.
  StatedRadio() { f.link.answer("get_rig_file", Value{{"rig_name", "Vox Radio"}}); }
};

TEST_F(StatedRadio, TellPellixRowHintAndBandButtonsFillTheField) {
  f.link.answer("rig_status", vox_status());
  settle();
  EXPECT_TRUE(f.ui.has("button", "Tell Pellix"));
  EXPECT_FALSE(f.ui.has("button", "Tune VFO"));
  EXPECT_FALSE(f.ui.has("dropdown", "step"));
  EXPECT_TRUE(shows("not known: tell Pellix below"));
  EXPECT_TRUE(
      shows("This radio cannot tell Pellix its frequency, so Pellix goes by what you say "
            "here. Say it again when you turn the dial."));
  f.ui.press("40 m");
  frame();
  frame();
  // The radio cannot be tuned from here, so a band button only fills the field. What is sent later
  // is set_rig_stated_freq, which tells the station where the dial is.
  EXPECT_EQ(f.link.count("set_rig_freq"), 0);
  EXPECT_EQ(f.ui.at("input", "freq").text, "7.085");
  EXPECT_EQ(top()->text, "Tune the radio to 7.085 MHz, then press Tell Pellix.");
  f.ui.press("Tell Pellix");
  frame();
  EXPECT_EQ(f.link.last_params("set_rig_stated_freq"), (Value{{"hz", 7085000}}));
  f.advance(0.1);
  frame();
  EXPECT_EQ(top()->text, "Taken: the radio is on 7.085 MHz.");
  EXPECT_EQ(top()->tone, "ok");
}

TEST_F(StatedRadio, StaleStatementIsQuestionedAndConfirmedByAPress) {
  Value st = vox_status();
  st["stated_hz"] = 7074000;
  st["stated_unix"] = pellix::testing::SimClock::kStart - 60;
  st["stated_state"] = "before_start";
  f.link.answer("rig_status", st);
  settle();
  const Widget& q = f.ui.at("notice", Target::nth("notice", 0));
  EXPECT_EQ(q.title, "Still on 7.074 MHz?");
  EXPECT_EQ(q.text,
            "You said so before the station last started. The radio's dial may have moved since.");
  EXPECT_FALSE(f.ui.has("button", "The frequency is not known"));
  f.ui.press("Yes, still there");
  frame();
  // Confirming states the same frequency again; there is no separate command for it.
  EXPECT_EQ(f.link.last_params("set_rig_stated_freq"), (Value{{"hz", 7074000}}));

  // Fresh again: no question, and the operator may say the frequency is not known.
  st["stated_state"] = "fresh";
  f.link.emit("rig", st);
  frame();
  EXPECT_FALSE(shows("Still on 7.074 MHz?"));
  EXPECT_TRUE(shows("as you said, just now"));
  EXPECT_EQ(f.runtime.saved()["last"], (Value{{"40 m", 7074000}}));
  f.ui.press("The frequency is not known");
  frame();
  // Zero hertz is how "not known" is sent. It must not be remembered as a frequency, which is why
  // the 40 m entry is checked again below.
  EXPECT_EQ(f.link.last_params("set_rig_stated_freq"), (Value{{"hz", 0}}));
  f.advance(0.1);
  frame();
  EXPECT_EQ(top()->text, "Taken: the frequency is not known.");
  EXPECT_EQ(f.runtime.saved()["last"], (Value{{"40 m", 7074000}}));
}

// --- the other sections ---

TEST_F(RigWindow, ModeHintOffersTheBandPartsModeAndTheListSendsThePick) {
  Value st = cat_status();
  st["dial_hz"] = 145070000;
  f.link.answer("rig_status", st);
  settle();
  EXPECT_TRUE(shows("This part of the band is usually FM; the radio is in USB."));
  f.ui.press("suggested-mode");
  frame();
  // The hint sends data-fm, while picking FM from the list sends plain fm, so the two ways of
  // setting the mode are not interchangeable.
  EXPECT_EQ(f.link.last_params("set_rig_mode"), (Value{{"mode", "data-fm"}}));
  f.ui.pick("mode", "FM");
  frame();
  f.ui.press("Set mode");
  frame();
  EXPECT_EQ(f.link.last_params("set_rig_mode"), (Value{{"mode", "fm"}}));
}

TEST_F(RigWindow, PowerFieldReadsWattsAndTheFmButtonsSendOneField) {
  f.link.answer("get_fpellix_config", Value{{"enabled", false}, {"from_rig", false}});
  settle();
  EXPECT_EQ(f.ui.at("input", "power").text, "50");
  f.ui.type("power", "12,5 W", true);
  frame();
  // The field takes a decimal comma and a trailing unit: "12,5 W" becomes 12.5.
  EXPECT_EQ(f.link.last_params("set_rig_power"), (Value{{"watts", 12.5}}));
  f.ui.type("power", "0.05");
  f.ui.press("Set power");
  frame();
  // The one request is the earlier 12.5 W. 0.05 is under the 0.1 W minimum, so nothing was sent
  // for it.
  EXPECT_EQ(f.link.count("set_rig_power"), 1);
  EXPECT_EQ(top()->text, "Type a power from 0.1 to 1000 watts.");

  EXPECT_FALSE(button("Use USB").enabled);
  f.link.answer("set_fpellix_config", Value{{"enabled", true}, {"from_rig", false}});
  f.ui.press("Use FM");
  frame();
  // Only the field that was pressed is sent, so the window does not write back its own idea of
  // from_rig.
  EXPECT_EQ(f.link.last_params("set_fpellix_config"), (Value{{"enabled", true}}));
  f.advance(0.1);
  frame();
  // get_fpellix_config is still set to answer false here, so the new mode can only have come from
  // the answer to set_fpellix_config.
  EXPECT_TRUE(shows("FM (FPellix)"));
  EXPECT_TRUE(button("Use USB").enabled);
}

TEST_F(RigWindow, SetupNotesListWhatToSetByHand) {
  Value file = rig_file();
  file["rig_about"] = "A test radio.";
  // The first setting has a menu path and no reason, the second a reason and no path. The Where
  // and Why lines must each appear just for the setting that has them.
  file["manual_settings"] = Value::array(
      {Value{{"setting", "CAT speed"}, {"value_text", "19200"}, {"menu_path", "Menu > USB"}},
       Value{{"setting", "VOX"}, {"value_text", "off"}, {"why", "Pellix keys it."}}});
  file["rig_tested"] = "on the air";
  f.link.answer("get_rig_file", file);
  settle();
  f.ui.press("Set-up notes");
  frame();
  frame();
  const Widget& dialog = f.ui.at("modal", "Setting up Test Radio");
  EXPECT_LE(dialog.rect.w, 620);
  EXPECT_TRUE(
      shows("A test radio.\n\n- CAT speed: 19200\n  Where: Menu > USB\n\n- VOX: off\n  "
            "Why: Pellix keys it.\n\nHow far this file is tested: on the air"));
  f.ui.press("Close");
  frame();
  frame();
  EXPECT_FALSE(f.ui.has("modal", "Setting up Test Radio"));
}

// --- layout ---

TEST_F(RigWindow, TooSmallShowsOnlyTheHint) {
  // No status is waited for: the size rule has to hold from the very first draw.
  start();
  struct Case {
    float w, h;
    bool hint;
  };
  // 150 is too narrow however tall the window, and 100 too short however wide. At 30 wide not even
  // the hint is drawn.
  for (Case c : {Case{150, 400, true}, Case{760, 100, true}, Case{30, 400, false}}) {
    f.frame(applet, c.w, c.h);
    // The exact count matters: one widget means that the hint stands alone and no part of the
    // panel was drawn with it.
    ASSERT_EQ(f.ui.widgets().size(), c.hint ? 1u : 0u) << c.w << "x" << c.h;
    if (c.hint) {
      EXPECT_TRUE(shows("Make this window larger to use it."));
    }
  }
}

TEST_F(RigWindow, WideWindowsHaveTwoColumnsNarrowOnesOne) {
  settle();
  auto x_of = [&](const char* s) { return section(s).abs.x; };
  auto y_of = [&](const char* s) { return section(s).abs.y; };
  EXPECT_EQ(x_of("Mode"), x_of("Frequency"));
  EXPECT_GT(x_of("The radio"), x_of("Frequency"));
  EXPECT_GT(y_of("Pellix's FM mode"), y_of("The radio"));
  w = 600;
  frame();
  frame();
  EXPECT_EQ(x_of("The radio"), x_of("Frequency"));
  EXPECT_LT(y_of("Frequency"), y_of("The radio"));
  // The single column is not the left column followed by the right one: The radio comes between
  // Frequency and Mode, which are neighbours when the window is wide.
  EXPECT_LT(y_of("The radio"), y_of("Mode"));
  EXPECT_LT(y_of("Mode"), y_of("Pellix's FM mode"));
}

// --- persisted state ---

TEST(RigState, PersistedFieldsAreCheckedOneByOne) {
  struct Case {
    const char* saved;
    const char* last;
    int64_t step;
  };
  // Bad entries cost only themselves: in the fourth case 0, -7, 3e11, a string and a null are
  // dropped while 70 cm is kept. A step that is not a whole number of at least 1, such as 2.0, "3"
  // or 0, falls back to 4, and a record that is not an object gives all the defaults.
  const Case cases[] = {
      {R"({"last": {"20 m": 14074000, "40 m": 7074000}, "step": 2})",
       R"({"20 m": 14074000, "40 m": 7074000})", 2},
      {R"({"last": [14074000], "step": 2.0})", "{}", 4},
      {R"({"last": "20 m", "step": "3"})", "{}", 4},
      {R"({"last": {"20 m": 0, "40 m": -7, "2 m": 3e11, "6 m": "50313000", "x": null,
                    "70 cm": 446100000}, "step": 0})",
       R"({"70 cm": 446100000})", 4},
      {R"({"step": 9})", "{}", 9},  // clamped to the list in use when drawn
      {"[1, 2]", "{}", 4},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.saved);
    Fakes f;
    // The parsed value is dereferenced without a check, so every text in the table has to be valid
    // JSON; only its shape may be wrong.
    f.runtime.set_saved(*pellix::parse(c.saved));
    RigControl applet(f.host);
    applet.load(nullptr);
    EXPECT_EQ(f.runtime.state_version(), 1);
    EXPECT_EQ(f.runtime.record()["last"], *pellix::parse(c.last));
    // Nothing has been drawn yet, so a step of 9 comes back as saved. Only a draw knows the dial,
    // and with it the list to clamp to.
    EXPECT_EQ(f.runtime.record()["step"], c.step);
  }
}

// Whatever the station sends, in answers or events, the window draws and never throws.
TEST(RigMalformed, AnyAnswerOrEventIsDrawnWithoutAFault) {
  // The first list holds field names from the station's answers and the second holds words that
  // occur as their values, so the junk lands where the window looks. A field the window starts to
  // read belongs here too.
  pellix::test::Malformed junk(
      20260101,
      {"backend",
       "rig_ini",
       "can_read_freq",
       "can_set_freq",
       "can_read_mode",
       "can_set_mode",
       "can_set_power",
       "can_read_power",
       "can_read_swr",
       "can_read_alc",
       "dial_hz",
       "radio_dial_hz",
       "freq_cal_on",
       "freq_cal_ppm",
       "stated_hz",
       "stated_unix",
       "stated_state",
       "stated_this_run",
       "tx_inhibit_lifted_unix",
       "mode",
       "keyed",
       "tx_side",
       "split",
       "split_rx_dial_hz",
       "tx_power_w",
       "swr_ratio",
       "swr_high",
       "rig_writes",
       "rig_write_note",
       "has_controls",
       "key_tier",
       "ptt_read",
       "device_lost",
       "error",
       "rig_name",
       "rig_about",
       "cat_modes",
       "rig_freq_ranges",
       "manual_settings",
       "setting",
       "value_text",
       "menu_path",
       "why",
       "rig_tested",
       "rows",
       "band",
       "lo_hz",
       "hi_hz",
       "enabled",
       "from_rig",
       "auto_basis",
       "count",
       "controls",
       "id",
       "kind",
       "label",
       "values",
       "value",
       "words",
       "known",
       "transmits",
       "tune_state",
       "tune_kind",
       "tune_block",
       "tune_end"},
      {"cat", "none", "fm", "usb", "data-fm", "switch", "choice", "action", "tuner", "off",
       "on_air", "fresh", "old", "before_start", "a", "b", "on"});
  // The generator lives across the rounds, so each goes on from where the last stopped. The fakes
  // and the window are made anew, so a failure comes from its own round's data; the round number
  // is printed to find it.
  for (int round = 0; round < 300; ++round) {
    Fakes f;
    for (const char* cmd :
         {"rig_status", "get_rig_file", "get_band_table", "get_fpellix_config", "get_rig_controls"})
      f.link.answer(cmd, junk.record());
    RigControl applet(f.host);
    // The argument to load() is malformed as well, not only what the station sends.
    applet.load(junk.any());
    for (int i = 0; i < 4; ++i) {
      if (junk.pick(2)) f.link.emit("rig", junk.record());
      // Both widths are drawn because they lay out differently: 520 is under the 600 at which the
      // window has a single column.
      ASSERT_NO_THROW(f.frame(applet, junk.pick(2) ? 760 : 520, 560)) << "round " << round;
      f.advance(0.6);
    }
    // Press whatever buttons are on offer, with the answers still malformed.
    for (const Widget* b : f.ui.find("button"))
      if (b->enabled && b->label != "Radio settings") f.ui.press(Target::nth("button", b->ordinal));
    // The presses take effect in this draw. The 0.6 s and the draw after it then bring in whatever
    // those commands were answered with.
    ASSERT_NO_THROW(f.frame(applet, 760, 560)) << "round " << round;
    f.advance(0.6);
    ASSERT_NO_THROW(f.frame(applet, 760, 560)) << "round " << round;
  }
}

}  // namespace
}  // namespace pellix::rig::testing
