// A FakeRuntime whose room() is the client's own room over a link, as the client makes it,
// and one client's game applet on such a link.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "pellix/room/air_room.h"
#include "pellix/testing/fake_runtime.h"
#include "pellix/testing/recording_ui.h"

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

// The applet on a station link, loaded with nothing saved, its room the client's own.
template <class App>
struct RoomClient {
  RoomClient(Link& l, const std::string& game, const std::string& rules) : link(l) {
    rooms_over(runtime, link, game, rules);
    app = std::make_unique<App>(host);
    app->load(nullptr);
  }

  Link& link;
  testing::FakeRuntime runtime;
  testing::RecordingUi ui;
  Host host{runtime, link, ui};
  std::unique_ptr<App> app;
};

}  // namespace pellix::test
