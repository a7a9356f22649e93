// Chat's request pump: every read goes through one queue, so the applet stays below the
// station link's own limits (8 waiting, 20 a second) however much it wants to read.
#pragma once

#include <cstdint>
#include <deque>
#include <map>
#include <optional>
#include <string>
#include <string_view>

#include "lines.h"
#include "pellix/link.h"
#include "pellix/request.h"

namespace pellix::chat {

inline constexpr size_t kPumpOut = 5;     // reads outstanding at most
inline constexpr int kPumpTurn = 20;      // items handled in one pump at most
inline constexpr double kPumpLostS = 10;  // an unanswered read gives its place up after this

class Pump {
 public:
  explicit Pump(Link& link);
  Pump(const Pump&) = delete;
  Pump& operator=(const Pump&) = delete;

  // Queues a read and pumps. The reply gets the result, or a null result and the error
  // (a refusal and a raised error included: its reason, else its code).
  void ask(std::string cmd, Value params = Value::object(), lines::Reply reply = nullptr);
  // Sends an action of the operator's at once, outside the queue. A refusal, or a raised
  // error with the code "not_allowed", is returned and never reaches `reply`.
  Sent send_now(std::string_view cmd, const Value& params, lines::Reply reply = nullptr);
  // The same, with a refusal given to `reply` too (its reason, else its code).
  Sent ask_now(std::string_view cmd, const Value& params, lines::Reply reply = nullptr);
  // Frees the places of lost answers, then sends what the limits allow.
  void pump();

  size_t queued() const { return queue_.size(); }
  size_t outstanding() const { return out_.size(); }

 private:
  struct Item {
    std::string cmd;
    Value params;
    lines::Reply reply;
  };
  // Nothing when it went out; else the refusal (or the raised error) and no answer follows.
  std::optional<Reply> send(std::string_view cmd, const Value& params, lines::Reply reply,
                            uint64_t serial);

  Link& link_;
  std::deque<Item> queue_;
  std::map<uint64_t, double> out_;  // serial -> when it went (link seconds)
  uint64_t serial_ = 0;
  bool pumping_ = false;
  Life life_;  // answers that come after the pump is gone are dropped
};

}  // namespace pellix::chat
