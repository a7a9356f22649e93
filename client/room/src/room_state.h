// Where a room stands at this station, and the record it is kept in between runs.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "pellix/value.h"

namespace pellix::room {

// Most invitations that wait here at once; a further one pushes out the oldest.
inline constexpr size_t kInvitesKept = 8;

// An invitation that waits here for the operator.
struct Invitation {
  std::string from;
  uint32_t room = 0;
  Value setup;
  uint64_t rules = 0;
  int max = 2;
  bool rules_differ = false;  // already declined for it; shown so the operator learns why
  std::string note;           // why the answer could not be sent ("" none)
};

struct RoomState {
  std::string status = "idle";  // "idle", "inviting", "joining", "live", "ended"
  uint32_t id = 0;
  std::string maker;
  std::string me;                    // this station's callsign in the room
  Value setup;                       // the record the room was made with
  std::vector<std::string> members;  // the room's order, the maker first
  std::vector<std::string> invited;  // at the maker: invitations not answered yet
  int64_t count = 0;                 // moves played in the room
  int max = 2;
  std::vector<Invitation> invites;  // waiting here

  bool is_maker() const { return !maker.empty() && maker == me; }
  bool has_member(const std::string& call) const;
  bool was_invited(const std::string& call) const;
  // A member list from the maker that this room can take: the maker first, this station in
  // it, no longer than the room.
  bool takes_members(const std::vector<std::string>& list) const;
  // The members but this station.
  std::vector<std::string> others() const;
  void remove_member(const std::string& call);
  void remove_invited(const std::string& call);
  // Back to no room, keeping the invitations that wait here.
  void clear(std::string status_after);
};

// The record the applet persists, and the state read back from one (untrusted: any field of
// another kind or out of range makes it a room that is not live).
Value to_data(const RoomState& s);
RoomState from_data(const Value& data, int max);

}  // namespace pellix::room
