// Stations on one simulated air for room tests, all on one simulated clock: each a FakeLink
// with its own callsign, a FakeRuntime whose room() is the client's room over that link,
// and a RecordingUi. What a station sends with room_send reaches its addressee as a `room`
// event 0.4 s later, unless the test made the record go missing.
//
//   FakeAir air;
//   auto& a = air.add("K1AAA");
//   auto& b = air.add("K2BBB");
//   ... a.runtime.room(options, nullptr) ...
//   air.advance(1);   // records arrive, timers run
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "pellix/room/air_room.h"
#include "pellix/room/envelope.h"
#include "pellix/testing/fake_link.h"
#include "pellix/testing/fake_runtime.h"
#include "pellix/testing/recording_ui.h"
#include "pellix/util.h"
#include "room_over_link.h"

namespace pellix::test {

inline constexpr const char* kRulesVersion = "37894e0d89ea1f45";

struct AirStation {
  explicit AirStation(std::shared_ptr<testing::SimClock> clock) : link(clock), runtime(clock) {
    link.watch_press(&ui.press_mark());
  }
  std::string call;
  testing::FakeLink link;
  testing::FakeRuntime runtime;
  testing::RecordingUi ui;
  Host host{runtime, link, ui};
};

// One record that went out.
struct AirRecord {
  std::string from, to, bytes;
  std::string game = "checkers";  // whose room records they are
  room::Envelope envelope() const { return room::decode(bytes, room::game_tag(game)).envelope; }
};

class FakeAir {
 public:
  std::shared_ptr<testing::SimClock> clock = std::make_shared<testing::SimClock>();

  // A station on the air whose rooms compare this rules version.
  AirStation& add(const std::string& call, const std::string& rules = kRulesVersion,
                  const std::string& game = "checkers") {
    auto s = std::make_unique<AirStation>(clock);
    AirStation& st = *s;
    st.call = call;
    st.link.set_callsign(call);
    st.link.answer_with("room_send", [this, call, game](const Value& params) {
      std::string to = text(params, "to");
      auto bytes = util::unbase64(text(params, "data_b64")).value_or("");
      records.push_back({call, to, bytes, game});
      if (lose_next > 0) {
        --lose_next;
      } else {
        carry(call, to, text(params, "data_b64"));
      }
      return testing::Reply::ok(Value::object());
    });
    rooms_over(st.runtime, st.link, game, rules);
    stations_[call] = std::move(s);
    return st;
  }

  // A record from anyone (a stranger, a forger) to a station, as the station would hand it on.
  void deliver(const std::string& from, const std::string& to, const std::string& bytes,
               double delay = 0) {
    carry(from, to, util::base64(bytes), delay);
  }

  void advance(double secs) { clock->advance(secs); }

  // The records of that kind sent from one station to another.
  int count(room::Kind kind, const std::string& from = {}, const std::string& to = {}) const {
    int n = 0;
    for (const auto& r : records) {
      if ((from.empty() || r.from == from) && (to.empty() || r.to == to) &&
          r.envelope().kind == kind)
        ++n;
    }
    return n;
  }

  std::vector<AirRecord> records;
  int lose_next = 0;  // that many records go missing

 private:
  void carry(const std::string& from, const std::string& to, const std::string& b64,
             double delay = 0.4) {
    auto it = stations_.find(util::upper(to));
    if (it == stations_.end()) return;
    testing::FakeLink* link = &it->second->link;
    clock->post(delay, [link, from, to, b64] {
      link->emit("room", Value{{"from", from}, {"to", util::upper(to)}, {"data_b64", b64}});
    });
  }

  std::map<std::string, std::unique_ptr<AirStation>> stations_;
};

}  // namespace pellix::test
