// The radio behind the station's rig commands: the simulated radios (the default), or a real
// transceiver through Hamlib. The applets never know which answers: the commands, their
// fields and the `rig` event are the same for both.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "radio_models.h"
#include "station_impl.h"

namespace pellix::station {

class RigBackend {
 public:
  virtual ~RigBackend() = default;

  // --- what Rig control reads ---
  virtual Value status() = 0;                          // rig_status, and the `rig` event
  virtual Value rig_file(const std::string& ini) = 0;  // get_rig_file
  virtual Value fm_config() = 0;                       // get_fpellix_config
  virtual Value controls_answer() = 0;                 // get_rig_controls

  // --- the changes it sends, each on an operator's press ---
  virtual Value set_freq(Call& c) = 0;
  virtual Value set_mode(Call& c) = 0;
  virtual Value set_power(Call& c) = 0;
  virtual Value set_stated(Call& c) = 0;
  virtual Value set_control(Call& c) = 0;
  virtual Value press_control(Call& c) = 0;
  virtual Value stop_control() = 0;

  // --- the radio tests ---
  // What the self test and the CAT profile go by.
  virtual RigModel model() = 0;
  // A radio test's keying; a real radio is unkeyed by itself after limit_ms.
  virtual void key(bool on, int64_t limit_ms) {
    (void)on;
    (void)limit_ms;
  }
  // A CAT profile measured on the radio itself: false when this radio's profile walks its
  // rig file instead. `done` runs on the station's thread.
  virtual bool measure(std::function<void(std::vector<CatFunction>)> done) {
    (void)done;
    return false;
  }
  // What Diagnostics shows about the radio's control: a finding {id, severity, hint}, or null.
  virtual Value finding() { return nullptr; }

  // Before the station stops: unkey, let go of the radio.
  virtual void shutdown() {}
};

inline constexpr double kMaxHz = 3e11;        // no radio tunes above this
inline constexpr int64_t kStaleS = 4 * 3600;  // an operator's stated frequency this old is not used

// The operator's stated frequency as Rig control reads it, from what a radio keeps
// (`stated_hz`, `stated_unix`, `stated_run`): fresh, old, or from before this start.
Value stated_fields(const Value& kept, int64_t run, int64_t now_s);
// set_stated's `hz` (0: not known, else 1000 and more) written into what a radio keeps, with
// when and in which start of the station it was said.
void take_stated(Value& kept, const Value& params, int64_t run, int64_t now_s);

// The answer to get_fpellix_config from what the station keeps ("fpellix") and what the
// radio reports: Auto goes by, in the order a station trusts it, the radio's mode, the
// frequency it reports, then the frequency the operator said while it is still fresh.
// `mode` is none and `hz` 0 when the radio does not report them.
Value fm_answer(const Value& kept, const Value& stated, const std::optional<std::string>& mode,
                double hz);

// The answer to get_rig_controls around a radio's list of controls, with its tune and the
// note on its last write: the same record whichever radio answers.
struct TuneState {
  bool keyed = false;
  const std::string& tune;  // "off", "waiting" (for clear air), "on_air"
  const std::string& tune_end;
  bool inhibited = false;
  int64_t writes = 0;
  const std::string& write_note;
};
Value controls_record(Value list, const TuneState& t);

// The rig commands of the station, served by `rig`.
void install_rig_commands(SimStation::Impl& s, const std::shared_ptr<RigBackend>& rig);

// The real radio of the --rig option (Hamlib), or none when Hamlib is not to be had.
std::shared_ptr<RigBackend> make_hamlib_rig(SimStation::Impl& s);

// The same from libpellix_hamlib.so beside the station's library, loaded the first time a
// real radio is asked for; none (and a line in the log) when it does not load.
std::shared_ptr<RigBackend> load_hamlib_rig(SimStation::Impl& s);

}  // namespace pellix::station
