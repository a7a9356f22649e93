// The station's radio through Hamlib: its dummy rig in this process (model 1), and a
// `rigctld -m 1` the test starts on a free loopback port (model 2, NET rigctl). Changes and
// their read-back, the offer made from the caps, the tune's keying, the CAT profile's
// measurements, a rigctld killed and started again, a key dropped when CAT goes silent,
// and the faults of a serial port.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <hamlib/riglist.h>
#include <pty.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <sstream>
#include <thread>

#include "daemon_harness.h"
#include "pellix/station/client.h"
#include "rigctld.h"
#include "sim/hamlib_port.h"

namespace pellix::station {
namespace {

using testing::access;
using testing::pump_until;
using testing::RecordingActions;

// The in-process station on the system clock with a real radio behind it.
struct RealRig {
  explicit RealRig(const std::string& rig) {
    SimOptions o;
    o.traffic = false;
    o.data_dir = dir;
    o.log = [this](const std::string& line) { log.push_back(line); };
    std::string why;
    o.rig = *parse_rig_option(rig, why);
    station = in_process(o);
    link = station->link_for(access("rig", {}, &press), actions);
    station->poll();
  }
  // A station daemon's seat instead.
  explicit RealRig(std::unique_ptr<StationClient> client) : station(std::move(client)) {
    pump_until(*station, [this] { return station->ready(); });
    link = station->link_for(access("rig", {}, &press), actions);
    station->poll();
  }
  ~RealRig() {
    link.reset();
    station.reset();
    std::filesystem::remove_all(dir);
  }
  // A command as the operator's press sends it (pressed) or as a poll does; waits for it.
  Value ask(const std::string& cmd, const Value& params = Value::object(), bool pressed = false,
            std::string* error = nullptr) {
    press.set = pressed;
    bool done = false;
    Value result;
    std::string err;
    Sent sent = link->request(cmd, params, [&](const Value& r, const std::string& e) {
      result = r;
      err = e;
      done = true;
    });
    press.set = false;
    if (!sent) err = "refused: " + sent.reason;
    if (sent)
      pump_until(
          *station, [&] { return done; }, 15);
    if (error) *error = done || !sent ? err : "no answer";
    return result;
  }
  Value status() { return ask("rig_status"); }
  // Tune pressed; true once the radio is keyed for it.
  bool tune_keyed() {
    std::string error;
    ask("press_rig_control", Value{{"id", "tune"}, {"value", 1}}, true, &error);
    return error.empty() && wait_for([](const Value& st) { return flag(st, "keyed"); }, 5);
  }
  // A radio test's start, as its tab's press sends it once the tab has the test's status.
  Value pressed_test(StationTest op, const Value& args) {
    StationTest status = station_test_name(op).rfind("cat_profile", 0) == 0
                             ? StationTest::cat_profile
                             : StationTest::self_test;
    pump_until(
        *station, [&] { return flag(link->station_test(status, Value::object()), "connected"); },
        5);
    Value r;
    auto end = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    do {
      press.set = true;
      r = link->station_test(op, args);
      press.set = false;
      pump_until(
          *station, [] { return false; }, 0.1);
    } while (!flag(r, "ok") && std::chrono::steady_clock::now() < end);
    return r;
  }
  // Polls the rig status (gently: the link limits how fast an applet asks) until it holds.
  bool wait_for(const std::function<bool(const Value&)>& holds, double seconds = 10) {
    auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (std::chrono::steady_clock::now() < end) {
      std::string error;
      Value st = ask("rig_status", Value::object(), false, &error);
      if (error.empty() && holds(st)) return true;
      pump_until(
          *station, [] { return false; }, 0.12);
    }
    return false;
  }
  bool ready() {
    return wait_for([](const Value& st) { return text(st, "cat_state") == "ready"; });
  }
  bool logged(const std::string& part) const {
    for (const auto& l : log)
      if (l.find(part) != std::string::npos) return true;
    return false;
  }

  std::string dir =
      (std::filesystem::temp_directory_path() / ("pellix-hamlib-" + std::to_string(getpid()) + "-" +
                                                 std::to_string(reinterpret_cast<uintptr_t>(this))))
          .string();
  std::vector<std::string> log;
  PressMark press;
  RecordingActions actions;
  std::unique_ptr<StationClient> station;
  std::unique_ptr<Link> link;
};

Value control(const Value& answer, const std::string& id) {
  for (const Value& c : records(answer, "controls"))
    if (text(c, "id") == id) return c;
  return nullptr;
}

// What both ways of reaching the dummy rig must do with the operator's changes.
void sets_and_reads_back(RealRig& r) {
  ASSERT_TRUE(r.ready());
  std::string error;
  r.ask("set_rig_freq", Value{{"hz", 7074000}}, true, &error);
  EXPECT_EQ(error, "");
  // The answer comes once the radio did it, and the reading is already the new one.
  EXPECT_EQ(whole(r.status(), "dial_hz"), 7074000);
  r.ask("set_rig_mode", Value{{"mode", "usb"}}, true, &error);
  EXPECT_EQ(error, "");
  Value st = r.status();
  EXPECT_EQ(text(st, "mode"), "usb");
  EXPECT_GT(whole(st, "passband_hz"), 0);  // the mode's normal passband
  r.ask("set_rig_power", Value{{"watts", 25}}, true, &error);
  EXPECT_EQ(error, "");
  EXPECT_NEAR(number(r.status(), "tx_power_w"), 25, 0.5);
  // Refusals before anything goes to the radio: outside its ranges, a mode it lacks.
  r.ask("set_rig_freq", Value{{"hz", 3000000000LL}}, true, &error);
  EXPECT_EQ(error, "the radio does not tune to 3000 MHz");
  r.ask("set_rig_mode", Value{{"mode", "data-usb"}}, true, &error);
  EXPECT_EQ(error, "the radio has no mode data-usb");
  // Without the operator's press the link sends no change at all.
  r.ask("set_rig_freq", Value{{"hz", 14074000}}, false, &error);
  EXPECT_NE(error, "");
  EXPECT_EQ(whole(r.status(), "dial_hz"), 7074000);
}

TEST(HamlibRig, TheDummyRigInProcessSetsAndReadsBack) {
  RealRig r("hamlib:1");
  sets_and_reads_back(r);
  EXPECT_TRUE(r.logged("Hamlib Dummy answers over CAT"));
}

TEST(HamlibRig, ARigctldSetsAndReadsBack) {
  test::Rigctld rigctld;
  RealRig r("rigctld:" + rigctld.where());
  sets_and_reads_back(r);
  // The radio behind rigctld has what the station set, seen from a connection of its own.
  EXPECT_EQ(rigctld.ask("f"), "7074000");
  // The CAT profile says how the radio is reached, and claims no line speed for it.
  Value p;
  ASSERT_TRUE(r.wait_for(
      [&](const Value&) {
        p = r.link->station_test(StationTest::cat_profile, Value::object());
        return !text(p, "rig_file").empty();
      },
      5));
  EXPECT_EQ(text(p, "cat_port"), "rigctld at " + rigctld.where()) << dump(p);
  EXPECT_EQ(whole(p, "cat_baud"), 0);
}

TEST(HamlibRig, TheOfferFollowsTheCaps) {
  RealRig r("hamlib:1");
  ASSERT_TRUE(r.ready());
  Value st = r.status();
  EXPECT_EQ(text(st, "backend"), "hamlib");
  for (const char* cap :
       {"can_read_freq", "can_set_freq", "can_read_mode", "can_set_mode", "can_read_power",
        "can_set_power", "can_read_swr", "can_read_alc", "can_read_po", "ptt_read"})
    EXPECT_TRUE(flag(st, cap)) << cap;
  EXPECT_EQ(text(st, "key_tier"), "cat-validated");
  Value file = r.ask("get_rig_file", Value{{"ini", text(st, "rig_ini")}});
  EXPECT_EQ(text(file, "rig_name"), "Hamlib Dummy");
  // The dummy's mode list has no data modes; the panel offers the ones it has, in its order.
  EXPECT_EQ(text(file, "cat_modes"), "usb,fm,lsb,am,cw,cwr");
  EXPECT_EQ(file["rig_freq_ranges"], Value::array({Value::array({150000, 1500000000})}));
  // Its own controls, from has_set_func / has_set_level and its preamp and attenuator lists.
  Value controls = r.ask("get_rig_controls", Value{{"refresh", true}});
  std::vector<std::string> ids;
  for (const Value& c : records(controls, "controls")) ids.push_back(text(c, "id"));
  EXPECT_EQ(ids, (std::vector<std::string>{"tuner", "preamp", "att", "agc", "nb", "tune"}));
  Value att = control(controls, "att");
  EXPECT_EQ(att["values"].size(), 4u);  // off, 10, 20 and 30 dB
  EXPECT_EQ(text(att["values"][2], "words"), "20 dB");
  EXPECT_TRUE(flag(control(controls, "tune"), "transmits"));

  std::string error;
  r.ask("set_rig_control", Value{{"id", "att"}, {"value", 20}}, true, &error);
  EXPECT_EQ(error, "");
  EXPECT_TRUE(r.wait_for([&](const Value&) {
    return whole(control(r.ask("get_rig_controls"), "att"), "value") == 20;
  }));
  r.ask("set_rig_control", Value{{"id", "att"}, {"value", 15}}, true, &error);
  EXPECT_EQ(error, "Attenuator has no such setting");
}

// A model whose caps cannot read the frequency is told it, as a radio without CAT is.
TEST(HamlibRig, AModelThatCannotReadTheFrequencyIsToldIt) {
  // Found through Hamlib's own list, so the test goes by the caps rather than a model number.
  rig_load_all_backends();
  static int found = 0;
  rig_list_foreach(
      [](const rig_caps* c, rig_ptr_t) -> int {
        if (c->get_freq == nullptr && c->set_freq != nullptr && c->port_type == RIG_PORT_SERIAL) {
          found = static_cast<int>(c->rig_model);
          return 0;
        }
        return 1;
      },
      nullptr);
  ASSERT_NE(found, 0);
  RealRig r("hamlib:" + std::to_string(found) + ":/dev/pellix-no-such-port");
  // Its caps are known before the radio is: the offer does not wait for it to answer.
  ASSERT_TRUE(r.wait_for([](const Value& st) { return text(st, "cat_state") == "no_device"; }));
  Value st = r.status();
  EXPECT_FALSE(flag(st, "can_read_freq"));
  EXPECT_TRUE(flag(st, "can_set_freq"));
  std::string error;
  r.ask("set_rig_stated_freq", Value{{"hz", 999}}, true, &error);
  EXPECT_EQ(error, "`hz` is 0 (not known) or 1000 and more");
  error.clear();
  r.ask("set_rig_stated_freq", Value{{"hz", 14074000}}, true, &error);
  EXPECT_EQ(error, "");
  st = r.status();
  EXPECT_EQ(whole(st, "stated_hz"), 14074000);
  EXPECT_EQ(text(st, "stated_state"), "fresh");
}

TEST(HamlibRig, ATuneKeysTheRadioAndUnkeysIt) {
  test::Rigctld rigctld;
  RealRig r("rigctld:" + rigctld.where());
  ASSERT_TRUE(r.ready());
  std::string error;
  r.ask("press_rig_control", Value{{"id", "tune"}, {"value", 1}}, true, &error);
  EXPECT_EQ(error, "");
  EXPECT_TRUE(r.wait_for([](const Value& st) { return flag(st, "keyed"); }, 5));
  EXPECT_EQ(rigctld.ask("t"), "1");
  EXPECT_EQ(text(r.ask("get_rig_controls"), "tune_state"), "on_air");
  EXPECT_TRUE(r.wait_for([](const Value& st) { return !flag(st, "keyed"); }, 8));
  EXPECT_EQ(rigctld.ask("t"), "0");
  // The dummy's SWR meter reads 0, which is no reading.
  EXPECT_EQ(text(r.ask("get_rig_controls"), "tune_end"), "The tune is done.");
  // Stop takes the key off at once.
  ASSERT_TRUE(r.tune_keyed());
  r.ask("stop_rig_control", Value::object(), true, &error);
  EXPECT_EQ(error, "");
  EXPECT_TRUE(r.wait_for([](const Value& st) { return !flag(st, "keyed"); }, 3));
  EXPECT_EQ(rigctld.ask("t"), "0");
}

TEST(HamlibRig, TransmitInhibitedEndsARunningTune) {
  test::Rigctld rigctld;
  RealRig r("rigctld:" + rigctld.where());
  ASSERT_TRUE(r.ready());
  ASSERT_TRUE(r.tune_keyed());
  std::string error;
  r.ask("sim_set", Value{{"tx_inhibited", true}}, true, &error);
  ASSERT_EQ(error, "");
  pump_until(
      *r.station, [] { return false; }, 0.6);
  Value controls = r.ask("get_rig_controls");
  EXPECT_EQ(text(controls, "tune_state"), "off");
  EXPECT_EQ(text(controls, "tune_end"), "The tune was stopped: transmit is inhibited.");
  EXPECT_EQ(rigctld.ask("t"), "0");
}

TEST(HamlibRig, TheCatProfileMeasuresEachAdvertisedFunction) {
  RealRig r("hamlib:1");
  ASSERT_TRUE(r.ready());
  std::string error;
  r.ask("set_rig_freq", Value{{"hz", 10136000}}, true, &error);
  std::string plan;
  r.wait_for([&](const Value&) {
    plan = text(r.link->station_test(StationTest::cat_profile, Value{{"key_test", false}}),
                "plan_text");
    return plan.find("Hamlib") != std::string::npos;
  });
  EXPECT_NE(plan.find("; nothing is transmitted (about 1 second)."), std::string::npos) << plan;
  ASSERT_TRUE(
      flag(r.pressed_test(StationTest::cat_profile_start, Value{{"key_test", false}}), "ok"));
  Value p;
  ASSERT_TRUE(r.wait_for(
      [&](const Value&) {
        p = r.link->station_test(StationTest::cat_profile, Value{{"key_test", false}});
        return !flag(p, "running") && flag(p, "has_report");
      },
      20));
  std::ifstream in(text(p, "report_path"));
  std::stringstream report;
  report << in.rdbuf();
  std::string t = report.str();
  // Each advertised function, tried once, with its time; what the radio lacks is said so.
  for (const char* line :
       {"get_freq  works", "set_freq (the same frequency)  works", "get_mode  works",
        "get_ptt  works", "get_level RFPOWER  works", "get_level STRENGTH  works",
        "get_func TUNER  works", "set_func NB (the state read)  works"})
    EXPECT_NE(t.find(line), std::string::npos) << line << "\n" << t;
  EXPECT_NE(t.find("get_freq  works  "), std::string::npos);
  EXPECT_NE(t.find(" ms\n"), std::string::npos);
  // The dummy rig has no port, so no line speed either.
  EXPECT_NE(t.find("CAT port: Hamlib's dummy rig (no port)\n"), std::string::npos) << t;
  EXPECT_EQ(text(p, "cat_port"), "Hamlib's dummy rig (no port)");
  // PTT is never tried without the key test; the radio's settings are where they were.
  EXPECT_EQ(t.find("set_ptt"), std::string::npos);
  EXPECT_EQ(whole(r.status(), "dial_hz"), 10136000);
  EXPECT_FALSE(flag(r.status(), "keyed"));
  EXPECT_NE(text(p, "counts_text").find(" work, "), std::string::npos);
}

TEST(HamlibRig, ARigctldKilledIsNotAnsweringAndComesBack) {
  test::Rigctld rigctld;
  RealRig r("rigctld:" + rigctld.where());
  ASSERT_TRUE(r.ready());
  rigctld.stop(SIGKILL);
  EXPECT_TRUE(r.wait_for([](const Value& st) { return flag(st, "device_lost"); }, 10));
  Value st = r.status();
  EXPECT_EQ(text(st, "cat_state"), "not_answering");
  EXPECT_NE(text(st, "error").find("is not answering"), std::string::npos) << text(st, "error");
  // Nothing is known of its PTT meanwhile, so Rig control claims no "receiving".
  EXPECT_FALSE(flag(st, "ptt_read"));
  EXPECT_EQ(text(st, "key_tier"), "vox");
  std::string error;
  r.ask("set_rig_freq", Value{{"hz", 14074000}}, true, &error);
  EXPECT_NE(error.find("is not answering"), std::string::npos) << error;
  // Diagnostics has the same finding.
  Value health = r.ask("get_audio_health");
  ASSERT_FALSE(records(health, "verdicts").empty());
  EXPECT_EQ(text(records(health, "verdicts").front(), "id"), "cat_not_answering");

  ASSERT_TRUE(rigctld.start());
  EXPECT_TRUE(r.ready());
  EXPECT_TRUE(flag(r.status(), "ptt_read"));
  EXPECT_EQ(text(r.status(), "key_tier"), "cat-validated");
  r.ask("set_rig_freq", Value{{"hz", 14074000}}, true, &error);
  EXPECT_EQ(error, "");
  EXPECT_EQ(rigctld.ask("f"), "14074000");
}

TEST(HamlibRig, AKeyLeftOnIsDroppedWhenCatGoesSilent) {
  test::Rigctld rigctld;
  RealRig r("rigctld:" + rigctld.where());
  ASSERT_TRUE(r.ready());
  std::string error;
  // The self test keys the radio for as long as its longest run, far longer than this.
  Value started = r.pressed_test(StationTest::self_test_start, Value{{"manual", true}});
  ASSERT_TRUE(flag(started, "ok")) << dump(started);
  ASSERT_TRUE(r.wait_for([](const Value& st) { return flag(st, "keyed"); }, 5));
  EXPECT_EQ(rigctld.ask("t"), "1");
  rigctld.pause();
  EXPECT_TRUE(r.wait_for([](const Value& st) { return !flag(st, "keyed"); }, 10));
  EXPECT_TRUE(r.logged("Pellix unkeyed the radio: the radio stopped answering CAT."));
  // The test that held the key ends, saying why, and the station no longer transmits.
  Value test = r.link->station_test(StationTest::self_test, Value::object());
  EXPECT_FALSE(flag(test, "running"));
  EXPECT_EQ(text(test, "ended"), "stopped");
  EXPECT_EQ(text(test, "end_text"),
            "Pellix unkeyed the radio: the radio stopped answering CAT. The test stopped before "
            "a verdict.");
  EXPECT_FALSE(flag(r.ask("get_status"), "transmitting"));
  // The unkey it owed reaches the radio once it answers again.
  rigctld.resume();
  EXPECT_TRUE(r.ready());
  EXPECT_EQ(rigctld.ask("t"), "0");
}

// A radio that goes quiet during a tune cannot take its unkey: the tune does not end as
// done, and the operator is told until the unkey reaches the radio.
TEST(HamlibRig, AnUnkeyTheRadioDidNotTakeIsSaidUntilItDoes) {
  test::Rigctld rigctld;
  RealRig r("rigctld:" + rigctld.where());
  ASSERT_TRUE(r.ready());
  ASSERT_TRUE(r.tune_keyed());
  rigctld.pause();
  const std::string owed =
      "The radio did not take the unkey: Pellix sends it again as soon as the radio answers. "
      "Make sure it is not transmitting.";
  EXPECT_TRUE(r.wait_for([&](const Value& st) { return text(st, "rig_write_note") == owed; }, 10));
  Value controls = r.ask("get_rig_controls");
  EXPECT_EQ(text(controls, "tune_state"), "off");
  EXPECT_EQ(text(controls, "tune_end"), owed);
  EXPECT_TRUE(r.logged(owed));
  rigctld.resume();
  EXPECT_TRUE(r.wait_for(
      [](const Value& st) {
        return text(st, "rig_write_note") == "The radio took the unkey Pellix owed it.";
      },
      15));
  EXPECT_EQ(rigctld.ask("t"), "0");
}

TEST(HamlibRig, TheStationUnkeysTheRadioWhenItStops) {
  test::Rigctld rigctld;
  {
    RealRig r("rigctld:" + rigctld.where());
    ASSERT_TRUE(r.ready());
    ASSERT_TRUE(flag(r.pressed_test(StationTest::self_test_start, Value{{"manual", true}}), "ok"));
    ASSERT_TRUE(r.wait_for([](const Value& st) { return flag(st, "keyed"); }, 5));
    EXPECT_EQ(rigctld.ask("t"), "1");
  }
  EXPECT_EQ(rigctld.ask("t"), "0");
}

TEST(HamlibRig, TheDaemonUnkeysTheRadioOnSigtermAndSigint) {
  for (int sig : {SIGTERM, SIGINT}) {
    test::Rigctld rigctld;
    testing::Daemon d({"--no-traffic", "--no-bots", "--rig", "rigctld:" + rigctld.where()});
    ASSERT_GT(d.port(), 0);
    RealRig r(tcp("127.0.0.1", d.port(), d.seat()));
    ASSERT_TRUE(r.ready());
    ASSERT_TRUE(flag(r.pressed_test(StationTest::self_test_start, Value{{"manual", true}}), "ok"));
    ASSERT_TRUE(r.wait_for([](const Value& st) { return flag(st, "keyed"); }, 5));
    EXPECT_EQ(rigctld.ask("t"), "1");
    d.stop(sig);
    EXPECT_EQ(rigctld.ask("t"), "0") << "signal " << sig;
  }
}

// A serial port with a radio that never answers, or answers garbage.
struct FakeSerial {
  explicit FakeSerial(std::string reply) : reply_(std::move(reply)) {
    char name[128];
    if (openpty(&master_, &slave_, name, nullptr, nullptr) == 0) path = name;
    fcntl(master_, F_SETFL, O_NONBLOCK);
    reader_ = std::thread([this] {
      char buf[256];
      while (!done_) {
        ssize_t n = read(master_, buf, sizeof buf);
        if (n > 0 && !reply_.empty()) (void)!write(master_, reply_.data(), reply_.size());
        if (n <= 0) std::this_thread::sleep_for(std::chrono::milliseconds(5));
      }
    });
  }
  ~FakeSerial() {
    done_ = true;
    reader_.join();
    close(slave_);
    close(master_);
  }
  std::string path;

 private:
  std::string reply_;
  int master_ = -1, slave_ = -1;
  std::atomic<bool> done_{false};
  std::thread reader_;
};

TEST(HamlibRig, EachFaultOfTheRadioHasItsStateAndWords) {
  struct Case {
    std::string reply;  // what the radio on the port answers; "" nothing
    const char* state;
    const char* words;
  };
  for (const Case& c : {Case{"", "not_answering", "is not answering on"},
                        Case{"\xff\xfe\x01garbage;", "garbled", "garbled"}}) {
    FakeSerial port(c.reply);
    ASSERT_FALSE(port.path.empty());
    RealRig r("hamlib:" + std::to_string(RIG_MODEL_TS2000) + ":" + port.path + ":9600");
    EXPECT_TRUE(r.wait_for([&](const Value& st) { return text(st, "cat_state") == c.state; }, 15))
        << c.state << ": " << dump(r.status());
    EXPECT_NE(text(r.status(), "error").find(c.words), std::string::npos)
        << text(r.status(), "error");
    // The station itself goes on answering.
    EXPECT_EQ(text(r.ask("get_status"), "callsign"), "N0CALL");
  }
  RealRig unknown("hamlib:99999");
  EXPECT_TRUE(unknown.wait_for([](const Value& st) { return text(st, "cat_state") == "failed"; }));
  EXPECT_EQ(text(unknown.status(), "error"),
            "Hamlib has no radio model 99999: see `rigctl -l` for the list.");
  RealRig gone("hamlib:" + std::to_string(RIG_MODEL_TS2000) + ":/dev/pellix-no-such-port");
  EXPECT_TRUE(gone.wait_for([](const Value& st) { return text(st, "cat_state") == "no_device"; }));
  Value st = gone.status();
  EXPECT_TRUE(flag(st, "rig_waiting"));
  EXPECT_EQ(text(st, "error"),
            "No such device: /dev/pellix-no-such-port. Is the radio plugged in and switched on, "
            "and is this its port?");
}

// The worker's own limit on the key, whatever becomes of the station that asked for it.
TEST(HamlibPort, AKeyIsDroppedWhenItsTimeRunsOut) {
  std::mutex mu;
  std::vector<HamlibNews> seen;
  RigOption o;
  o.kind = RigOption::Kind::hamlib;
  o.model = 1;
  HamlibPort port(o, [&](const HamlibNews& n) {
    std::lock_guard lock(mu);
    seen.push_back(n);
  });
  auto wait = [&](const std::function<bool(const HamlibNews&)>& holds) {
    for (int i = 0; i < 300; ++i) {
      {
        std::lock_guard lock(mu);
        if (!seen.empty() && holds(seen.back())) return true;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
  };
  ASSERT_TRUE(wait([](const HamlibNews& n) { return n.state == CatState::ready; }));
  port.key(true, 1200);
  // The radio itself says it transmits, then that it no longer does.
  ASSERT_TRUE(wait([](const HamlibNews& n) { return n.keyed && n.reading.ptt; }));
  EXPECT_TRUE(wait([](const HamlibNews& n) { return !n.keyed && !n.reading.ptt; }));
  std::lock_guard lock(mu);
  EXPECT_EQ(seen.back().unkey_note,
            "Pellix unkeyed the radio: the longest tune or test time ran out.");
  EXPECT_EQ(seen.back().unkeys, 1);
}

TEST(HamlibRig, APortClosedToThisUserNamesTheGroupToJoin) {
  // Read from the port's own group, so the advice fits this machine.
  auto f = port_fault("/dev/null", EACCES);
  ASSERT_TRUE(f);
  EXPECT_EQ(f->state, CatState::no_permission);
  EXPECT_EQ(f->text,
            "Permission denied on /dev/null: join the group root (sudo usermod -aG root $USER), "
            "then log in again.");
  EXPECT_EQ(port_fault("/dev/x", ENOENT)->state, CatState::no_device);
  EXPECT_FALSE(port_fault("/dev/x", EIO));
}

TEST(RigOption, ReadsTheTwoFormsAndRefusesTheRest) {
  struct Case {
    const char* text;
    bool ok;
    RigOption::Kind kind;
    int model;
    const char* device;
    int baud;
  };
  using K = RigOption::Kind;
  const Case cases[] = {
      {"", true, K::simulated, 0, "", 0},
      {"hamlib:1", true, K::hamlib, 1, "", 0},
      {"hamlib:3073:/dev/ttyUSB0", true, K::hamlib, 3073, "/dev/ttyUSB0", 0},
      {"hamlib:3073:/dev/ttyUSB0:19200", true, K::hamlib, 3073, "/dev/ttyUSB0", 19200},
      {"hamlib:2:localhost:4532", true, K::hamlib, 2, "localhost:4532", 0},
      {"rigctld:127.0.0.1:4532", true, K::rigctld, 2, "127.0.0.1:4532", 0},
      {"rigctld:[::1]:4532", true, K::rigctld, 2, "[::1]:4532", 0},
      {"hamlib:", false, K::simulated, 0, "", 0},
      {"hamlib:x", false, K::simulated, 0, "", 0},
      {"hamlib:3073:/dev/ttyUSB0:fast", false, K::simulated, 0, "", 0},
      {"rigctld:localhost", false, K::simulated, 0, "", 0},
      {"rigctld:localhost:70000", false, K::simulated, 0, "", 0},
      {"kestrel", false, K::simulated, 0, "", 0},
  };
  for (const Case& c : cases) {
    std::string error;
    auto o = parse_rig_option(c.text, error);
    ASSERT_EQ(o.has_value(), c.ok) << c.text << ": " << error;
    if (!o) {
      EXPECT_NE(error, "") << c.text;
      continue;
    }
    EXPECT_EQ(o->kind, c.kind) << c.text;
    EXPECT_EQ(o->model, c.model) << c.text;
    EXPECT_EQ(o->device, c.device) << c.text;
    EXPECT_EQ(o->baud, c.baud) << c.text;
  }
}

}  // namespace
}  // namespace pellix::station
