// What carries requests to a station and brings answers and events back. The client's core
// sits on one transport and hands its items to the applets' links on the client thread.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "pellix/station/client.h"
#include "pellix/value.h"

namespace pellix::station {

struct Inbound {
  enum class Kind { answer, event, link, log };
  Kind kind = Kind::event;
  int64_t id = 0;     // answer: the request's id
  Value result;       // answer: the result record, or null with an error
  std::string error;  // answer; log: the line to log
  std::string code;   // answer: the station's refusal ("busy", "rate"), "" for none
  std::string name;   // event
  Value data;         // event: a record
  bool up = false;    // link: the link is up now
};

class Transport {
 public:
  virtual ~Transport() = default;
  // Called from any thread when take() has something.
  virtual void set_wake(std::function<void()> wake) = 0;
  // Hands a command over; false when the link is down. A command handed over is answered
  // through take(), unless the link drops first (the core then answers it).
  virtual bool send(int64_t id, const std::string& cmd, const Value& params) = 0;
  // On the client thread: what came since the last call, in order.
  virtual std::vector<Inbound> take() = 0;
  virtual bool connected() = 0;
  virtual std::string describe() = 0;
  // A refusal the station makes at once ("busy", "rate"), or "" (faults of the in-process
  // station; a daemon answers such refusals with a `code`, which the core holds to).
  virtual std::string refusal() { return ""; }
};

// The client over any transport. `clock` gives the link's now(); answers older than
// answer_timeout_ms are answered with an error so no caller waits forever.
struct CoreOptions {
  std::shared_ptr<Clock> clock;
  int64_t answer_timeout_ms = 60000;
  std::function<void(const std::string&)> log;
};
std::unique_ptr<StationClient> make_client(std::unique_ptr<Transport> transport,
                                           CoreOptions options);

// The TCP transport alone (tests feed it lines through a socket of their own).
std::unique_ptr<Transport> tcp_transport(const std::string& host, int port,
                                         const TcpOptions& options);

}  // namespace pellix::station
