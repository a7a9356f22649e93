// The station's radio as a real transceiver through Hamlib: the rig commands of Rig control
// served from the radio's caps and readings, its changes and its keying sent as jobs to the
// CAT worker (hamlib_port.h), and their answers given when the radio has answered. Nothing
// here waits for the radio: the station's command loop only reads the latest news.
#include <algorithm>
#include <chrono>
#include <cmath>
#include <map>
#include <memory>

#include "hamlib_port.h"
#include "pellix/util.h"
#include "rig_backend.h"
#include "rig_files.h"
#include "station_impl.h"

namespace pellix::station {

namespace {

// Period of tick(). Overdue answers are found there, so a timeout goes out at the first tick at or
// after its due time, up to about 250 ms late.
constexpr int64_t kTickMs = 250;
constexpr int64_t kAnswerMs = 5000;    // a change the radio has not done by then is answered
// Both tune times count on from the press: the key goes down at 1500 ms and comes up at 1500 +
// 3000 = 4500 ms.
constexpr int64_t kClearAirMs = 1500;  // a tune waits this long for clear air
constexpr int64_t kTuneMs = 3000;      // then transmits this long
constexpr double kSwrHigh = 2.5;

struct ModeName {
  rmode_t mode;
  const char* name;
};
// Pellix's mode names and Hamlib's, in the order the panel lists them.
const ModeName kModes[] = {
    {RIG_MODE_PKTUSB, "data-usb"}, {RIG_MODE_USB, "usb"}, {RIG_MODE_PKTFM, "data-fm"},
    {RIG_MODE_FM, "fm"},           {RIG_MODE_LSB, "lsb"}, {RIG_MODE_PKTLSB, "data-lsb"},
    {RIG_MODE_AM, "am"},           {RIG_MODE_CW, "cw"},   {RIG_MODE_CWR, "cwr"},
};

// RIG_MODE_NONE gives "unknown"; a mode outside the table gives Hamlib's own name in lower case.
// Neither can be turned back by mode_of(), so such a mode can be shown but not set.
std::string mode_name(rmode_t m) {
  if (m == RIG_MODE_NONE) return "unknown";
  for (const ModeName& n : kModes)
    if (n.mode == m) return n.name;
  return util::lower(rig_strrmode(m));
}

// RIG_MODE_NONE doubles as "not found", which set_mode() refuses. The match is exact, so "USB"
// finds nothing.
rmode_t mode_of(const std::string& name) {
  for (const ModeName& n : kModes)
    if (name == n.name) return n.mode;
  return RIG_MODE_NONE;
}

// Names come out in table order, not bit order: a mask of CW, LSB and USB gives "usb,lsb,cw".
// Modes the table does not hold are left out.
std::string modes_csv(rmode_t modes) {
  std::string out;
  for (const ModeName& n : kModes) {
    if (!(modes & n.mode)) continue;
    if (!out.empty()) out += ",";
    out += n.name;
  }
  return out;
}

const char* control_label(const std::string& id) {
  if (id == "tuner") return "Antenna tuner";
  if (id == "preamp") return "Preamplifier";
  if (id == "att") return "Attenuator";
  if (id == "agc") return "AGC";
  if (id == "nb") return "Noise blanker";
  return "?";
}

// Measured on the steady clock, so setting the system time during a call does not distort the
// result.
double since_ms(std::chrono::steady_clock::time_point t0) {
  return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
}

// The members belong to the station's loop: the worker's callbacks post to it instead of touching
// them, and the jobs that get a RIG* capture values, not this object. Commands check themselves
// against news_, send a job through later(), and finish() or tick() gives the answer. Timers and
// callbacks hold weak pointers, so what arrives after the rig is gone does nothing.
class HamlibRig : public RigBackend, public std::enable_shared_from_this<HamlibRig> {
 public:
  explicit HamlibRig(SimStation::Impl& s);
  // Apart from the constructor because shared_from_this() needs an existing shared owner: make the
  // object with make_shared, then call this once before any command that sends a job.
  void start();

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
  RigModel model() override;
  void key(bool on, int64_t limit_ms) override;
  bool measure(std::function<void(std::vector<CatFunction>)> done) override;
  Value finding() override;
  void shutdown() override;

 private:
  const HamlibCaps& caps() const { return news_.caps; }
  bool ready() const { return news_.state == CatState::ready; }
  // Counts both Pellix's own key and a PTT the radio reports, such as one pressed at the radio
  // itself. While transmit is inhibited the answer is false whatever the news says.
  bool keyed() const { return !s_.tx_inhibited && (news_.keyed || news_.reading.ptt); }
  int64_t now_s() { return s_.now() / 1000; }
  Value& kept();
  void save() { s_.kv_put("rig:" + ini_, kept_); }
  Value stated_fields();
  void take(const HamlibNews& n);
  void owed(bool still);
  void tick();
  void changed();
  void need_ready();
  void not_while_keyed();
  // A change for the radio: answered when the worker has done it (or after kAnswerMs).
  Value later(Call& c, HamlibPort::Job job, std::shared_ptr<std::string> note);
  void finish(int64_t job, const std::string& error, const std::string& note);
  void end_tune(const std::string& words);

  SimStation::Impl& s_;
  int64_t run_;
  std::string ini_;
  std::unique_ptr<HamlibPort> port_;
  // Replaced whole by take(), so pointers and references into it must not be kept past the current
  // command. A check made against it is as old as the last news.
  HamlibNews news_;
  Value kept_;  // the operator's statement, kept per radio
  // False until kept() has read the store; after that kept_ is the working copy and save() writes
  // it back.
  bool have_kept_ = false;

  // Goes up whenever write_note_ is replaced: after a change the radio did, an unkey by the
  // worker, and an owed unkey arising or being settled.
  int64_t writes_ = 0;
  std::string write_note_;
  std::string tune_ = "off";  // "off", "waiting" (for clear air), "on_air"
  // Raised at the start and at the end of a tune, so timers of an earlier one recognise themselves
  // as stale. The first press gives 1, stopping it makes 2, the next press 3: timers holding 1
  // then do nothing.
  int64_t tune_serial_ = 0;
  std::string tune_end_;
  // This and the next two fields hold what take() last acted on. News repeats its state, so take()
  // compares with them to log and react once per change.
  int64_t unkeys_seen_ = 0;
  bool owed_seen_ = false;
  CatState state_seen_ = CatState::opening;
  bool inhibited_seen_ = false;
  std::string emitted_;  // the last `rig` event, to raise it only when it moved

  struct Pending {
    // The session and call id say whom to answer; due_ms is on the clock of s_.now(), the one
    // tick() compares it with.
    int64_t session, id, due_ms;
  };
  // Keyed by job number. An entry lives from later() until finish() or the timeout in tick(),
  // whichever comes first, so a call gets one answer.
  std::map<int64_t, Pending> pending_;
  int64_t jobs_ = 0;
};

// Names the radio's virtual rig file, which is also its key in the store. A rigctld at
// "localhost:4532" becomes "rigctld-localhost-4532.ini"; Hamlib model 2 becomes "hamlib-2.ini".
HamlibRig::HamlibRig(SimStation::Impl& s) : s_(s), run_(s.counter("rig_run")) {
  const RigOption& o = s.opt.rig;
  if (o.kind == RigOption::Kind::rigctld) {
    ini_ = "rigctld-" + o.device + ".ini";
  } else {
    ini_ = util::format("hamlib-%d.ini", o.model);
  }
  for (char& ch : ini_)
    if (ch == '/' || ch == ':' || ch == ' ') ch = '-';
  s.rig = ini_;
  // Taken from the present state, so an inhibit lifted before the first tick is still noticed
  // there as a change.
  inhibited_seen_ = s.tx_inhibited;
}

void HamlibRig::start() {
  // A weak pointer, because this object owns the port that keeps the callback: a shared one would
  // form a circle and the rig would never be freed.
  std::weak_ptr<HamlibRig> me = shared_from_this();
  SimStation::Impl* s = &s_;
  port_ = std::make_unique<HamlibPort>(s_.opt.rig, [s, me](const HamlibNews& n) {
    // The news is copied into the posted task, since the worker's reference need not hold by the
    // time the loop runs it.
    s->post([me, n] {
      if (auto rig = me.lock()) rig->take(n);
    });
  });
  s_.after(kTickMs, [me] {
    if (auto rig = me.lock()) rig->tick();
  });
}

void HamlibRig::shutdown() {
  // The port does not exist until start() has run, hence the test.
  if (port_) port_->stop();  // unkeys before it lets go of the radio
}

// --- news from the worker ---

void HamlibRig::take(const HamlibNews& n) {
  // Stored before anything else, because end_tune() and changed() below build the status from
  // news_.
  news_ = n;
  // Logged on the change of state, not on each piece of news. Going back to opening is remembered
  // but not logged.
  if (n.state != state_seen_) {
    state_seen_ = n.state;
    if (n.state == CatState::ready)
      s_.log("info", "rig", caps().name + " answers over CAT");
    else if (n.state != CatState::opening)
      s_.log("warn", "rig", n.error);
  }
  // A count rather than a flag, so an unkey between two pieces of news is not missed. Going from 3
  // to 5 is reported once, with the latest note.
  if (n.unkeys != unkeys_seen_) {
    unkeys_seen_ = n.unkeys;
    s_.log("warn", "rig", n.unkey_note);
    // The worker has already dropped the key, so the tune ends here with the worker's reason
    // instead of running on to "The tune is done."
    if (tune_ != "off") end_tune(n.unkey_note);
    ++writes_;
    write_note_ = n.unkey_note;
    s_.radio_unkeyed(n.unkey_note);
  }
  // Kept after the unkey block: a tune cut short has by then been ended and has its closing words,
  // which owed() may have to replace.
  if (n.unkey_owed != owed_seen_) owed(n.unkey_owed);
  changed();
}

// An unkey that did not reach the radio: it may still transmit, and the operator must know
// until the worker's next try gets through.
void HamlibRig::owed(bool still) {
  owed_seen_ = still;
  std::string words = still ? "The radio did not take the unkey: Pellix sends it again as soon "
                              "as the radio answers. Make sure it is not transmitting."
                            : "The radio took the unkey Pellix owed it.";
  s_.log(still ? "warn" : "info", "rig", words);
  ++writes_;
  write_note_ = words;
  // The closing words of the last tune would suggest the transmission is over, so the warning
  // takes their place. Without an earlier tune there is nothing to replace.
  if (still && tune_ == "off" && !tune_end_.empty()) tune_end_ = words;
}

// Compares the whole status as text, so any field that moves raises the event. The rounding in
// status() therefore also keeps small meter jitter quiet. Control readings are not part of the
// status, so a new one by itself raises nothing.
void HamlibRig::changed() {
  Value st = status();
  std::string now = dump(st);
  if (now == emitted_) return;
  emitted_ = now;
  s_.emit("rig", st);
}

void HamlibRig::tick() {
  // erase() hands back the next entry, so the iterator is advanced by hand only when an entry
  // stays.
  for (auto it = pending_.begin(); it != pending_.end();) {
    if (s_.now() < it->second.due_ms) {
      ++it;
      continue;
    }
    // Only the caller's wait ends here. The job is not withdrawn: if the radio does it later,
    // finish() still counts the change and shows its note.
    s_.answer_later(it->second.session, it->second.id, nullptr, "the radio did not answer in 5 s");
    it = pending_.erase(it);
  }
  // Repeated on each tick until the news says the key is up, so one lost request does not leave
  // the radio keyed under an inhibit.
  if (s_.tx_inhibited && news_.keyed) key(false, 0);
  // The key is gone: a tune running on would say it transmits, and end as done.
  if (s_.tx_inhibited && tune_ != "off") end_tune("The tune was stopped: transmit is inhibited.");
  // Only the step from inhibited to allowed is recorded. The time goes to the store, from which
  // status() reads it.
  if (inhibited_seen_ && !s_.tx_inhibited) s_.kv_put("rig_lifted", Value{{"unix", now_s()}});
  inhibited_seen_ = s_.tx_inhibited;
  changed();  // the time on the air moves while keyed
  std::weak_ptr<HamlibRig> me = shared_from_this();
  // Each tick books the next one; the chain ends by itself once the weak pointer no longer finds
  // the rig.
  s_.after(kTickMs, [me] {
    if (auto rig = me.lock()) rig->tick();
  });
}

// --- what the window reads ---

Value& HamlibRig::kept() {
  // Loaded on first use, then served from memory. The caller gets a reference to kept_ itself, so
  // set_stated() can change it in place and then save().
  if (have_kept_) return kept_;
  Value stored = s_.kv("rig:" + ini_);
  kept_ = Value{{"stated_hz", 0}, {"stated_unix", 0}, {"stated_run", 0}};
  // A stored value that is missing, not a number, negative or at or above kMaxHz leaves the field
  // at 0, so a damaged record cannot bring an absurd statement back.
  for (const char* k : {"stated_hz", "stated_unix", "stated_run"})
    if (auto n = as_number(field(stored, k)); n && *n >= 0 && *n < kMaxHz) kept_[k] = *n;
  have_kept_ = true;
  return kept_;
}

// The station:: is needed: inside the class the plain name would find this method, not the shared
// function.
Value HamlibRig::stated_fields() { return station::stated_fields(kept(), run_, now_s()); }

// Setting PTT decides first: a radio that can report its PTT but not be keyed by command is still
// "vox". Reading it back is what separates "cat-validated" from "cat-writeonly".
const char* key_tier(const HamlibCaps& c) {
  if (!c.set_ptt) return "vox";
  return c.get_ptt ? "cat-validated" : "cat-writeonly";
}

// Built from the latest news without asking the radio. The can_ fields come from the caps; a
// reading the caps do not offer is left out, not sent as 0, so a reader must test for the field.
Value HamlibRig::status() {
  const HamlibCaps& c = caps();
  const HamlibReading& r = news_.reading;
  CatState st = news_.state;
  // set_ptt counts as a control because controls_answer() makes the Tune button from it, even when
  // the radio has no other control.
  bool has_controls = !c.controls.empty() || c.set_ptt;
  Value out{{"backend", "hamlib"},
            {"rig_ini", ini_},
            {"cat_state", cat_state_name(st)},
            {"rig_waiting", st == CatState::opening || st == CatState::no_device},
            {"device_lost", st == CatState::not_answering},
            {"cat_silent", false},
            {"cat_read_only", false},
            {"error", st == CatState::ready ? "" : news_.error},
            {"can_read_freq", c.get_freq},
            {"can_set_freq", c.set_freq},
            {"can_read_mode", c.get_mode},
            {"can_set_mode", c.set_mode && c.modes != 0},
            {"can_read_power", c.get_power},
            {"can_set_power", c.set_power},
            {"can_read_swr", c.get_swr},
            {"can_read_alc", c.get_alc},
            {"can_read_po", c.get_po},
            // While CAT does not answer, nothing is known of its PTT nor keys it by command:
            // the radio is as one that answers nothing over CAT.
            {"ptt_read", c.get_ptt && st == CatState::ready},
            {"key_tier", st == CatState::ready ? key_tier(c) : "vox"},
            {"keyed", keyed()},
            {"rig_writes", writes_},
            {"rig_write_note", write_note_},
            {"has_controls", has_controls}};
  // A transmission without a known start gets no keyed_s.
  if (keyed() && news_.keyed_since_ms > 0) {
    using namespace std::chrono;
    // The same clock as keyed_since_ms is needed for the difference to mean anything. With a start
    // at 10000 ms and now at 12500 ms the field is 2, as whole seconds are cut, not rounded.
    int64_t mono = duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
    out["keyed_s"] = std::max<int64_t>(0, (mono - news_.keyed_since_ms) / 1000);
  }
  if (c.get_freq) {
    auto hz = static_cast<int64_t>(std::llround(r.freq_hz));
    out["dial_hz"] = hz;
    out["radio_dial_hz"] = hz;
  }
  Value stated = stated_fields();
  for (auto& [k, v] : stated.items()) out[k] = v;
  Value lifted = s_.kv("rig_lifted");
  if (whole(lifted, "unix") > 0) out["tx_inhibit_lifted_unix"] = whole(lifted, "unix");
  if (c.get_mode) {
    out["mode"] = mode_name(r.mode);
    out["passband_hz"] = static_cast<int64_t>(r.width_hz);
  }
  // A negative reading means no power is known, and the field is left out. Rounded to a tenth of a
  // watt: 49.96 becomes 50.
  if (c.get_power && r.power_w >= 0) out["tx_power_w"] = std::round(r.power_w * 10) / 10;
  if (c.get_swr) {
    out["swr_ratio"] = std::round(r.swr * 10) / 10;
    // Judged on the unrounded reading: an SWR of 2.46 is shown as 2.5 but is not flagged as high.
    out["swr_high"] = r.swr >= kSwrHigh;
  }
  // A value of -1000 or less is taken as no reading.
  if (c.get_strength && r.strength_db > -1000) out["strength_db"] = r.strength_db;
  // The transmit meters, read while keyed: ALC as Hamlib gives it, the output as 0 to 1.
  if (keyed() && c.get_alc && r.alc >= 0) out["alc_level"] = std::round(r.alc * 100) / 100;
  if (keyed() && c.get_po && r.po >= 0) out["po_level"] = std::round(r.po * 100) / 100;
  return out;
}

// For this radio the record is made up on the spot; any other name is looked up among the rig
// files. Both ways end in a CommandError when there is nothing to give.
Value HamlibRig::rig_file(const std::string& ini) {
  if (!util::iequals(ini, ini_)) {
    const RigFile* f = find_rig_file(ini);
    if (!f) throw CommandError("no rig file named " + ini);
    return f->record;
  }
  const HamlibCaps& c = caps();
  const RigOption& o = s_.opt.rig;
  // Made from the caps, so not before they are read; rigctld's come from its radio.
  bool network = o.kind == RigOption::Kind::rigctld || o.model == 2;
  // Model 2 is Hamlib's own rigctl network client, so it is treated like rigctld: until the
  // connection is open, its caps do not yet describe the radio behind it.
  if (!c.known || (network && !c.opened))
    throw CommandError(news_.error.empty() ? "the radio's caps are not read yet" : news_.error);
  // Pairs of lowest and highest frequency, rounded to whole Hz.
  Value ranges = Value::array();
  for (auto [lo, hi] : c.ranges)
    ranges.push_back(Value::array({std::llround(lo), std::llround(hi)}));
  Value manual = Value::array();
  // The speed is listed only for a radio driven directly on a named port; a network link or a rig
  // without a port has none to set.
  if (o.kind == RigOption::Kind::hamlib && !o.device.empty() && o.model != 2) {
    manual.push_back(
        Value{{"setting", "CAT speed"},
              {"value_text", o.baud > 0 ? util::format("%d baud", o.baud)
                                        : std::string("the speed Hamlib's model uses")},
              {"menu_path", ""},
              {"why", "Pellix talks to the radio at this speed."}});
  }
  std::string where = o.kind == RigOption::Kind::rigctld ? "through rigctld at " + o.device
                      : o.device.empty()                 ? std::string("with no port")
                                                         : "on " + o.device;
  return Value{{"rig_ini", ini_},
               {"rig_name", c.name.empty() ? ini_ : c.name},
               {"rig_about",
                util::format("Driven through %s, model %d, ", hamlib_version, o.model) + where +
                    ". What this window offers comes from the model's Hamlib caps; the CAT profile "
                    "(Diagnostics) measures what the radio really answers."},
               {"cat_modes", modes_csv(c.modes)},
               {"rig_freq_ranges", ranges},
               {"manual_settings", manual},
               {"rig_tested", "through Hamlib"},
               {"rig_tested_note", "from the model's caps"}};
}

Value HamlibRig::fm_config() {
  bool mode_known = caps().get_mode && news_.reading.mode != RIG_MODE_NONE;
  // 0 stands for an unknown frequency, as a missing optional does for the mode, so fm_answer() can
  // tell "not read" from a reading.
  double hz = caps().get_freq && news_.reading.freq_hz > 0 ? news_.reading.freq_hz : 0;
  return fm_answer(s_.kv("fpellix"), stated_fields(),
                   mode_known ? std::optional(mode_name(news_.reading.mode)) : std::nullopt, hz);
}

Value HamlibRig::controls_answer() {
  const HamlibCaps& c = caps();
  Value list = Value::array();
  // A switch speaks "on" and "off", a choice its number. set_control() builds the same forms to
  // compare with, so a change here has to be made there too.
  for (const HamlibControl& ctl : c.controls) {
    Value values = Value::array();
    for (const auto& [v, words] : ctl.values)
      values.push_back(
          Value{{"value", ctl.is_func ? Value(v ? "on" : "off") : Value(v)}, {"words", words}});
    Value row{{"id", ctl.id},
              {"kind", ctl.is_func ? "switch" : "choice"},
              {"label", control_label(ctl.id)},
              {"about", ctl.can_get ? "" : "Hamlib can set it on this radio but not read it."},
              {"values", values}};
    auto read = news_.reading.controls.find(ctl.id);
    // can_get is required as well as an entry, because set_control() enters what it set even for a
    // control that cannot be read. Such a control stays "not known".
    bool known = ctl.can_get && read != news_.reading.controls.end();
    row["known"] = known;
    if (known)
      row["value"] = ctl.is_func ? Value(read->second ? "on" : "off") : Value(read->second);
    list.push_back(row);
  }
  // Offered whenever the radio can be keyed by command, whether or not it has a tuner control. It
  // goes through press_control(); set_control() refuses it.
  if (c.set_ptt) {
    list.push_back(
        Value{{"id", "tune"},
              {"kind", "action"},
              {"label", "Tune"},
              {"transmits", true},
              {"about",
               "The radio transmits for 3 s (keyed by command) while its tuner matches the "
               "antenna: set a low power first."},
              {"values", Value::array({Value{{"value", 1}, {"words", "Tune the antenna"}}})}});
  }
  return controls_record(std::move(list), {.keyed = keyed(),
                                           .tune = tune_,
                                           .tune_end = tune_end_,
                                           .inhibited = s_.tx_inhibited,
                                           .writes = writes_,
                                           .write_note = write_note_});
}

// --- changes ---

void HamlibRig::need_ready() {
  // Throws instead of returning a result, so the lines after a call run only with the radio
  // answering. The worker's own error is preferred as the reason.
  if (news_.state == CatState::ready) return;
  throw CommandError(news_.error.empty() ? "the radio is not open yet" : news_.error);
}

void HamlibRig::not_while_keyed() {
  if (keyed()) throw CommandError("not while the radio transmits");
}

// Returns normally only for the station's own callers; for a seat it leaves by an exception. Code
// placed after a call to it would therefore not run for most commands. The note is shared because
// the job fills it on the worker and finish() reads it later on the loop.
Value HamlibRig::later(Call& c, HamlibPort::Job job, std::shared_ptr<std::string> note) {
  int64_t id = ++jobs_;
  // The station's own callers (the self test) are not seats: their change just goes out.
  bool answered = c.session != 0;
  // Entered before the job is handed over, so the entry is in place however quickly the result
  // comes back.
  if (answered) pending_[id] = Pending{c.session, c.id, s_.now() + kAnswerMs};
  std::weak_ptr<HamlibRig> me = shared_from_this();
  SimStation::Impl* s = &s_;
  port_->run(std::move(job), [s, me, id, note](const std::string& error) {
    s->post([me, id, note, error] {
      if (auto rig = me.lock()) rig->finish(id, error, *note);
    });
  });
  if (!answered) return Value::object();
  // Tells the command loop that no answer goes out now; finish() or tick() sends it under the
  // saved session and id.
  throw AnswerLater{};
}

void HamlibRig::finish(int64_t job, const std::string& error, const std::string& note) {
  // A refused change leaves the count and the last note as they were. A successful one without a
  // note clears the old note.
  if (error.empty()) {
    ++writes_;
    write_note_ = note;
  }
  // There may be no entry: the call timed out, or it came from the station itself. The change
  // above is counted all the same.
  auto it = pending_.find(job);
  if (it != pending_.end()) {
    s_.answer_later(it->second.session, it->second.id, Value::object(), error);
    pending_.erase(it);
  }
  changed();
}

Value HamlibRig::set_freq(Call& c) {
  if (!caps().set_freq) throw CommandError("Hamlib cannot set this radio's frequency");
  int64_t hz = need_whole(c.params, "hz", 1, static_cast<int64_t>(kMaxHz));
  // Caps without ranges put no limit on the request beyond kMaxHz. Otherwise one range must hold
  // the frequency, both ends included.
  bool reaches = caps().ranges.empty();
  for (auto [lo, hi] : caps().ranges) reaches = reaches || (lo <= hz && hz <= hi);
  if (!reaches) throw CommandError(util::format("the radio does not tune to %.6g MHz", hz / 1e6));
  need_ready();
  not_while_keyed();
  auto note = std::make_shared<std::string>();
  return later(
      c,
      [hz, note](RIG* rig, HamlibNews& n) -> std::string {
        // An empty string from a job means success, any other text is the error the caller sees.
        // The job holds its own copy of hz because the command has ended by the time it runs.
        int code = rig_set_freq(rig, RIG_VFO_CURR, static_cast<freq_t>(hz));
        if (code != RIG_OK) return "the radio refused: " + HamlibPort::error_text(code);
        freq_t back = 0;
        // The radio has already accepted the change, so a failed read-back is not reported as a
        // failure; there is just no note.
        if (!n.caps.get_freq || rig_get_freq(rig, RIG_VFO_CURR, &back) != RIG_OK) return "";
        n.reading.freq_hz = back;
        // Radios may round to their own step: asked for 14074004 Hz and reading back 14074000, the
        // note says "The radio took 14.074000 MHz."
        if (std::llround(back) != hz) *note = util::format("The radio took %.6f MHz.", back / 1e6);
        return "";
      },
      note);
}

Value HamlibRig::set_mode(Call& c) {
  if (!caps().set_mode) throw CommandError("Hamlib cannot set this radio's mode");
  std::string name = need_text(c.params, "mode", 16);
  rmode_t mode = mode_of(name);
  // An unknown name and a mode this radio lacks get the same refusal.
  if (mode == RIG_MODE_NONE || !(caps().modes & mode))
    throw CommandError("the radio has no mode " + name);
  need_ready();
  not_while_keyed();
  // Left empty by this job, so finish() clears the note of an earlier change.
  auto note = std::make_shared<std::string>();
  return later(
      c,
      [mode](RIG* rig, HamlibNews& n) -> std::string {
        // The mode's normal passband: Pellix's signals fit the radio's own default filter.
        int code = rig_set_mode(rig, RIG_VFO_CURR, mode, RIG_PASSBAND_NORMAL);
        if (code != RIG_OK) return "the radio refused: " + HamlibPort::error_text(code);
        rmode_t back = RIG_MODE_NONE;
        pbwidth_t width = 0;
        if (n.caps.get_mode && rig_get_mode(rig, RIG_VFO_CURR, &back, &width) == RIG_OK) {
          n.reading.mode = back;
          n.reading.width_hz = width;
        }
        return "";
      },
      note);
}

Value HamlibRig::set_power(Call& c) {
  if (!caps().set_power) throw CommandError("Hamlib cannot set this radio's power");
  auto watts = as_number(field(c.params, "watts"));
  if (!watts || *watts < 0.1 || *watts > 1000) throw CommandError("`watts` must be 0.1 to 1000");
  need_ready();
  not_while_keyed();
  // Hamlib's conversion between watts and level depends on frequency and mode. Without a reading,
  // 14 MHz and USB are used so the conversion still has something to work with.
  double freq = news_.reading.freq_hz > 0 ? news_.reading.freq_hz : 14e6;
  rmode_t mode = news_.reading.mode != RIG_MODE_NONE ? news_.reading.mode : RIG_MODE_USB;
  double asked = *watts;
  auto note = std::make_shared<std::string>();
  return later(
      c,
      [asked, freq, mode, note](RIG* rig, HamlibNews& n) -> std::string {
        float level = 0;
        // The conversion takes whole milliwatts, so 5 W goes in as 5000. What comes out is the
        // radio's relative level, which is what RIG_LEVEL_RFPOWER expects.
        auto mw = static_cast<unsigned int>(std::llround(asked * 1000));
        int code = rig_mW2power(rig, &level, mw, freq, mode);
        if (code != RIG_OK) return "Hamlib cannot turn watts into this radio's power level";
        value_t v{};
        v.f = level;
        code = rig_set_level(rig, RIG_VFO_CURR, RIG_LEVEL_RFPOWER, v);
        if (code != RIG_OK) return "the radio refused: " + HamlibPort::error_text(code);
        value_t back{};
        unsigned int took = 0;
        if (!n.caps.get_power ||
            rig_get_level(rig, RIG_VFO_CURR, RIG_LEVEL_RFPOWER, &back) != RIG_OK ||
            rig_power2mW(rig, &took, back.f, freq, mode) != RIG_OK)
          return "";
        n.reading.power = back.f;
        n.reading.power_w = took / 1000.0;
        // Differences under half a watt pass without a note. Asked for 5 W, a read-back of 4600 mW
        // is silent, while 4500 mW gives "The radio took 4.5 W."
        if (std::fabs(took / 1000.0 - asked) >= 0.5)
          *note = util::format("The radio took %g W.", std::round(took / 100.0) / 10);
        return "";
      },
      note);
}

// Only for a radio whose frequency cannot be read, so the operator's word never competes with a
// reading. Nothing is sent to the radio, so the answer is immediate.
Value HamlibRig::set_stated(Call& c) {
  if (caps().get_freq) throw CommandError("this radio reports its own frequency");
  take_stated(kept(), c.params, run_, now_s());
  save();
  changed();
  return Value::object();
}

Value HamlibRig::set_control(Call& c) {
  std::string id = need_text(c.params, "id", 64);
  const Value& value = field(c.params, "value");
  if (id == "tune") throw CommandError("a control that transmits is pressed, not set");
  const HamlibControl* ctl = nullptr;
  for (const HamlibControl& k : caps().controls)
    if (k.id == id) ctl = &k;
  if (!ctl) throw CommandError("no such control: " + util::cut_utf8(id, 40));
  std::optional<int> chosen;
  // The value must be one the control lists, in the form controls_answer() showed it; a switch
  // wants "on" or "off", not 1 or 0.
  for (const auto& [v, words] : ctl->values) {
    Value as = ctl->is_func ? Value(v ? "on" : "off") : Value(v);
    if (as == value) chosen = v;
  }
  if (!chosen) throw CommandError(std::string(control_label(id)) + " has no such setting");
  need_ready();
  not_while_keyed();
  // ctl points into news_, which the next take() replaces, so the job gets a copy.
  HamlibControl k = *ctl;
  int to = *chosen;
  auto note = std::make_shared<std::string>();
  return later(
      c,
      [k, to](RIG* rig, HamlibNews& n) -> std::string {
        int code;
        if (k.is_func) {
          code = rig_set_func(rig, RIG_VFO_CURR, k.setting, to);
        } else {
          value_t v{};
          v.i = to;
          code = rig_set_level(rig, RIG_VFO_CURR, k.setting, v);
        }
        if (code != RIG_OK) return "the radio refused: " + HamlibPort::error_text(code);
        // Read back on the next round of the controls; meanwhile it shows what was set.
        n.reading.controls[k.id] = to;
        return "";
      },
      note);
}

Value HamlibRig::press_control(Call& c) {
  std::string id = need_text(c.params, "id", 64);
  // Tells two refusals apart: a control that exists but has to be set, and an id the radio does
  // not have. Without set_ptt, "tune" is refused here as well.
  if (id != "tune" || !caps().set_ptt) {
    bool known = false;
    for (const HamlibControl& k : caps().controls) known = known || k.id == id;
    if (known) throw CommandError("a control that does not transmit is set");
    throw CommandError("no such control: " + util::cut_utf8(id, 40));
  }
  // The refusals come before any state changes, so a refused press leaves the last tune's closing
  // words standing.
  if (s_.tx_inhibited) throw CommandError("transmit is inhibited");
  if (tune_ != "off") throw CommandError("a tune is running already");
  if (!s_.radio_held_by.empty()) throw CommandError("the " + s_.radio_held_by + " is running");
  need_ready();
  not_while_keyed();
  int64_t serial = ++tune_serial_;
  tune_ = "waiting";
  tune_end_.clear();
  changed();
  std::weak_ptr<HamlibRig> me = shared_from_this();
  s_.after(kClearAirMs, [me, serial] {
    auto rig = me.lock();
    // A tune stopped or ended while waiting has raised the serial, and this timer must not key the
    // radio for it.
    if (!rig || serial != rig->tune_serial_ || rig->tune_ != "waiting") return;
    if (rig->s_.tx_inhibited || !rig->ready()) {
      rig->end_tune("The tune did not start: " + std::string(rig->s_.tx_inhibited
                                                                 ? "transmit is inhibited."
                                                                 : "the radio is not answering."));
      return;
    }
    // The 500 ms on top lets the timer below end a normal tune first; the worker's limit of 3500
    // ms acts only if that does not happen.
    rig->tune_ = "on_air";
    // The worker drops the key by itself past this, whatever becomes of the station.
    rig->port_->key(true, kTuneMs + 500);
    rig->changed();
  });
  // Booked at the press together with the first timer. If the tune did not start or was ended
  // early, the serial or the state no longer fits and nothing is done.
  s_.after(kClearAirMs + kTuneMs, [me, serial] {
    auto rig = me.lock();
    if (!rig || serial != rig->tune_serial_ || rig->tune_ != "on_air") return;
    // The last SWR in the news, taken while the tune was on the air. A value below 1 cannot be an
    // SWR, so the closing words then leave it out.
    double swr = rig->news_.reading.swr;
    rig->end_tune(rig->caps().get_swr && swr >= 1 ? util::format("The tune is done: SWR %.1f.", swr)
                                                  : std::string("The tune is done."));
  });
  return Value::object();
}

// The one way a tune ends, whether done, stopped, inhibited or unkeyed by the worker. The release
// is sent even if the key never went down, and raising the serial disarms timers still to come.
void HamlibRig::end_tune(const std::string& words) {
  port_->key(false, 0);
  tune_ = "off";
  ++tune_serial_;
  tune_end_ = words;
  changed();
}

Value HamlibRig::stop_control() {
  if (tune_ == "off") throw CommandError("no tune is running");
  end_tune("The tune was stopped.");
  return Value::object();
}

// --- the radio tests ---

void HamlibRig::key(bool on, int64_t limit_ms) {
  // Only keying is refused, and without an error to the caller. A release goes through in every
  // state, so nothing here can hold the key down.
  if (on && (s_.tx_inhibited || !ready())) return;
  port_->key(on, limit_ms);
}

// One try of each function the caps advertise. Reads only; a set only of the value just
// read, so nothing on the radio changes; PTT never (the key test does it on a tick). A try
// without a call is one the radio does not offer.
struct Try {
  std::string name;
  std::function<int(RIG*)> call;
};

// The list serves twice: measure_radio() runs it and model() takes only the names, so building it
// must not touch the radio. Order matters, as a set uses what the get before it stored. The
// readings sit behind shared pointers because the calls run after this function has returned.
std::vector<Try> tries(const HamlibCaps& c) {
  std::vector<Try> out;
  auto offered = [&](bool has, std::string name, std::function<int(RIG*)> call) {
    out.push_back({std::move(name), has ? std::move(call) : nullptr});
  };
  // What a set puts back: the reading just before it, when there was one.
  struct Read {
    bool ok = false;
    freq_t freq = 0;
    rmode_t mode = RIG_MODE_NONE;
    pbwidth_t width = 0;
    value_t value{};
    int on = 0;
  };
  // Notes whether the reading may be put back and passes the code on unchanged, so the get is
  // still judged by its own result.
  auto kept = [](int code, const std::shared_ptr<Read>& r) {
    r->ok = code == RIG_OK;
    return code;
  };
  auto f = std::make_shared<Read>();
  offered(c.get_freq, "get_freq",
          [=](RIG* rig) { return kept(rig_get_freq(rig, RIG_VFO_CURR, &f->freq), f); });
  // A radio that can set the frequency but not read it gets no set entry at all, since there is no
  // value to put back. The mode below follows the same rule.
  if (c.get_freq && c.set_freq)
    out.push_back({"set_freq (the same frequency)", [=](RIG* rig) {
                     // If the get failed, nothing is sent; the try is reported as failing with
                     // Hamlib's "not available".
                     return f->ok ? rig_set_freq(rig, RIG_VFO_CURR, f->freq) : -RIG_ENAVAIL;
                   }});
  else if (!c.set_freq)
    offered(false, "set_freq", nullptr);
  auto m = std::make_shared<Read>();
  offered(c.get_mode, "get_mode",
          [=](RIG* rig) { return kept(rig_get_mode(rig, RIG_VFO_CURR, &m->mode, &m->width), m); });
  if (c.get_mode && c.set_mode)
    out.push_back({"set_mode (the same mode and passband)", [=](RIG* rig) {
                     return m->ok ? rig_set_mode(rig, RIG_VFO_CURR, m->mode, m->width)
                                  : -RIG_ENAVAIL;
                   }});
  else if (!c.set_mode)
    offered(false, "set_mode", nullptr);
  // The VFO and split queries are simply missing when not offered, without a "not offered" entry.
  if (c.get_vfo)
    out.push_back({"get_vfo", [](RIG* rig) {
                     vfo_t vfo = RIG_VFO_NONE;
                     return rig_get_vfo(rig, &vfo);
                   }});
  if (c.get_split)
    out.push_back({"get_split_vfo", [](RIG* rig) {
                     split_t split = RIG_SPLIT_OFF;
                     vfo_t tx = RIG_VFO_NONE;
                     return rig_get_split_vfo(rig, RIG_VFO_CURR, &split, &tx);
                   }});
  offered(c.get_ptt, "get_ptt", [](RIG* rig) {
    ptt_t p = RIG_PTT_OFF;
    return rig_get_ptt(rig, RIG_VFO_CURR, &p);
  });
  if (!c.set_ptt) offered(false, "set_ptt", nullptr);

  // These levels and functions are listed as "not offered" when the radio lacks them; others it
  // lacks are passed over, which keeps the profile short.
  const setting_t wanted_levels[] = {
      RIG_LEVEL_RFPOWER,       RIG_LEVEL_STRENGTH, RIG_LEVEL_SWR, RIG_LEVEL_ALC,
      RIG_LEVEL_RFPOWER_METER, RIG_LEVEL_PREAMP,   RIG_LEVEL_ATT, RIG_LEVEL_AGC};
  const setting_t wanted_funcs[] = {RIG_FUNC_NB, RIG_FUNC_TUNER};
  auto wanted = [](const auto& list, setting_t s) {
    return std::find(std::begin(list), std::end(list), s) != std::end(list);
  };
  // Hamlib gives each setting one bit of a 64-bit mask, so every bit is tried. A bit without a
  // name is no setting and is skipped.
  for (int bit = 0; bit < 64; ++bit) {
    setting_t s = static_cast<setting_t>(1) << bit;
    const char* name = rig_strlevel(s);
    if (!name || !*name) continue;
    std::string n = name;
    bool get = (c.get_levels & s) != 0, set = (c.set_levels & s) != 0;
    if (!get && !set) {
      if (wanted(wanted_levels, s)) offered(false, "get_level " + n, nullptr);
      continue;
    }
    auto r = std::make_shared<Read>();
    if (get)
      out.push_back({"get_level " + n, [=](RIG* rig) {
                       return kept(rig_get_level(rig, RIG_VFO_CURR, s, &r->value), r);
                     }});
    // Meters and other read-only levels are kept from being written even if the set mask names
    // them.
    if (get && set && !(s & RIG_LEVEL_READONLY_LIST))
      out.push_back({"set_level " + n + " (the value read)", [=](RIG* rig) {
                       return r->ok ? rig_set_level(rig, RIG_VFO_CURR, s, r->value) : -RIG_ENAVAIL;
                     }});
  }
  for (int bit = 0; bit < 64; ++bit) {
    setting_t s = static_cast<setting_t>(1) << bit;
    const char* name = rig_strfunc(s);
    if (!name || !*name) continue;
    std::string n = name;
    bool get = (c.get_funcs & s) != 0, set = (c.set_funcs & s) != 0;
    if (!get && !set) {
      if (wanted(wanted_funcs, s)) offered(false, "get_func " + n, nullptr);
      continue;
    }
    // A new one for each setting, shared by its get and set, so one setting's value is never
    // written to another.
    auto r = std::make_shared<Read>();
    if (get)
      out.push_back({"get_func " + n, [=](RIG* rig) {
                       return kept(rig_get_func(rig, RIG_VFO_CURR, s, &r->on), r);
                     }});
    if (get && set)
      out.push_back({"set_func " + n + " (the state read)", [=](RIG* rig) {
                       return r->ok ? rig_set_func(rig, RIG_VFO_CURR, s, r->on) : -RIG_ENAVAIL;
                     }});
  }
  return out;
}

std::vector<CatFunction> measure_radio(RIG* rig, const HamlibCaps& c) {
  std::vector<CatFunction> out;
  // Runs in list order on the worker's thread. A failing try is recorded and the next one follows,
  // so one refusal does not cost the rest of the profile.
  for (const Try& t : tries(c)) {
    CatFunction f;
    f.name = t.name;
    f.measured = true;
    if (!t.call) {
      f.outcome = "not offered";
    } else {
      // Only the call is timed, which includes the radio's reply; a try that is not offered keeps
      // no time.
      auto t0 = std::chrono::steady_clock::now();
      int code = t.call(rig);
      f.ms = since_ms(t0);
      f.ok = code == RIG_OK;
      f.outcome = f.ok ? "works" : "fails";
      f.error = f.ok ? "" : HamlibPort::error_text(code);
    }
    out.push_back(f);
  }
  return out;
}

RigModel HamlibRig::model() {
  const HamlibCaps& c = caps();
  const RigOption& o = s_.opt.rig;
  RigModel m;
  m.radio_name = c.name.empty() ? ini_ : c.name;
  m.rig_file = ini_;
  // Said as it is reached: only a serial line has a speed.
  bool network = o.kind == RigOption::Kind::rigctld || o.model == 2;
  m.port = network            ? "rigctld at " + o.device
           : o.device.empty() ? std::string("Hamlib's dummy rig (no port)")
                              : o.device;
  // A network link reports 0. On a serial line the configured speed wins, and the model's own from
  // the caps fills in when none was given.
  m.baud = network ? 0 : o.baud > 0 ? o.baud : c.baud;
  m.measured = true;
  if (!ready()) m.unavailable = news_.error.empty() ? "The radio is not open yet." : news_.error;
  // What the profile will try, for its plan: one entry per advertised function.
  for (const Try& t : tries(c)) {
    if (!t.call) continue;
    CatFunction f;
    f.name = t.name;
    m.functions.push_back(f);
  }
  // The meter readings of the self test come from the operator: Pellix plays no tones
  // through a real radio's sound card here, so a meter it read would judge nothing.
  m.can_read_meter = false;
  m.can_lower_power = c.set_power;
  m.can_read_power = c.get_power;
  // A missing or zero minimum in the caps becomes 1 W.
  m.power_min_w = c.min_power_w > 0 ? c.min_power_w : 1;
  m.low_hz = 300;
  m.high_hz = 2700;
  m.howto = {{"Meter", "Set the radio's meter to its power (Po) or ALC and read it yourself."}};
  // Descriptions for the plan; nothing is keyed here.
  if (c.set_ptt) {
    m.key_on.name = "key the radio";
    m.key_on.sent = "rig_set_ptt(ON)";
    m.key_off.name = "release the key";
    m.key_off.sent = "rig_set_ptt(OFF)";
  }
  return m;
}

bool HamlibRig::measure(std::function<void(std::vector<CatFunction>)> done) {
  // Shared by the job, which fills it on the worker, and the completion, which reads it on the
  // loop once the job is over.
  auto results = std::make_shared<std::vector<CatFunction>>();
  std::weak_ptr<HamlibRig> me = shared_from_this();
  SimStation::Impl* s = &s_;
  port_->run(
      [results](RIG* rig, HamlibNews& n) -> std::string {
        *results = measure_radio(rig, n.caps);
        return "";
      },
      [s, me, results, done](const std::string& error) {
        s->post([me, results, done, error] {
          // With the rig gone, done is not called at all, so a caller must not rely on it for its
          // own clean-up.
          if (!me.lock()) return;
          // A job that ended in an error is turned into a failing entry, so the caller gets a
          // reason in the same form as any other result.
          if (!error.empty()) {
            CatFunction f;
            f.name = "open the radio";
            f.measured = true;
            f.outcome = "fails";
            f.ok = false;
            f.error = error;
            results->push_back(f);
          }
          done(*results);
        });
      });
  return true;
}

Value HamlibRig::finding() {
  // Opening is not yet a fault, so it raises no finding, just like a ready radio. Any other state
  // gives one whose id carries the state's name.
  if (news_.state == CatState::ready || news_.state == CatState::opening) return nullptr;
  return Value{{"id", std::string("cat_") + cat_state_name(news_.state)},
               {"severity", "warning"},
               {"hint", news_.error}};
}

}  // namespace

std::shared_ptr<RigBackend> make_hamlib_rig(SimStation::Impl& s) {
  // make_shared comes first because start() takes a weak pointer to the object, which works only
  // once a shared owner exists.
  auto rig = std::make_shared<HamlibRig>(s);
  rig->start();
  return rig;
}

}  // namespace pellix::station

// What load_hamlib_rig looks up.
extern "C" __attribute__((visibility("default"))) void pellix_make_hamlib_rig(
    pellix::station::SimStation::Impl* s, std::shared_ptr<pellix::station::RigBackend>* out) {
  *out = pellix::station::make_hamlib_rig(*s);
}
