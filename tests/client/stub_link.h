// A link that answers nothing and lets a test fire events.
#pragma once

#include <map>
#include <string>

#include "pellix/link.h"

namespace pellix::client::testing {

class StubLink : public Link {
 public:
  // Set this before the first on(), which uses it unchecked. The test owns the map.
  std::multimap<std::string, std::shared_ptr<EventFn>>* handlers = nullptr;

  Sent request(std::string_view, const Value&, Answer) override {
    return {false, "offline", "offline"};
  }
  Handle on(std::string_view event, EventFn fn) override {
    // Held by shared pointer so that fire() can keep a handler alive while it runs, even if its
    // entry is erased meanwhile.
    auto shared = std::make_shared<EventFn>(std::move(fn));
    auto it = handlers->emplace(std::string(event), shared);
    // The closure captures the map pointer itself, not this link, so ending a subscription erases
    // from the map it was made in. A multimap iterator stays valid while other entries come and
    // go.
    auto* h = handlers;
    return Handle([h, it] { h->erase(it); });
  }
  double now() override { return 0; }
  int64_t time_ms() override { return 0; }
  bool connected() override { return false; }
  Me me() override { return {}; }
  Radio radio() override { return {}; }
  std::vector<Heard> stations() override { return {}; }
  int64_t rev(std::string_view) override { return 0; }
  Done send_chat(std::string_view, std::string_view) override { return Done::no("stub"); }
  Done stop_message(int64_t, std::string_view) override { return Done::no("stub"); }
  Done navigate(std::string_view) override { return Done::no("stub"); }
  Done open_applet(std::string_view, const Value&) override { return Done::no("stub"); }
  Done open_station(std::string_view) override { return Done::no("stub"); }
  Done show_on_map(std::string_view) override { return Done::no("stub"); }
  Done compose_mail(std::string_view, std::string_view, std::string_view) override {
    return Done::no("stub");
  }
  Done friend_(std::string_view) override { return Done::no("stub"); }
  bool is_friend(std::string_view) override { return false; }
  Done offer_contact_log(std::string_view) override { return Done::no("stub"); }
  Value updates() override { return nullptr; }
  Done update(std::string_view, std::string_view) override { return Done::no("stub"); }
  Done check_updates() override { return Done::no("stub"); }
  Value station_test(StationTest, const Value&) override { return nullptr; }
};

// Fires an event at every handler of that name, as the station's poll would.
inline void fire(std::multimap<std::string, std::shared_ptr<EventFn>>& handlers,
                 const std::string& event, const Value& data) {
  // The handlers are copied out first: one that subscribes or unsubscribes while running changes
  // the map, which could spoil the range being walked. One removed midway still gets this event,
  // and one added midway does not.
  std::vector<std::shared_ptr<EventFn>> fns;
  for (auto [it, end] = handlers.equal_range(event); it != end; ++it) fns.push_back(it->second);
  for (auto& fn : fns) (*fn)(data);
}

}  // namespace pellix::client::testing
