// What the applet keeps between runs: the operator's choices, the room's record and the
// match itself. Everything read back is checked field by field; what does not fit takes
// its default, and a match of the wrong shape is dropped.
#pragma once

#include <optional>

#include "pellix/value.h"
#include "world.h"

namespace pellix::ridgeburst {

// The record of defaults handed to the runtime's state().
const pellix::Value& defaults();

// The persisted record as it was read back: every field of its kind and range, and a
// `world` only when it is shaped like a match (else null).
pellix::Value checked_state(const pellix::Value& saved);

// The kept match as a record, and back. world_of takes only a record shaped like a match
// and holds every number to what the world can work with; a round without its seed gets
// the one its match seed and round give.
pellix::Value world_value(const World& w);
std::optional<World> world_of(const pellix::Value& record);

}  // namespace pellix::ridgeburst
