// The station's radio: its status and readings, the rig file it goes by, the band table,
// the radio's own controls with the tuner's tune, Pellix's FM mode, and the changes the Rig
// control window sends. Each radio's settings and the operator's stated frequency live in
// the kv store ("rig:" and the rig file's name), so a restart keeps them; the `rig` event
// carries the whole status whenever it moves.
#include <algorithm>
#include <cmath>
#include <memory>

#include "pellix/util.h"
#include "rig_backend.h"
#include "rig_files.h"
#include "station_impl.h"

namespace pellix::station {

namespace {

constexpr int64_t kTickMs = 1000;
constexpr int64_t kClearAirMs = 1500;  // a tune waits this long for clear air
constexpr int64_t kTuneMs = 3000;      // then transmits this long
constexpr double kCalPpm = 0.35;       // the station's correction of the radio's dial
constexpr double kSwrHigh = 2.5;
constexpr double kVhf = 100e6;  // above this the radio has less power and no P.AMP 2

// Keeps one radio's settings at a time and answers the rig commands from them, while tick() looks
// once a second at the chosen radio, the inhibit and the keying. A shared_ptr must own it before
// install() runs, because self() fails without one, and the timers and handlers keep it alive that
// way.
class SimRig : public RigBackend, public std::enable_shared_from_this<SimRig> {
 public:
  explicit SimRig(SimStation::Impl& s) : s_(s), run_(s.counter("rig_run")) {}

  void install();
  std::shared_ptr<SimRig> self() { return shared_from_this(); }

  Value status() override;
  Value rig_file(const std::string& ini) override;
  Value fm_config() override;
  Value controls_answer() override;
  Value set_freq(Call& c) override;
  Value set_mode(Call& c) override;
  Value set_power(Call& c) override;
  Value set_stated(Call& c) override;
  Value set_control(Call& c) override;
  Value press_control(Call& c) override;
  Value stop_control() override;
  RigModel model() override { return rig_model(s_.rig); }

 private:
  // --- the radio in use ---
  const RigFile* file() const { return s_.rig.empty() ? nullptr : find_rig_file(s_.rig); }
  RigCaps caps() const { return file() ? file()->caps : RigCaps{}; }
  Value& radio();
  // Saves under kept_for_, the radio kept_ was read for, and not under s_.rig, which may have
  // changed since: another radio's settings must not be overwritten with these.
  void save() { s_.kv_put("rig:" + kept_for_, kept_); }
  double dial() { return number(radio(), "dial_hz"); }
  bool keyed() const { return !s_.tx_inhibited && (s_.transmitting || tune_ == "on_air"); }
  int64_t now_s() { return s_.now() / 1000; }

  Value stated_fields();
  void changed() { s_.emit("rig", status()); }
  void tick();
  double swr_reading();

  // --- commands ---
  const RigFile& need_file(bool RigCaps::*cap, const char* why);
  const Value& need_control(const Call& c, const Value*& chosen);
  void wrote(std::string note);
  void not_while_keyed();

  SimStation::Impl& s_;
  int64_t run_;  // this start of the station
  std::string kept_for_;
  Value kept_;
  bool have_kept_ = false;

  int64_t writes_ = 0;
  std::string write_note_;
  std::string tune_ = "off";  // "off", "waiting" (for clear air), "on_air"
  // Goes up with each press, stop or forced end of a tune, so a timer holding an older number
  // knows that its tune is over.
  int64_t tune_serial_ = 0;
  std::string tune_end_;
  double swr_ = 0;  // the last reading, from a transmission

  std::string seen_rig_;
  bool seen_keyed_ = false;
  int64_t keyed_since_ms_ = 0;
  bool seen_inhibited_ = false;
};

// The settings of the radio in use, read once per radio and checked field by field.
Value& SimRig::radio() {
  // The reference returned is to kept_, which is filled anew as soon as s_.rig names another
  // radio. A change made through it has to be saved before that, or it is lost.
  if (have_kept_ && kept_for_ == s_.rig) return kept_;
  const RigFile* f = file();
  Value stored = s_.kv("rig:" + s_.rig);
  Value r{{"dial_hz", 14074000}, {"mode", "usb"},
          {"power_w", 50},       {"controls", f ? f->initial : Value::object()},
          {"stated_hz", 0},      {"stated_unix", 0},
          {"stated_run", 0}};
  for (const char* k : {"dial_hz", "power_w", "stated_hz", "stated_unix", "stated_run"}) {
    if (auto n = as_number(field(stored, k)); n && *n >= 0 && *n < kMaxHz) r[k] = *n;
  }
  if (auto m = as_text(field(stored, "mode"))) r["mode"] = *m;
  if (is_record(field(stored, "controls"))) r["controls"] = stored["controls"];
  kept_ = r;
  kept_for_ = s_.rig;
  have_kept_ = true;
  return kept_;
}

Value SimRig::stated_fields() { return station::stated_fields(radio(), run_, now_s()); }

Value SimRig::status() {
  const RigFile* f = file();
  RigCaps c = caps();
  Value& r = radio();
  Value st{{"backend", c.backend},
           {"rig_ini", f ? f->ini : s_.rig},
           {"rig_waiting", false},
           {"device_lost", false},
           {"cat_silent", false},
           {"cat_read_only", false},
           {"error", ""},
           {"can_read_freq", c.read_freq},
           {"can_set_freq", c.set_freq},
           {"can_read_mode", c.read_mode},
           {"can_set_mode", c.set_mode},
           {"can_read_power", c.read_power},
           {"can_set_power", c.set_power},
           {"can_read_swr", c.read_swr},
           {"can_read_alc", c.read_alc},
           {"can_read_po", c.read_po},
           {"ptt_read", c.ptt_read},
           {"key_tier", c.key_tier},
           {"keyed", keyed()},
           {"rig_writes", writes_},
           {"rig_write_note", write_note_},
           {"has_controls", f && !f->controls.empty()}};
  if (keyed() && keyed_since_ms_ > 0) st["keyed_s"] = (s_.now() - keyed_since_ms_) / 1000;
  if (c.read_freq) {
    double hz = number(r, "dial_hz");
    st["dial_hz"] = static_cast<int64_t>(std::llround(hz));
    // dial_hz has the correction in it; dividing takes it out again: 14074000 / 1.00000035 is
    // 14073995.07, sent as 14073995.
    st["radio_dial_hz"] = static_cast<int64_t>(std::llround(hz / (1 + kCalPpm * 1e-6)));
    st["freq_cal_on"] = true;
    st["freq_cal_ppm"] = kCalPpm;
  }
  Value stated = stated_fields();
  for (auto& [k, v] : stated.items()) st[k] = v;
  Value lifted = s_.kv("rig_lifted");
  if (whole(lifted, "unix") > 0) st["tx_inhibit_lifted_unix"] = whole(lifted, "unix");
  if (c.read_mode) st["mode"] = text(r, "mode");
  if (c.sides) {
    st["tx_side"] = "a";
    st["split"] = "off";
    st["split_rx_dial_hz"] = 0;
  }
  if (c.read_power) st["tx_power_w"] = number(r, "power_w");
  if (c.read_swr) {
    st["swr_ratio"] = std::round(swr_ * 10) / 10;
    st["swr_high"] = swr_ >= kSwrHigh;
  }
  return st;
}

Value SimRig::fm_config() {
  RigCaps c = caps();
  return fm_answer(s_.kv("fpellix"), stated_fields(),
                   c.read_mode ? std::optional(text(radio(), "mode")) : std::nullopt,
                   c.read_freq ? dial() : 0);
}

Value SimRig::controls_answer() {
  const RigFile* f = file();
  Value list = Value::array();
  if (f) {
    const Value& settings = field(radio(), "controls");
    for (const Value& ctl : f->controls) {
      Value row = ctl;
      std::string id = text(ctl, "id");
      bool unread = std::find(f->unread.begin(), f->unread.end(), id) != f->unread.end();
      // A control is known only when it holds a setting that the rig file can read back. `nb` is
      // kept when set, yet goes out with `known` false and no value, because its id is in
      // `unread`.
      bool known = text(ctl, "kind") != "action" && !unread && settings.contains(id);
      row["known"] = known;
      if (known) row["value"] = settings[id];
      list.push_back(row);
    }
  }
  return controls_record(std::move(list), {.keyed = keyed(),
                                           .tune = tune_,
                                           .tune_end = tune_end_,
                                           .inhibited = s_.tx_inhibited,
                                           .writes = writes_,
                                           .write_note = write_note_});
}

// A reading while the radio transmits: the tuner holds the antenna near 1, without it the
// low bands see the antenna's mismatch.
double SimRig::swr_reading() {
  double base;
  if (text(field(radio(), "controls"), "tuner") == "on")
    base = 1.15;
  else if (dial() < 10e6)
    base = 2.9;
  else if (dial() < 60e6)
    base = 1.6;
  else
    base = 1.35;
  // For a draw between 0 and 1 the reading strays at most 0.08 from its base: at 7.1 MHz 2.82 to
  // 2.98 without the tuner, which is over kSwrHigh, and 1.07 to 1.23 with it. An SWR cannot lie
  // below 1.
  return std::max(1.0, base + (s_.chance() - 0.5) * 0.16);
}

// Compares the present state with what the last pass saw and emits `rig` once, at the end, if
// something moved. A change of radio or inhibit is handled first, since either may end a tune, and
// the keying and the SWR reading must go by what is left. Each pass arms the next.
void SimRig::tick() {
  bool moved = false;
  if (s_.rig != seen_rig_) {
    // Another radio: whatever ran on the last one is over.
    seen_rig_ = s_.rig;
    tune_ = "off";
    // The timers of the last radio's tune are still pending; the new number makes them return
    // without touching this radio's settings.
    ++tune_serial_;
    swr_ = 0;
    moved = true;
  }
  // Only the step from inhibited to allowed is recorded, so seen_inhibited_ must not be updated
  // before this test.
  if (seen_inhibited_ && !s_.tx_inhibited) {
    s_.kv_put("rig_lifted", Value{{"unix", now_s()}});
    moved = true;
  }
  seen_inhibited_ = s_.tx_inhibited;
  // Inhibited, the radio no longer transmits: a tune running on would still match the tuner.
  if (s_.tx_inhibited && tune_ != "off") {
    tune_ = "off";
    ++tune_serial_;
    tune_end_ = "The tune was stopped: transmit is inhibited.";
    moved = true;
  }
  bool k = keyed();
  // Each pass on the air takes a new reading, so a radio that reads SWR sends its status every
  // second while it transmits. Afterwards swr_ keeps the last one.
  if (k && caps().read_swr) {
    swr_ = swr_reading();
    moved = true;
  }
  if (k != seen_keyed_) {
    moved = true;
    keyed_since_ms_ = k ? s_.now() : 0;
  }
  seen_keyed_ = k;
  if (moved) changed();
  s_.after(kTickMs, [me = self()] { me->tick(); });
}

// --- commands ---

const RigFile& SimRig::need_file(bool RigCaps::*cap, const char* why) {
  const RigFile* f = file();
  if (!f || !(f->caps.*cap)) throw CommandError(why);
  return *f;
}

void SimRig::not_while_keyed() {
  if (keyed()) throw CommandError("not while the radio transmits");
}

// Counts and saves a change sent to the radio. The note is replaced each time, so an empty one
// clears the last. set_stated() does not come through here, since it sends the radio nothing.
void SimRig::wrote(std::string note) {
  ++writes_;
  write_note_ = std::move(note);
  save();
  changed();
}

Value SimRig::set_freq(Call& c) {
  const RigFile& f =
      need_file(&RigCaps::set_freq, "this radio's rig file cannot set the frequency");
  int64_t hz = need_whole(c.params, "hz", 1, static_cast<int64_t>(kMaxHz));
  // The ends of a range count as inside: with 1.8 to 54 MHz and 144 to 148 MHz, 54000000 passes
  // and 60000000 is refused.
  bool reaches = false;
  for (const Value& r : f.record["rig_freq_ranges"])
    reaches = reaches || (r[0].get<double>() <= hz && hz <= r[1].get<double>());
  if (!reaches) {
    throw CommandError(util::format("the radio does not tune to %.6g MHz", hz / 1e6));
  }
  not_while_keyed();
  radio()["dial_hz"] = hz;
  wrote("");
  return Value::object();
}

Value SimRig::set_mode(Call& c) {
  const RigFile& f = need_file(&RigCaps::set_mode, "this radio's rig file cannot set the mode");
  std::string mode = need_text(c.params, "mode", 16);
  // Commas around both the list and the request keep a part of a name from matching: `data` is not
  // found in `,data-usb,`, and `cw` is found as itself, not as the start of `cwr`.
  std::string modes = "," + text(f.record, "cat_modes") + ",";
  if (modes.find("," + mode + ",") == std::string::npos)
    throw CommandError("the radio has no mode " + mode);
  not_while_keyed();
  radio()["mode"] = mode;
  wrote("");
  return Value::object();
}

Value SimRig::set_power(Call& c) {
  const RigFile& f = need_file(&RigCaps::set_power, "this radio's rig file cannot set the power");
  auto watts = as_number(field(c.params, "watts"));
  if (!watts || *watts < 0.1 || *watts > 1000) throw CommandError("`watts` must be 0.1 to 1000");
  not_while_keyed();
  // The upper limit depends on where the dial stands. With limits of 5, 100 and 50 W, a request
  // for 62.4 W rounds to 62; at 14 MHz it stays 62, at 145 MHz it is cut to 50, and both leave a
  // note because they differ from the request. A request for 0.1 W rounds to 0 and is raised to 5.
  double lo = f.caps.power_min_w;
  double hi = dial() > kVhf ? f.caps.power_max_vhf_w : f.caps.power_max_w;
  // The radio sets whole watts within its own limits.
  double took = std::clamp(std::round(*watts), lo, hi);
  radio()["power_w"] = took;
  wrote(took == *watts
            ? ""
            : util::format("The radio took %g W: here it sets %g to %g W.", took, lo, hi));
  return Value::object();
}

Value SimRig::set_stated(Call& c) {
  if (caps().read_freq) throw CommandError("this radio reports its own frequency");
  if (s_.rig.empty()) throw CommandError("no radio is chosen");
  take_stated(radio(), c.params, run_, now_s());
  save();
  changed();
  return Value::object();
}

// Finds the control by its id and points `chosen` at the entry of its `values` that equals the
// request; it throws rather than return without one. Both results refer into the rig file's data,
// which lasts as long as the program.
const Value& SimRig::need_control(const Call& c, const Value*& chosen) {
  const RigFile* f = file();
  if (!f || f->controls.empty()) throw CommandError("this radio has no controls of its own");
  std::string id = need_text(c.params, "id", 64);
  const Value& value = field(c.params, "value");
  for (const Value& ctl : f->controls) {
    if (text(ctl, "id") != id) continue;
    chosen = nullptr;
    for (const Value& v : ctl["values"])
      if (v["value"] == value) chosen = &v;
    if (!chosen) throw CommandError(text(ctl, "label") + " has no such setting");
    return ctl;
  }
  throw CommandError("no such control: " + util::cut_utf8(id, 40));
}

Value SimRig::set_control(Call& c) {
  const Value* chosen = nullptr;
  const Value& ctl = need_control(c, chosen);
  if (flag(ctl, "transmits")) throw CommandError("a control that transmits is pressed, not set");
  not_while_keyed();
  std::string id = text(ctl, "id");
  Value value = (*chosen)["value"];
  std::string note;
  if (id == "preamp" && value == 2 && dial() > kVhf) {
    value = 1;
    note = "The radio has no P.AMP 2 above 100 MHz: it took P.AMP 1.";
  }
  // An action has no setting to keep, so it only counts as a write.
  if (text(ctl, "kind") != "action") radio()["controls"][id] = value;
  wrote(note);
  return Value::object();
}

// Starts a tune and returns at once; two timers carry it on. It waits until 1500 ms after the
// press, is on the air until 4500 ms, and then ends with the tuner on. stop_control() or tick()
// can end it sooner.
Value SimRig::press_control(Call& c) {
  const Value* chosen = nullptr;
  const Value& ctl = need_control(c, chosen);
  if (!flag(ctl, "transmits")) throw CommandError("a control that does not transmit is set");
  if (s_.tx_inhibited) throw CommandError("transmit is inhibited");
  if (tune_ != "off") throw CommandError("a tune is running already");
  not_while_keyed();
  int64_t serial = ++tune_serial_;
  tune_ = "waiting";
  tune_end_.clear();
  changed();
  // `me` keeps the object alive until the timer fires. The serial matters when a tune is stopped
  // and pressed again quickly: press at 0 ms (serial 1), stop at 1000 (2), press at 1200 (3). At
  // 1500 the first timer finds `waiting` but holds 1, so it leaves the new tune alone.
  s_.after(kClearAirMs, [this, me = self(), serial] {
    if (serial != tune_serial_ || tune_ != "waiting") return;
    tune_ = "on_air";
    wrote("");
  });
  s_.after(kClearAirMs + kTuneMs, [this, me = self(), serial] {
    if (serial != tune_serial_ || tune_ != "on_air") return;
    tune_ = "off";
    // The tuner has to be on before swr_reading() runs, which then starts from 1.15; the text
    // below reports that reading.
    radio()["controls"]["tuner"] = "on";
    swr_ = swr_reading();
    tune_end_ = util::format("The tuner matched the antenna: SWR %.1f.", swr_);
    save();
    changed();
  });
  return Value::object();
}

// Works while waiting and on the air alike. The raised serial disarms the timers still pending,
// and the tuner's setting stays as it is.
Value SimRig::stop_control() {
  if (tune_ == "off") throw CommandError("no tune is running");
  tune_ = "off";
  ++tune_serial_;
  tune_end_ = "The tune was stopped before the tuner matched the antenna.";
  changed();
  return Value::object();
}

Value SimRig::rig_file(const std::string& ini) {
  const RigFile* f = find_rig_file(ini);
  if (!f) throw CommandError("no rig file named " + ini);
  return f->record;
}

void SimRig::install() {
  // Taking the present state as seen keeps the first tick from reporting a change of radio. An
  // inhibit in force at the start is noted too, so its lifting is still recorded.
  seen_rig_ = s_.rig;
  seen_inhibited_ = s_.tx_inhibited;
  install_rig_commands(s_, self());
  s_.after(kTickMs, [me = self()] { me->tick(); });
}

}  // namespace

// A braced list is evaluated left to right, so `count` has to stay ahead of the entry that moves
// `list` away.
Value controls_record(Value list, const TuneState& t) {
  return Value{{"count", static_cast<int64_t>(list.size())},
               {"controls", std::move(list)},
               {"tx_active", t.keyed},
               {"tune_state", t.tune},
               {"tune_kind", t.tune == "off" ? "" : "tuner"},
               {"tune_block", t.inhibited ? "transmit is inhibited" : ""},
               {"rig_writes", t.writes},
               {"rig_write_note", t.write_note},
               {"tune_end", t.tune_end}};
}

// Auto is on unless `from_rig` is kept as false, so a station that has stored nothing follows the
// radio. The first source present decides alone: mode `usb` at 146 MHz gives false, though that
// band part is fm. With no source, or a stated frequency that is old or from before this start,
// `enabled` stays as kept.
Value fm_answer(const Value& kept, const Value& stated, const std::optional<std::string>& mode,
                double hz) {
  bool from_rig = !field(kept, "from_rig").is_boolean() || flag(kept, "from_rig");
  bool enabled = flag(kept, "enabled");
  std::string basis;
  if (from_rig) {
    std::string state = text(stated, "stated_state");
    if (mode) {
      basis = "mode";
      enabled = *mode == "fm" || *mode == "data-fm";
    } else if (hz > 0) {
      basis = "frequency";
      enabled = band_part_mode(hz) == "fm";
    } else if (state == "fresh") {
      basis = "stated";
      enabled = band_part_mode(number(stated, "stated_hz")) == "fm";
    } else if (state == "before_start") {
      basis = "stated_before_start";
    } else if (state == "old") {
      basis = "stated_old";
    }
  }
  return Value{{"enabled", enabled}, {"from_rig", from_rig}, {"auto_basis", basis}};
}

Value stated_fields(const Value& kept, int64_t run, int64_t now_s) {
  double hz = number(kept, "stated_hz");
  int64_t at = whole(kept, "stated_unix");
  Value out{{"stated_hz", hz > 0 ? hz : 0}};
  if (hz <= 0) return out;
  bool this_run = whole(kept, "stated_run") == run;
  out["stated_unix"] = at;
  out["stated_this_run"] = this_run;
  // An earlier start outranks age. Within this start, a frequency stated 14399 s ago is fresh and
  // one stated 14400 s ago is old.
  out["stated_state"] = !this_run ? "before_start" : now_s - at >= kStaleS ? "old" : "fresh";
  return out;
}

void take_stated(Value& kept, const Value& params, int64_t run, int64_t now_s) {
  int64_t hz = need_whole(params, "hz", 0, static_cast<int64_t>(kMaxHz));
  if (hz > 0 && hz < 1000) throw CommandError("`hz` is 0 (not known) or 1000 and more");
  kept["stated_hz"] = hz;
  kept["stated_unix"] = now_s;
  kept["stated_run"] = run;
}

// Whether the station's "fpellix" follows the radio (`from_rig`) or is set by hand
// (`enabled`): the same for every radio.
static Value set_fm(SimStation::Impl& s, RigBackend& rig, Call& c) {
  const Value& from_rig = field(c.params, "from_rig");
  const Value& enabled = field(c.params, "enabled");
  // Equal means that both are booleans or neither is, so one test refuses both cases.
  if (from_rig.is_boolean() == enabled.is_boolean())
    throw CommandError("give one of `from_rig` and `enabled`, true or false");
  // While Auto is on, `enabled` comes back as Auto has just worked it out, and that value is
  // stored: turning Auto off leaves FM as Auto last had it.
  Value kept = rig.fm_config();
  if (from_rig.is_boolean()) {
    kept["from_rig"] = from_rig;
  } else {
    if (flag(kept, "from_rig")) throw CommandError("Auto is on: it follows the radio");
    kept["enabled"] = enabled;
  }
  // auto_basis is not stored, since fm_answer() derives it at each reading. The answer is read
  // again because turning Auto on can change `enabled` at once.
  s.kv_put("fpellix", Value{{"from_rig", kept["from_rig"]}, {"enabled", kept["enabled"]}});
  return rig.fm_config();
}

void install_rig_commands(SimStation::Impl& s, const std::shared_ptr<RigBackend>& rig) {
  // The handlers hold the radio, so it lives as long as the station's command table.
  auto& h = s.handlers;
  h["rig_status"] = [rig](Call&) { return rig->status(); };
  h["get_rig_file"] = [rig](Call& c) { return rig->rig_file(need_text(c.params, "ini", 128)); };
  h["get_band_table"] = [](Call&) { return Value{{"rows", band_rows()}}; };
  h["get_fpellix_config"] = [rig](Call&) { return rig->fm_config(); };
  h["set_rig_freq"] = [rig](Call& c) { return rig->set_freq(c); };
  h["set_rig_mode"] = [rig](Call& c) { return rig->set_mode(c); };
  h["set_rig_power"] = [rig](Call& c) { return rig->set_power(c); };
  h["set_rig_stated_freq"] = [rig](Call& c) { return rig->set_stated(c); };
  h["set_fpellix_config"] = [&s, rig](Call& c) { return set_fm(s, *rig, c); };
  h["get_rig_controls"] = [rig](Call&) { return rig->controls_answer(); };
  h["set_rig_control"] = [rig](Call& c) { return rig->set_control(c); };
  h["press_rig_control"] = [rig](Call& c) { return rig->press_control(c); };
  h["stop_rig_control"] = [rig](Call&) { return rig->stop_control(); };
  s.rig_backend = rig;
}

// A kind other than simulated tries Hamlib first; when that does not load, the simulated radio
// answers instead, so the commands are registered either way.
void install_rig(SimStation::Impl& s) {
  if (s.opt.rig.kind != RigOption::Kind::simulated) {
    if (auto real = load_hamlib_rig(s)) {
      install_rig_commands(s, real);
      return;
    }
  }
  std::make_shared<SimRig>(s)->install();
}

}  // namespace pellix::station
