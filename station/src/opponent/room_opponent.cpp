/*
 * Builds the envelopes one side of a room game sends and tests whether a received one matches this
 * side's position. Outgoing ones pass through send(), which stamps game and rules before encoding.
 */
#include "pellix/station/room_opponent.h"

namespace pellix::station {

room::Envelope envelope_of(room::Kind kind, uint32_t id, int64_t count) {
  room::Envelope e;
  e.kind = kind;
  e.room = id;
  e.count = count;
  return e;
}

RoomSide::RoomSide(std::string call, std::string rules_version, std::string game)
    : call_(std::move(call)),
      rules_(room::rules_bits(rules_version).value_or(0)),
      game_(room::game_tag(game)) {}

void RoomSide::send(AirBotContext& ctx, const std::string& to, room::Envelope e) const {
  e.game = game_;
  e.rules = rules_;
  e.rules16 = room::rules16(rules_);
  room::Encoded enc = room::encode(e);
  // A failed encode is only logged: nothing goes out and the caller gets no result.
  if (!enc.ok) {
    ctx.log(call_ + ": a " + std::string(room::kind_name(e.kind)) + " not made: " + enc.error);
    return;
  }
  ctx.send_room(to, enc.bytes);
}

bool RoomSide::in_step(const room::Envelope& e, int64_t count, uint16_t check) const {
  // Count must match exactly: at 5, an envelope with 4 or 6 is out of step. Room and game are not
  // compared here.
  return e.rules16 == room::rules16(rules_) && e.count == count && e.check == check;
}

void RoomSide::ask(AirBotContext& ctx, const std::string& maker, uint32_t id, int64_t count,
                   uint16_t check) const {
  room::Envelope e = envelope_of(room::Kind::ask, id, count);
  e.check = check;
  send(ctx, maker, e);
}

void RoomSide::send_move(AirBotContext& ctx, const std::string& maker, uint32_t id, int64_t count,
                         uint16_t check, const std::string& body) const {
  room::Envelope e = envelope_of(room::Kind::move, id, count);
  e.check = check;
  e.body = body;
  send(ctx, maker, e);
}

}  // namespace pellix::station
