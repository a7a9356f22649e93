// A FakeRuntime whose room() is the client's own room over a link, as the client makes it.
#pragma once

#include <functional>
#include <string>

#include "pellix/room/air_room.h"
#include "pellix/testing/fake_runtime.h"

namespace pellix::test {

// Rooms for `game`, comparing the rules version `rules`, on `link` with `runtime`'s timers.
inline void rooms_over(testing::FakeRuntime& runtime, Link& link, const std::string& game,
                       const std::string& rules) {
  runtime.set_room_maker([&runtime, &link, game, rules](const RoomOptions& o, const Value& data) {
    room::RoomHost host{link, game, rules,
                        [&runtime](double secs, std::function<void()> fn) {
                          return runtime.every(secs, std::move(fn));
                        },
                        [&runtime](const std::string& line) { runtime.log(line); }};
    return room::make_air_room(host, o, data);
  });
}

}  // namespace pellix::test
