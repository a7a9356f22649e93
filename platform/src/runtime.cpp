#include "pellix/runtime.h"

#include "pellix/room.h"

namespace pellix {

std::unique_ptr<Room> Runtime::room(const RoomOptions&, const Value&) { return nullptr; }

}  // namespace pellix
