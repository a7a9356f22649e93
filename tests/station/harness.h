// Shared pieces of the station tests: client actions that record, and a client on the
// in-process station with a hand-driven clock.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "pellix/station/client.h"

namespace pellix::station::testing {

// Stands in for the client's side of a link: most overrides turn a call into one string, its name,
// a space and its first argument, append it to `calls` and report success, so a test can read back
// what was asked and in which order. The access() helper makes the applet's side, the grants and
// press mark that link_for takes.
class RecordingActions : public ClientActions {
 public:
  Done navigate(std::string_view place) override { return note("navigate", place); }
  Done open_applet(std::string_view name, const Value&) override {
    return note("open_applet", name);
  }
  Done open_station(std::string_view call) override { return note("open_station", call); }
  Done show_on_map(std::string_view call) override { return note("show_on_map", call); }
  Done compose_mail(std::string_view to, std::string_view, std::string_view) override {
    return note("compose_mail", to);
  }
  Done friend_(std::string_view call) override { return note("friend", call); }
  bool is_friend(std::string_view) override { return false; }
  Done offer_contact_log(std::string_view call) override { return note("offer_contact_log", call); }
  Done open_external(std::string_view target) override { return note("open_external", target); }
  std::vector<std::string> calls;

 private:
  Done note(const char* what, std::string_view arg) {
    calls.push_back(std::string(what) + " " + std::string(arg));
    return Done::yes();
  }
};

// Every `asks` entry granted but the ones named.
inline AppletAccess access(std::string name, std::vector<std::string> refused = {},
                           const PressMark* press = nullptr) {
  AppletAccess a;
  a.name = std::move(name);
  // The list is copied into the lambda, since `granted` is called long after access() has
  // returned.
  a.granted = [refused](std::string_view what) {
    for (auto& r : refused)
      if (r == what) return false;
    return true;
  };
  // Only the pointer is kept, so the PressMark must outlive the link, and a test can flip it
  // between requests.
  a.press = press;
  return a;
}

}  // namespace pellix::station::testing
