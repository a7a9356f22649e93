// A station link for tests: scripted answers, refusals and events, a manual clock, and a
// record of every request and action.
//
//   FakeLink link;
//   link.answer("get_messages", {{"rows", rows}});   // every time, on the next deliver()
//   link.answer_once("rig_status", rec, 2.0);       // the next one only, 2 s later
//   link.fail("get_band_table", "no table");         // an error answer
//   link.never("get_rig_file");                      // sent, never answered
//   link.refuse("chat_post", "busy");                // request() says no
//   ... the applet sends ...
//   link.advance(1.0);                               // time passes, answers arrive
//   EXPECT_EQ(link.count("get_messages"), 1);
//
// A command with no script waits: respond(cmd, result) answers its oldest waiting request.
// Answers are never called inside request(): an immediate answer comes with the next
// deliver() or advance().
#pragma once

#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "pellix/link.h"
#include "pellix/testing/sim_clock.h"
#include "pellix/ui.h"

namespace pellix::testing {

// What the link does with one request.
struct Reply {
  enum class Kind { result, error, never, hold, refuse, raise };
  Kind kind = Kind::result;
  Value result;      // for result
  std::string text;  // the error (error, raise) or the refusal's reason (refuse)
  std::string code;  // the refusal's code
  double delay = 0;  // simulated seconds before the answer comes

  static Reply ok(Value result, double delay = 0);
  static Reply fail(std::string error, double delay = 0);
  static Reply none();                                              // sent, never answered
  static Reply held();                                              // sent, waits for respond()
  static Reply refusal(std::string code, std::string reason = {});  // request() says no
  static Reply raises(std::string what);                            // request() throws LinkError
};

// One call of request(), refused ones included.
struct Request {
  std::string cmd;
  Value params;
  double at = 0;         // link.now() when it was made
  bool sent = false;     // false: refused (see code) or raised
  std::string code;      // the refusal's code
  bool pressed = false;  // the watched press mark was set
  bool answered = false;
  Value result;  // the answer, once answered
  std::string error;
};

// One call of an action (send_chat, navigate, compose_mail...).
struct Action {
  std::string name;
  std::vector<std::string> args;  // the text arguments in order
  Value value;                    // the record argument (open_applet's args, station_test's)
  double at = 0;
  bool pressed = false;
};

// The refusal reasons the link gives when a test names only the code.
std::string refusal_reason(std::string_view code);

class FakeLink : public Link {
 public:
  explicit FakeLink(std::shared_ptr<SimClock> clock = std::make_shared<SimClock>());
  ~FakeLink() override;

  // --- Scripting answers -------------------------------------------------------------
  // Standing scripts apply to every later request of cmd; "*" applies to every command that
  // has no script of its own. One-shot scripts (the _once forms) are used first, in order.
  void answer(std::string_view cmd, Value result, double delay = 0);
  void answer_once(std::string_view cmd, Value result, double delay = 0);
  void fail(std::string_view cmd, std::string error, double delay = 0);
  void fail_once(std::string_view cmd, std::string error, double delay = 0);
  void never(std::string_view cmd);
  void hold(std::string_view cmd);  // back to the default: wait for respond()
  void refuse(std::string_view cmd, std::string code, std::string reason = {});
  void refuse_once(std::string_view cmd, std::string code, std::string reason = {});
  // "Not allowed": request() throws LinkError.
  void deny(std::string_view cmd, std::string why = {});
  void script(std::string_view cmd, Reply reply);
  void script_once(std::string_view cmd, Reply reply);
  // The reply computed from the request's parameters.
  void answer_with(std::string_view cmd, std::function<Reply(const Value& params)> fn);
  void clear_script(std::string_view cmd);

  // Answers the oldest waiting request of cmd now (held or not yet delivered). False when
  // none waits.
  bool respond(std::string_view cmd, const Value& result);
  bool respond_error(std::string_view cmd, std::string_view error);
  // Requests sent and not answered yet (cmd "" for all).
  int waiting(std::string_view cmd = {}) const;

  // --- Delivery and time ---------------------------------------------------------------
  // Answers due now (one round; answers to requests made meanwhile wait for the next call).
  void deliver();
  // Time passes: answers (and the timers of a FakeRuntime sharing the clock) come in order.
  void advance(double secs);
  std::shared_ptr<SimClock> clock() const { return clock_; }

  // --- Rules of a real link ------------------------------------------------------------
  // The per-applet limits: 8 requests waiting gives "busy", 20 started in the last second
  // gives "rate". Off unless asked for.
  void real_limits(bool on = true) { limits_ = on; }
  // When set, a command outside the set is refused with "unknown".
  void known_commands(std::set<std::string, std::less<>> cmds) { commands_ = std::move(cmds); }
  // When set, on() for an event outside the set throws LinkError.
  void known_events(std::set<std::string, std::less<>> events) { events_ = std::move(events); }
  // Commands refused ("press") unless the watched press mark is set when they are sent.
  void needs_press(std::set<std::string, std::less<>> cmds) { press_cmds_ = std::move(cmds); }
  // The mark the toolkit sets during an operator's press (RecordingUi::press_mark()).
  void watch_press(const PressMark* mark) { press_ = mark; }

  // --- Station state -------------------------------------------------------------------
  void set_connected(bool up) { connected_ = up; }
  void set_me(Me me) { me_ = std::move(me); }
  void set_callsign(std::string call) { me_.callsign = std::move(call); }
  void set_radio(Radio radio) { radio_ = std::move(radio); }
  void set_stations(std::vector<Heard> rows);  // moves rev("stations")
  void bump_rev(std::string_view what) { ++revs_[std::string(what)]; }
  // Before the station's state is known, as on the real link: request(), connected(),
  // me(), radio(), stations(), rev(), updates() and the station's actions (send_chat,
  // stop_message, update, check_updates, station_test) throw LinkError; now(), time_ms(),
  // on() and the client's own actions (navigate, open_applet, compose_mail...) do not.
  void set_state_known(bool known) { known_ = known; }
  void set_has_stop_message(bool has) { stop_message_ = has; }
  void set_friend(std::string_view call, bool is);
  void set_updates(Value v) { updates_ = std::move(v); }

  // --- Events --------------------------------------------------------------------------
  // Calls every listener of event now, in the order they were added.
  void emit(std::string_view event, const Value& data = Value::object());
  int listeners(std::string_view event) const;

  // --- Actions -------------------------------------------------------------------------
  // The outcome of an action by name ("send_chat", "navigate", "friend", "station_test"...);
  // Done::yes() unless scripted. The function form sees the call and may throw LinkError.
  void action_result(std::string_view name, Done d);
  void action_with(std::string_view name, std::function<Done(const Action&)> fn);
  void action_raises(std::string_view name, std::string what);
  // station_test(op) gives this record ({ok = true} unless scripted); its action records the
  // op by name.
  void station_test_result(StationTest op, Value v);

  // --- What happened -------------------------------------------------------------------
  const std::vector<Request>& requests() const { return requests_; }
  // The requests of cmd that were sent, oldest first.
  std::vector<const Request*> sent(std::string_view cmd) const;
  int count(std::string_view cmd) const;  // sent requests of cmd
  const Request* last(std::string_view cmd) const;
  const Value& last_params(std::string_view cmd) const;  // null when none was sent
  const std::vector<Action>& actions() const { return actions_; }
  std::vector<const Action*> actions(std::string_view name) const;
  const Action* last_action(std::string_view name) const;
  void clear_record();

  // --- Link ----------------------------------------------------------------------------
  Sent request(std::string_view cmd, const Value& params, Answer answer) override;
  Handle on(std::string_view event, EventFn fn) override;
  double now() override { return clock_->now(); }
  int64_t time_ms() override { return clock_->time_ms(); }
  bool connected() override;
  Me me() override;
  Radio radio() override;
  std::vector<Heard> stations() override;
  int64_t rev(std::string_view what) override;
  Done send_chat(std::string_view to, std::string_view text) override;
  bool has_stop_message() override { return stop_message_; }
  Done stop_message(int64_t id, std::string_view to) override;
  Done navigate(std::string_view place) override;
  Done open_applet(std::string_view name, const Value& args) override;
  Done open_station(std::string_view call) override;
  Done show_on_map(std::string_view call) override;
  Done compose_mail(std::string_view to, std::string_view subject, std::string_view body) override;
  Done friend_(std::string_view call) override;
  bool is_friend(std::string_view call) override;
  Done offer_contact_log(std::string_view call) override;
  Value updates() override;
  Done update(std::string_view kind, std::string_view id) override;
  Done check_updates() override;
  Value station_test(StationTest op, const Value& args) override;

 private:
  struct Pending {
    size_t index;  // into requests_
    Answer answer;
    uint64_t job = 0;  // the scheduled delivery, 0 while held or never
  };
  struct Listener {
    std::string event;
    EventFn fn;
    bool live = true;
  };

  void check_known(const char* what) const;
  bool pressed() const { return press_ && press_->set; }
  Reply reply_for(const std::string& cmd, const Value& params, bool& once);
  std::optional<Sent> limit(double t) const;
  void finish(uint64_t serial, const Value& result, const std::string& error);
  Done act(std::string name, std::vector<std::string> args, Value value = nullptr);

  std::shared_ptr<SimClock> clock_;
  std::shared_ptr<bool> alive_;

  std::map<std::string, std::deque<Reply>, std::less<>> once_;
  std::map<std::string, std::function<Reply(const Value&)>, std::less<>> standing_;
  std::map<uint64_t, Pending> pending_;  // by serial, oldest first
  uint64_t next_serial_ = 1;

  bool limits_ = false;
  std::optional<std::set<std::string, std::less<>>> commands_;
  std::optional<std::set<std::string, std::less<>>> events_;
  std::set<std::string, std::less<>> press_cmds_;
  const PressMark* press_ = nullptr;

  bool connected_ = true;
  bool known_ = true;
  bool stop_message_ = true;
  Me me_;
  Radio radio_;
  std::vector<Heard> stations_;
  std::map<std::string, int64_t, std::less<>> revs_;
  std::set<std::string, std::less<>> friends_;
  Value updates_ = Value::object();

  std::vector<std::shared_ptr<Listener>> listeners_;

  std::map<std::string, std::function<Done(const Action&)>, std::less<>> action_fns_;
  std::map<StationTest, Value> test_results_;

  std::vector<Request> requests_;
  std::vector<Action> actions_;
};

}  // namespace pellix::testing
