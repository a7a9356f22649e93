// For an applet on the simulated station in this process: client actions that go nowhere
// and say yes, and the applet's access with every `asks` entry granted.
#pragma once

#include <string>
#include <string_view>

#include "pellix/station/client.h"

namespace pellix::test {

class NoPlaces : public station::ClientActions {
 public:
  Done navigate(std::string_view) override { return Done::yes(); }
  Done open_applet(std::string_view, const Value&) override { return Done::yes(); }
  Done open_station(std::string_view) override { return Done::yes(); }
  Done show_on_map(std::string_view) override { return Done::yes(); }
  Done compose_mail(std::string_view, std::string_view, std::string_view) override {
    return Done::yes();
  }
  Done friend_(std::string_view) override { return Done::yes(); }
  bool is_friend(std::string_view) override { return false; }
  Done offer_contact_log(std::string_view) override { return Done::yes(); }
};

// `press` is the frame's press mark, for commands that need the operator's press.
inline station::AppletAccess granted_all(std::string name, const PressMark* press = nullptr) {
  station::AppletAccess a;
  a.name = std::move(name);
  a.granted = [](std::string_view) { return true; };
  a.press = press;
  return a;
}

}  // namespace pellix::test
