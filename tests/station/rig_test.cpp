// The simulated station's radio, through an applet's link on a hand-driven clock: readings,
// changes by press, the tune of the radio's tuner, statements for a radio without CAT, the
// FM mode's Auto, and what a restart keeps.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>

#include "daemon_harness.h"
#include "pellix/station/sim.h"

namespace pellix::station {
namespace {

using testing::access;
using testing::RecordingActions;

// Holds one in-process station without traffic and one applet link to it, on a clock that moves
// only when a test advances it. Tests send commands with `ask` or `refusal`, let time pass with
// `run`, and read what the station pushes from `events`. The link is given the address of `press`
// and the handler captures `this`, so a Station has to stay where it was built.
struct Station {
  explicit Station(std::string dir = {}, std::shared_ptr<ManualClock> c = nullptr) {
    // A clock passed in replaces the default one, so that stations built one after another share a
    // single time line.
    if (c) clock = c;
    SimOptions o;
    o.traffic = false;
    o.clock = clock;
    o.data_dir = std::move(dir);
    station = in_process(o);
    link = station->link_for(access("rig", {}, &press), actions);
    link->on("rig", [this](const Value& v) { events.push_back(v); });
    // The first poll comes after the handler is registered, so a rig event it delivers is recorded
    // too.
    station->poll();
  }
  // A command as the operator's press sends it (pressed) or as a poll does.
  Value ask(const std::string& cmd, const Value& params = Value::object(), bool pressed = false,
            std::string* error = nullptr) {
    Value result;
    // Stays as it is if no answer has come by the end of the poll below, so silence cannot be
    // taken for success.
    std::string err = "not answered";
    // The mark is up only around the request and down again before the poll, so one press covers
    // one command.
    press.set = pressed;
    Sent sent = link->request(cmd, params, [&](const Value& r, const std::string& e) {
      result = r;
      err = e;
    });
    press.set = false;
    // A request the link itself turns down reads "refused: " and its code, as in "refused: press".
    // An error in the station's answer comes through the callback without that prefix.
    if (!sent) err = "refused: " + sent.code;
    station->poll();
    if (error) *error = err;
    return result;
  }
  // Gives only the error text of a command. It counts as pressed by default, so that the refusal
  // under test is the station's own and not the missing press.
  std::string refusal(const std::string& cmd, const Value& params, bool pressed = true) {
    std::string e;
    ask(cmd, params, pressed, &e);
    return e;
  }
  void run(int ms) {
    // Time goes in steps of 250 ms with a poll after each, so timed work advances as it falls due.
    // A span is rounded up to whole steps: run(1100) polls five times and moves the clock 1250 ms.
    for (int t = 0; t < ms; t += 250) {
      clock->advance(250);
      station->poll();
    }
  }
  std::shared_ptr<ManualClock> clock = std::make_shared<ManualClock>();
  PressMark press;
  RecordingActions actions;
  std::unique_ptr<StationClient> station;
  // Declared after `station`, so it is destroyed first; `press` and `actions` outlive both.
  std::unique_ptr<Link> link;
  std::vector<Value> events;
};

Value control(const Value& answer, const std::string& id) {
  for (const Value& c : records(answer, "controls"))
    if (text(c, "id") == id) return c;
  // A null value stands for a control the answer does not list.
  return nullptr;
}

TEST(SimRig, ReadingsOfTheRadioItsFileAndTheBands) {
  Station s;
  Value st = s.ask("rig_status");
  EXPECT_EQ(text(st, "backend"), "cat");
  EXPECT_EQ(text(st, "rig_ini"), "kestrel-kx710.ini");
  EXPECT_TRUE(flag(st, "can_set_freq"));
  EXPECT_EQ(whole(st, "dial_hz"), 14074000);
  // The station corrects the radio's own dial: its reading is a few hertz lower.
  EXPECT_LT(whole(st, "radio_dial_hz"), 14074000);
  // Together with the check above this allows 14073991 to 14073999, which is 1 to 9 Hz below the
  // corrected dial.
  EXPECT_GT(whole(st, "radio_dial_hz"), 14073990);
  EXPECT_TRUE(flag(st, "has_controls"));

  Value file = s.ask("get_rig_file", {{"ini", "kestrel-kx710.ini"}});
  EXPECT_EQ(text(file, "rig_name"), "Kestrel KX-710");
  EXPECT_FALSE(records(file, "manual_settings").empty());
  std::string e;
  s.ask("get_rig_file", {{"ini", "nothing.ini"}}, false, &e);
  EXPECT_NE(e.find("no rig file"), std::string::npos);

  auto rows = records(s.ask("get_band_table"), "rows");
  // An empty table would pass the loop below without checking anything, so the test stops here
  // instead.
  ASSERT_GT(rows.size(), 20u);
  // Rows must come in rising order without overlap: each upper edge is at most the next lower
  // edge, so neighbours may touch.
  for (size_t i = 1; i < rows.size(); ++i)
    EXPECT_LE(number(rows[i - 1], "hi_hz"), number(rows[i], "lo_hz"));

  Value ctl = s.ask("get_rig_controls", {{"refresh", true}});
  EXPECT_EQ(whole(ctl, "count"), 6);
  EXPECT_EQ(text(ctl, "tune_state"), "off");
  EXPECT_TRUE(flag(control(ctl, "tuner"), "known"));
  EXPECT_FALSE(flag(control(ctl, "nb"), "known"));  // set but never read
}

TEST(SimRig, ChangesNeedAPressAndComeBackAsRigEvents) {
  Station s;
  EXPECT_EQ(s.refusal("set_rig_freq", {{"hz", 7074000}}, false), "refused: press");
  EXPECT_EQ(s.ask("rig_status")["dial_hz"], 14074000);

  s.ask("set_rig_freq", {{"hz", 7074000}}, true);
  ASSERT_FALSE(s.events.empty());
  // This refers into `events`, so it is read before another command can add an event and move the
  // vector's contents.
  const Value& ev = s.events.back();
  EXPECT_TRUE(ev.contains("backend"));
  EXPECT_EQ(whole(ev, "dial_hz"), 7074000);
  // One write, not two: the unpressed attempt above did not count.
  EXPECT_EQ(whole(ev, "rig_writes"), 1);

  // What the radio cannot take is refused with a reason, and nothing moves.
  EXPECT_NE(s.refusal("set_rig_freq", {{"hz", 100000000}}).find("does not tune"),
            std::string::npos);
  EXPECT_NE(s.refusal("set_rig_mode", {{"mode", "rtty"}}).find("no mode rtty"), std::string::npos);
  // This range belongs to the command. The 150 W sent below lies inside it and gets through, and
  // only then does the radio cut it to its own 100 W.
  EXPECT_NE(s.refusal("set_rig_power", {{"watts", 0.01}}).find("0.1 to 1000"), std::string::npos);
  EXPECT_NE(s.refusal("set_rig_stated_freq", {{"hz", 7074000}}).find("reports its own"),
            std::string::npos);
  EXPECT_EQ(whole(s.ask("rig_status"), "dial_hz"), 7074000);

  s.ask("set_rig_mode", {{"mode", "data-usb"}}, true);
  EXPECT_EQ(text(s.ask("rig_status"), "mode"), "data-usb");
  // The radio holds its own limits and says what it took.
  s.ask("set_rig_power", {{"watts", 150}}, true);
  Value st = s.ask("rig_status");
  EXPECT_EQ(number(st, "tx_power_w"), 100);
  EXPECT_EQ(text(st, "rig_write_note"), "The radio took 100 W: here it sets 5 to 100 W.");
  // 20 W lies within the radio's 5 to 100 W, so it is taken as sent and the earlier note is
  // cleared.
  s.ask("set_rig_power", {{"watts", 20}}, true);
  EXPECT_EQ(text(s.ask("rig_status"), "rig_write_note"), "");
}

TEST(SimRig, ControlsAndTheTunersTune) {
  Station s;
  EXPECT_EQ(s.refusal("set_rig_control", {{"id", "agc"}, {"value", "slow"}}, false),
            "refused: press");
  s.ask("set_rig_control", {{"id", "agc"}, {"value", "slow"}}, true);
  EXPECT_EQ(control(s.ask("get_rig_controls"), "agc")["value"], "slow");
  EXPECT_NE(s.refusal("set_rig_control", {{"id", "agc"}, {"value", "turbo"}}).find("no such"),
            std::string::npos);
  // `tune` is an action and not a setting, so it has to go through press_rig_control.
  EXPECT_NE(s.refusal("set_rig_control", {{"id", "tune"}, {"value", 1}}).find("pressed"),
            std::string::npos);

  s.ask("press_rig_control", {{"id", "tune"}, {"value", 1}}, true);
  // `ask` polls but does not advance the clock, so the tune is still waiting to start.
  Value c = s.ask("get_rig_controls");
  EXPECT_EQ(text(c, "tune_state"), "waiting");
  EXPECT_EQ(text(c, "tune_kind"), "tuner");
  EXPECT_NE(s.refusal("press_rig_control", {{"id", "tune"}, {"value", 1}}).find("already"),
            std::string::npos);
  s.run(2000);
  c = s.ask("get_rig_controls");
  EXPECT_EQ(text(c, "tune_state"), "on_air");
  EXPECT_TRUE(flag(c, "tx_active"));
  Value st = s.ask("rig_status");
  EXPECT_TRUE(flag(st, "keyed"));
  // A standing wave ratio is 1.0 at a perfect match and cannot be lower.
  EXPECT_GE(number(st, "swr_ratio"), 1.0);
  // Nothing else is written while the radio transmits.
  EXPECT_NE(s.refusal("set_rig_freq", {{"hz", 7074000}}).find("transmits"), std::string::npos);
  // Five seconds after the press the tune has ended by itself and released the radio.
  s.run(3000);
  c = s.ask("get_rig_controls");
  EXPECT_EQ(text(c, "tune_state"), "off");
  EXPECT_NE(text(c, "tune_end").find("matched"), std::string::npos);
  EXPECT_FALSE(flag(s.ask("rig_status"), "keyed"));

  // A stopped tune never keys the radio.
  s.ask("press_rig_control", {{"id", "tune"}, {"value", 1}}, true);
  // Sent with no time passed since the press, so the tune is stopped while it still waits.
  s.ask("stop_rig_control", Value::object(), true);
  // Longer than the five seconds in which the first tune ran to its end. A tune that had only
  // seemed to stop would have left "matched" here.
  s.run(6000);
  c = s.ask("get_rig_controls");
  EXPECT_EQ(text(c, "tune_state"), "off");
  EXPECT_NE(text(c, "tune_end").find("stopped"), std::string::npos);
  EXPECT_NE(s.refusal("stop_rig_control", Value::object()).find("no tune"), std::string::npos);

  // Transmit inhibited during a tune ends it: the tuner matched nothing.
  s.ask("press_rig_control", {{"id", "tune"}, {"value", 1}}, true);
  s.run(2000);
  s.ask("sim_set", {{"tx_inhibited", true}});
  s.run(1000);
  c = s.ask("get_rig_controls");
  EXPECT_EQ(text(c, "tune_state"), "off");
  EXPECT_EQ(text(c, "tune_end"), "The tune was stopped: transmit is inhibited.");
  // Runs past the moment when the tune would have matched, to show that the reason for its end is
  // not overwritten.
  s.run(3000);
  EXPECT_EQ(text(s.ask("get_rig_controls"), "tune_end"),
            "The tune was stopped: transmit is inhibited.");

  // With transmit inhibited the tune is blocked, and the answer says so.
  EXPECT_EQ(text(s.ask("get_rig_controls"), "tune_block"), "transmit is inhibited");
  EXPECT_NE(s.refusal("press_rig_control", {{"id", "tune"}, {"value", 1}}).find("inhibited"),
            std::string::npos);
}

// Three stations run in turn on one data directory and one clock. Each lives in its own block, so
// it is destroyed before the next one starts and reads what was kept.
TEST(SimRig, StatementsForARadioWithoutCatAgeAndAutoGoesByThem) {
  namespace fs = std::filesystem;
  // The process id keeps test runs at the same time apart, and leftovers are removed because a
  // kept radio would change the first station's start.
  fs::path dir = fs::temp_directory_path() / ("pellix-rig-test-" + std::to_string(getpid()));
  fs::remove_all(dir);
  auto clock = std::make_shared<ManualClock>();
  {
    Station s(dir.string(), clock);
    s.ask("sim_set", {{"rig", "ridgeline-r20.ini"}});
    Value st = s.ask("rig_status");
    EXPECT_EQ(text(st, "backend"), "none");
    EXPECT_FALSE(flag(st, "can_read_freq"));
    EXPECT_FALSE(flag(st, "has_controls"));
    EXPECT_EQ(whole(s.ask("get_rig_controls"), "count"), 0);
    EXPECT_NE(s.refusal("set_rig_freq", {{"hz", 7074000}}).find("cannot set"), std::string::npos);
    EXPECT_EQ(text(s.ask("get_fpellix_config"), "auto_basis"), "");

    // 999 is the highest value refused; 0 is accepted and withdraws the statement to "not known".
    EXPECT_EQ(s.refusal("set_rig_stated_freq", {{"hz", 999}}),
              "`hz` is 0 (not known) or 1000 and more");
    s.ask("set_rig_stated_freq", {{"hz", 29600000}}, true);
    st = s.ask("rig_status");
    EXPECT_EQ(whole(st, "stated_hz"), 29600000);
    EXPECT_EQ(text(st, "stated_state"), "fresh");
    EXPECT_TRUE(flag(st, "stated_this_run"));
    Value fm = s.ask("get_fpellix_config");
    EXPECT_EQ(text(fm, "auto_basis"), "stated");
    EXPECT_TRUE(flag(fm, "enabled"));  // 29.6 MHz is the FM part of 10 m

    // Auto off keeps the choice; a choice while Auto is on is refused.
    EXPECT_NE(s.refusal("set_fpellix_config", {{"enabled", false}}).find("Auto is on"),
              std::string::npos);
    s.ask("set_fpellix_config", {{"from_rig", false}}, true);
    s.ask("set_fpellix_config", {{"enabled", false}}, true);
    fm = s.ask("get_fpellix_config");
    EXPECT_FALSE(flag(fm, "from_rig"));
    EXPECT_FALSE(flag(fm, "enabled"));
    // Auto goes back on before the checks of its basis below.
    s.ask("set_fpellix_config", {{"from_rig", true}}, true);

    // Five hours, 18000000 ms, in a single step are enough to turn the statement from fresh to
    // old.
    clock->advance(5 * 3600 * 1000LL);
    EXPECT_EQ(text(s.ask("rig_status"), "stated_state"), "old");
    EXPECT_EQ(text(s.ask("get_fpellix_config"), "auto_basis"), "stated_old");
    // Stated anew with no time passing before the restart, so "before_start" below comes from the
    // restart and not from age.
    s.ask("set_rig_stated_freq", {{"hz", 7074000}}, true);
  }
  {
    Station s(dir.string(), clock);
    Value st = s.ask("rig_status");
    EXPECT_EQ(text(st, "rig_ini"), "ridgeline-r20.ini");
    EXPECT_EQ(whole(st, "stated_hz"), 7074000);
    EXPECT_EQ(text(st, "stated_state"), "before_start");
    EXPECT_FALSE(flag(st, "stated_this_run"));
    EXPECT_EQ(text(s.ask("get_fpellix_config"), "auto_basis"), "stated_before_start");

    // Lifting transmit inhibit is dated, so a statement made before it can be questioned.
    s.ask("set_rig_stated_freq", {{"hz", 7074000}}, true);
    s.ask("sim_set", {{"tx_inhibited", true}});
    // Puts two seconds between the statement and the lifting, so the two Unix times differ even
    // when counted in whole seconds.
    s.run(2000);
    s.ask("sim_set", {{"tx_inhibited", false}});
    s.run(2000);
    st = s.ask("rig_status");
    EXPECT_GT(whole(st, "tx_inhibit_lifted_unix"), whole(st, "stated_unix"));

    // The radio with CAT keeps its own settings across the restart too.
    s.ask("sim_set", {{"rig", "kestrel-kx710.ini"}});
    s.ask("set_rig_freq", {{"hz", 146520000}}, true);
  }
  {
    Station s(dir.string(), clock);
    // A station without kept data starts on 14074000, as the first test shows, so this value can
    // only come from the directory. The choice of radio is kept as well, since nothing selects it
    // here.
    EXPECT_EQ(whole(s.ask("rig_status"), "dial_hz"), 146520000);
  }
  fs::remove_all(dir);
}

// An empty name means no radio at all. Unlike a radio without CAT, it does not take a stated
// frequency either.
TEST(SimRig, NoRadioChosen) {
  Station s;
  s.ask("sim_set", {{"rig", ""}});
  Value st = s.ask("rig_status");
  EXPECT_EQ(text(st, "backend"), "none");
  EXPECT_EQ(text(st, "rig_ini"), "");
  EXPECT_NE(s.refusal("set_rig_stated_freq", {{"hz", 7074000}}).find("no radio"),
            std::string::npos);
}

}  // namespace
}  // namespace pellix::station
