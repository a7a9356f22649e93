// Checkers' records on the air. Captures never travel: they follow from the path and the
// rules, so a move is its path alone.
#pragma once

#include <memory>

#include "pellix/bits.h"

namespace pellix::checkers::formats {

using SchemaPtr = std::shared_ptr<const pellix::bits::Schema>;

// A move: { path = the squares from start to end }, at most 12 of them (4 bits for the
// count, 5 a square: "11-15" is 14 bits).
const SchemaPtr& Move();
// An invitation: { host_plays = "black" or "white" }, the side the inviter takes (1 bit).
const SchemaPtr& Setup();
// A whole game: { moves = the paths from the opening }, at most 1000 (10 bits for the count).
const SchemaPtr& Game();

}  // namespace pellix::checkers::formats
