// Ridgeburst's records on the air: an invitation, a turn, and the whole match for a
// station that came in late or lost step. Every field takes just the bits of its range.
#pragma once

#include <memory>
#include <optional>

#include "pellix/bits.h"
#include "pellix/value.h"
#include "world.h"

namespace pellix::ridgeburst::wire {

using SchemaPtr = std::shared_ptr<const pellix::bits::Schema>;

// The room's `setup` (20 bits), `move` (17 bits) and `snapshot` schemas.
const SchemaPtr& Setup();
const SchemaPtr& Move();
const SchemaPtr& Match();

// The turn that starts a match, or the next match once one is over: power 0.
const pellix::Value& kStart();
bool is_start(const pellix::Value& turn);

// The world as the record Match packs. The packer refuses a world past the format's
// bounds (more than 16 score lines, more than 2000 holes) with the field's name.
pellix::Value to_record(const World& w);
// The world from a record Match unpacked; none when the record is not one Match carries.
std::optional<World> from_record(const pellix::Value& record);

// Turns and invitations as records and back. A turn is a shot only with a power of 1 to
// 100, an angle of 0 to 180 and a weapon of kWeapons.
pellix::Value to_move(const Shot& shot);
std::optional<Shot> shot_of(const pellix::Value& turn);
pellix::Value to_setup(const pellix::ridgeburst::Setup& setup);
std::optional<pellix::ridgeburst::Setup> setup_of(const pellix::Value& record);

}  // namespace pellix::ridgeburst::wire
