/*
 * Drives a radio through Hamlib from one worker thread, which owns the rig handle and the running
 * picture in state_. Callers leave a job, a PTT wish or a stop under mu_ and wake the worker. Each
 * pass of loop() opens the radio if it is away, runs queued jobs, settles PTT and polls when
 * readings are due. Replies to PTT and polling calls pass through answered(), whose time stamp
 * decides when the radio counts as silent and is closed for a new try. mu_ is not held during a
 * CAT call, so run() and key() do not wait for a slow radio.
 */
#include "hamlib_port.h"

#include <fcntl.h>
#include <grp.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>

#include "pellix/util.h"

namespace pellix::station {

namespace {

constexpr int kCallTimeoutMs = 1000;   // Hamlib's wait for one reply
constexpr int64_t kPollMs = 500;       // the readings, while the radio answers
constexpr int64_t kControlsMs = 2000;  // the radio's own controls, while it is idle
constexpr int64_t kSilentMs = 3000;    // no reply this long: the radio is not answering
constexpr int64_t kBackoffMinMs = 500;
constexpr int64_t kBackoffMaxMs = 8000;

// Hamlib prints its debug trail by default; the station's log has what matters.
int quiet(enum rig_debug_level_e, rig_ptr_t, const char*, va_list) { return 0; }

// The group that owns a serial port, for the operator to join.
std::string group_of(const std::string& path) {
  struct stat st {};
  // A path that cannot be examined, or a group id without a name, falls back to dialout, so the
  // operator's hint still names a group.
  if (stat(path.c_str(), &st) != 0) return "dialout";
  if (group* g = getgrgid(st.st_gid)) return g->gr_name;
  return "dialout";
}

// Model 2 counts as networked whatever its kind: its device is then shown as a rigctld address,
// and the serial port check in open_radio() is skipped.
bool is_network(const RigOption& t) { return t.kind == RigOption::Kind::rigctld || t.model == 2; }

}  // namespace

const char* cat_state_name(CatState s) {
  switch (s) {
    case CatState::opening:
      return "opening";
    case CatState::ready:
      return "ready";
    case CatState::no_device:
      return "no_device";
    case CatState::no_permission:
      return "no_permission";
    case CatState::not_answering:
      return "not_answering";
    case CatState::garbled:
      return "garbled";
    case CatState::failed:
      return "failed";
  }
  return "failed";
}

// Sorts an errno from open() into a state and a text for the operator. An errno not listed here
// gives nullopt, and open_radio() then lets Hamlib try the port and report its own error.
std::optional<PortFault> port_fault(const std::string& path, int err) {
  if (err == ENOENT || err == ENODEV || err == ENXIO)
    return PortFault{CatState::no_device,
                     "No such device: " + path +
                         ". Is the radio plugged in and switched on, and is this its port?"};
  if (err == EACCES || err == EPERM) {
    std::string g = group_of(path);
    return PortFault{CatState::no_permission, "Permission denied on " + path + ": join the group " +
                                                  g + " (sudo usermod -aG " + g +
                                                  " $USER), then log in again."};
  }
  if (err == EBUSY)
    return PortFault{CatState::failed, path + " is in use by another program: close it first."};
  return std::nullopt;
}

// Takes a code of either sign, since Hamlib returns its errors negated: -RIG_ETIMEOUT and
// RIG_ETIMEOUT give the same words. A code not listed is printed with the sign it came with.
std::string HamlibPort::error_text(int code) {
  switch (code < 0 ? -code : code) {
    case RIG_OK:
      return "";
    case RIG_EINVAL:
      return "invalid parameter";
    case RIG_ECONF:
      return "invalid configuration";
    case RIG_ENOMEM:
      return "out of memory";
    case RIG_ENIMPL:
      return "not implemented";
    case RIG_ETIMEOUT:
      return "communication timed out";
    case RIG_EIO:
      return "I/O error";
    case RIG_EINTERNAL:
      return "internal Hamlib error";
    case RIG_EPROTO:
      return "protocol error";
    case RIG_ERJCTED:
      return "command rejected by the radio";
    case RIG_ETRUNC:
      return "argument truncated";
    case RIG_ENAVAIL:
      return "not available";
    case RIG_ENTARGET:
      return "VFO not targetable";
    case RIG_EVFO:
      return "invalid VFO";
    case RIG_EDOM:
      return "argument out of domain";
    case RIG_EPOWER:
      return "the radio is not powered on";
    default:
      return util::format("Hamlib error %d", code);
  }
}

HamlibPort::HamlibPort(RigOption target, std::function<void(const HamlibNews&)> news)
    : target_(std::move(target)), news_(std::move(news)) {
  rig_set_debug(RIG_DEBUG_NONE);
  rig_set_debug_callback(quiet, nullptr);
  // Started last, once the members are set and Hamlib's debug output is quiet, because loop() uses
  // them at once.
  worker_ = std::thread([this] { loop(); });
}

HamlibPort::~HamlibPort() { stop(); }

void HamlibPort::stop() {
  {
    std::lock_guard lock(mu_);
    // A second call, such as the destructor's after an explicit stop(), finds the worker already
    // joined and has nothing to do.
    if (stopping_ && !worker_.joinable()) return;
    stopping_ = true;
    // With the wish withdrawn here, a pass still under way can already unkey in mind_ptt(), before
    // loop() reaches its own shutdown steps.
    want_ptt_ = false;
  }
  cv_.notify_all();
  if (worker_.joinable()) worker_.join();
}

void HamlibPort::run(Job job, Done done) {
  {
    std::lock_guard lock(mu_);
    jobs_.emplace_back(std::move(job), std::move(done));
  }
  cv_.notify_all();
}

// Records the wish and its deadline only; mind_ptt() on the worker makes the CAT call. Calling it
// with on while the radio is keyed moves the deadline without sending PTT again. For example, a
// limit of 10000 given at 50000 ends at 60000, and a second one given at 55000 moves the end to
// 65000.
void HamlibPort::key(bool on, int64_t limit_ms) {
  {
    std::lock_guard lock(mu_);
    want_ptt_ = on;
    ptt_until_ms_ = on ? now_ms() + limit_ms : 0;
  }
  cv_.notify_all();
}

int64_t HamlibPort::now_ms() const {
  using namespace std::chrono;
  // A steady clock, so setting the computer's time neither cuts a keying short nor stretches it.
  return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

bool HamlibPort::silent_for(int64_t ms) const { return now_ms() - last_answer_ > ms; }

// Takes the result of a CAT call and keeps two things current: the time of the last reply, which
// silent_for() measures from, and the move between ready and garbled. A refusal such as
// -RIG_ERJCTED refreshes the time but leaves the state alone.
void HamlibPort::answered(int code) {
  // Any reply, even a refusal, shows the radio is there; a timeout or a lost link does not.
  if (code != -RIG_ETIMEOUT && code != -RIG_EIO) last_answer_ = now_ms();
  // Garbled replies still count as a sign of life, so they change the state without closing the
  // radio. The next RIG_OK brings it back to ready and clears the error.
  if (code == -RIG_EPROTO && state_.state == CatState::ready) {
    state_.state = CatState::garbled;
    state_.error =
        "The radio's answers are garbled: check the line speed of its CAT port (the radio's "
        "CAT baud setting and the one after --rig) and that no other program uses the port.";
  } else if (code == RIG_OK && state_.state != CatState::ready) {
    state_.state = CatState::ready;
    state_.error.clear();
  }
}

// Runs with mu_ not held, so the callback may call run() or key(). It must not call stop(), which
// would have the worker join itself.
void HamlibPort::publish() { news_(state_); }

// Builds the caps in a local and replaces state_.caps in one move at the end, so nothing from an
// earlier read lingers. It runs once on the fresh handle, so a model's abilities are known before
// the radio answers, and again after each successful open.
void HamlibPort::read_caps(bool opened) {
  HamlibCaps c;
  c.known = true;
  const rig_caps* k = rig_->caps;
  c.name = std::string(k->mfg_name ? k->mfg_name : "") + " " + (k->model_name ? k->model_name : "");
  if (is_network(target_)) c.name = "rigctld at " + target_.device;
  c.get_freq = k->get_freq != nullptr;
  c.set_freq = k->set_freq != nullptr;
  c.get_mode = k->get_mode != nullptr;
  c.set_mode = k->set_mode != nullptr;
  c.get_vfo = k->get_vfo != nullptr;
  c.get_split = k->get_split_vfo != nullptr;
  // Taken from the handle and not from the model's caps, so a ptt_type set in open_radio() counts.
  // PTT can be read back only where it is keyed by CAT; with another keying line, get_ptt stays
  // false.
  ptt_type_t ptt = rig_->state.pttport.type.ptt;
  c.set_ptt = ptt != RIG_PTT_NONE;
  c.get_ptt = k->get_ptt != nullptr && (ptt == RIG_PTT_RIG || ptt == RIG_PTT_RIG_MICDATA);
  // rig_state holds the caps, and for rigctld the radio's own once it is open.
  const rig_state& st = rig_->state;
  c.get_levels = st.has_get_level;
  c.set_levels = st.has_set_level;
  c.get_funcs = st.has_get_func;
  c.set_funcs = st.has_set_func;
  c.get_power = rig_has_get_level(rig_, RIG_LEVEL_RFPOWER) != 0;
  c.set_power = rig_has_set_level(rig_, RIG_LEVEL_RFPOWER) != 0;
  c.get_swr = rig_has_get_level(rig_, RIG_LEVEL_SWR) != 0;
  c.get_alc = rig_has_get_level(rig_, RIG_LEVEL_ALC) != 0;
  c.get_po = rig_has_get_level(rig_, RIG_LEVEL_RFPOWER_METER) != 0;
  c.get_strength = rig_has_get_level(rig_, RIG_LEVEL_STRENGTH) != 0;
  if (k->port_type == RIG_PORT_SERIAL) c.baud = rig_->state.rigport.parm.serial.rate;
  c.modes = st.mode_list;
  // A model that gives no overall mode list gets the union of the modes in its receive ranges.
  if (c.modes == 0) {
    for (int i = 0; i < HAMLIB_FRQRANGESIZ && !RIG_IS_FRNG_END(st.rx_range_list[i]); ++i)
      c.modes |= st.rx_range_list[i].modes;
  }
  for (int i = 0; i < HAMLIB_FRQRANGESIZ && !RIG_IS_FRNG_END(st.rx_range_list[i]); ++i)
    c.ranges.emplace_back(st.rx_range_list[i].startf, st.rx_range_list[i].endf);
  for (int i = 0; i < HAMLIB_FRQRANGESIZ && !RIG_IS_FRNG_END(st.tx_range_list[i]); ++i) {
    // Hamlib gives range powers in milliwatts: 5000 becomes 5 W. Ranges with a low power of zero
    // are passed over, since zero in min_power_w means none found yet.
    double w = st.tx_range_list[i].low_power / 1000.0;
    if (w > 0 && (c.min_power_w == 0 || w < c.min_power_w)) c.min_power_w = w;
  }

  auto level = [&](const char* id, setting_t s, std::vector<std::pair<int, std::string>> v) {
    HamlibControl ctl{
        id,          false, s, rig_has_get_level(rig_, s) != 0, rig_has_set_level(rig_, s) != 0,
        std::move(v)};
    // A level with a single value offers no choice: a radio without preamps has only "off" in its
    // list, so no preamp control appears.
    if (ctl.can_set && ctl.values.size() > 1) c.controls.push_back(ctl);
  };
  auto func = [&](const char* id, setting_t s) {
    HamlibControl ctl{id,
                      true,
                      s,
                      rig_has_get_func(rig_, s) != 0,
                      rig_has_set_func(rig_, s) != 0,
                      {{0, "off"}, {1, "on"}}};
    if (ctl.can_set) c.controls.push_back(ctl);
  };
  func("tuner", RIG_FUNC_TUNER);
  std::vector<std::pair<int, std::string>> pre = {{0, "off"}}, att = {{0, "off"}};
  // The list ends at its first zero: 10, 20, 0 gives "off", "10 dB" and "20 dB". The bound covers
  // a list that fills the whole array.
  for (int i = 0; i < HAMLIB_MAXDBLSTSIZ && st.preamp[i] != 0; ++i)
    pre.emplace_back(st.preamp[i], util::format("%d dB", st.preamp[i]));
  for (int i = 0; i < HAMLIB_MAXDBLSTSIZ && st.attenuator[i] != 0; ++i)
    att.emplace_back(st.attenuator[i], util::format("%d dB", st.attenuator[i]));
  level("preamp", RIG_LEVEL_PREAMP, pre);
  level("att", RIG_LEVEL_ATT, att);
  level("agc", RIG_LEVEL_AGC,
        {{RIG_AGC_OFF, "off"},
         {RIG_AGC_FAST, "fast"},
         {RIG_AGC_MEDIUM, "mid"},
         {RIG_AGC_SLOW, "slow"}});
  func("nb", RIG_FUNC_NB);
  c.opened = opened;
  state_.caps = std::move(c);
}

// Makes one attempt to open the radio and leaves the outcome in state_; loop() decides when to try
// again. The handle is kept when the serial check fails, since Hamlib has not used it yet, but is
// thrown away when rig_open() fails.
bool HamlibPort::open_radio() {
  const std::string& path = target_.device;
  if (!rig_) {
    rig_ = rig_init(static_cast<rig_model_t>(target_.model));
    if (!rig_) {
      state_.state = CatState::failed;
      state_.error = util::format("Hamlib has no radio model %d: see `rigctl -l` for the list.",
                                  target_.model);
      return false;
    }
    auto conf = [&](const char* name, const std::string& value) {
      rig_set_conf(rig_, rig_token_lookup(rig_, name), value.c_str());
    };
    if (!path.empty()) conf("rig_pathname", path);
    if (target_.baud > 0) conf("serial_speed", std::to_string(target_.baud));
    conf("timeout", std::to_string(kCallTimeoutMs));
    // With no retries, a command to a silent radio gives up after its one timeout, which keeps the
    // worker free for an unkey or a stop.
    conf("retry", "0");
    // Hamlib's dummy rig has no keying line of its own: it is keyed by command, like CAT.
    if (target_.model == RIG_MODEL_DUMMY) conf("ptt_type", "RIG");
    // Once read from the open radio, its caps stay while it is away.
    if (!state_.caps.opened) read_caps(false);
  }
  // A serial port that is missing or closed to us says so before Hamlib tries it.
  bool serial = !is_network(target_) && !path.empty();
  if (serial) {
    // A trial open that is closed straight away. O_NONBLOCK keeps it from waiting for a carrier
    // signal, and O_NOCTTY keeps the port from becoming the process's controlling terminal.
    int fd = ::open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    // Saved before close(), which may change errno.
    int err = errno;
    if (fd >= 0) ::close(fd);
    if (auto fault = fd < 0 ? port_fault(path, err) : std::nullopt) {
      state_.state = fault->state;
      state_.error = fault->text;
      return false;
    }
  }
  int code = rig_open(rig_);
  if (code != RIG_OK) {
    rig_cleanup(rig_);  // each try starts from a fresh handle
    rig_ = nullptr;
    // The order matters: a garbled reply is reported as such even over the network, and any other
    // network failure means that rigctld is not answering. Only a directly attached radio can
    // reach the last two cases.
    if (code == -RIG_EPROTO) {
      state_.state = CatState::garbled;
      state_.error = "The radio's answer was garbled: check the line speed (" +
                     (target_.baud > 0 ? std::to_string(target_.baud) + " baud"
                                       : std::string("the model's own")) +
                     ") and that no other program uses the port.";
    } else if (is_network(target_)) {
      state_.state = CatState::not_answering;
      state_.error =
          "rigctld at " + path + " is not answering (" + error_text(code) + "): is it running?";
    } else if (code == -RIG_ETIMEOUT || code == -RIG_EPOWER) {
      state_.state = CatState::not_answering;
      state_.error = "The radio is not answering on " + (path.empty() ? "its port" : path) +
                     ": is it switched on, and is its CAT speed the one Pellix uses?";
    } else {
      state_.state = CatState::failed;
      state_.error = "Hamlib could not open the radio: " + error_text(code) + ".";
    }
    return false;
  }
  // Every reading comes from the radio, never from Hamlib's memory of it.
  rig_set_cache_timeout_ms(rig_, HAMLIB_CACHE_ALL, 0);
  open_ = true;
  read_caps(true);
  // Opening counts as a reply, so the radio gets the full silence limit from here and is not
  // judged by a stamp from before it went away.
  last_answer_ = now_ms();
  state_.state = CatState::ready;
  state_.error.clear();
  return true;
}

void HamlibPort::close_radio() {
  if (!open_) return;
  // A last try at unkeying. mind_ptt() has normally sent the unkey before this, so it is repeated
  // here only when that one failed. must_unkey_ is left set, so the debt is settled after the next
  // open.
  if (ptt_sent_ || must_unkey_) rig_set_ptt(rig_, RIG_VFO_CURR, RIG_PTT_OFF);
  rig_close(rig_);
  // A fresh handle for the next open: Hamlib keeps state of the last one in it.
  rig_cleanup(rig_);
  rig_ = nullptr;
  open_ = false;
  // What it said is no longer known; the panel shows the radio lost, not its last words.
  state_.reading.ptt = false;
}

// Reads what the caps allow, one call at a time, into state_.reading. A failed read leaves the
// previous value in place. After most calls gone() decides whether to go on, so a round may end
// half way and the next one starts again from the frequency.
void HamlibPort::poll_readings() {
  HamlibReading& r = state_.reading;
  const HamlibCaps& c = state_.caps;
  auto ok = [&](int code) {
    answered(code);
    return code == RIG_OK;
  };
  // A silent radio ends the round (the rest would wait as long), and so does a change that
  // came in meanwhile: the operator's press goes before the readings.
  auto gone = [this](int code) {
    if (code == -RIG_ETIMEOUT || code == -RIG_EIO) return true;
    std::lock_guard lock(mu_);
    // A PTT wish that differs from what was sent counts as waiting work, so keying and unkeying
    // are not held up by the rest of the round.
    return !jobs_.empty() || want_ptt_ != ptt_sent_;
  };
  int code = RIG_OK;
  if (c.get_freq) {
    freq_t f = 0;
    code = rig_get_freq(rig_, RIG_VFO_CURR, &f);
    if (ok(code)) r.freq_hz = f;
    if (gone(code)) return;
  }
  if (c.get_mode) {
    rmode_t m = RIG_MODE_NONE;
    pbwidth_t w = 0;
    code = rig_get_mode(rig_, RIG_VFO_CURR, &m, &w);
    if (ok(code)) {
      r.mode = m;
      r.width_hz = w;
    }
    if (gone(code)) return;
  }
  if (c.get_ptt) {
    ptt_t p = RIG_PTT_OFF;
    code = rig_get_ptt(rig_, RIG_VFO_CURR, &p);
    if (ok(code)) r.ptt = p != RIG_PTT_OFF;
    if (gone(code)) return;
  }
  auto get_level = [&](setting_t s, value_t& v) {
    code = rig_get_level(rig_, RIG_VFO_CURR, s, &v);
    return ok(code);
  };
  value_t v{};
  if (c.get_power && get_level(RIG_LEVEL_RFPOWER, v)) {
    r.power = v.f;
    unsigned int mw = 0;
    // The radio reports power as a fraction, and Hamlib turns it into milliwatts for a frequency
    // and mode: 50000 gives 50 W. Until those two are read, 14 MHz and USB stand in. A failed
    // conversion gives -1, the mark for not read.
    r.power_w = rig_power2mW(rig_, &mw, v.f, r.freq_hz > 0 ? r.freq_hz : 14e6,
                             r.mode ? r.mode : RIG_MODE_USB) == RIG_OK
                    ? mw / 1000.0
                    : -1;
  }
  if (gone(code)) return;
  // Either our own PTT or the radio's report counts, so a radio keyed at its microphone also shows
  // its transmit meters. Signal strength is read only while receiving.
  bool keyed = ptt_sent_ || r.ptt;
  if (keyed) {
    if (c.get_swr && get_level(RIG_LEVEL_SWR, v)) r.swr = v.f;
    if (c.get_alc && get_level(RIG_LEVEL_ALC, v)) r.alc = v.f;
    if (c.get_po && get_level(RIG_LEVEL_RFPOWER_METER, v)) r.po = v.f;
  } else if (c.get_strength && get_level(RIG_LEVEL_STRENGTH, v)) {
    r.strength_db = v.i;
  }
  if (gone(code)) return;
  // The radio's own controls: queries only, while it is idle, at most one round every 2 s.
  if (!keyed && now_ms() - last_controls_ >= kControlsMs) {
    // Stamped before the round, so one that is cut short also waits the full interval and cannot
    // crowd out the main readings.
    last_controls_ = now_ms();
    for (const HamlibControl& ctl : c.controls) {
      if (!ctl.can_get) continue;
      if (ctl.is_func) {
        int on = 0;
        code = rig_get_func(rig_, RIG_VFO_CURR, ctl.setting, &on);
        if (ok(code)) r.controls[ctl.id] = on ? 1 : 0;
      } else if (get_level(ctl.setting, v)) {
        r.controls[ctl.id] = v.i;
      }
      if (gone(code)) return;
    }
  }
}

// PTT as the station wants it, within its time, and off whenever CAT went quiet.
void HamlibPort::mind_ptt() {
  bool want;
  int64_t until;
  {
    std::lock_guard lock(mu_);
    want = want_ptt_;
    until = ptt_until_ms_;
  }
  std::string why;
  // A wish whose time is up before PTT went out is dropped here as well: nothing is keyed, and no
  // note is written. If both reasons hold, the note gives the silence.
  if (want && now_ms() >= until) why = "the longest tune or test time ran out";
  if (want && ptt_sent_ && silent_for(kSilentMs)) why = "the radio stopped answering CAT";
  if (!why.empty()) {
    want = false;
    std::lock_guard lock(mu_);
    want_ptt_ = false;
  }
  if (want && !ptt_sent_) {
    if (!state_.caps.set_ptt) return;
    int code = rig_set_ptt(rig_, RIG_VFO_CURR, RIG_PTT_ON);
    answered(code);
    if (code == RIG_OK) {
      ptt_sent_ = true;
      state_.keyed = true;
      state_.keyed_since_ms = now_ms();
      state_.unkey_note.clear();
    }
    return;
  }
  if (!want && (ptt_sent_ || must_unkey_)) {
    // Only an unkeying the worker decided on leaves a note and counts in unkeys; an off asked for
    // through key() does neither.
    if (ptt_sent_ && !why.empty()) {
      state_.unkey_note = "Pellix unkeyed the radio: " + why + ".";
      ++state_.unkeys;
    }
    // Cleared before the call, whatever the radio answers. From here a failed unkey lives on in
    // must_unkey_, and unkey_owed tells the owner that the radio may still be transmitting.
    ptt_sent_ = false;
    state_.keyed = false;
    state_.keyed_since_ms = 0;
    // Owed until the radio takes it: a silent radio gets it again when it answers.
    int code = rig_set_ptt(rig_, RIG_VFO_CURR, RIG_PTT_OFF);
    answered(code);
    must_unkey_ = code != RIG_OK;
    state_.unkey_owed = must_unkey_;
  }
}

void HamlibPort::loop() {
  publish();
  while (true) {
    {
      std::unique_lock lock(mu_);
      if (stopping_) break;
    }
    if (!open_) {
      // A keying asked for while the radio is away is dropped, never kept for later.
      {
        std::lock_guard lock(mu_);
        if (want_ptt_ && !ptt_sent_) want_ptt_ = false;
      }
      if (now_ms() >= next_open_) {
        CatState before = state_.state;
        if (open_radio()) {
          backoff_ms_ = 0;
          // Makes the first readings due in this same pass.
          last_poll_ = 0;
        } else {
          // The wait doubles with each failure: 0 is raised to 500, then come 1000, 2000, 4000 and
          // 8000 ms, where it stays.
          backoff_ms_ = std::clamp(backoff_ms_ * 2, kBackoffMinMs, kBackoffMaxMs);
          next_open_ = now_ms() + backoff_ms_;
        }
        // A retry that fails in the same state as before sends no news, so an absent radio does
        // not flood the owner.
        if (before != state_.state || open_) publish();
      }
    }
    if (open_) {
      // Jobs first, in order: a job that waits behind a poll would wait for the radio twice.
      while (true) {
        std::pair<Job, Done> job;
        {
          std::lock_guard lock(mu_);
          // Jobs are taken one at a time with the lock released while each runs, so others can be
          // queued meanwhile. On a stop the rest stay queued and are answered after the loop.
          if (jobs_.empty() || stopping_) break;
          job = std::move(jobs_.front());
          jobs_.pop_front();
        }
        std::string error = job.first(rig_, state_);
        publish();
        job.second(error);
      }
      mind_ptt();
      if (now_ms() - last_poll_ >= kPollMs) {
        last_poll_ = now_ms();
        poll_readings();
        state_.last_answer_ms = static_cast<double>(last_answer_);
        if (silent_for(kSilentMs)) {
          mind_ptt();  // unkeys (or owes it) before the radio is let go
          state_.state = CatState::not_answering;
          state_.error = is_network(target_) ? "rigctld at " + target_.device + " is not answering."
                                             : "The radio is not answering: is it switched on?";
          close_radio();
          // The first try to reopen comes 500 ms after the loss; if that fails, the doubling
          // continues with 1000 ms.
          next_open_ = now_ms() + kBackoffMinMs;
          backoff_ms_ = kBackoffMinMs;
        }
        publish();
      }
    } else {
      // Jobs for a radio that is away are answered at once with why.
      std::deque<std::pair<Job, Done>> refused;
      {
        std::lock_guard lock(mu_);
        // Swapped out so that done runs without mu_: a callback that queues another job would
        // otherwise lock the same mutex twice.
        refused.swap(jobs_);
      }
      for (auto& [job, done] : refused)
        done(state_.error.empty() ? "the radio is not open" : state_.error);
    }
    std::unique_lock lock(mu_);
    // Sleeps until the next poll or the next open attempt: a poll begun 400 ms ago leaves 100 ms.
    // A keyed radio also wakes the worker at its deadline, and 250 ms is the longest sleep in any
    // case. A job, a stop or a changed PTT wish ends it early.
    int64_t wait = open_ ? std::max<int64_t>(0, last_poll_ + kPollMs - now_ms())
                         : std::max<int64_t>(0, next_open_ - now_ms());
    if (want_ptt_ && ptt_sent_)
      wait = std::min<int64_t>(wait, std::max<int64_t>(0, ptt_until_ms_ - now_ms()));
    cv_.wait_for(lock, std::chrono::milliseconds(std::min<int64_t>(wait, 250)),
                 [&] { return stopping_ || !jobs_.empty() || want_ptt_ != ptt_sent_; });
  }
  // Stopping: the transmitter is never left keyed behind us.
  if (open_) {
    {
      std::lock_guard lock(mu_);
      want_ptt_ = false;
    }
    // Sends the unkey if PTT is on or an unkey is owed. It has to come before close_radio(), which
    // gives up the handle.
    mind_ptt();
    close_radio();
  }
  std::deque<std::pair<Job, Done>> left;
  {
    std::lock_guard lock(mu_);
    left.swap(jobs_);
  }
  for (auto& [job, done] : left) done("the station is stopping");
  // A handle can be left here when the radio was never opened, because the serial check in
  // open_radio() failed and kept it. After close_radio() it is already null.
  if (rig_) rig_cleanup(rig_);
  rig_ = nullptr;
  state_.keyed = false;
  // The last news, sent after the leftover jobs have been answered; it tells the owner that PTT is
  // no longer held.
  publish();
}

}  // namespace pellix::station
