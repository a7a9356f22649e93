/*
 * Supplies the default Runtime::room, which gives no room, and two argument checks that throw
 * std::invalid_argument with a message for the caller.
 */
#include "pellix/runtime.h"

#include <cmath>
#include <stdexcept>

#include "pellix/room.h"
#include "pellix/util.h"

namespace pellix {

std::unique_ptr<Room> Runtime::room(const RoomOptions&, const Value&) { return nullptr; }

void check_notification(const Notification& n) {
  if (n.key.size() <= NOTIFY_KEY_MAX) return;
  throw std::invalid_argument(util::format(
      "notify: the key is %zu bytes long; a key may be at most %zu", n.key.size(), NOTIFY_KEY_MAX));
}

void check_period(std::string_view what, double secs) {
  // isfinite turns away NaN and infinity; zero passes.
  if (std::isfinite(secs) && secs >= 0) return;
  throw std::invalid_argument(std::string(what) +
                              ": a timer needs a finite number of seconds, 0 or more");
}

}  // namespace pellix
