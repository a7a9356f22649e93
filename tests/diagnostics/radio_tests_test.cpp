// The Radio self test and CAT profile tabs on a fake link whose station_test answers are
// scripted: what each state offers, what a press sends, refusals, the report section.
#include <gtest/gtest.h>

#include "applet.h"
#include "pellix/testing/fakes.h"

namespace {

using pellix::StationTest;
using pellix::Value;
using pellix::diagnostics::Diagnostics;
using pellix::testing::Action;
using pellix::testing::Fakes;
using pellix::testing::Target;
using pellix::testing::Widget;

// Drives the diagnostics applet without a radio: a test scripts the station's answer, opens a tab,
// draws frames, then looks at the widgets drawn and the station_test calls recorded. A press, tick
// or typed text is acted on by the next frame, so a frame always stands between input and check;
// where the result shows only in a later request or draw, two do. idle, cat_idle and cat_report
// build plain answers that tests then alter field by field. The last test does the reverse and
// feeds each tab answers of the wrong shape.
const Widget* shown(const Fakes& f, std::string_view kind, std::string_view text) {
  for (const Widget* w : f.ui.find(kind))
    if (w->text == text) return w;
  return nullptr;
}

// The first n tones of the test with only their frequency, so tones(3) is 300, 500 and 1000 Hz. n
// must not pass 7, the length of the table. Tests add live values, counts and verdicts by index.
Value tones(int n) {
  const double hz[] = {300, 500, 1000, 1500, 2000, 2500, 2800};
  Value list = Value::array();
  for (int i = 0; i < n; ++i) list.push_back(Value{{"hz", hz[i]}});
  return list;
}

// A connected station with no test running, none waiting for readings and no result. The two flags
// say what the rig file allows: reading the meter and lowering the power.
Value idle(bool meter = true, bool power = true) {
  return Value{{"connected", true},
               {"running", false},
               {"awaiting", false},
               {"can_read_meter", meter},
               {"can_lower_power", power},
               {"phone_volume_note", ""},
               {"howto", Value::array({Value{{"label", "Meter"}, {"text", "Show Po."}}})},
               {"state_text", ""},
               {"tones", Value::array()},
               {"have_result", false},
               {"ended", "none"}};
}

class Tests : public testing::Test {
 protected:
  void SetUp() override { app.load(nullptr); }
  // The default size is the wide layout; tests of wrapping pass a narrower one.
  void frame(float w = 640, float h = 520) { f.frame(app, w, h); }
  // Scripted once, the answer serves the frames that follow, until a test scripts another.
  void self_test(const Value& st) { f.link.station_test_result(StationTest::self_test, st); }
  void cat(const Value& st) { f.link.station_test_result(StationTest::cat_profile, st); }
  // The station_test calls of op, oldest first.
  std::vector<const Action*> calls(std::string_view op) const {
    // Status requests are recorded as station_test too, with the operation's name as first
    // argument, so they are sorted by it here. The pointers are not copies: tests read them before
    // drawing another frame.
    std::vector<const Action*> out;
    for (const Action* a : f.link.actions("station_test"))
      if (a->args[0] == op) out.push_back(a);
    return out;
  }

  // Declared before the applet, which is built from its host: members are constructed in this
  // order and destroyed in reverse, so the fakes outlive the applet.
  Fakes f;
  Diagnostics app{f.host};
};

TEST_F(Tests, NotConnectedSaysSoAndNothingElse) {
  app.opened(Value{{"tab", "selftest"}});
  self_test(Value{{"connected", false}});
  frame();
  EXPECT_TRUE(f.ui.shows("Not connected to the station."));
  // The message alone is not enough: with no station there must be nothing to press.
  EXPECT_TRUE(f.ui.find("button").empty());
  app.opened(Value{{"tab", "catprofile"}});
  cat(Value::object());  // a raising or empty answer reads as not connected
  frame();
  EXPECT_TRUE(f.ui.shows("Not connected to the station."));
  EXPECT_TRUE(f.ui.find("checkbox").empty());
}

TEST_F(Tests, WhatTheRigFileAllowsDecidesTheBoxesAndTheWarning) {
  app.opened(Value{{"tab", "selftest"}});
  // The start of the warning carries the duration, which depends on the meter: about 10 seconds
  // when Pellix can read it, 30 when it cannot. The end depends on whether the rig file lets
  // Pellix set the power.
  struct Case {
    bool meter, power;
    const char* warning_start;
    const char* warning_end;
  };
  const Case cases[] = {
      {true, true, "Transmits at the radio's lowest power for about 10 seconds: ",
       "Pellix changes no setting on the radio."},
      {false, true, "Transmits at the radio's lowest power for about 30 seconds: ",
       "Pellix changes no setting on the radio."},
      {true, false, "Transmits at the radio's lowest power for about 10 seconds: ",
       "this rig file does not let Pellix set it."},
  };
  for (const Case& c : cases) {
    self_test(idle(c.meter, c.power));
    frame();
    EXPECT_EQ(f.ui.has("checkbox", "I will read the meter myself"), c.meter);
    EXPECT_EQ(f.ui.has("checkbox", "Pellix may lower the power for the test and put it back"),
              c.power);
    // Found by its tone rather than its text, since the text is what the cases compare.
    const Widget* warning = nullptr;
    for (const Widget* w : f.ui.find("text"))
      if (w->tone == "warn") warning = w;
    ASSERT_TRUE(warning);
    EXPECT_TRUE(warning->text.starts_with(c.warning_start)) << warning->text;
    EXPECT_TRUE(warning->text.ends_with(c.warning_end)) << warning->text;
    // The one howto entry of idle(), its label and text joined into one line.
    EXPECT_TRUE(f.ui.shows("Meter: Show Po."));
  }
  // Ticking the power box changes the warning and what a start sends.
  self_test(idle());
  // Both boxes must be on offer again before one can be ticked, as the last case left the power
  // box out.
  frame();
  f.ui.tick("Pellix may lower the power for the test and put it back");
  frame();
  EXPECT_TRUE(f.ui.shows_part("puts it back after."));
  f.ui.press("Start the test");
  frame();
  ASSERT_EQ(calls("self_test_start").size(), 1u);
  const Action* start = calls("self_test_start")[0];
  // Compared whole, so a start that sends a further option, or leaves out the unticked one, fails.
  EXPECT_EQ(start->value, (Value{{"manual", false}, {"lower_power", true}}));
  // The call must be marked as coming from a press, unlike the status requests a draw makes by
  // itself.
  EXPECT_TRUE(start->pressed);

  // The meter read by the operator: the manual variant.
  f.ui.tick("I will read the meter myself");
  frame();
  f.ui.press("Start the test");
  frame();
  // The first start is still on record, so the newest call is the one to look at.
  EXPECT_EQ(calls("self_test_start").back()->value["manual"], true);
}

TEST_F(Tests, WhatTheStationStillNeedsKeepsStartOff) {
  app.opened(Value{{"tab", "selftest"}});
  Value st = idle();
  st["needs"] = "Transmit is turned off at this station: turn it on for the test.";
  st["phone_volume_note"] = "The phone volume is low.";
  self_test(st);
  frame();
  // The expected text is taken from the answer itself: the applet must show the station's own
  // words unchanged.
  const Widget* needs = shown(f, "text", pellix::text(st, "needs"));
  ASSERT_TRUE(needs);
  EXPECT_EQ(needs->tone, "alert");
  // The button stays in view but disabled, so the reason above it has something to refer to.
  EXPECT_FALSE(f.ui.at("button", "Start the test").enabled);
  EXPECT_EQ(shown(f, "text", "The phone volume is low.")->tone, "alert");
  f.ui.press("Set phone volume to full");
  frame();
  ASSERT_EQ(calls("set_phone_volume_full").size(), 1u);
  EXPECT_TRUE(calls("set_phone_volume_full")[0]->pressed);
  // The note is still in the answer, so it is this flag alone that takes the button away.
  st["phone_volume_fixed"] = true;
  self_test(st);
  frame();
  EXPECT_FALSE(f.ui.has("button", "Set phone volume to full"));
}

TEST_F(Tests, ARefusedActionShowsItsReasonAsAnErrorToast) {
  app.opened(Value{{"tab", "selftest"}});
  self_test(idle());
  // Refused in the answer itself: the call goes through and returns ok false with a reason.
  f.link.station_test_result(StationTest::self_test_start,
                             Value{{"ok", false}, {"reason", "A test is running already."}});
  frame();
  f.ui.press("Start the test");
  frame();
  ASSERT_EQ(f.ui.toasts().size(), 1u);
  EXPECT_EQ(f.ui.toasts()[0].text, "A test is running already.");
  EXPECT_EQ(f.ui.toasts()[0].tone, "error");
  // A link that raises: its text, the same way.
  f.link.action_with("station_test", [](const Action& a) {
    // Raises for the start alone; other operations that reach this handler get a plain yes.
    if (a.args[0] == "self_test_start")
      throw pellix::LinkError("the station's state is not known yet");
    return pellix::Done::yes();
  });
  f.ui.press("Start the test");
  frame();
  // The toast of the first refusal may still be listed, so the latest one is checked.
  EXPECT_EQ(f.ui.toasts().back().text, "the station's state is not known yet");
}

TEST_F(Tests, ARunShowsItsTonesLiveAndOnlyCancel) {
  app.opened(Value{{"tab", "selftest"}});
  Value st = idle();
  st["running"] = true;
  st["variant"] = "meter";
  st["state_text"] = "Playing 500 Hz, tone 2 of 7";
  st["tones"] = tones(3);
  // Tone 0 has been measured and tone 1 is playing now; tone 2 is left without live values to show
  // how a tone not reached yet is drawn.
  st["tones"][0].update(Value{{"live", 0.3}, {"reads", 4}});
  st["tones"][1].update(Value{{"live", 0.25}, {"reads", 1}, {"now", true}});
  self_test(st);
  frame();
  std::vector<std::string> buttons;
  for (const Widget* w : f.ui.find("button")) buttons.push_back(w->label);
  // An exact list, so a Start button left on screen during a run fails here as surely as a missing
  // Cancel.
  EXPECT_EQ(buttons, std::vector<std::string>{"Cancel"});
  EXPECT_TRUE(f.ui.find("checkbox").empty());
  // The redraw rate is looked at after a second draw on the same status: ten a second while tones
  // play, against one a second when idle.
  frame();
  EXPECT_EQ(f.ui.redraw_rate(), 10);
  auto bars = f.ui.find("progress");
  ASSERT_EQ(bars.size(), 3u);
  // A live value of 0.3 fills 0.6 of the bar, and a tone with no live value yet has an empty bar
  // rather than none.
  EXPECT_DOUBLE_EQ(bars[0]->fraction, 0.6);
  EXPECT_DOUBLE_EQ(bars[2]->fraction, 0);
  EXPECT_TRUE(f.ui.shows("4 reads"));
  EXPECT_TRUE(f.ui.shows("1 read"));
  const Widget* playing = shown(f, "label", "500 Hz");
  ASSERT_TRUE(playing);
  // The tone marked as playing now stands out, and the one before it does not.
  EXPECT_TRUE(playing->strong);
  EXPECT_FALSE(shown(f, "label", "300 Hz")->strong);
  EXPECT_TRUE(f.ui.shows("Playing 500 Hz, tone 2 of 7"));
  f.ui.press("Cancel");
  frame();
  EXPECT_EQ(calls("self_test_cancel").size(), 1u);
  // The run ends when the station's status says so, not with the press of Cancel; only then does
  // the rate fall back.
  self_test(idle());
  frame();
  frame();
  EXPECT_EQ(f.ui.redraw_rate(), 1);
}

TEST_F(Tests, EachWaitForReadingsStartsBlankAndKeepsItsRefusal) {
  app.opened(Value{{"tab", "selftest"}});
  Value waiting = idle();
  waiting["awaiting"] = true;
  waiting["variant"] = "manual";
  waiting["tones"] = tones(3);
  self_test(waiting);
  frame();
  // One field for each tone, in place of the live bars.
  ASSERT_EQ(f.ui.find("input").size(), 3u);
  EXPECT_TRUE(f.ui.find("progress").empty());
  EXPECT_LE(f.ui.at("input", Target("reading").in("tone:1")).rect.w, 90);
  // What does not read as one number is refused with a note and never sent misread.
  for (const char* typed : {"4.5.6", "x7", "4,5,6", "-3"}) {
    SCOPED_TRACE(typed);
    // Fields are counted from 0, so tone:2 is the 1000 Hz one.
    f.ui.type(Target("reading").in("tone:2"), typed);
    frame();
    f.ui.press("Judge");
    // The first frame handles the press and the second draws the note it left.
    frame();
    frame();
    // None of the four may reach the station, so the list must still be empty after each round.
    EXPECT_TRUE(calls("self_test_judge").empty());
    EXPECT_TRUE(f.ui.shows_part("is not one number: type it like 4.5 or 4,5."));
    // Emptied so that the next round, and the valid readings after the loop, start from a blank
    // field.
    f.ui.type(Target("reading").in("tone:2"), "");
  }
  // A decimal comma is a decimal point: 5,5 is sent as 5.5, never as 55.
  f.ui.type(Target("reading").in("tone:1"), "5,5");
  f.ui.type(Target("reading").in("tone:2"), " 7 ");
  frame();
  // The refusal is scripted, so its wording is not tied to which field was left blank.
  f.link.station_test_result(
      StationTest::self_test_judge,
      Value{{"ok", false}, {"reason", "Give the reading for the 1000 Hz tone."}});
  f.ui.press("Judge");
  frame();
  ASSERT_EQ(calls("self_test_judge").size(), 1u);
  // One entry for each tone in order. The untouched 300 Hz field goes as an empty string, which
  // keeps the others in their places; the comma has become a point and the spaces around 7 are
  // gone. The values stay text.
  EXPECT_EQ(calls("self_test_judge")[0]->value, Value::array({"", "5.5", "7"}));
  // Another draw, as the refusal is also kept in the page beside the toast, where it can still be
  // read once the toast has gone.
  frame();
  const Widget* refusal = shown(f, "text", "Give the reading for the 1000 Hz tone.");
  ASSERT_TRUE(refusal);
  EXPECT_EQ(refusal->tone, "alert");
  EXPECT_EQ(f.ui.toasts().back().tone, "error");
  // A refusal that gives no reason is still a refusal, not taken for an acceptance.
  f.link.station_test_result(StationTest::self_test_judge, Value{{"ok", false}});
  f.ui.press("Judge");
  frame();
  frame();
  EXPECT_TRUE(shown(f, "text", "The station did not take it."));

  // Cancelled with values typed; the next wait begins with empty fields and no refusal.
  f.ui.press("Cancel");
  frame();
  // An idle status has to be drawn between the two waits. The second wait uses the very same
  // answer as the first, so without this frame nothing would tell a new wait from the old one
  // going on.
  self_test(idle());
  frame();
  self_test(waiting);
  frame();
  for (const Widget* w : f.ui.find("input")) EXPECT_EQ(w->text, "");
  EXPECT_FALSE(shown(f, "text", "Give the reading for the 1000 Hz tone."));
}

TEST_F(Tests, TheOutcomeComesBeforeTheTones) {
  app.opened(Value{{"tab", "selftest"}});
  // Ended without a verdict: the reason, and no judged tones.
  Value stopped = idle();
  // A result exists but result_for_tones is absent, so the tones carry only what was measured
  // before the stop: the row says "2 reads" and no verdict.
  stopped["have_result"] = true;
  stopped["ended"] = "cancelled";
  stopped["end_text"] = "Cancelled: the test stopped before a verdict.";
  stopped["tones"] = tones(2);
  stopped["tones"][0].update(Value{{"live", 0.3}, {"reads", 2}});
  self_test(stopped);
  frame();
  EXPECT_EQ(shown(f, "text", "Cancelled: the test stopped before a verdict.")->tone, "alert");
  EXPECT_FALSE(f.ui.shows("pass"));
  EXPECT_TRUE(f.ui.shows("2 reads"));
  EXPECT_TRUE(f.ui.has("button", "Test again"));

  // Judged from the operator's readings: the readings given, and the verdicts.
  Value judged = idle();
  judged.update(Value{{"have_result", true},
                      {"result_for_tones", true},
                      {"result_manual", true},
                      {"ended", "done"},
                      {"verdict", "attenuated"},
                      {"result_text", "Not supported: 2800 Hz reads less than half."},
                      {"meter", ""}});
  judged["tones"] = tones(7);
  // Tone 0 is skipped here and stays without a judgement. Tones 1 to 6 get a value of 6, then the
  // last is overwritten with 1.25 and a failed verdict, and the loop after it passes tones 1 to 5.
  // That makes one "not read" at 300 Hz, five "pass" and one "too low" at 2800 Hz.
  for (int i = 1; i < 7; ++i) judged["tones"][i].update(Value{{"judged", true}, {"value", 6}});
  judged["tones"][6].update(Value{{"pass", false}, {"value", 1.25}});
  for (int i = 1; i < 6; ++i) judged["tones"][i]["pass"] = true;
  self_test(judged);
  frame();
  const Widget* verdict = shown(f, "text", "Not supported: 2800 Hz reads less than half.");
  ASSERT_TRUE(verdict);
  EXPECT_EQ(verdict->tone, "alert");
  // A smaller y is higher up, so the verdict stands above the first tone's row.
  EXPECT_LT(verdict->abs.y, shown(f, "label", "300 Hz")->abs.y);
  EXPECT_TRUE(f.ui.shows("not read"));
  EXPECT_TRUE(f.ui.shows("1.25"));
  EXPECT_EQ(shown(f, "label", "too low")->tone, "alert");
  EXPECT_EQ(shown(f, "label", "pass")->tone, "ok");
  EXPECT_EQ(f.ui.find("progress").size(), 1u);  // the tone not read keeps its bar
}

// --- CAT profile ---

Value cat_idle(bool ready = true) {
  // The same for the CAT profile: connected, nothing running and no report yet. With ready false,
  // the rig file or the CAT port has still to be chosen.
  return Value{{"connected", true},
               {"running", false},
               {"ready", ready},
               {"has_report", false},
               {"plan_text", "Sends the 12 commands the rig file declares."},
               {"state_text", ""},
               {"route_text", "By Pellix mail."}};
}

// A finished profile on top of the idle answer. One entry of the problems list is a number, so the
// tests that draw a report also show that such an entry does no harm to the text beside it. The
// flag says whether the report file is on this computer or on the station's.
Value cat_report(bool here) {
  Value st = cat_idle();
  st.update(Value{{"has_report", true},
                  {"radio_name", "Yaesu FT-817ND"},
                  {"cat_baud", 4800},
                  {"counts_text", "6 functions: 4 answered as the rig file says, 2 did not."},
                  {"problems", Value::array({"read the transmit status: no answer", 7})},
                  {"txflag_text", ""},
                  {"report_path", "/var/lib/pellix/cat-profile.txt"},
                  {"report_here", here}});
  return st;
}

TEST_F(Tests, TheProfileNeedsARigFileAndWarnsOfTheKeyTest) {
  app.opened(Value{{"tab", "catprofile"}});
  cat(cat_idle(false));
  frame();
  EXPECT_EQ(shown(f, "text",
                  "Choose your radio's rig file and its CAT port first (Settings > Radio > Rig "
                  "control): the profile walks what the rig file declares.")
                ->tone,
            "alert");
  // Disabled, not hidden, while the station is not ready; the same button must come alive below
  // when ready turns true.
  EXPECT_FALSE(f.ui.at("button", "Start the profile").enabled);

  cat(cat_idle());
  frame();
  EXPECT_TRUE(f.ui.at("button", "Start the profile").enabled);
  EXPECT_EQ(shown(f, "hint", "Sends the 12 commands the rig file declares.")->tone, "muted");
  // The advice on what to connect belongs to the key test alone, so it must be absent until the
  // box is ticked.
  EXPECT_FALSE(f.ui.shows_part("dummy load"));
  f.ui.tick("Key the radio for 1 s with no audio, twice, to time the transmit flag");
  frame();
  // The first frame takes the tick, and the second makes a status request that carries it.
  frame();
  // The status request itself carries the state of the box, so the station knows the choice before
  // anything is started.
  EXPECT_EQ(calls("cat_profile").back()->value["key_test"], true);
  // The plan has the same words as before, but turns from muted to a warning because the radio
  // will now be keyed.
  EXPECT_EQ(shown(f, "hint", "Sends the 12 commands the rig file declares.")->tone, "warn");
  EXPECT_TRUE(f.ui.shows(
      "Use a dummy load or an antenna on a clear frequency: with no audio a sideband radio sends "
      "nothing, an FM radio sends its carrier."));
  f.ui.tick("Put the port's USB serial number in the report");
  frame();
  f.ui.press("Start the profile");
  frame();
  ASSERT_EQ(calls("cat_profile_start").size(), 1u);
  // Both boxes travel with the start, each under its own name.
  EXPECT_EQ(calls("cat_profile_start")[0]->value,
            (Value{{"key_test", true}, {"usb_serial", true}}));
  EXPECT_TRUE(calls("cat_profile_start")[0]->pressed);

  Value running = cat_idle();
  running.update(Value{{"running", true}, {"step", 3}, {"steps", 12}, {"state_text", "Checking"}});
  cat(running);
  frame();
  frame();
  // Slower than the ten a second of a running self test, as this page shows steps and not a live
  // level.
  EXPECT_EQ(f.ui.redraw_rate(), 4);
  const Widget& bar = *f.ui.find("progress").at(0);
  // Step 3 of 12 is a quarter of the bar.
  EXPECT_DOUBLE_EQ(bar.fraction, 0.25);
  EXPECT_TRUE(f.ui.has("button", "Cancel"));
  EXPECT_FALSE(f.ui.has("button", "Start the profile"));
  // The answer still holds the plan text, so it is the running state that hides it.
  EXPECT_FALSE(f.ui.shows("Sends the 12 commands the rig file declares."));
}

TEST_F(Tests, ANarrowWindowWrapsTheKeyTestLabelAboveTheSerialBox) {
  const char* key_box = "Key the radio for 1 s with no audio, twice, to time the transmit flag";
  app.opened(Value{{"tab", "catprofile"}});
  cat(cat_idle());
  frame(470, 520);
  // Looked up as a text widget of its own: at this width the label is drawn beside the box, where
  // it can wrap.
  const Widget* label = shown(f, "text", key_box);  // whole, not cut short
  ASSERT_TRUE(label);
  const Widget& box = f.ui.at("checkbox", key_box);
  const Widget& serial = f.ui.at("checkbox", "Put the port's USB serial number in the report");
  // The label must start to the right of its box, stay inside the 470 wide window, and end above
  // the next box, however many lines it takes.
  EXPECT_GE(label->rect.x, box.rect.right());
  EXPECT_LE(label->rect.right(), 470);
  EXPECT_LE(label->rect.bottom(), serial.rect.y);
  // The box keeps the whole label as its name, so it is still found and ticked by it when the text
  // is drawn apart.
  f.ui.tick(key_box);
  frame(470, 520);
  frame(470, 520);
  EXPECT_EQ(calls("cat_profile").back()->value["key_test"], true);
}

TEST_F(Tests, AReportOnTheStationsComputerCannotBeOpenedHere) {
  app.opened(Value{{"tab", "catprofile"}});
  cat(cat_report(false));
  frame();
  EXPECT_TRUE(f.ui.shows("Yaesu FT-817ND, CAT at 4800 baud"));
  // Two of the six functions did not answer as declared, so the summary is an alert and not a
  // plain line.
  EXPECT_EQ(shown(f, "text", "6 functions: 4 answered as the rig file says, 2 did not.")->tone,
            "alert");
  EXPECT_TRUE(f.ui.shows("Problems:"));
  EXPECT_EQ(shown(f, "hint", "- read the transmit status: no answer")->tone, "alert");
  EXPECT_TRUE(f.ui.shows("Report: /var/lib/pellix/cat-profile.txt (on the station's computer)"));
  // The path is still shown, with where it is, but a file on another computer cannot be opened
  // from here.
  EXPECT_FALSE(f.ui.at("button", "Open the report").enabled);
  EXPECT_TRUE(f.ui.has("button", "Profile again"));
  // The report comes first, then the plan.
  EXPECT_LT(shown(f, "hint", "By Pellix mail.")->abs.y,
            shown(f, "hint", "Sends the 12 commands the rig file declares.")->abs.y);

  // Only the flag differs from the answer above: the note on the place goes and the button works.
  cat(cat_report(true));
  frame();
  EXPECT_TRUE(f.ui.shows("Report: /var/lib/pellix/cat-profile.txt"));
  f.ui.press("Open the report");
  frame();
  // The same operation opens the report and both ways of sending it; the value tells which:
  // "report", "mail" or "send".
  EXPECT_EQ(calls("cat_profile_open").back()->value, "report");
}

TEST_F(Tests, ChoosingTheEmailProgramIsRememberedAndTakenBack) {
  app.opened(Value{{"tab", "catprofile"}});
  cat(cat_report(true));
  frame();
  // The labels of the two sending buttons in the order they were drawn, leaving out the other
  // buttons, so that a change of place shows.
  auto order = [&] {
    std::vector<std::string> out;
    for (const Widget* w : f.ui.find("button"))
      if (w->label == "Send to the project..." || w->label == "Open in your email program")
        out.push_back(w->label);
    return out;
  };
  EXPECT_EQ(order(),
            (std::vector<std::string>{"Send to the project...", "Open in your email program"}));
  // Equal heights mean side by side, which the narrow case at the end of the test contrasts with.
  EXPECT_EQ(f.ui.at("button", "Send to the project...").abs.y,
            f.ui.at("button", "Open in your email program").abs.y);
  f.ui.press("Open in your email program");
  frame();
  EXPECT_EQ(calls("cat_profile_open").back()->value, "mail");
  // The press was handled in the frame before; this one asks for the status with the choice in it
  // and draws the buttons in their new order.
  frame();
  EXPECT_EQ(calls("cat_profile").back()->value["mailto_chosen"], true);
  EXPECT_EQ(order().front(), "Open in your email program");
  // Sending through the project button takes the choice back, so the request after it says false
  // again.
  f.ui.press("Send to the project...");
  frame();
  EXPECT_EQ(calls("cat_profile_open").back()->value, "send");
  frame();
  EXPECT_EQ(calls("cat_profile").back()->value["mailto_chosen"], false);
  // Too narrow for both side by side: one under the other.
  frame(300, 520);
  // By now the project button is first again, so it must be the upper one.
  EXPECT_LT(f.ui.at("button", "Send to the project...").abs.y,
            f.ui.at("button", "Open in your email program").abs.y);

  // Once the station queued it, the window says so and offers no second sending.
  Value sent = cat_report(true);
  // Only this flag is new. It disables sending to the project but leaves the email program usable.
  sent["report_sent"] = true;
  cat(sent);
  frame();
  frame();
  EXPECT_FALSE(f.ui.at("button", "Send to the project...").enabled);
  EXPECT_TRUE(f.ui.at("button", "Open in your email program").enabled);
  EXPECT_TRUE(f.ui.shows_part("Sent: this report is in the station's outbox for the project."));
}

}  // namespace

namespace {

// Whatever the station or the link hands over, every tab draws without a fault.
TEST(Malformed, AnyAnswerOrStatusIsDrawnWithoutAFault) {
  // The first four are no objects at all. The rest are objects with fields of the wrong type or
  // out of range: text where a number or list belongs, a negative step, zero steps that a progress
  // fraction must not divide by, "1e400", which is beyond a double, and "nan".
  const Value odd[] = {nullptr,
                       Value::array({1, "x"}),
                       "text",
                       42,
                       Value{{"connected", "yes"}},
                       Value{{"connected", true},
                             {"running", 1},
                             {"awaiting", true},
                             {"tones", "many"},
                             {"howto", Value::array({"a", 5})},
                             {"needs", 7},
                             {"problems", Value{{"a", 1}}},
                             {"steps", "12"},
                             {"step", -4},
                             {"report_path", Value::array()}},
                       Value{{"connected", true},
                             {"awaiting", true},
                             {"tones", Value::array({Value{{"hz", "1e400"}, {"live", "nan"}},
                                                     Value::array(), Value{{"reads", -3}}})},
                             {"have_result", true},
                             {"result_for_tones", true},
                             {"ended", "done"}},
                       Value{{"connected", true},
                             {"has_report", true},
                             {"ready", true},
                             {"running", true},
                             {"steps", 0},
                             {"problems", Value::array({Value::object(), "p"})}}};
  for (const Value& v : odd) {
    // Fresh fakes and a fresh applet for each value, so a failure belongs to the value named in
    // its message and not to something an earlier one left.
    Fakes f;
    Diagnostics d(f.host);
    // The value is also handed in as the saved state and as the opening argument, not only as the
    // station's answer.
    d.load(v);
    d.opened(v);
    for (StationTest op : {StationTest::self_test, StationTest::cat_profile})
      f.link.station_test_result(op, v);
    // These commands feed the tabs that do not use station_test. They are given objects only; a
    // value that is none is replaced by an empty one.
    for (const char* cmd : {"get_audio_health", "get_diagnostics", "get_relay_candidates",
                            "get_relay_routes", "get_log"})
      f.link.answer(cmd, v.is_object() ? v : Value::object());
    for (const char* key : {"health", "selftest", "catprofile", "log", "counters", "relay"}) {
      d.opened(Value{{"tab", key}});
      // Both the wide and the narrow layout, as they take different paths when placing labels and
      // buttons.
      for (float w : {640.0f, 300.0f}) {
        EXPECT_NO_THROW(f.frame(d, w, 520)) << key << " " << v.dump();
        // Drawn again with no time gone by, so the second frame works on what the first one asked
        // for and kept.
        f.advance(0);
        EXPECT_NO_THROW(f.frame(d, w, 520)) << key << " " << v.dump();
      }
      // Sent after each tab, so the log tab, fourth in the list, is drawn with three odd events
      // already received, and the tabs after it with more.
      f.link.emit("log", v.is_object() ? v : Value::object());
    }
  }
}

}  // namespace
