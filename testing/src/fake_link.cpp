/*
 * Plays the station's side of the link for applet tests, from scripts and on simulated time.
 * request() picks a reply with reply_for(), runs its checks in a fixed order, records the request,
 * and then refuses it, throws, or files it in pending_ under a serial. finish() later takes it out
 * and calls its answer, either from a clock job or because the test called respond(). No answer
 * arrives inside request() itself, so the test has to move the clock or respond. Actions go
 * another way: act() records them and lets a handler from action_fns_ decide the outcome.
 */
#include "pellix/testing/fake_link.h"

#include <algorithm>
#include <cctype>

namespace pellix::testing {

// Leaves kind at its default, which therefore has to be Kind::result for request() to schedule the
// answer.
Reply Reply::ok(Value result, double delay) {
  Reply r;
  r.result = std::move(result);
  r.delay = delay;
  return r;
}

Reply Reply::fail(std::string error, double delay) {
  Reply r;
  r.kind = Kind::error;
  r.text = std::move(error);
  r.delay = delay;
  return r;
}

// The request goes out and stays pending, but request() drops its callback, so respond() passes
// over it. It still counts in waiting() and towards the limit on pending requests.
Reply Reply::none() {
  Reply r;
  r.kind = Kind::never;
  return r;
}

// Pending with its callback kept and no clock job: it waits until the test calls respond() or
// respond_error(). An unscripted command ends up here too.
Reply Reply::held() {
  Reply r;
  r.kind = Kind::hold;
  return r;
}

Reply Reply::refusal(std::string code, std::string reason) {
  Reply r;
  r.kind = Kind::refuse;
  // The reason is looked up before code is moved from below; the other way round the lookup would
  // see a moved-from string. With code "busy" and no reason the text is "too many requests are
  // waiting".
  r.text = reason.empty() ? refusal_reason(code) : std::move(reason);
  r.code = std::move(code);
  return r;
}

Reply Reply::raises(std::string what) {
  Reply r;
  r.kind = Kind::raise;
  r.text = std::move(what);
  return r;
}

std::string refusal_reason(std::string_view code) {
  if (code == "busy") return "too many requests are waiting";
  if (code == "rate") return "too many requests in the last second";
  if (code == "offline") return "the station is not connected";
  if (code == "unknown") return "this client has no such command";
  if (code == "press") return "only while the operator presses in this window";
  if (code == "params") return "the parameters are not a record";
  return "refused";
}

namespace {

// The code recorded for a request that threw. No Sent carries it, since the caller gets a
// LinkError instead.
constexpr const char* kRaise = "raised";

// What compose_mail takes by default: a callsign, maybe with a suffix or an SSID.
bool mail_address(std::string_view to) {
  // Both a digit and a letter are required: "K1ABC-7" passes, "ann" has no digit, "K1" is too
  // short. Characters go through unsigned char because isdigit and isalpha are undefined for
  // negative values.
  if (to.size() < 3 || to.size() > 20) return false;
  bool digit = false, letter = false;
  for (char c : to) {
    auto u = static_cast<unsigned char>(c);
    if (std::isdigit(u))
      digit = true;
    else if (std::isalpha(u))
      letter = true;
    else if (c != '/' && c != '-')
      return false;
  }
  return digit && letter;
}

}  // namespace

FakeLink::FakeLink(std::shared_ptr<SimClock> clock)
    : clock_(std::move(clock)), alive_(std::make_shared<bool>(true)) {
  me_.callsign = "N0CALL";
  me_.session = 1;
  me_.grid = "FN31pr";
  radio_.mac_state = "idle";
  // An empty address is let through. A test that sets its own compose_mail result or handler
  // replaces this check altogether.
  action_fns_["compose_mail"] = [](const Action& a) {
    const std::string& to = a.args.at(0);
    if (!to.empty() && !mail_address(to))
      throw LinkError("not a callsign the mail can go to: " + to);
    return Done::yes();
  };
}

FakeLink::~FakeLink() {
  *alive_ = false;
  // The clock can be shared and outlive the link, so jobs still waiting are taken off it. A job id
  // of 0 means none was posted, as SimClock counts ids from 1.
  for (auto& [serial, p] : pending_)
    if (p.job) clock_->cancel(p.job);
}

// --- Scripts ---------------------------------------------------------------------------

void FakeLink::script(std::string_view cmd, Reply reply) {
  standing_[std::string(cmd)] = [reply](const Value&) { return reply; };
}

void FakeLink::script_once(std::string_view cmd, Reply reply) {
  once_[std::string(cmd)].push_back(std::move(reply));
}

void FakeLink::answer(std::string_view cmd, Value result, double delay) {
  script(cmd, Reply::ok(std::move(result), delay));
}
void FakeLink::answer_once(std::string_view cmd, Value result, double delay) {
  script_once(cmd, Reply::ok(std::move(result), delay));
}
void FakeLink::fail(std::string_view cmd, std::string error, double delay) {
  script(cmd, Reply::fail(std::move(error), delay));
}
void FakeLink::fail_once(std::string_view cmd, std::string error, double delay) {
  script_once(cmd, Reply::fail(std::move(error), delay));
}
void FakeLink::never(std::string_view cmd) { script(cmd, Reply::none()); }
void FakeLink::hold(std::string_view cmd) { script(cmd, Reply::held()); }
void FakeLink::refuse(std::string_view cmd, std::string code, std::string reason) {
  script(cmd, Reply::refusal(std::move(code), std::move(reason)));
}
void FakeLink::refuse_once(std::string_view cmd, std::string code, std::string reason) {
  script_once(cmd, Reply::refusal(std::move(code), std::move(reason)));
}
void FakeLink::deny(std::string_view cmd, std::string why) {
  script(cmd, Reply::raises(why.empty() ? "not allowed: " + std::string(cmd) : std::move(why)));
}
// fn runs for each request that gets as far as its reply, even one then refused for the press, the
// parameters, the connection or a limit. A counter inside it counts those as well.
void FakeLink::answer_with(std::string_view cmd, std::function<Reply(const Value&)> fn) {
  standing_[std::string(cmd)] = std::move(fn);
}
void FakeLink::clear_script(std::string_view cmd) {
  // Erased through an iterator because erasing by key does not accept a string_view before C++23.
  // Afterwards the command falls back to the "*" script, or is held.
  if (auto it = once_.find(cmd); it != once_.end()) once_.erase(it);
  if (auto it = standing_.find(cmd); it != standing_.end()) standing_.erase(it);
}

// Looks in order at the queued one-time replies, the command's standing script, the "*" script,
// and last a held reply. Sets once when the reply came off the queue, so that request() can put it
// back.
Reply FakeLink::reply_for(const std::string& cmd, const Value& params, bool& once) {
  once = false;
  if (auto it = once_.find(cmd); it != once_.end() && !it->second.empty()) {
    Reply r = std::move(it->second.front());
    it->second.pop_front();
    once = true;
    return r;
  }
  if (auto it = standing_.find(cmd); it != standing_.end()) return it->second(params);
  if (auto it = standing_.find("*"); it != standing_.end()) return it->second(params);
  return Reply::held();
}

// --- Requests --------------------------------------------------------------------------

void FakeLink::check_known(const char* what) const {
  if (!known_) throw LinkError(std::string(what) + ": the station's state is not known yet");
}

// Applies only with limits_ on. With 8 requests pending the ninth is "busy"; with 20 sent in the
// last second the next is "rate". One sent exactly 1.0 s ago no longer counts. The count reads
// requests_, so clear_record() also forgets the answered ones.
std::optional<Sent> FakeLink::limit(double t) const {
  if (!limits_) return std::nullopt;
  if (pending_.size() >= 8) return Sent{false, refusal_reason("busy"), "busy"};
  int recent = 0;
  for (const Request& r : requests_)
    if (r.sent && r.at > t - 1.0) ++recent;
  if (recent >= 20) return Sent{false, refusal_reason("rate"), "rate"};
  return std::nullopt;
}

// Leaves one entry in requests_ whatever happens, including when it throws. Only entries with sent
// set are seen by sent(), count() and last().
Sent FakeLink::request(std::string_view cmd_view, const Value& params, Answer answer) {
  std::string cmd(cmd_view);
  Request rec;
  rec.cmd = cmd;
  rec.params = params;
  rec.at = now();
  rec.pressed = pressed();

  // This and raise() move rec into the record, so a request may go through just one of them, once,
  // and must end there.
  auto refused = [&](Sent s) {
    rec.code = s.code;
    requests_.push_back(std::move(rec));
    return s;
  };
  auto raise = [&](const std::string& what) {
    rec.code = kRaise;
    requests_.push_back(std::move(rec));
    throw LinkError(what);
  };

  // In the real link's order: the state, the command, its grant, the press, the
  // parameters, the link, the limits, then what the station itself refuses.
  if (!known_) raise(cmd + ": the station's state is not known yet");
  if (commands_ && !commands_->count(cmd))
    return refused({false, "this client has no command " + cmd, "unknown"});

  bool once = false;
  // Fetched before the remaining checks because a raising reply stands for a missing grant, which
  // comes ahead of the press. A one-time reply that raises is used up.
  Reply reply = reply_for(cmd, params, once);
  if (reply.kind == Reply::Kind::raise) raise(reply.text);
  std::optional<Sent> no;
  if (press_cmds_.count(cmd) && !rec.pressed)
    no = Sent{false, refusal_reason("press"), "press"};
  else if (!params.is_null() && !params.is_object())
    no = Sent{false, refusal_reason("params"), "params"};
  else if (!connected_)
    no = Sent{false, refusal_reason("offline"), "offline"};
  else
    no = limit(rec.at);
  if (no) {
    // The request never reached the script's turn, so the reply goes back to the front, ahead of
    // later ones. A scripted refusal, tested below, is used up instead.
    if (once) once_[cmd].push_front(std::move(reply));  // still there for the next one
    return refused(*no);
  }
  if (reply.kind == Reply::Kind::refuse) return refused({false, reply.text, reply.code});

  rec.sent = true;
  requests_.push_back(std::move(rec));
  uint64_t serial = next_serial_++;
  // Holds an index, not a pointer, because requests_ reallocates as it grows. clear_record()
  // renumbers these indices.
  Pending p{requests_.size() - 1, nullptr, 0};
  if (reply.kind != Reply::Kind::never) p.answer = std::move(answer);
  if (reply.kind == Reply::Kind::result || reply.kind == Reply::Kind::error) {
    Value result = reply.kind == Reply::Kind::result ? std::move(reply.result) : Value();
    std::string error = reply.kind == Reply::Kind::error ? reply.text : std::string();
    // A success is delivered with an empty error, so an empty one here would look like a success
    // to the answer.
    if (reply.kind == Reply::Kind::error && error.empty()) error = "error";
    // The job holds a raw this, so it first checks that the link still exists. Even with a delay
    // of 0 it waits for deliver() or advance().
    std::weak_ptr<bool> alive = alive_;
    p.job = clock_->post(reply.delay, [this, alive, serial, result, error] {
      if (alive.lock()) finish(serial, result, error);
    });
  }
  pending_[serial] = std::move(p);
  return Sent{true, {}, {}};
}

// The entry leaves pending_ and the record is filled in before the answer runs, so the answer can
// send new requests or read the record. An unknown serial is ignored, so nothing is answered
// twice.
void FakeLink::finish(uint64_t serial, const Value& result, const std::string& error) {
  auto it = pending_.find(serial);
  if (it == pending_.end()) return;
  Answer answer = std::move(it->second.answer);
  size_t index = it->second.index;
  // respond() may answer ahead of a scheduled reply; without this the job would stay on the clock.
  if (it->second.job) clock_->cancel(it->second.job);
  pending_.erase(it);
  if (index < requests_.size()) {
    Request& r = requests_[index];
    r.answered = true;
    r.result = result;
    r.error = error;
  }
  if (answer) answer(result, error);
}

bool FakeLink::respond(std::string_view cmd, const Value& result) {
  for (auto& [serial, p] : pending_) {
    if (p.answer && p.index < requests_.size() && requests_[p.index].cmd == cmd) {
      // finish() erases the entry this loop stands on, so the loop must be left at once.
      finish(serial, result, {});
      return true;
    }
  }
  return false;
}

bool FakeLink::respond_error(std::string_view cmd, std::string_view error) {
  for (auto& [serial, p] : pending_) {
    if (p.answer && p.index < requests_.size() && requests_[p.index].cmd == cmd) {
      finish(serial, Value(), std::string(error.empty() ? "error" : error));
      return true;
    }
  }
  return false;
}

// An empty cmd counts all pending requests, those that will never be answered included.
int FakeLink::waiting(std::string_view cmd) const {
  int n = 0;
  for (const auto& [serial, p] : pending_)
    if (cmd.empty() || (p.index < requests_.size() && requests_[p.index].cmd == cmd)) ++n;
  return n;
}

// Runs one round: a request sent from within an answer gets its own at the next call, even with a
// delay of 0. Other jobs due on a shared clock run too.
void FakeLink::deliver() { clock_->run_due(); }
void FakeLink::advance(double secs) { clock_->advance(secs); }

// --- Events ----------------------------------------------------------------------------

Handle FakeLink::on(std::string_view event, EventFn fn) {
  // Listening needs no state: events simply start once the station speaks.
  if (events_ && !events_->count(event)) throw LinkError("no such event: " + std::string(event));
  auto l = std::make_shared<Listener>(Listener{std::string(event), std::move(fn)});
  listeners_.push_back(l);
  std::weak_ptr<Listener> weak = l;
  // Only clears the flag; emit() removes the listener later. The weak pointer lets the handle
  // outlive the link.
  return Handle([weak] {
    if (auto p = weak.lock()) p->live = false;
  });
}

// A listener added during the call does not hear this event, and one switched off by an earlier
// listener is skipped, since live is tested just before each call.
void FakeLink::emit(std::string_view event, const Value& data) {
  auto copy = listeners_;  // a listener may add or take off listeners
  for (auto& l : copy)
    if (l->live && l->event == event) l->fn(data);
  std::erase_if(listeners_, [](const auto& l) { return !l->live; });
}

// Tests live because listeners taken off stay in the list until the next emit().
int FakeLink::listeners(std::string_view event) const {
  return static_cast<int>(std::count_if(listeners_.begin(), listeners_.end(), [&](const auto& l) {
    return l->live && l->event == event;
  }));
}

// --- State -----------------------------------------------------------------------------

bool FakeLink::connected() {
  // Throws while the state is unknown, rather than reporting false; the other state getters that
  // call check_known() do the same.
  check_known("connected");
  return connected_;
}
Me FakeLink::me() {
  check_known("me");
  return me_;
}
Radio FakeLink::radio() {
  check_known("radio");
  return radio_;
}
std::vector<Heard> FakeLink::stations() {
  check_known("stations");
  return stations_;
}
int64_t FakeLink::rev(std::string_view what) {
  check_known("rev");
  auto it = revs_.find(what);
  return it == revs_.end() ? 0 : it->second;
}
void FakeLink::set_stations(std::vector<Heard> rows) {
  // The rows are not compared, so the revision is bumped even for an identical list.
  stations_ = std::move(rows);
  bump_rev("stations");
}
void FakeLink::set_friend(std::string_view call, bool is) {
  if (is)
    friends_.insert(std::string(call));
  else if (auto it = friends_.find(call); it != friends_.end())
    friends_.erase(it);
}

// --- Actions ---------------------------------------------------------------------------

void FakeLink::action_result(std::string_view name, Done d) {
  action_fns_[std::string(name)] = [d](const Action&) { return d; };
}
void FakeLink::action_with(std::string_view name, std::function<Done(const Action&)> fn) {
  action_fns_[std::string(name)] = std::move(fn);
}
void FakeLink::action_raises(std::string_view name, std::string what) {
  action_fns_[std::string(name)] = [what](const Action&) -> Done { throw LinkError(what); };
}
void FakeLink::station_test_result(StationTest op, Value v) { test_results_[op] = std::move(v); }

// Station actions need a known state but not a connection: connected_ is not looked at. An action
// without a handler succeeds. When check_known() throws, nothing is recorded.
Done FakeLink::act(std::string name, std::vector<std::string> args, Value value) {
  // The client's own places and windows need no station state; the rest does.
  static const std::set<std::string, std::less<>> client_actions = {
      "navigate", "open_applet",       "open_station", "show_on_map",
      "friend",   "offer_contact_log", "compose_mail"};
  if (!client_actions.count(name)) check_known(name.c_str());
  Action a;
  a.name = std::move(name);
  a.args = std::move(args);
  a.value = std::move(value);
  a.at = now();
  a.pressed = pressed();
  // Recorded before the handler runs, so an action whose handler throws still shows in actions().
  // The handler gets the local copy, which stays valid if it triggers further actions.
  actions_.push_back(a);
  auto it = action_fns_.find(a.name);
  return it == action_fns_.end() ? Done::yes() : it->second(a);
}

Done FakeLink::send_chat(std::string_view to, std::string_view text) {
  return act("send_chat", {std::string(to), std::string(text)});
}
Done FakeLink::stop_message(int64_t id, std::string_view to) {
  return act("stop_message", {std::to_string(id), std::string(to)}, Value(id));
}
Done FakeLink::navigate(std::string_view place) { return act("navigate", {std::string(place)}); }
Done FakeLink::open_applet(std::string_view name, const Value& args) {
  return act("open_applet", {std::string(name)}, args);
}
Done FakeLink::open_station(std::string_view call) {
  return act("open_station", {std::string(call)});
}
Done FakeLink::show_on_map(std::string_view call) {
  return act("show_on_map", {std::string(call)});
}
Done FakeLink::compose_mail(std::string_view to, std::string_view subject, std::string_view body) {
  return act("compose_mail", {std::string(to), std::string(subject), std::string(body)});
}
// Does not change friends_ itself; is_friend() follows set_friend().
Done FakeLink::friend_(std::string_view call) { return act("friend", {std::string(call)}); }
bool FakeLink::is_friend(std::string_view call) { return friends_.count(call) != 0; }
Done FakeLink::offer_contact_log(std::string_view call) {
  return act("offer_contact_log", {std::string(call)});
}
Value FakeLink::updates() {
  check_known("updates");
  return updates_;
}
Done FakeLink::update(std::string_view kind, std::string_view id) {
  return act("update", {std::string(kind), std::string(id)});
}
Done FakeLink::check_updates() { return act("check_updates", {}); }

// The action is recorded and its handler run first, so action_raises("station_test", ...) throws
// even when a result is set. Otherwise a set result wins over the handler's Done.
Value FakeLink::station_test(StationTest op, const Value& args) {
  Done d = act("station_test", {std::string(station_test_name(op))}, args);
  if (auto it = test_results_.find(op); it != test_results_.end()) return it->second;
  return Value{{"ok", d.ok}, {"reason", d.reason}};
}

// --- Record ----------------------------------------------------------------------------

std::vector<const Request*> FakeLink::sent(std::string_view cmd) const {
  // The pointers go into requests_, so they hold only until the next request() or clear_record().
  std::vector<const Request*> out;
  for (const Request& r : requests_)
    if (r.sent && r.cmd == cmd) out.push_back(&r);
  return out;
}

int FakeLink::count(std::string_view cmd) const { return static_cast<int>(sent(cmd).size()); }

const Request* FakeLink::last(std::string_view cmd) const {
  for (auto r = requests_.rbegin(); r != requests_.rend(); ++r)
    if (r->sent && r->cmd == cmd) return &*r;
  return nullptr;
}

const Value& FakeLink::last_params(std::string_view cmd) const {
  // Static, so that the reference returned when nothing was sent stays valid.
  static const Value none;
  const Request* r = last(cmd);
  return r ? r->params : none;
}

std::vector<const Action*> FakeLink::actions(std::string_view name) const {
  std::vector<const Action*> out;
  for (const Action& a : actions_)
    if (a.name == name) out.push_back(&a);
  return out;
}

const Action* FakeLink::last_action(std::string_view name) const {
  for (auto a = actions_.rbegin(); a != actions_.rend(); ++a)
    if (a->name == name) return &*a;
  return nullptr;
}

void FakeLink::clear_record() {
  // Waiting requests keep their entries so their answers still find them.
  std::vector<Request> keep;
  for (auto& [serial, p] : pending_) {
    if (p.index >= requests_.size()) continue;
    // The index must follow the entry to its new place: a lone waiting request at index 5 moves to
    // 0, and finish() would otherwise miss its record.
    keep.push_back(std::move(requests_[p.index]));
    p.index = keep.size() - 1;
  }
  requests_ = std::move(keep);
  actions_.clear();
}

}  // namespace pellix::testing
