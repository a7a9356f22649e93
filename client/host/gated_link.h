// An applet's link as the client hands it out: everything goes to the station's link for
// that applet, but events reach the applet only while it runs (open, or in the background
// when allowed), nothing reaches it once it was stopped, and whatever its callbacks throw
// is caught and stops the applet instead of the client.
//
// The applet's own functions (event handlers, answer callbacks) stay here: the station's
// link only holds wrappers that find them through weak pointers, so once this link is gone
// nothing of the applet's code is left anywhere and its plugin can be unloaded.
#pragma once

#include <functional>
#include <map>
#include <memory>

#include "pellix/link.h"

namespace pellix::client {

struct Gate {
  bool alive = true;    // false once the applet was stopped or unloaded
  bool running = true;  // false while the applet does not run (closed, no background)
  // Runs an applet callback, catching what it throws.
  std::function<void(const std::function<void()>&)> guard;
};

class GatedLink final : public Link {
 public:
  GatedLink(std::unique_ptr<Link> inner, std::shared_ptr<Gate> gate);
  ~GatedLink() override;

  Sent request(std::string_view cmd, const Value& params, Answer answer) override;
  Handle on(std::string_view event, EventFn fn) override;

  double now() override { return inner_->now(); }
  int64_t time_ms() override { return inner_->time_ms(); }
  bool connected() override { return inner_->connected(); }
  Me me() override { return inner_->me(); }
  Radio radio() override { return inner_->radio(); }
  std::vector<Heard> stations() override { return inner_->stations(); }
  int64_t rev(std::string_view what) override { return inner_->rev(what); }

  Done send_chat(std::string_view to, std::string_view text) override {
    return inner_->send_chat(to, text);
  }
  bool has_stop_message() override { return inner_->has_stop_message(); }
  Done stop_message(int64_t id, std::string_view to) override {
    return inner_->stop_message(id, to);
  }
  Done navigate(std::string_view place) override { return inner_->navigate(place); }
  Done open_applet(std::string_view name, const Value& args) override {
    return inner_->open_applet(name, args);
  }
  Done open_station(std::string_view call) override { return inner_->open_station(call); }
  Done show_on_map(std::string_view call) override { return inner_->show_on_map(call); }
  Done compose_mail(std::string_view to, std::string_view subject, std::string_view body) override {
    return inner_->compose_mail(to, subject, body);
  }
  Done friend_(std::string_view call) override { return inner_->friend_(call); }
  bool is_friend(std::string_view call) override { return inner_->is_friend(call); }
  Done offer_contact_log(std::string_view call) override { return inner_->offer_contact_log(call); }
  Value updates() override { return inner_->updates(); }
  Done update(std::string_view kind, std::string_view id) override {
    return inner_->update(kind, id);
  }
  Done check_updates() override { return inner_->check_updates(); }
  Value station_test(StationTest op, const Value& args) override {
    return inner_->station_test(op, args);
  }

 private:
  struct Slots;
  std::shared_ptr<Slots> slots_;
  std::unique_ptr<Link> inner_;
  std::shared_ptr<Gate> gate_;
};

}  // namespace pellix::client
