// The simulated station: a command table over SQLite stores, traffic from a seed, operator
// seats, and a simulated air shared with other simulated stations. It is driven by one
// thread: whoever owns it calls command() and run_due(); answers and events go to the
// seats at once, from inside those calls. A real radio's CAT calls run on a worker of their
// own, whose news waits for run_due().
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "pellix/station/client.h"
#include "pellix/value.h"

namespace pellix::station {

// One client's seat: where its answers and events go.
class Seat {
 public:
  virtual ~Seat() = default;
  virtual void answer(int64_t id, const Value& result, const std::string& error) = 0;
  virtual void event(const std::string& name, const Value& data) = 0;
  // A seat that writes its answers out may take some results already written (a page of
  // lines kept ready), in place of answer().
  virtual bool takes_text() { return false; }
  virtual void answer_text(int64_t id, const std::string& result) { (void)id, (void)result; }
};

// The air the station transmits on: frames are records (docs/PROTOCOL.md, "The air").
class Air {
 public:
  virtual ~Air() = default;
  virtual void transmit(const Value& frame) = 0;
  // Frames dropped because they failed the air's check (not signed with its key).
  virtual int64_t refused() const { return 0; }
};

// What a simulated station on the air may do.
class AirBotContext {
 public:
  virtual ~AirBotContext() = default;
  virtual int64_t now_ms() = 0;
  // Sends a room record from the bot to a station (the station itself, or one on the air).
  virtual void send_room(const std::string& to, const std::string& bytes) = 0;
  virtual void log(const std::string& line) = 0;
  // The bot's own record in the station's store, kept across restarts (null when none).
  virtual Value kept(const std::string& key) {
    (void)key;
    return nullptr;
  }
  virtual void keep(const std::string& key, const Value& record) {
    (void)key;
    (void)record;
  }
};

// The hook for game opponents: a simulated station on the air, with its own callsign,
// that gets every room record addressed to it and may answer with records of its own.
// Its tick runs about once a second.
class AirBot {
 public:
  virtual ~AirBot() = default;
  virtual std::string callsign() = 0;
  virtual void room(const std::string& from, const std::string& bytes, AirBotContext& ctx) = 0;
  virtual void tick(AirBotContext& ctx) { (void)ctx; }
};

inline constexpr size_t kRoomRecordMax = 16384;  // bytes of one room record
// The owner of the in-process station's one seat (and of the markers kept before seats
// had owners).
inline constexpr const char* kLocalSeat = "local";

class SimStation {
 public:
  explicit SimStation(const SimOptions& options);
  ~SimStation();
  SimStation(const SimStation&) = delete;
  SimStation& operator=(const SimStation&) = delete;

  // A new operator seat; gives its session number and sends it the station's state. The
  // seat's own items (its markers, the lines it sent) belong to `owner`: the name a client
  // keeps across its connections, so it finds them again when it comes back ("": this
  // seat's alone).
  int64_t attach(Seat& seat, const std::string& owner = kLocalSeat);
  void detach(int64_t session);
  // A command from a seat; answered through the seat (maybe later, from run_due()).
  void command(int64_t session, int64_t id, const std::string& cmd, const Value& params);

  // Runs what is due by the clock: traffic, our own lines moving on, late answers.
  void run_due();
  // When run_due() next has something to do (ms since 1970).
  int64_t next_due_ms();

  void set_air(Air* air);
  // A frame heard on the air from another station.
  void heard(const Value& frame);
  void add_bot(std::unique_ptr<AirBot> bot);

  std::string callsign();
  Clock& clock();
  void log(const std::string& line);

  struct Impl;

 private:
  std::unique_ptr<Impl> impl_;
};

}  // namespace pellix::station
