// Inside the simulated station: what its command modules share.
#pragma once

#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <queue>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

#include "../inet/irc_link.h"
#include "db.h"
#include "pellix/link.h"
#include "pellix/station/sim.h"
#include "radio_models.h"

namespace pellix::station {

// A handler's refusal: the command is answered with this error.
class CommandError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// A handler that answers later (through SimStation::Impl::answer_later) throws this.
struct AnswerLater {};

class RigBackend;

struct Call {
  int64_t session;
  int64_t id;
  const Value& params;
  std::string owner;  // whose the seat's own items are (SimStation::attach)
};
using Handler = std::function<Value(Call&)>;
// A handler whose result is already written out (a seat that sends text takes it as it is).
using TextHandler = std::function<std::string(Call&)>;

// Timers on the station's clock, run in order of their time (then of their making).
class Scheduler {
 public:
  void at(int64_t due_ms, std::function<void()> fn);
  int64_t next_due() const;  // INT64_MAX when none
  void run(int64_t now_ms);

 private:
  struct Item {
    int64_t due;
    int64_t seq;
    std::function<void()> fn;
    bool operator>(const Item& o) const { return due != o.due ? due > o.due : seq > o.seq; }
  };
  std::priority_queue<Item, std::vector<Item>, std::greater<>> items_;
  int64_t seq_ = 0;
};

struct SimStation::Impl : AirBotContext {
  explicit Impl(const SimOptions& options);

  // Seats and their events.
  void emit(const std::string& name, const Value& data);
  // To the seats of one owner alone.
  void emit_to(const std::string& owner, const std::string& name, const Value& data);
  void push_state();
  // The state once the frames in hand are taken: a flood of frames from the air makes one
  // event per turn, not one per frame for every seat.
  void push_state_soon();
  bool state_due = false;
  Value state_for(int64_t session);
  std::string posture();

  // Small persisted records.
  Value kv(const std::string& key);
  void kv_put(const std::string& key, const Value& value);
  int64_t counter(const std::string& name);  // the next number of that series, from 1

  void after(int64_t ms, std::function<void()> fn) { sched.at(now() + ms, std::move(fn)); }
  // From any thread (the radio's CAT worker): fn runs on the station's thread, at its next
  // run_due(), and the owner is woken (the options' `wake`) to call it.
  void post(std::function<void()> fn);
  void run_posted();
  // The answer to a command whose handler threw AnswerLater; dropped when its seat left.
  void answer_later(int64_t session, int64_t id, const Value& result, const std::string& error);
  int64_t now() { return clock->now_ms(); }
  double chance() { return std::uniform_real_distribution<double>(0, 1)(rng); }
  int pick(int n) { return std::uniform_int_distribution<int>(0, n - 1)(rng); }
  void transmit(const Value& frame);
  void mark_heard(const std::string& call, const std::string& grid, double snr);

  // AirBotContext, for the bots on this station's air.
  int64_t now_ms() override { return now(); }
  void send_room(const std::string& to, const std::string& bytes) override;
  void log(const std::string& line) override;
  Value kept(const std::string& key) override { return kv("bot:" + key); }
  void keep(const std::string& key, const Value& record) override { kv_put("bot:" + key, record); }
  std::string bot_sending;  // the bot whose send_room is running
  bool bots_ticking = false;
  void tick_bots();

  SimOptions opt;
  std::shared_ptr<Clock> clock;
  Db db;
  std::mt19937 rng;
  Scheduler sched;
  std::map<int64_t, Seat*> seats;
  std::map<int64_t, std::string> owners;  // by session
  std::map<std::string, Handler, std::less<>> handlers;
  std::map<std::string, TextHandler, std::less<>> text_handlers;  // of some of the handlers
  // What a module sends a seat when it joins, after the state.
  std::vector<std::function<void(Seat&)>> greeters;
  Air* air = nullptr;
  std::vector<std::unique_ptr<AirBot>> bots;
  int64_t started_ms = 0;

  std::mutex posted_mu;
  std::vector<std::function<void()>> posted;  // guarded by posted_mu

  // The station's switches (persisted under "switches").
  std::string call;
  std::string grid;
  bool tx_inhibited = false;
  bool test_switches = false;  // sim_set takes the switches that only tests need
  bool multi_operator = false;
  bool traffic = true;
  std::string rig = "kestrel-kx710.ini";  // the radio in use (its rig file), "" for none
  std::string switches_rig;  // the simulated radio kept in the switches while a real one is in use
  bool transmitting = false;
  // The radio behind the rig commands (simulated, or real through Hamlib).
  std::shared_ptr<RigBackend> rig_backend;
  RigModel radio_model();
  // The station's transmitter for a radio test: the real radio, when there is one, is keyed
  // for at most limit_ms.
  void key_radio(bool on, int64_t limit_ms);
  // The radio test that holds the transmitter ("self test", "CAT profile"), "" none: lines
  // wait meanwhile.
  std::string radio_held_by;
  // The radio tests' statuses by name ("self_test", "cat_profile"), raised together as the
  // `radio_tests` event: what one test does changes what the other may do.
  std::map<std::string, std::function<Value()>> radio_tests;
  void raise_radio_tests();
  // The real radio was unkeyed by itself (CAT went silent, or the longest keying ran out):
  // the test that held it ends with why, and the station no longer transmits.
  void radio_unkeyed(const std::string& why);
  std::map<std::string, std::function<void(const std::string& why)>> radio_test_ends;
  void save_switches();

  std::vector<Heard> heard_list;  // newest first

  // Keeping the stores to their bounds: each module's trim by age and count, run at start and
  // every hour (modules also trim by count as they add).
  std::vector<std::function<void()>> trimmers;
  void trim_stores();
  static constexpr int64_t kTrimEveryMs = 3600000;  // ages move slowly: an hour over is fine
  // get_messages' rows ready to send, by id (a stored line changes: its entry goes): the row,
  // and for a seat that takes text the row written out with and without its body (none for a
  // row whose time left is counted at each page).
  struct ReadyLine {
    Value row;
    std::string with_body, without_body;
    bool timed = false;
  };
  std::map<int64_t, ReadyLine> air_ready;
  int64_t air_added = 0;

  // The station's log, oldest first: what log() wrote, each line stamped on the station's
  // own clock (ms since it started, rising by at least 1 a line so each stamp is its own).
  struct LogEntry {
    int64_t t_ms = 0;
    std::string level, cat, message;
  };
  std::deque<LogEntry> log_lines;
  static constexpr size_t kLogKept = 2000;
  // A line at a level ("debug", "info", "warn", "error", "fatal") in a category.
  void log(const std::string& level, const std::string& cat, const std::string& message);

  // The internet rooms on an IRC server (--inet), or none: the simulated mailserver.
  std::unique_ptr<irc::Link> irc;
  irc::Server irc_server;
  struct IrcRooms {
    bool registered = false;
    std::string nick;
    std::string lost;                          // why the last connection ended
    std::map<std::string, std::string> error;  // room -> why it refused us
  };
  IrcRooms irc_rooms;
  // What the station's backends handed over from their threads, run in run_due().
  std::vector<std::function<void()>> pumps;

  // Frames through the radio, for the counters.
  struct Tally {
    int64_t frames_tx = 0, frames_rx = 0, acks_sent = 0, acks_received = 0;
  };
  Tally tally;
};

// The command modules: each adds its handlers, and its traffic when asked.
void install_status(SimStation::Impl& s);
void install_air(SimStation::Impl& s);
void install_inet(SimStation::Impl& s);
void install_seats(SimStation::Impl& s);
void install_markers(SimStation::Impl& s);
void install_meshcore(SimStation::Impl& s);
void install_room(SimStation::Impl& s);
void install_mail(SimStation::Impl& s);
void install_rig(SimStation::Impl& s);
void install_updates(SimStation::Impl& s);
void install_diagnostics(SimStation::Impl& s);
void install_self_test(SimStation::Impl& s);
void install_cat_profile(SimStation::Impl& s);
void install_search(SimStation::Impl& s);

// A stored air line as a search hands it out: the row get_messages gives without its body,
// with the words whole as `text`; none for a row that is no whole line.
std::optional<Value> air_found_row(SimStation::Impl& s, int64_t id, Value stored);

// The internet rooms' store: a line appended with the next `seq` of its room (and a
// delivery `state` for our own lines on IRC); gives the row's id.
int64_t inet_append(SimStation::Impl& s, const std::string& room, const std::string& from,
                    const std::string& body, int64_t ts_ms, const std::string& state = "");
// Tells the seats a room has news.
void inet_posted(SimStation::Impl& s, const std::string& room);
// The rooms on an IRC server: connecting (from the options), a room kept joined while the
// seats read it, and our lines sent.
void start_irc(SimStation::Impl& s);
void irc_room_used(SimStation::Impl& s, const std::string& room);
void irc_post(SimStation::Impl& s, const std::string& room, const std::string& body);

// The MeshCore board's link switched on or off by the simulation.
void meshcore_switch(SimStation::Impl& s, bool connected);
// The board's contact table holds n contacts (0 to its size); an advert is heard from a node.
void meshcore_contacts_switch(SimStation::Impl& s, int64_t n);
void meshcore_advert_switch(SimStation::Impl& s, const std::string& name);
int64_t meshcore_contacts_max();
Value meshcore_switches(SimStation::Impl& s);

// Frames heard on the air, by kind.
void air_heard(SimStation::Impl& s, const Value& frame);
void inet_heard(SimStation::Impl& s, const Value& frame);
void room_heard(SimStation::Impl& s, const Value& frame);

// The seeded traffic of each module.
void start_air_traffic(SimStation::Impl& s);
void start_inet_traffic(SimStation::Impl& s);
void start_meshcore_traffic(SimStation::Impl& s);

// Parameter readers that refuse what a command cannot take.
std::string need_text(const Value& params, const char* name, size_t max_bytes,
                      bool allow_empty = false);
int64_t need_whole(const Value& params, const char* name, int64_t lo, int64_t hi);

// A time on the station's clock as UTC text, in strftime's `fmt`.
std::string utc_text(int64_t ms, const char* fmt);

// The simulated stations of the traffic: callsign and grid.
struct SimCall {
  const char* call;
  const char* grid;
};
const std::vector<SimCall>& sim_calls();

}  // namespace pellix::station
