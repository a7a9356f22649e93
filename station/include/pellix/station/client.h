// The client's side of the station: one StationClient per client program, over one
// transport (the simulated station in this process, or a station daemon over TCP), and
// one Link per applet made from it.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "pellix/done.h"
#include "pellix/link.h"
#include "pellix/station/clock.h"
#include "pellix/ui.h"
#include "pellix/value.h"

namespace pellix::station {

// The client's own places and actions, which the station link hands on to the client.
class ClientActions {
 public:
  virtual ~ClientActions() = default;
  virtual Done navigate(std::string_view place) = 0;
  virtual Done open_applet(std::string_view name, const Value& args) = 0;
  virtual Done open_station(std::string_view call) = 0;
  virtual Done show_on_map(std::string_view call) = 0;
  virtual Done compose_mail(std::string_view to, std::string_view subject,
                            std::string_view body) = 0;
  virtual Done friend_(std::string_view call) = 0;
  virtual bool is_friend(std::string_view call) = 0;
  virtual Done offer_contact_log(std::string_view call) = 0;
  // A file on this computer, or a mailto: address, opened by the operator's desktop.
  virtual Done open_external(std::string_view target) {
    (void)target;
    return Done::no("this client opens no files");
  }
};

// Who an applet's link speaks for.
struct AppletAccess {
  std::string name;                               // the applet's folder name
  std::function<bool(std::string_view)> granted;  // its `asks` entry was granted
  const PressMark* press = nullptr;               // set while an operator's press is handled
  bool bundled = true;                            // comes with Pellix (radio tests, updates)
};

// Faults a test can ask of the station and its link. Shares are 0 to 1, drawn from the seed.
struct Faults {
  double busy = 0;                 // share of requests refused "busy" (in-process: by the link)
  double rate = 0;                 // share of requests refused "rate"
  int64_t delay_ms = 0;            // every answer is held this long
  double drop = 0;                 // share of answers never sent
  int64_t drop_link_every_ms = 0;  // the link goes down this often...
  int64_t drop_link_for_ms = 0;    // ...for this long
};

// Changes the faults of an in-process station while it runs: a test keeps one and hands it
// over in SimOptions::fault_switch; no seat can reach it. `set` takes what `sim_fault`
// takes at a daemon started with --test (docs/PROTOCOL.md, "Faults").
class FaultSwitch {
 public:
  void set(const Value& faults) {
    if (apply) apply(faults);
  }
  std::function<void(const Value&)> apply;  // set by the station while it runs
};

class AirBot;

// The radio behind the station, as the --rig option names it.
struct RigOption {
  enum class Kind { simulated, hamlib, rigctld };
  Kind kind = Kind::simulated;
  int model = 0;       // Hamlib's model number (1: its dummy rig; rigctld: 2, NET rigctl)
  std::string device;  // the radio's serial port, or rigctld's HOST:PORT; "" none
  int baud = 0;        // 0: the model's own
};
// "hamlib:MODEL[:DEVICE[:BAUD]]" or "rigctld:HOST:PORT"; "" is the simulated radios. None,
// with `error` set, for anything else.
std::optional<RigOption> parse_rig_option(const std::string& text, std::string& error);

struct SimOptions {
  std::string data_dir;  // SQLite stores live here; "" keeps them in memory
  std::string callsign = "N0CALL";
  std::string grid = "FN31pr";
  uint32_t seed = 1;
  bool traffic = true;          // make traffic on the air, the rooms and the MeshCore board
  bool multi_operator = false;  // the station has several operator seats even with one client
  // sim_set takes every switch, not only the operator's (transmit inhibit, the radio in
  // use): for tests, and for the client's own stand-in station.
  bool test_switches = false;
  std::shared_ptr<FaultSwitch> fault_switch;  // the faults changed while it runs
  std::string air;  // join the simulated air of that name (see docs/PROTOCOL.md)
  RigOption rig;    // the radio: the simulated ones unless told otherwise
  Faults faults;
  std::shared_ptr<Clock> clock;  // none: the system clock
  // Simulated stations on the air that answer room records (games); see sim.h.
  std::vector<std::function<std::unique_ptr<AirBot>()>> bots;
  // Where the station and its link write what they log; none: standard error.
  std::function<void(const std::string&)> log;
  // Called from another thread when a backend of the station (the IRC server) has news:
  // the owner then calls run_due() soon.
  std::function<void()> wake;
  // The internet rooms on a real IRC server, irc://HOST[:PORT] or ircs://HOST[:PORT];
  // "": the simulated mailserver.
  std::string inet;
  bool inet_insecure = false;      // TLS without checking the server's certificate
  std::string inet_password_file;  // the server's password, in a file only we may read
  std::string inet_nickserv_file;  // the nick's NickServ password, likewise
};

struct TcpOptions {
  std::string token;  // the station's seat token, presented first on every connection
  std::string seat;   // the name this client's own items are kept under (1-64 of A-Z a-z 0-9 _ -)
  double backoff_min_s = 0.25;  // first wait before connecting again, doubled up to max
  double backoff_max_s = 5;
  size_t max_line = 1 << 20;     // a longer line from the station is dropped
  double answer_timeout_s = 60;  // a request unanswered this long is answered with an error
  // A station that takes the connection but says nothing this long is dialed again, as
  // after a drop (its listen queue may have lost us in a storm of connections).
  double first_line_timeout_s = 10;
  std::function<void(const std::string&)> log;  // none: standard error
};

class StationClient {
 public:
  virtual ~StationClient() = default;

  // A Link for one applet, enforcing the station link's rules for it.
  virtual std::unique_ptr<Link> link_for(AppletAccess access, ClientActions& actions) = 0;

  // On the client thread: delivers waiting answers and events. Cheap when nothing waits.
  virtual void poll() = 0;
  // Called from any thread when poll() has something to deliver.
  virtual void set_wake(std::function<void()> wake) = 0;

  virtual bool connected() = 0;
  // The station's state is known (the first status has arrived).
  virtual bool ready() = 0;
  // What the client shows about the link ("simulated station", "station at HOST:PORT").
  virtual std::string describe() = 0;
};

// The simulated station in this process.
std::unique_ptr<StationClient> in_process(const SimOptions& options);
// A station daemon at host:port; connects and reconnects by itself.
std::unique_ptr<StationClient> tcp(const std::string& host, int port);
std::unique_ptr<StationClient> tcp(const std::string& host, int port, const TcpOptions& options);

}  // namespace pellix::station
