// The room's records between stations: an envelope of bit-packed fields around the game's
// own record bytes (docs/ROOM.md). The client's room and the simulated players on the air
// both speak it, so it is a library of its own with no link and no widgets.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "pellix/value.h"

namespace pellix::room {

// The envelope's format number: a station refuses records of another.
inline constexpr int kFormat = 1;
// Most stations a room can name in its member list.
inline constexpr int kMaxMembers = 16;
// Most characters of a reason; others than printable ASCII travel as "?".
inline constexpr int kReasonMax = 80;

enum class Kind : uint8_t {
  invite,    // maker -> station: come and play (body: the setup record)
  withdraw,  // maker -> invited station: the invitation is off
  accept,    // invited station -> maker
  decline,   // invited station -> maker
  welcome,   // maker -> the station that accepted: the room is live, here are its members
  joined,    // maker -> members: another station came in
  left,      // maker -> members: a station went out
  move,      // a move (body: the move record); a member's goes to the maker, who relays it
  ask,       // member -> maker: send me the whole game
  snapshot,  // maker -> member: the whole game (body: the snapshot record, or none)
  leave,     // member -> maker: I leave; maker -> members: the room ends
  drop,      // maker -> member: you are out of the room
};

std::string_view kind_name(Kind kind);

struct Envelope {
  Kind kind = Kind::invite;
  uint16_t game = 0;     // game_tag() of the applet's name
  uint32_t room = 0;     // the room's number, chosen by its maker (24 bits)
  uint64_t rules = 0;    // invite, accept, decline: the sender's whole rules version
  uint16_t rules16 = 0;  // move, snapshot: the first 16 bits of it
  int64_t count = 0;     // welcome, move, ask, snapshot: moves played in the room
  uint16_t check = 0;    // move: the state before it; welcome, ask, snapshot: the state now
  int max = 2;           // invite: most stations in the room (2 to kMaxMembers)
  std::string call;      // move: the station that made it ("" the sender); joined, left
  std::string reason;    // withdraw, decline, left, leave, drop ("" none)
  std::vector<std::string> members;  // welcome, joined, left, snapshot: the room's order
  bool has_body = false;             // snapshot: false when the game sent none
  std::string body;                  // the game's record bytes
};

// The record's bytes, or the field that does not fit (a callsign outside the callsign
// characters, more members than the list holds).
struct Encoded {
  bool ok = false;
  std::string bytes;
  std::string error;
};
Encoded encode(const Envelope& e);

// Bytes from anywhere: the envelope, or why they are not one. `foreign` is set when the
// bytes are a room record of the right format for another game (not an error to log).
struct Decoded {
  bool ok = false;
  bool foreign = false;
  Envelope envelope;
  std::string error;
};
Decoded decode(std::string_view bytes, uint16_t game);

// CRC-16/CCITT-FALSE: polynomial 0x1021, start 0xFFFF, no reflection, no final xor.
uint16_t crc16(std::string_view bytes);
// The 16-bit check of a state: crc16 of its canonical text (compact JSON, keys sorted).
uint16_t state_check(const Value& state);
std::string canonical(const Value& state);
// Which game a record belongs to: crc16 of the applet's folder name.
uint16_t game_tag(std::string_view name);
// A rules version (hex digits, as the plugin gives it) as 64 bits: its first 16 hex digits,
// zero-filled on the right; none for a text that is not hex.
std::optional<uint64_t> rules_bits(std::string_view hex);
// The 16 hex digits of a version, for operators' messages; the first 8 are enough to tell.
std::string rules_text(uint64_t rules);
inline uint16_t rules16(uint64_t rules) { return static_cast<uint16_t>(rules >> 48); }

// The reason as it travels: printable ASCII, at most kReasonMax characters.
std::string wire_reason(std::string_view reason);
// A callsign as it travels: upper case; empty when it has characters no callsign has.
std::string wire_call(std::string_view call);

}  // namespace pellix::room
