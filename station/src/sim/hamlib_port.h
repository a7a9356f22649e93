// A real radio through Hamlib, on a worker thread of its own: every CAT call (open, poll,
// set, key) runs there with Hamlib's own timeout, so a radio that is off, gone or garbled
// never holds up the station. The worker opens the radio again with backoff, polls its
// readings, runs the station's jobs in order, and keeps the transmitter safe: a keyed radio
// is unkeyed when its time is up, when CAT stops answering, and when the worker stops.
// What it learns goes out through `news`, called on the worker thread.
#pragma once

#include <hamlib/rig.h>

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "pellix/station/client.h"

namespace pellix::station {

// Where the port stands, as the windows show it.
enum class CatState {
  opening,        // not open yet
  ready,          // answering
  no_device,      // the serial port does not exist (unplugged, or another name)
  no_permission,  // the port exists but this user may not open it
  not_answering,  // timeouts, or rigctld gone: the radio is off or away
  garbled,        // answers that Hamlib cannot read (line speed, another program)
  failed,         // anything else Hamlib refused, and no such model
};
const char* cat_state_name(CatState s);

// What a serial port that would not open (errno `err`) means for the operator; none when the
// error is not about the port itself.
struct PortFault {
  CatState state;
  std::string text;
};
std::optional<PortFault> port_fault(const std::string& path, int err);

// A control of the radio that Hamlib reaches as a function or a level.
struct HamlibControl {
  std::string id;  // "tuner", "preamp", "att", "agc", "nb"
  bool is_func = false;
  setting_t setting = 0;
  bool can_get = false, can_set = false;
  std::vector<std::pair<int, std::string>> values;  // a level's values and their words
};

// What the model's caps say it can do (refined from the radio's own once it is open).
struct HamlibCaps {
  bool known = false;   // Hamlib has this model
  bool opened = false;  // read from the open radio (rigctld's are the remote radio's own)
  std::string name;     // "Hamlib Dummy"
  bool get_freq = false, set_freq = false, get_mode = false, set_mode = false;
  bool get_ptt = false, set_ptt = false, get_vfo = false, get_split = false;
  bool get_power = false, set_power = false;
  bool get_swr = false, get_alc = false, get_po = false, get_strength = false;
  setting_t get_levels = 0, set_levels = 0, get_funcs = 0, set_funcs = 0;
  rmode_t modes = 0;
  std::vector<std::pair<double, double>> ranges;  // receive ranges, Hz
  double min_power_w = 0;                         // the lowest of the transmit ranges
  int baud = 0;                                   // a serial port's line speed; 0 none
  std::vector<HamlibControl> controls;
};

// The radio's latest readings; a field the radio did not give is left at its mark.
struct HamlibReading {
  double freq_hz = 0;  // 0: not read
  rmode_t mode = RIG_MODE_NONE;
  long width_hz = 0;
  double power = -1;  // RFPOWER, 0 to 1; -1 not read
  double power_w = -1;
  bool ptt = false;                     // the radio says it transmits
  double swr = 0, alc = -1, po = -1;    // while keyed
  int strength_db = -1000;              // relative to S9; -1000 not read
  std::map<std::string, int> controls;  // by control id: a function's 0/1, a level's value
};

struct HamlibNews {
  CatState state = CatState::opening;
  std::string error;  // for the operator: what is wrong and what to do
  HamlibCaps caps;
  HamlibReading reading;
  bool keyed = false;          // we hold PTT on
  int64_t keyed_since_ms = 0;  // on the system clock
  std::string unkey_note;      // why the worker unkeyed by itself ("" none)
  int64_t unkeys = 0;          // how many times it did
  bool unkey_owed = false;     // an unkey the radio has not taken yet (it may still transmit)
  double last_answer_ms = 0;   // the last CAT reply's time, in ms
};

// One CAT call of a job: its name, what it gave, its error and its time.
struct CatCall {
  std::string name;   // "get_freq"
  int code = RIG_OK;  // Hamlib's code (0 ok, negative an error)
  double ms = 0;
};

class HamlibPort {
 public:
  // A job for the open radio; it returns "" or its error text for the operator. What it
  // reads back it may note in `news` (the readings), which go out before its `done`.
  using Job = std::function<std::string(RIG* rig, HamlibNews& news)>;
  using Done = std::function<void(const std::string& error)>;

  HamlibPort(RigOption target, std::function<void(const HamlibNews&)> news);
  ~HamlibPort();  // unkeys, closes the radio, joins the worker
  HamlibPort(const HamlibPort&) = delete;
  HamlibPort& operator=(const HamlibPort&) = delete;

  // Runs `job` once the radio is open, after the jobs before it; `done` runs on the worker
  // (the owner posts it home). A radio that is not open answers `done` with the reason.
  void run(Job job, Done done);
  // PTT by command, on for at most limit_ms; off at once.
  void key(bool on, int64_t limit_ms);
  void stop();

  // Hamlib's words for one of its codes, without its debug trail.
  static std::string error_text(int code);

 private:
  void loop();
  bool open_radio();
  void close_radio();
  void poll_readings();
  void mind_ptt();
  void read_caps(bool opened);
  void publish();
  void answered(int code);
  bool silent_for(int64_t ms) const;
  int64_t now_ms() const;

  RigOption target_;
  std::function<void(const HamlibNews&)> news_;
  RIG* rig_ = nullptr;
  bool open_ = false;
  HamlibNews state_;  // the worker's own copy

  std::mutex mu_;
  std::condition_variable cv_;
  bool stopping_ = false;                  // guarded by mu_
  std::deque<std::pair<Job, Done>> jobs_;  // guarded by mu_
  bool want_ptt_ = false;                  // guarded by mu_
  int64_t ptt_until_ms_ = 0;               // guarded by mu_
  bool ptt_sent_ = false;                  // PTT on went to the radio (worker only)
  bool must_unkey_ = false;                // an unkey is owed to the radio (worker)
  int64_t last_answer_ = 0, last_poll_ = 0, last_controls_ = 0;
  int64_t backoff_ms_ = 0, next_open_ = 0;
  std::thread worker_;
};

}  // namespace pellix::station
