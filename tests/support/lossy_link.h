// A link that passes everything through to another, except the `room` records the test
// lets go missing, as a record lost on the air would: the next `lose_next` of them never
// reach this side.
#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "pellix/link.h"

namespace pellix::test {

// Wraps another link and drops incoming `room` events on their way to the handlers registered
// through it. Handlers for other events are registered straight on the inner link, and calls are
// handed on with their arguments and results unchanged. A test sets the public counter at any
// time, even after the handlers are registered, because it is read as each record arrives.
class LossyLink final : public Link {
 public:
  explicit LossyLink(Link& inner) : inner_(inner) {}

  // With 2 here and three records arriving at one handler, the first two take it to 1 and then 0,
  // and the third gets through.
  int lose_next = 0;  // `room` records still to lose
  // Grows by one per swallowed handler call and is not reset here.
  int lost = 0;       // records lost so far

  Handle on(std::string_view event, EventFn fn) override {
    if (event != "room") return inner_.on(event, std::move(fn));
    // The wrapper holds `this`, so this object must outlive the subscription. Each `room` handler
    // gets its own wrapper but shares the counters, so with two handlers one record can use up two
    // losses.
    return inner_.on(event, [this, fn = std::move(fn)](const Value& ev) {
      if (lose_next > 0) {
        --lose_next;
        ++lost;
        return;
      }
      fn(ev);
    });
  }

  // Outgoing commands are not dropped, so a sender gets the inner link's answer even when the
  // other side's record is lost.
  Sent request(std::string_view cmd, const Value& params, Answer answer) override {
    return inner_.request(cmd, params, std::move(answer));
  }
  double now() override { return inner_.now(); }
  int64_t time_ms() override { return inner_.time_ms(); }
  bool connected() override { return inner_.connected(); }
  Me me() override { return inner_.me(); }
  Radio radio() override { return inner_.radio(); }
  std::vector<Heard> stations() override { return inner_.stations(); }
  int64_t rev(std::string_view what) override { return inner_.rev(what); }
  Done send_chat(std::string_view to, std::string_view text) override {
    return inner_.send_chat(to, text);
  }
  bool has_stop_message() override { return inner_.has_stop_message(); }
  Done stop_message(int64_t id, std::string_view to) override {
    return inner_.stop_message(id, to);
  }
  Done navigate(std::string_view place) override { return inner_.navigate(place); }
  Done open_applet(std::string_view name, const Value& args) override {
    return inner_.open_applet(name, args);
  }
  Done open_station(std::string_view call) override { return inner_.open_station(call); }
  Done show_on_map(std::string_view call) override { return inner_.show_on_map(call); }
  Done compose_mail(std::string_view to, std::string_view subject, std::string_view body) override {
    return inner_.compose_mail(to, subject, body);
  }
  Done friend_(std::string_view call) override { return inner_.friend_(call); }
  bool is_friend(std::string_view call) override { return inner_.is_friend(call); }
  Done offer_contact_log(std::string_view call) override { return inner_.offer_contact_log(call); }
  Value updates() override { return inner_.updates(); }
  Done update(std::string_view kind, std::string_view id) override {
    return inner_.update(kind, id);
  }
  Done check_updates() override { return inner_.check_updates(); }
  Value station_test(StationTest op, const Value& args) override {
    return inner_.station_test(op, args);
  }

 private:
  // Not owned: it must outlive this object.
  Link& inner_;
};

}  // namespace pellix::test
