// A shared game between stations, carried by the station's room transport. The client
// implements it (client/room, docs/ROOM.md); the games use it through Runtime::room().
// Every callback runs on the client's one thread, from inside a link event or a timer.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "pellix/done.h"
#include "pellix/value.h"

namespace pellix {

namespace bits {
class Schema;
}
class Column;

struct RoomEvents {
  std::function<void(const std::string& caller, const Value& setup)> invite;
  std::function<void(const std::string& caller)> withdrawn;
  std::function<void(const std::string& call, const std::optional<std::string>& reason)> declined;
  std::function<void(const Value& setup, const std::string& call)> start;
  std::function<void(const std::string& call)> joined;
  std::function<void(const std::string& caller, const Value& move)> move;
  std::function<void(const std::string& caller, const std::string& reason)> out_of_step;
  std::function<void(const std::string& caller, const Value& record)> snapshot;
  std::function<void(const std::string& call)> left;
  std::function<void(const std::string& reason)> ended;
  std::function<void(const std::string& call, double seconds)> quiet;
};

struct RoomOptions {
  int max = 2;
  std::shared_ptr<const bits::Schema> setup;
  std::shared_ptr<const bits::Schema> move;
  std::shared_ptr<const bits::Schema> snapshot;
  double quiet = 600;
  std::function<Value()> state;           // its 16-bit check goes with every move
  std::function<Value()> snapshot_state;  // what a snapshot sends (null: none yet)
  std::function<std::optional<std::string>()> waiting_for;
  std::function<Done(const std::string& caller, const Value& move)> check;
  RoomEvents on;
  // Called with data() whenever it changed, so the applet keeps it in its persisted state.
  std::function<void(const Value& data)> keep;
};

struct RoomMember {
  std::string call;
  bool maker = false;
  bool me = false;
  std::optional<int64_t> seen_ms;
};

class Room {
 public:
  virtual ~Room() = default;
  // "idle", "inviting", "joining", "live" or "ended".
  virtual std::string status() = 0;
  virtual bool is_host() = 0;
  virtual std::string host() = 0;
  virtual std::vector<RoomMember> members() = 0;
  // The record the room keeps current (with `setup`); the applet persists it.
  virtual const Value& data() = 0;
  virtual Done invite(const std::string& call, const Value& setup) = 0;
  virtual Done move(const Value& m) = 0;
  virtual Done ask_state() = 0;
  virtual Done leave(const std::string& reason) = 0;
  virtual void drop(const std::string& call, const std::string& reason) = 0;
  // While an invitation waits here: words(setup, caller), Accept and Decline buttons.
  virtual void invite_buttons(
      Column& column,
      const std::function<std::string(const Value& setup, const std::string& caller)>& words) = 0;
};

}  // namespace pellix
