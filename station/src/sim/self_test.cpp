// The radio self test: the station identifies, plays a series of tones and reads the
// radio's meter on each (or waits for the readings the operator noted), then judges
// whether the transmitter passes the whole passband. Every change is raised as the
// `radio_tests` event with the whole status.
#include <cmath>
#include <iterator>
#include <memory>
#include <optional>
#include <random>

#include "pellix/util.h"
#include "radio_models.h"
#include "radio_tests.h"
#include "station_impl.h"

namespace pellix::station {

namespace {

// Runs the transmit test as a chain of timed steps over one shared SelfTest. start checks the
// conditions, lowers the power if asked and keys the radio; play then walks the tones, with
// read_meter sampling each one in the meter variant. The meter variant ends in judge_meter, the
// manual one in await_readings and later judge, and both verdicts go through keep_result. A run
// number ties each timer to its run, so stop only has to raise the number to cut the chain.
// release must come at the end of every keyed run, since it unkeys the radio and restores the
// power.
const double kTonesHz[] = {300, 500, 1000, 1500, 2000, 2500, 2800};
constexpr int64_t kIdentifyMs = 2000;
constexpr int64_t kReadMs = 250;  // four readings a tone, one second
constexpr int kReadsPerTone = 4;
constexpr int64_t kManualToneMs = 1500;
constexpr int64_t kManualPauseMs = 2000;
constexpr double kFullPower = 0.32;  // the meter at the radio's lowest power, of full scale
const char* kHolder = "self test";
// The longest the test keeps the radio keyed: the manual variant, with a margin; a real radio
// unkeys by itself past it.
constexpr int64_t kLongestKeyMs =
    kIdentifyMs + static_cast<int64_t>(std::size(kTonesHz)) * (kManualToneMs + kManualPauseMs) +
    3000;

// In the meter variant `sum` and `reads` give the mean that is judged and `live` is the latest
// sample; the manual variant uses `value` instead. `pass` means something only once `judged` is
// set, because a tone the operator left blank also has `pass` false.
struct Tone {
  double hz = 0;
  bool now = false;
  std::optional<double> live;
  int reads = 0;
  double sum = 0;
  bool judged = false, pass = false;
  std::optional<double> value;  // the operator's reading
};

// State that outlives single runs. The phase goes from idle to running, then back to idle, or in
// the manual variant through awaiting first. The seed is mixed with a constant, so the same
// station seed gives the same series of noise.
struct SelfTest {
  explicit SelfTest(uint32_t seed) : rng(seed ^ 0x7e57u) {}
  double noise() { return std::uniform_real_distribution<double>(-0.03, 0.03)(rng); }

  std::mt19937 rng;
  std::string phase = "idle";  // "running", "awaiting"
  double restore_w = 0;        // the power to put back, while `lowered`
  std::string variant;
  int64_t run = 0;  // steps of an earlier run find another number and stop
  std::string rig;  // the radio the run started on
  std::vector<Tone> tones;
  bool lowered = false;
  bool phone_low = false;  // the phone volume was below full when the run started
  std::string state_text;

  // `have_result` can be true while `result_for_tones` is false: the verdict then comes from an
  // earlier run or from before a restart, not from the tones now listed.
  bool have_result = false, result_for_tones = false, result_manual = false;
  std::string ended = "none";
  std::string verdict, result_text, result_phone_note, meter, end_text, result_line;
  bool restore_failed = false;

  std::map<std::string, int> phone_volume;  // by radio, once the operator set it
};

// Waiting for the operator's readings counts as busy too, so a new start is refused until they are
// judged or the test is cancelled.
bool busy(const SelfTest& t) { return t.phase != "idle"; }

// The operator's setting wins over the model's default, and it is looked up by radio, so changing
// the radio does not carry it over.
int phone_volume(const SelfTest& t, const std::string& rig, const RigModel& m) {
  auto it = t.phone_volume.find(rig);
  return it != t.phone_volume.end() ? it->second : m.phone_volume;
}

// Gives the first reason why a test cannot start, or an empty string when it can. The rig is
// checked first because the radio model is asked for only after that. Both start and status use
// it, so the operator sees the same reason that a start would be refused with.
std::string needs(SimStation::Impl& s) {
  if (s.rig.empty())
    return "Choose the radio's rig file and its CAT port first (Settings > Radio > Rig "
           "control).";
  if (s.tx_inhibited) return "Transmit is turned off at this station: turn it on for the test.";
  if (std::string why = s.radio_model().unavailable; !why.empty()) return why;
  if (s.radio_held_by == "CAT profile")
    return "The CAT profile is running: the test can start once it has finished.";
  if (s.transmitting) return "The station is sending: the test can start once it has finished.";
  return "";
}

// Joins the tones as a sentence does: 300, 500 and 2800 become "300 Hz, 500 Hz and 2800 Hz", and a
// single tone stands alone.
std::string hz_list(const std::vector<double>& hz) {
  std::string out;
  for (size_t i = 0; i < hz.size(); ++i) {
    if (i > 0) out += i + 1 == hz.size() ? " and " : ", ";
    out += util::format("%.0f Hz", hz[i]);
  }
  return out;
}

// The radio's power through the rig's own commands, so that Rig control sees it move.
double power_now(SimStation::Impl& s) {
  auto h = s.handlers.find("rig_status");
  // -1 stands for a power that could not be read, whether the handler is absent, refuses the call
  // or gives no number; callers must treat it as unknown.
  if (h == s.handlers.end()) return -1;
  Value none = Value::object();
  Call c{0, 0, none, ""};  // the station itself
  try {
    return number(h->second(c), "tx_power_w", -1);
  } catch (const CommandError&) {
    return -1;
  }
}

// On false, `why` holds the reason for the operator or the log; on true it is left as it was.
bool set_power(SimStation::Impl& s, double watts, std::string& why) {
  auto h = s.handlers.find("set_rig_power");
  if (h == s.handlers.end()) {
    why = "this station cannot set the power";
    return false;
  }
  Value params{{"watts", watts}};
  Call c{0, 0, params, ""};
  try {
    h->second(c);
    return true;
  } catch (const CommandError& e) {
    why = e.what();
    return false;
  }
}

// Why a test that may not touch the power cannot start: the radio is above its lowest.
std::string power_too_high(SimStation::Impl& s, const RigModel& m) {
  // With no way to lower or read the power there is nothing to compare or to offer, so the test is
  // not held back.
  if (!m.can_lower_power || !m.can_read_power) return "";
  double watts = power_now(s);
  // Half a watt of tolerance absorbs rounding: with a lowest power of 5 W, 5.5 W passes and 6 W is
  // refused. An unknown power of -1 passes as well.
  if (watts <= m.power_min_w + 0.5) return "";
  return util::format(
      "The radio is set to %g W, above its lowest power (%g W): set it lower, "
      "or let Pellix lower it for the test.",
      watts, m.power_min_w);
}

// Builds the whole status from the current state, for the get_self_test answer and for the entry
// in radio_tests alike, so a field added here shows up in both.
Value status(SimStation::Impl& s, SelfTest& t) {
  RigModel m = s.radio_model();
  bool radio = !s.rig.empty();
  // Without a radio the volume counts as full, which keeps the phone volume note empty.
  int volume = radio ? phone_volume(t, s.rig, m) : 100;
  Value howto = Value::array();
  if (radio)
    for (const HowTo& h : m.howto) howto.push_back(Value{{"label", h.label}, {"text", h.text}});
  Value tones = Value::array();
  for (const Tone& tone : t.tones) {
    Value v{{"hz", tone.hz},
            {"now", tone.now},
            {"reads", tone.reads},
            {"judged", tone.judged},
            {"pass", tone.pass}};
    // Left out rather than sent as 0, so that a tone with no reading can be told from one that
    // read zero.
    if (tone.live) v["live"] = *tone.live;
    if (tone.value) v["value"] = *tone.value;
    tones.push_back(v);
  }
  // `phone_volume_fixed` is true only when the model's own volume is below full and the operator
  // has since set it to 100; a radio that is at full by default does not show it.
  Value st{{"running", t.phase == "running"},
           {"awaiting", t.phase == "awaiting"},
           {"variant", t.variant},
           {"can_read_meter", radio && m.can_read_meter},
           {"can_lower_power", radio && m.can_lower_power},
           {"phone_volume_note",
            volume < 100 ? util::format("The radio's phone volume is at %d%%: on this radio it "
                                        "also sets the level at the data jack, so the test may "
                                        "read low. Set it to full for the test.",
                                        volume)
                         : ""},
           {"phone_volume_fixed", radio && volume == 100 && m.phone_volume < 100},
           {"howto", howto},
           {"state_text", t.state_text},
           {"tones", tones},
           {"have_result", t.have_result},
           {"result_for_tones", t.result_for_tones},
           {"result_manual", t.result_manual},
           {"ended", t.ended},
           {"verdict", t.verdict},
           {"result_text", t.result_text},
           {"result_phone_note", t.result_phone_note},
           {"meter", t.meter},
           {"end_text", t.end_text},
           {"result_line", t.result_line},
           {"restore_failed", t.restore_failed}};
  std::string why = needs(s);
  // Reasons against starting are given only while idle. This also keeps power_too_high from asking
  // the rig for its power during a run.
  if (!why.empty() && !busy(t)) st["needs"] = why;
  if (radio && !busy(t)) {
    std::string high = power_too_high(s, m);
    if (!high.empty()) st["power_too_high"] = high;
  }
  return st;
}

// The transmitter goes back to the station, and the power to where it was.
void release(SimStation::Impl& s, SelfTest& t) {
  // Unkeys only while the test is still the holder, so a second call, or one made after another
  // user took the radio, leaves the transmitter alone.
  if (s.radio_held_by == kHolder) {
    s.radio_held_by.clear();
    s.key_radio(false, 0);
  }
  if (t.lowered) {
    // Cleared before the attempt, so the power is put back at most once per run: a cancel while
    // readings are awaited finds the flag down and does not set it again.
    t.lowered = false;
    std::string why;
    if (set_power(s, t.restore_w, why)) {
      s.log("info", "rig", util::format("the power was put back to %g W", t.restore_w));
    } else {
      // Stays set in the status until the next start clears it, since the radio may still be at
      // its lowest power.
      t.restore_failed = true;
      s.log("warn", "rig", "the power could not be put back after the self test: " + why);
    }
  }
}

// Ends a run without a verdict, from either busy phase. An earlier verdict is left in place; only
// `ended` and `end_text` tell how this run finished.
void stop(SimStation::Impl& s, SelfTest& t, const std::string& ended, const std::string& why) {
  // Timers already set cannot be called back here; they fire later, find another number in
  // still_on and return.
  ++t.run;
  release(s, t);
  for (Tone& tone : t.tones) tone.now = false;
  t.phase = "idle";
  t.ended = ended;
  t.end_text = why;
  t.state_text.clear();
  s.log("info", "selftest", why);
  s.raise_radio_tests();
}

// A step of the run, unless it was stopped meanwhile or the station can no longer test.
bool still_on(SimStation::Impl& s, SelfTest& t, int64_t run) {
  // Checked first and without a message: a timer of an old run must not stop the run that replaced
  // it.
  if (run != t.run || t.phase != "running") return false;
  if (s.tx_inhibited) {
    stop(s, t, "stopped",
         "Transmit was turned off at this station: the test stopped before a verdict.");
    return false;
  }
  // The readings would belong to two different radios, and the 1000 Hz reference would no longer
  // fit the rest.
  if (s.rig != t.rig) {
    stop(s, t, "stopped", "The radio was changed: the test stopped before a verdict.");
    return false;
  }
  return true;
}

// Shared end of both variants. The caller must already have set the phase to idle and filled in
// `judged` and `pass` for the tones; `low` holds the failed ones, and an empty list means a pass.
void keep_result(SimStation::Impl& s, SelfTest& t, const std::vector<double>& low) {
  t.have_result = true;
  t.result_for_tones = true;
  t.ended = "done";
  t.end_text.clear();
  t.state_text.clear();
  bool pass = low.empty();
  t.verdict = pass ? "supported" : "attenuated";
  if (pass) {
    int unread = 0;
    // Only the manual variant can leave tones unread, as judge_meter marks each tone judged.
    for (const Tone& tone : t.tones) unread += tone.judged ? 0 : 1;
    t.result_text =
        unread == 0
            ? "Supported: every tone reached at least half of the 1000 Hz tone, so this radio "
              "passes the whole passband Pellix uses."
            : util::format(
                  "Supported on the tones you read: each reached at least half of the "
                  "1000 Hz tone (%d not read).",
                  unread);
  } else {
    t.result_text = "Not supported: " + hz_list(low) + (low.size() == 1 ? " reads" : " read") +
                    " less than half of the 1000 Hz tone. The radio's transmit filter cuts part "
                    "of the passband Pellix uses: widen its transmit bandwidth and test again.";
  }
  t.result_phone_note = t.phone_low ? "The phone volume was below full during the test: a low "
                                      "reading may come from it rather than from the radio."
                                    : "";
  t.result_line = "Last test, " + utc_text(s.now(), "%Y-%m-%d %H:%M") +
                  " UTC: " + (pass ? "supported." : "not supported (" + hz_list(low) + " low).");
  // Only the verdict and its one-line summary survive a restart; install_self_test reads them
  // back, without tones or the longer text.
  s.kv_put("self_test", Value{{"verdict", t.verdict}, {"result_line", t.result_line}});
  s.log(pass ? "info" : "warn", "selftest", t.result_text);
  s.raise_radio_tests();
}

// Compares each tone's mean with half the 1000 Hz mean. With a reference of 0.32 the limit is
// 0.16, so a tone averaging 0.13 fails and one averaging 0.20 passes.
void judge_meter(SimStation::Impl& s, SelfTest& t) {
  release(s, t);
  t.phase = "idle";
  t.result_manual = false;
  t.meter = "po";
  // Found in a pass of its own, because tones below 1000 Hz come earlier in the list. If it stays
  // 0, the `ref > 0` test fails all tones instead of passing them against a limit of zero.
  double ref = 0;
  for (Tone& tone : t.tones)
    if (tone.hz == kReferenceHz && tone.reads > 0) ref = tone.sum / tone.reads;
  std::vector<double> low;
  for (Tone& tone : t.tones) {
    double mean = tone.reads > 0 ? tone.sum / tone.reads : 0;
    tone.judged = true;
    tone.pass = ref > 0 && mean >= ref / 2;
    if (!tone.pass) low.push_back(tone.hz);
  }
  keep_result(s, t, low);
}

// Declared ahead because the two functions call each other: play starts tone i, and read_meter
// returns to play with i + 1.
void play(SimStation::Impl& s, std::shared_ptr<SelfTest> t, int64_t run, size_t i);

// `k` counts from 1. The readings come 250, 500, 750 and 1000 ms after the tone starts, and the
// fourth moves straight on to the next tone.
void read_meter(SimStation::Impl& s, std::shared_ptr<SelfTest> t, int64_t run, size_t i, int k) {
  if (!still_on(s, *t, run)) return;
  Tone& tone = t->tones[i];
  // Full power scaled by the radio's response at this tone, give or take 3 percent: where the
  // response is 1, readings lie between about 0.310 and 0.330.
  double reading = kFullPower * passband(s.radio_model(), tone.hz) * (1 + t->noise());
  tone.live = reading;
  tone.sum += reading;
  ++tone.reads;
  if (k < kReadsPerTone) {
    s.raise_radio_tests();
    s.after(kReadMs, [&s, t, run, i, k] { read_meter(s, t, run, i, k + 1); });
    return;
  }
  // No event is raised here, because play raises one at once for the next tone, or the verdict
  // does after the last.
  tone.now = false;
  play(s, t, run, i + 1);
}

// The radio is released before the wait, since the operator may take any length of time to type
// the readings.
void await_readings(SimStation::Impl& s, SelfTest& t) {
  release(s, t);
  t.phase = "awaiting";
  t.state_text = "Type the reading you noted for each tone, then press Judge.";
  s.log("info", "selftest", "the tones are played; waiting for the operator's readings");
  s.raise_radio_tests();
}

// Starts tone i, or ends the run once i has passed the last tone. It returns at once, and the
// timers carry the run on.
void play(SimStation::Impl& s, std::shared_ptr<SelfTest> t, int64_t run, size_t i) {
  if (!still_on(s, *t, run)) return;
  if (i >= t->tones.size()) {
    if (t->variant == "manual")
      await_readings(s, *t);
    else
      judge_meter(s, *t);
    return;
  }
  Tone& tone = t->tones[i];
  tone.now = true;
  t->state_text = util::format("Playing %.0f Hz, tone %zu of %zu", tone.hz, i + 1, t->tones.size());
  s.raise_radio_tests();
  if (t->variant != "manual") {
    s.after(kReadMs, [&s, t, run, i] { read_meter(s, t, run, i, 1); });
    return;
  }
  s.after(kManualToneMs, [&s, t, run, i] {
    // The run may have been cancelled or the radio changed while the tone played, so each timer
    // checks again before it touches the tones.
    if (!still_on(s, *t, run)) return;
    t->tones[i].now = false;
    t->state_text = util::format("Pause: note the reading for %.0f Hz", t->tones[i].hz);
    s.raise_radio_tests();
    s.after(kManualPauseMs, [&s, t, run, i] { play(s, t, run, i + 1); });
  });
}

// All refusals come before the run's state is touched, so a refused start leaves the last result
// and its tones as they were.
Value start(SimStation::Impl& s, std::shared_ptr<SelfTest> t, Call& c) {
  if (busy(*t)) throw CommandError("A test is running already.");
  std::string why = needs(s);
  if (!why.empty()) throw CommandError(why);
  RigModel m = s.radio_model();
  bool manual = flag(c.params, "manual");
  bool lower = flag(c.params, "lower_power");
  if (!manual && !m.can_read_meter)
    throw CommandError("This rig file does not let Pellix read the meter: read it yourself.");
  if (lower && !m.can_lower_power)
    throw CommandError("This rig file does not let Pellix set the power.");
  // Read before the power is lowered; afterwards the operator's own setting could no longer be
  // learned.
  double watts = m.can_read_power ? power_now(s) : -1;
  if (!lower) {
    std::string high = power_too_high(s, m);
    if (!high.empty()) throw CommandError(high);
  }
  // Lowered before the radio is keyed, so that even the identification goes out at the lowest
  // power. This is the last step that can refuse the start.
  if (lower) {
    std::string why;
    if (!set_power(s, m.power_min_w, why))
      throw CommandError("The radio did not take its lowest power: " + why);
    // When the old power is unknown, the value to put back is the lowest power, so the end of the
    // test cannot raise it on a guess.
    t->restore_w = watts > 0 ? watts : m.power_min_w;
    s.log("info", "rig",
          util::format("the power is at its lowest, %g W, for the self test", m.power_min_w));
  }
  int64_t run = ++t->run;
  t->phase = "running";
  t->variant = manual ? "manual" : "meter";
  t->rig = s.rig;
  t->tones.clear();
  for (double hz : kTonesHz) {
    Tone tone;
    tone.hz = hz;
    t->tones.push_back(tone);
  }
  // The earlier verdict stays on show but is no longer tied to the tones listed, which are now
  // those of the new run.
  t->result_for_tones = false;
  t->end_text.clear();
  t->restore_failed = false;
  // Noted at the start, for the verdict's text; the volume cannot be changed through
  // set_phone_volume_full until the run is over.
  t->phone_low = phone_volume(*t, s.rig, m) < 100;
  t->lowered = lower;
  s.radio_held_by = kHolder;
  // For the seven tones the limit is 2000 + 7 × 3500 + 3000 = 29500 ms. A longer tone list or
  // pause lengthens it through the constants.
  s.key_radio(true, kLongestKeyMs);
  t->state_text = "Sending the station's identification...";
  s.log("info", "selftest", manual ? "started: the operator reads the meter" : "started");
  s.raise_radio_tests();
  s.after(kIdentifyMs, [&s, t, run] { play(s, t, run, 0); });
  return Value::object();
}

Value judge(SimStation::Impl& s, SelfTest& t, Call& c) {
  if (t.phase != "awaiting") throw CommandError("No readings are awaited.");
  std::vector<double> hz;
  for (const Tone& tone : t.tones) hz.push_back(tone.hz);
  const Value& readings = field(c.params, "readings");
  // Refused before anything changes, so the phase stays awaiting and the operator can correct the
  // readings and send them again. Passing also guarantees one entry per tone and a 1000 Hz reading
  // above 0.
  std::string why = readings_refusal(readings, hz);
  if (!why.empty()) throw CommandError(why);
  double ref = 0;
  for (size_t i = 0; i < t.tones.size(); ++i) {
    auto v = as_number(readings[i]);
    Tone& tone = t.tones[i];
    tone.judged = v.has_value();
    tone.value = v;
    if (tone.judged && tone.hz == kReferenceHz) ref = *v;
  }
  std::vector<double> low;
  for (Tone& tone : t.tones) {
    // Any unit will do, as only the ratio counts: with 40 at 1000 Hz, a reading of 20 passes and
    // 19 fails. A blank tone gets no pass but is not listed as low either.
    tone.pass = tone.judged && *tone.value >= ref / 2;
    if (tone.judged && !tone.pass) low.push_back(tone.hz);
  }
  t.phase = "idle";
  t.result_manual = true;
  t.meter.clear();
  keep_result(s, t, low);
  return Value::object();
}

// Records the volume as full for the chosen radio, in memory only, so after a restart the model's
// default applies again.
Value set_phone_volume_full(SimStation::Impl& s, SelfTest& t) {
  if (s.rig.empty()) throw CommandError("No radio is chosen.");
  if (busy(t)) throw CommandError("Not while a test runs.");
  RigModel m = s.radio_model();
  int was = phone_volume(t, s.rig, m);
  t.phone_volume[s.rig] = 100;
  if (was < 100) s.log("info", "rig", util::format("phone volume set to full (was %d%%)", was));
  s.raise_radio_tests();
  return Value::object();
}

}  // namespace

// Returns an empty string when the readings can be judged, otherwise the first fault in words for
// the operator. Entries are matched to tones by position.
std::string readings_refusal(const Value& readings, const std::vector<double>& tones_hz) {
  if (!readings.is_array()) return "The readings are not a list.";
  if (readings.size() != tones_hz.size())
    return util::format("%zu readings came for %zu tones.", readings.size(), tones_hz.size());
  bool have_reference = false;
  for (size_t i = 0; i < tones_hz.size(); ++i) {
    const Value& r = readings[i];
    auto text = as_text(r);
    // A blank entry means the tone was not read and is allowed, except at 1000 Hz, where the check
    // after the loop refuses it.
    if (text && util::trim(*text).empty()) continue;
    auto v = as_number(r);
    if (!v) return util::format("The reading for %.0f Hz is not a number.", tones_hz[i]);
    if (*v < 0 || *v > 1e6)
      return util::format("The reading for %.0f Hz is out of range.", tones_hz[i]);
    if (tones_hz[i] == kReferenceHz) {
      if (*v <= 0)
        return "The 1000 Hz tone read 0, so there is nothing to judge the others against: "
               "check the meter and test again.";
      have_reference = true;
    }
  }
  if (!have_reference)
    return "Give the reading for the 1000 Hz tone: the other tones are judged against it.";
  return "";
}

void install_self_test(SimStation::Impl& s) {
  // The handlers and the timers each hold a share of this state, so it lives as long as any of
  // them may still use it.
  auto t = std::make_shared<SelfTest>(s.opt.seed);
  Value kept = s.kv("self_test");
  if (is_record(kept) && !text(kept, "result_line").empty()) {
    t->have_result = true;
    t->verdict = text(kept, "verdict");
    t->result_line = text(kept, "result_line");
  }
  s.radio_tests["self_test"] = [&s, t] { return status(s, *t); };
  s.handlers["get_self_test"] = [&s, t](Call&) { return status(s, *t); };
  s.handlers["self_test_start"] = [&s, t](Call& c) { return start(s, t, c); };
  s.handlers["self_test_judge"] = [&s, t](Call& c) { return judge(s, *t, c); };
  s.handlers["self_test_cancel"] = [&s, t](Call&) {
    if (!busy(*t)) throw CommandError("No test is running.");
    stop(s, *t, "cancelled",
         t->phase == "awaiting" ? "Cancelled: the readings were not judged."
                                : "Cancelled: the test stopped before a verdict.");
    return Value::object();
  };
  // Only a running test is ended from outside. While readings are awaited the radio has already
  // been released, so they can still be judged.
  s.radio_test_ends["self_test"] = [&s, t](const std::string& why) {
    if (t->phase == "running") stop(s, *t, "stopped", why + " The test stopped before a verdict.");
  };
  s.handlers["set_phone_volume_full"] = [&s, t](Call&) { return set_phone_volume_full(s, *t); };
}

}  // namespace pellix::station
