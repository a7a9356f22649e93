// The Radio controls section: the radio's own switches, choices and tune, asked from the
// station, pressed into single writes, and the notes on their outcomes.
#include "fixture.h"

namespace pellix::rig::testing {
namespace {

Value option(Value value, const char* words) { return Value{{"value", value}, {"words", words}}; }

Value controls(std::string tune_state = "off", std::string tune_end = "", int64_t writes = 7,
               std::string note = "") {
  return Value{
      {"count", 4},
      {"controls",
       Value::array(
           {Value{{"id", "tuner"},
                  {"kind", "switch"},
                  {"label", "Antenna tuner"},
                  {"known", false},
                  {"values", Value::array({option("off", "off"), option("on", "on")})}},
            Value{{"id", "agc"},
                  {"kind", "choice"},
                  {"label", "AGC"},
                  {"known", true},
                  {"value", "turbo"},
                  {"values", Value::array({option("fast", "fast"), option("mid", "mid"),
                                           option("slow", "slow")})}},
            Value{{"id", "preamp"},
                  {"kind", "choice"},
                  {"label", "Preamp"},
                  {"known", true},
                  {"value", 1},
                  {"values", Value::array({option(0, "off"), option(1, "P1"), option(2, "P2")})}},
            Value{{"id", "tune"},
                  {"kind", "action"},
                  {"label", "Tune"},
                  {"transmits", true},
                  {"values", Value::array({option(1, "Tune the antenna")})}}})},
      {"tx_active", tune_state == "on_air"},
      {"tune_state", tune_state},
      {"tune_kind", tune_state == "off" ? "" : "tuner"},
      {"tune_block", ""},
      {"rig_writes", writes},
      {"rig_write_note", note},
      {"tune_end", tune_end}};
}

struct RadioControls : RigWindow {
  RadioControls() {
    Value st = cat_status();
    st["has_controls"] = true;
    f.link.answer("rig_status", st);
    f.link.answer("get_rig_controls", controls());
  }
  int hints(std::string_view text) {
    int n = 0;
    for (const Widget* h : f.ui.find("hint")) n += h->text == text;
    return n;
  }
};

TEST_F(RadioControls, StatesAndOptionButtonsFollowTheModel) {
  settle();
  EXPECT_TRUE(has_section("Radio controls"));
  // A switch not read: both of its buttons are offered.
  EXPECT_TRUE(shows("not read"));
  EXPECT_TRUE(button(Target("opt0").in("ctl0")).enabled);
  EXPECT_TRUE(button(Target("opt1").in("ctl0")).enabled);
  // A value none of the options has: said as it is, every option offered, none bracketed.
  EXPECT_TRUE(shows("value turbo"));
  for (const char* opt : {"opt0", "opt1", "opt2"}) {
    const Widget& b = button(Target(opt).in("ctl1"));
    EXPECT_TRUE(b.enabled);
    EXPECT_EQ(b.label.find('['), std::string::npos);
  }
  // The current option is bracketed and not offered again.
  EXPECT_EQ(button(Target("opt1").in("ctl2")).label, "[P1]");
  EXPECT_FALSE(button(Target("opt1").in("ctl2")).enabled);
  EXPECT_EQ(hints("This keys the radio."), 1);

  f.ui.press(Target("opt2").in("ctl2"));
  frame();
  const auto* sent = f.link.last("set_rig_control");
  ASSERT_NE(sent, nullptr);
  EXPECT_TRUE(sent->pressed);
  EXPECT_EQ(sent->params, (Value{{"id", "preamp"}, {"value", 2}}));
  // The next draw asks again at once; the station's words on the write become the note.
  f.link.clear_record();
  f.link.answer("get_rig_controls", controls("off", "", 8, "The radio has no P2 here."));
  frame();
  EXPECT_EQ(f.link.count("get_rig_controls"), 1);
  f.advance(0.1);
  frame();
  EXPECT_EQ(top()->text, "The radio has no P2 here.");
  EXPECT_EQ(top()->tone, "warn");
}

// A control the radio never reports back (its state "not read") still answers a press: the
// note says what went; a control the radio reports changes its state instead.
TEST_F(RadioControls, AWriteOnlyControlSaysWhatWasSent) {
  settle();
  f.ui.press(Target("opt1").in("ctl0"));
  frame();
  f.advance(0.1);
  frame();
  EXPECT_EQ(top()->text, "Antenna tuner: sent on; the radio does not report it.");
  EXPECT_EQ(top()->tone, "ok");
  f.advance(13);
  frame();
  f.ui.press(Target("opt2").in("ctl2"));
  frame();
  f.advance(0.1);
  frame();
  EXPECT_EQ(top()->text, "Test Radio");
}

TEST_F(RadioControls, OneReasonIsShownOnceHoweverManyControlsShareIt) {
  Value st = cat_status();
  st["has_controls"] = true;
  st["keyed"] = true;
  f.link.answer("rig_status", st);
  settle();
  EXPECT_EQ(hints("Not while the radio transmits."), 1);
  EXPECT_FALSE(button(Target("opt0").in("ctl0")).enabled);
  EXPECT_FALSE(button(Target("press").in("ctl3")).enabled);

  f.runtime.refuse_ask("rig_control");
  frame();
  EXPECT_EQ(hints("Allow this applet to change the radio (Applets window) to use it."), 1);
}

TEST_F(RadioControls, TuneWaitsTransmitsAndEndsWithItsWords) {
  settle();
  f.ui.press(Target("press").in("ctl3"));
  frame();
  EXPECT_EQ(f.link.last_params("press_rig_control"), (Value{{"id", "tune"}, {"value", 1}}));
  f.link.answer("get_rig_controls", controls("waiting"));
  f.advance(0.1);
  frame();
  EXPECT_EQ(top()->text, "Tune: waiting for clear air, then the radio keys itself.");
  EXPECT_EQ(top()->tone, "ok");
  f.advance(0.1);
  frame();
  EXPECT_TRUE(f.ui.has("button", Target("stop").in("ctl3")));
  EXPECT_TRUE(shows("Waiting for clear air."));
  pellix::Rect stop = f.ui.at("button", Target("stop").in("ctl3")).abs;
  // While a tune runs the controls are asked every second.
  f.link.clear_record();
  run(3);
  EXPECT_EQ(f.link.count("get_rig_controls"), 3);

  f.link.answer("get_rig_controls", controls("on_air"));
  run(1.5);
  EXPECT_EQ(f.ui.with_text("The radio is transmitting.")->tone, "alert");
  // Stop stays under the pointer as the radio keys.
  EXPECT_EQ(f.ui.at("button", Target("stop").in("ctl3")).abs, stop);
  f.link.answer("get_rig_controls", controls("off", "The tuner matched the antenna: SWR 1.2."));
  run(1.5);
  EXPECT_EQ(top()->text, "The tuner matched the antenna: SWR 1.2.");
  EXPECT_FALSE(f.ui.has("button", Target("stop").in("ctl3")));
  EXPECT_TRUE(f.ui.has("button", Target("press").in("ctl3")));
  // What the station says later about the tune's key (an unkey the radio missed) shows too.
  f.link.answer("get_rig_controls", controls("off", "The radio did not take the unkey.", 8,
                                             "The radio did not take the unkey."));
  run(2.5);
  EXPECT_EQ(top()->text, "The radio did not take the unkey.");
}

TEST_F(RadioControls, StopEndsATuneAndErrorsBecomeNotes) {
  f.link.answer("get_rig_controls", controls("on_air"));
  settle();
  f.link.fail("stop_rig_control", "no tune is running");
  f.ui.press(Target("stop").in("ctl3"));
  frame();
  EXPECT_EQ(f.link.last_params("stop_rig_control"), Value::object());
  f.advance(0.1);
  frame();
  EXPECT_EQ(top()->text, "Tune not stopped: no tune is running");
  f.link.answer("stop_rig_control", Value::object());
  f.ui.press(Target("stop").in("ctl3"));
  frame();
  f.advance(0.1);
  frame();
  EXPECT_EQ(top()->text, "Tune stopped.");

  f.link.answer("get_rig_controls", controls());
  run(2.5);
  f.link.fail("set_rig_control", "the radio did not answer");
  f.ui.press(Target("opt1").in("ctl0"));
  frame();
  f.advance(0.1);
  frame();
  EXPECT_EQ(top()->text, "Antenna tuner not changed: the radio did not answer");
}

// The operator presses Tune and then Stop where the pointer already is: Stop must stand in
// the Tune button's place from the first frame and stay there, however the hints above and
// under it change while the tune waits and transmits; the top line offers Stop as well.
TEST_F(RadioControls, StopAppearsUnderThePointerAndStaysThereWhileTheTuneRuns) {
  auto with_about = [](Value c) {
    c["controls"][3]["about"] =
        "The radio sends a 10 W carrier while its tuner matches the antenna.";
    return c;
  };
  f.link.answer("get_rig_controls", with_about(controls()));
  settle();
  pellix::Rect tune = button(Target("press").in("ctl3")).abs;
  float fm_top = section("Pellix's FM mode").abs.y;
  f.ui.press(Target("press").in("ctl3"));
  frame();
  f.link.answer("get_rig_controls", with_about(controls("waiting")));
  for (int i = 0; i < 2; ++i) {
    f.advance(0.1);
    frame();
  }

  auto same_place = [&](const char* when) {
    SCOPED_TRACE(when);
    pellix::Rect stop = button(Target("stop").in("ctl3")).abs;
    EXPECT_EQ(stop.x, tune.x);
    EXPECT_EQ(stop.y, tune.y);
    EXPECT_EQ(stop.w, tune.w);
  };
  same_place("waiting for clear air");
  EXPECT_EQ(section("Pellix's FM mode").abs.y, fm_top);
  EXPECT_TRUE(f.ui.has("button", "stop_tune"));

  Value keyed = cat_status();
  keyed["has_controls"] = true;
  keyed["keyed"] = true;
  f.link.answer("rig_status", keyed);
  f.link.answer("get_rig_controls", with_about(controls("on_air")));
  run(1.5);
  EXPECT_TRUE(shows("The radio is transmitting."));
  EXPECT_EQ(hints("Not while the radio transmits."), 1);
  EXPECT_FALSE(button(Target("opt0").in("ctl0")).enabled);
  same_place("on the air");

  // Either Stop is an operator's press that reaches the station at once.
  f.link.clear_record();
  f.ui.press("stop_tune");
  frame();
  const auto* sent = f.link.last("stop_rig_control");
  ASSERT_NE(sent, nullptr);
  EXPECT_TRUE(sent->pressed);
}

TEST_F(RadioControls, AStationWithoutTheCommandIsAskedAgainOnlyAfterThirtySeconds) {
  f.link.fail("get_rig_controls", "unknown command: get_rig_controls");
  settle();
  f.link.clear_record();
  run(25);
  EXPECT_EQ(f.link.count("get_rig_controls"), 0);
  run(6);
  EXPECT_EQ(f.link.count("get_rig_controls"), 1);

  // A busy refusal is only skipped: the next turn comes at the usual interval.
  f.link.refuse("get_rig_controls", "busy");
  run(31);
  f.link.clear_record();
  run(5);
  int tries = 0;
  for (const auto& r : f.link.requests()) tries += r.cmd == "get_rig_controls";
  EXPECT_GE(tries, 2);
}

TEST_F(RadioControls, ARigFileWithoutControlsIsNeverAsked) {
  f.link.answer("rig_status", cat_status());  // has_controls false
  settle();
  f.link.clear_record();
  run(5);
  EXPECT_EQ(f.link.count("get_rig_controls"), 0);
  EXPECT_FALSE(has_section("Radio controls"));
}

}  // namespace
}  // namespace pellix::rig::testing
