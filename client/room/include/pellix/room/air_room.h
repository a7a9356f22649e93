// The runtime's room over the station's room transport: what Runtime::room() gives an
// applet. Records go out with the station command `room_send` and come in as the `room`
// event of the applet's own link; their format is in docs/ROOM.md.
//
//   pellix::room::RoomHost host{link, "checkers", rules_version, every, log};
//   std::unique_ptr<pellix::Room> room = pellix::room::make_air_room(host, options, data);
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "pellix/handle.h"
#include "pellix/link.h"
#include "pellix/room.h"

namespace pellix::room {

// What the room borrows from the applet's runtime. Everything must outlive the room.
struct RoomHost {
  Link& link;                 // the applet's link
  std::string game;           // the applet's folder name: only records of this game are ours
  std::string rules_version;  // the applet's rules version (hex), compared with the others'
  // The applet's repeating timers (Runtime::every); the room looks for silence with it.
  std::function<Handle(double secs, std::function<void()> fn)> every;
  // The applet's log: what the room ignored and why.
  std::function<void(const std::string& line)> log;
};

// A room made from the record it kept last time (`data`, null for a new one).
std::unique_ptr<Room> make_air_room(RoomHost host, const RoomOptions& options, const Value& data);

}  // namespace pellix::room
