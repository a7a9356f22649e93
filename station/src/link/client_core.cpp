// The client's side of one station: a core over one transport, and one Link per applet
// that enforces the link's rules for that applet. Everything here runs on the client
// thread; only the transport's wake may come from elsewhere.
#include <deque>
#include <map>
#include <set>

#include "pellix/station/commands.h"
#include "pellix/station/transport.h"
#include "pellix/util.h"
#include "radio_tests_link.h"
#include "records.h"

namespace pellix::station {

namespace {

// The refusal texts in request and send_chat spell out 8, 20 and 160 themselves, so a changed
// limit needs its text changed too.
constexpr int kMaxWaiting = 8;
constexpr size_t kMaxPerSecond = 20;
constexpr size_t kAirMax = 160;
// A station that refused a request ("busy", "rate") is let be this long: the window its
// rate counts in. Meanwhile requests are refused here as it would, and the refused one is
// sent again after it.
constexpr int64_t kRefusalHoldMs = 1000;

class Core;

// One applet's view of the core. It checks what the applet may do and how fast, then hands
// requests to Core::submit under its own id, so that each answer lowers its own waiting count. It
// may outlive the core: core_ is a plain reference, and core_life_ has to be checked before it is
// used.
class AppletLink : public Link {
 public:
  AppletLink(Core& core, int64_t id, AppletAccess access, ClientActions& actions);
  ~AppletLink() override;

  Sent request(std::string_view cmd, const Value& params, Answer answer) override;
  Handle on(std::string_view event, EventFn fn) override;
  double now() override { return static_cast<double>(time_ms()) / 1000.0; }
  int64_t time_ms() override;
  bool connected() override;
  Me me() override;
  Radio radio() override;
  std::vector<Heard> stations() override;
  int64_t rev(std::string_view what) override;

  Done send_chat(std::string_view to, std::string_view text) override;
  Done stop_message(int64_t id, std::string_view to) override;
  Done navigate(std::string_view place) override { return actions_.navigate(place); }
  Done open_applet(std::string_view name, const Value& args) override {
    return actions_.open_applet(name, args);
  }
  Done open_station(std::string_view call) override { return actions_.open_station(call); }
  Done show_on_map(std::string_view call) override { return actions_.show_on_map(call); }
  Done compose_mail(std::string_view to, std::string_view subject, std::string_view body) override;
  Done friend_(std::string_view call) override { return actions_.friend_(call); }
  bool is_friend(std::string_view call) override { return actions_.is_friend(call); }
  Done offer_contact_log(std::string_view call) override {
    return actions_.offer_contact_log(call);
  }
  Value updates() override;
  Done update(std::string_view kind, std::string_view id) override;
  Done check_updates() override;
  Value station_test(StationTest op, const Value& args) override;

  // From the core.
  void answered() { --waiting_; }
  void deliver(const std::string& event, const Value& data);
  const std::string& name() const { return access_.name; }

 private:
  void need_state();

  struct Listener {
    int64_t token;
    EventFn fn;
  };

  Core& core_;
  std::weak_ptr<int> core_life_;
  int64_t id_;
  AppletAccess access_;
  ClientActions& actions_;
  // Requests sent under this link's id and not yet answered: raised by request, lowered by
  // Core::answer through answered().
  int waiting_ = 0;
  std::deque<int64_t> started_;  // when the requests of the last second started
  std::map<std::string, std::vector<Listener>, std::less<>> listeners_;
  int64_t next_token_ = 1;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

// Owns the transport and the table of requests. Answers and listeners run inside poll(), which
// takes what the transport has gathered and turns it into answers, events and state. Ids tie it
// together: a request's id finds its Pending, and the link id in there finds the applet link to
// credit.
class Core : public StationClient {
 public:
  Core(std::unique_ptr<Transport> transport, CoreOptions options)
      : transport_(std::move(transport)),
        options_(std::move(options)),
        tests_([this](std::string_view cmd, const Value& params, Answer answer) {
          // The tests' requests go out under link 0, so they count against no applet's limits.
          return submit(0, cmd, params, std::move(answer));
        }) {
    if (!options_.clock) options_.clock = system_clock();
  }
  // Links that outlive the core only learn that it is gone.
  std::weak_ptr<int> life() const { return life_; }

  std::unique_ptr<Link> link_for(AppletAccess access, ClientActions& actions) override {
    int64_t id = next_link_++;
    auto link = std::make_unique<AppletLink>(*this, id, std::move(access), actions);
    // The caller owns the link. The plain pointer kept here is taken out again by the link's
    // destructor, through forget.
    links_[id] = link.get();
    return link;
  }

  void poll() override;
  void set_wake(std::function<void()> wake) override { transport_->set_wake(std::move(wake)); }
  bool connected() override { return up_; }
  bool ready() override { return ready_; }
  std::string describe() override { return transport_->describe(); }

  // For the links.
  int64_t now_ms() { return options_.clock->now_ms(); }
  const Me& me() const { return me_; }
  const Radio& radio() const { return radio_; }
  const std::vector<Heard>& stations() const { return stations_; }
  int64_t stations_rev() const { return stations_rev_; }
  const Value& updates() const { return updates_; }

  // A refusal the station makes at once, or the one it made last while it holds, or "".
  std::string fault_refusal() {
    std::string now = transport_->refusal();
    // What the transport says now goes first; the code remembered by take_answer counts only when
    // it says nothing.
    if (now.empty() && now_ms() < refused_until_) return refused_code_;
    return now;
  }
  RadioTestsLink& tests() { return tests_; }

  // Hands a request over for `link` (0: the core's own); false when the link is down.
  bool submit(int64_t link, std::string_view cmd, const Value& params, Answer answer) {
    int64_t id = next_id_++;
    // On a failed send nothing is stored and the answer is not called, so the caller has to report
    // the failure itself.
    if (!transport_->send(id, std::string(cmd), params)) return false;
    pending_[id] = Pending{link, std::string(cmd), params, std::move(answer), now_ms(), false};
    return true;
  }

  void forget(int64_t link) {
    links_.erase(link);
    // The entries stay, so a late answer still finds its id and is not logged as unknown. No link
    // has the id -1, and the callback goes because it may refer to things that went with the link.
    for (auto& [id, p] : pending_) {
      if (p.link == link) {
        p.link = -1;  // answered into the void
        p.answer = nullptr;
      }
    }
  }

  void log(const std::string& line) {
    if (options_.log)
      options_.log(line);
    else
      std::fprintf(stderr, "pellix link: %s\n", line.c_str());
  }

 private:
  // Holds the command and its parameters beside the callback, because a refused request is sent
  // again from here.
  struct Pending {
    int64_t link;
    std::string cmd;
    Value params;
    Answer answer;
    // Set on submit and not renewed by a second send, so the time limit includes the hold after a
    // refusal.
    int64_t sent_ms;
    bool refused;  // the station refused it: sent again once the hold is over
  };

  void take_answer(Inbound& in);
  void take_event(const Inbound& in);
  void take_link(bool up);
  void take_state(const Value& data);
  void answer(int64_t id, const Value& result, const std::string& error);
  void time_out();
  void send_refused();
  void dispatch(const std::string& event, const Value& data);

  std::unique_ptr<Transport> transport_;
  CoreOptions options_;
  RadioTestsLink tests_;
  // Not owned. Keys start at 1, which leaves 0 for the core's own requests.
  std::map<int64_t, AppletLink*> links_;
  // Ordered by id, and ids only rise, so the first entry is the one submitted first; time_out
  // relies on this.
  std::map<int64_t, Pending> pending_;
  int64_t next_link_ = 1;
  int64_t next_id_ = 1;
  bool polling_ = false;
  bool up_ = false;
  // Set by the first state event and not cleared when the link drops, so links can still read the
  // last known state.
  bool ready_ = false;
  Me me_;
  Radio radio_;
  std::vector<Heard> stations_;
  int64_t stations_rev_ = 0;
  Value updates_ = Value::object();
  std::string refused_code_;  // the station's last refusal, held until refused_until_
  int64_t refused_until_ = 0;
  // Links hold weak pointers to this, which expire when the core is destroyed.
  std::shared_ptr<int> life_ = std::make_shared<int>(0);
};

// --- Core ---

void Core::poll() {
  if (polling_) return;  // a callback that polls again gets nothing new
  polling_ = true;
  std::vector<Inbound> items = transport_->take();
  for (auto& in : items) {
    switch (in.kind) {
      case Inbound::Kind::answer:
        take_answer(in);
        break;
      case Inbound::Kind::event:
        take_event(in);
        break;
      case Inbound::Kind::link:
        take_link(in.up);
        break;
      case Inbound::Kind::log:
        log(in.error);
        break;
    }
  }
  // These two depend on the clock and not on the items, so they run on a poll that brought nothing
  // too.
  send_refused();
  time_out();
  polling_ = false;
}

void Core::take_answer(Inbound& in) {
  // An answer can still come in after its request timed out or was ended by a dropped link.
  if (!pending_.count(in.id)) {
    log(util::format("dropped an answer to no waiting request (id %lld)",
                     static_cast<long long>(in.id)));
    return;
  }
  if (!in.code.empty()) {
    // Not run at the station: sent again after the hold, and refused like it meanwhile. A
    // change of the radio is never made later than the press that asked for it: its
    // refusal is its answer.
    const CommandInfo* info = find_command(pending_[in.id].cmd);
    if (!info || !info->radio) {
      refused_code_ = in.code;
      // Refused at 5000 ms, the hold lasts to 6000: until then fault_refusal gives this code, and
      // the first poll from 6000 on sends the request again. Its entry stays in pending_, so it
      // goes on counting as waiting for its applet.
      refused_until_ = now_ms() + kRefusalHoldMs;
      pending_[in.id].refused = true;
      return;
    }
  }
  // The callback gets a record on success and null on failure, whatever the station sent along.
  if (in.error.empty() && !in.result.is_object()) in.result = Value::object();
  if (!in.error.empty()) in.result = nullptr;
  answer(in.id, in.result, in.error);
}

void Core::send_refused() {
  if (now_ms() < refused_until_) return;
  // The ids are gathered first because answer() erases from pending_ and its callback may submit
  // more.
  std::vector<int64_t> ids;
  for (auto& [id, p] : pending_)
    if (p.refused) ids.push_back(id);
  for (int64_t id : ids) {
    Pending& p = pending_[id];
    // Cleared so that the next poll does not send it again; a further refusal sets it anew.
    p.refused = false;
    if (!transport_->send(id, p.cmd, p.params)) answer(id, nullptr, "the station is not connected");
  }
}

void Core::answer(int64_t id, const Value& result, const std::string& error) {
  auto it = pending_.find(id);
  if (it == pending_.end()) return;
  // Moved out and erased before the callback runs, so the callback may submit requests of its own
  // and no request is answered twice.
  Pending p = std::move(it->second);
  pending_.erase(it);
  auto link = links_.find(p.link);
  // The count goes down before the callback, so an applet with 8 requests waiting can start its
  // next one from the answer.
  if (link != links_.end()) link->second->answered();
  // The core's own requests may have no callback, as those of send_chat do, so the log is where
  // their errors show.
  if (p.link == 0 && !error.empty()) log(p.cmd + ": " + error);
  if (!p.answer) return;
  try {
    p.answer(result, error);
  } catch (const std::exception& e) {
    std::string who = link != links_.end() ? link->second->name() : "?";
    log(who + ": the answer to " + p.cmd + " failed: " + e.what());
  }
}

void Core::time_out() {
  int64_t limit = now_ms() - options_.answer_timeout_ms;
  // With a timeout of 10000 ms and the clock at 25000, the limit is 15000: a request sent at 14999
  // is given up, one sent at 15000 waits on. begin() is read afresh each round because answer()
  // erases the entry.
  while (!pending_.empty() && pending_.begin()->second.sent_ms < limit) {
    answer(pending_.begin()->first, nullptr, "the station did not answer in time");
  }
}

void Core::take_event(const Inbound& in) {
  // Data that is no record becomes an empty one, so the code and listeners below can look fields
  // up without checking.
  const Value data = in.data.is_object() ? in.data : Value::object();
  // Kept by the core and not passed to listeners: links read it through me(), radio() and
  // stations().
  if (in.name == "state") {
    take_state(data);
    return;
  }
  if (in.name == "link") return;   // only the core says when the link moves
  if (in.name == "radio_tests") {  // the link's own: what station_test answers from
    tests_.event(data);
    return;
  }
  // What the tests may do moves with the station's facts and its radio's settings.
  if (in.name == "station" || in.name == "rig") tests_.station_moved();
  if (!known_event(in.name)) {
    log("dropped an event the link does not know: " + util::cut_utf8(in.name, 64));
    return;
  }
  // Stored before the dispatch, so a listener that calls updates() reads the new view.
  if (in.name == "updates") updates_ = data;
  dispatch(in.name, data);
}

void Core::take_link(bool up) {
  if (!up) {
    // Every request still out is answered now, so no caller waits on a dead link.
    std::vector<int64_t> ids;
    for (auto& [id, p] : pending_) ids.push_back(id);
    for (int64_t id : ids) answer(id, nullptr, "the link to the station dropped");
  }
  // A repeated report of the same state ends here, so "link" listeners hear of changes only.
  if (up == up_) return;
  // Set before the listeners run, so one that asks connected() gets the new state.
  up_ = up;
  tests_.link_moved();
  dispatch("link", Value{{"connected", up}});
}

// A part that is absent or of the wrong shape leaves the last one standing. Even an event with
// none of the three makes the core ready.
void Core::take_state(const Value& data) {
  if (is_record(field(data, "me"))) me_ = me_from(field(data, "me"));
  if (is_record(field(data, "radio"))) radio_ = radio_from(field(data, "radio"));
  if (field(data, "stations").is_array()) {
    stations_ = heard_from(field(data, "stations"));
    // Goes up with each list received, even an equal one; a reader can compare this number and
    // need not compare lists.
    ++stations_rev_;
  }
  ready_ = true;
}

void Core::dispatch(const std::string& event, const Value& data) {
  // A listener may open or close links, so the ids are copied and looked up again one by one. A
  // link closed meanwhile is skipped, and one opened meanwhile misses this event.
  std::vector<int64_t> ids;
  for (auto& [id, link] : links_) ids.push_back(id);
  for (int64_t id : ids) {
    auto it = links_.find(id);
    if (it != links_.end()) it->second->deliver(event, data);
  }
}

// --- AppletLink ---

AppletLink::AppletLink(Core& core, int64_t id, AppletAccess access, ClientActions& actions)
    : core_(core),
      core_life_(core.life()),
      id_(id),
      access_(std::move(access)),
      actions_(actions) {}

AppletLink::~AppletLink() {
  *alive_ = false;
  // While the core lives it has to drop its pointer to this link; once it is gone, core_ must not
  // be touched.
  if (!core_life_.expired()) core_.forget(id_);
}

void AppletLink::need_state() {
  // Checked first, because ready() would already use the core.
  if (core_life_.expired()) throw LinkError("the station client is gone");
  if (!core_.ready()) throw LinkError("the station's state is not known yet");
}

// A missing permission or state throws; the other refusals come back as a Sent with a short code,
// and the answer is then not called. Only a request the transport took is counted.
Sent AppletLink::request(std::string_view cmd, const Value& params, Answer answer) {
  need_state();
  const CommandInfo* info = find_command(cmd);
  if (!info) return {false, "the link does not know the command " + std::string(cmd), "unknown"};
  if (!info->asks.empty() && !(access_.granted && access_.granted(info->asks))) {
    throw LinkError(std::string(cmd) + " needs \"" + std::string(info->asks) +
                    "\", which was not allowed");
  }
  if (info->radio && !(access_.press && access_.press->set)) {
    return {false, "only a press in this window may change the radio", "press"};
  }
  if (!params.is_null() && !params.is_object()) {
    return {false, "the parameters are not a record", "params"};
  }
  if (!core_.connected()) return {false, "the station is not connected", "offline"};
  // The window slides: at 6000 ms a start at 5000 has dropped out and one at 5001 still counts.
  int64_t now = core_.now_ms();
  while (!started_.empty() && started_.front() <= now - 1000) started_.pop_front();
  // Ending a transmission goes past the limits: the operator must always be able to stop.
  if (!info->stops) {
    if (waiting_ >= kMaxWaiting) return {false, "8 requests are waiting already", "busy"};
    if (started_.size() >= kMaxPerSecond) {
      return {false, "20 requests were started in the last second", "rate"};
    }
  }
  // The faults never refuse a command that stops a transmission.
  std::string fault = info->stops ? "" : core_.fault_refusal();
  // These are the two codes acted on; with another one the request goes through.
  if (fault == "busy") return {false, "the station is busy", "busy"};
  if (fault == "rate") return {false, "the station is taking requests more slowly", "rate"};
  const Value record = params.is_object() ? params : Value::object();
  if (!core_.submit(id_, cmd, record, std::move(answer))) {
    return {false, "the station is not connected", "offline"};
  }
  // Commands that stop a transmission are counted too, though no limit holds them back, because
  // answered() lowers the count for their answers as well.
  ++waiting_;
  started_.push_back(now);
  return {true, "", ""};
}

Handle AppletLink::on(std::string_view event, EventFn fn) {
  if (!known_event(event)) throw LinkError("no such event: " + std::string(event));
  // Tokens are not used twice, so a handle can take off only its own listener.
  int64_t token = next_token_++;
  auto& list = listeners_[std::string(event)];
  list.push_back({token, std::move(fn)});
  // The handle may outlive the link, and its callback uses this. The weak pointer lets it find out
  // first and do nothing.
  std::weak_ptr<bool> alive = alive_;
  std::string name(event);
  return Handle([this, alive, name, token] {
    auto live = alive.lock();
    if (!live || !*live) return;
    auto& l = listeners_[name];
    std::erase_if(l, [token](const Listener& x) { return x.token == token; });
  });
}

void AppletLink::deliver(const std::string& event, const Value& data) {
  auto it = listeners_.find(event);
  if (it == listeners_.end()) return;
  // Works from a copy of the tokens and finds the list anew for each, because a listener may add
  // or remove listeners while it runs. One added during the call does not get this event.
  std::vector<int64_t> tokens;
  for (auto& l : it->second) tokens.push_back(l.token);
  for (int64_t token : tokens) {
    auto& list = listeners_[event];
    auto l = std::find_if(list.begin(), list.end(),
                          [token](const Listener& x) { return x.token == token; });
    if (l == list.end() || !l->fn) continue;  // taken off meanwhile
    // A copy, so a listener that takes itself off is not destroyed while it runs.
    EventFn fn = l->fn;
    try {
      fn(data);
    } catch (const std::exception& e) {
      core_.log(access_.name + ": the " + event + " listener failed: " + e.what());
    }
  }
}

int64_t AppletLink::time_ms() {
  // Needs neither the core nor its state, unlike the readers below, so an applet can still tell
  // the time once the client is gone.
  return core_life_.expired() ? system_clock()->now_ms() : core_.now_ms();
}

bool AppletLink::connected() {
  need_state();
  return core_.connected();
}

Me AppletLink::me() {
  need_state();
  return core_.me();
}

Radio AppletLink::radio() {
  need_state();
  return core_.radio();
}

std::vector<Heard> AppletLink::stations() {
  need_state();
  return core_.stations();
}

int64_t AppletLink::rev(std::string_view what) {
  need_state();
  // Only the station list has a revision; another name gives 0 and no error.
  return what == "stations" ? core_.stations_rev() : 0;
}

// A yes means the transport took the line, not that it was sent on the air. It goes out under link
// 0 with no callback, so a later error reaches the log and not the applet.
Done AppletLink::send_chat(std::string_view to, std::string_view text) {
  need_state();
  if (!core_.connected()) return Done::no("The client is not connected to the station.");
  if (core_.radio().tx_inhibited) return Done::no("Transmit is turned off at this station.");
  if (util::trim(text).empty()) return Done::no("There is nothing to send.");
  // Bytes are counted and not characters: 80 characters of two bytes each fill the line.
  if (text.size() > kAirMax) return Done::no("A chat line holds at most 160 bytes.");
  if (!util::valid_utf8(text)) return Done::no("The text is not valid UTF-8.");
  std::string address = to.empty() ? "0CQCQCQ" : util::upper(to);
  if (!core_.submit(0, "send_chat", Value{{"to", address}, {"text", std::string(text)}}, nullptr)) {
    return Done::no("The client is not connected to the station.");
  }
  return Done::yes();
}

// Does not look at tx_inhibited as send_chat does, so a message can be stopped while transmit is
// off.
Done AppletLink::stop_message(int64_t id, std::string_view to) {
  need_state();
  if (id <= 0) return Done::no("no such message");
  if (!core_.connected()) return Done::no("The client is not connected to the station.");
  if (!core_.submit(0, "stop_message", Value{{"id", id}, {"to", std::string(to)}}, nullptr)) {
    return Done::no("The client is not connected to the station.");
  }
  return Done::yes();
}

Done AppletLink::compose_mail(std::string_view to, std::string_view subject,
                              std::string_view body) {
  // An empty address is let through, to be filled in later or not; a wrong one throws. The core is
  // not used here, so its state need not be known.
  if (!to.empty() && !valid_callsign(to)) {
    throw LinkError(std::string(to) + " is not a callsign the mail can go to");
  }
  return actions_.compose_mail(util::upper(to), subject, body);
}

Value AppletLink::updates() {
  need_state();
  return core_.updates();
}

namespace {

// What stands in the way of updating a row of the view, "" for nothing.
std::string cannot_update(const Value& row) {
  std::string state = text(row, "state");
  // A failed update may be tried again, and an edited copy goes through with the warning that
  // update() adds.
  if (state == "available" || state == "failed" || state == "edited") return "";
  if (state == "current") return "it is up to date";
  if (state == "downloading") return "it is updating already";
  if (state == "own") return "your own copy is used; the list does not change it";
  if (state == "needs_newer") return "it needs a newer Pellix";
  return "it is not on the list";
}

}  // namespace

Done AppletLink::update(std::string_view kind, std::string_view id) {
  need_state();
  if (!core_.connected()) return Done::no("The client is not connected to the station.");
  // The kind picks the list to search in the view; another kind gives null and is refused before
  // anything is sent.
  const char* list = kind == "applet" ? "applets" : kind == "map_pack" ? "map_packs" : nullptr;
  if (!list) return Done::no("there is no such kind of update");
  // Judged by the last view received, so an id that is not in it sends nothing to the station.
  for (const Value& row : records(core_.updates(), list)) {
    if (text(row, "id") != id) continue;
    if (std::string why = cannot_update(row); !why.empty()) return Done::no(why);
    Value params{{"kind", std::string(kind)}, {"id", std::string(id)}};
    if (!core_.submit(0, "update", params, nullptr))
      return Done::no("The client is not connected to the station.");
    // Done, with a word of warning when the operator's own changes go.
    if (text(row, "state") == "edited")
      return {true, text(row, "title") + ": your changes give way to " + text(row, "available") +
                        "; your copy is kept, and the row can go back to it."};
    return Done::yes();
  }
  return Done::no("the station lists no such row");
}

// A yes says only that the request is out. Its answer is dropped, and a new view reaches updates()
// through an "updates" event.
Done AppletLink::check_updates() {
  need_state();
  if (!core_.connected()) return Done::no("The client is not connected to the station.");
  if (!core_.submit(0, "check_updates", Value::object(), nullptr))
    return Done::no("The client is not connected to the station.");
  return Done::yes();
}

Value AppletLink::station_test(StationTest op, const Value& args) {
  // Comes before need_state(), so another applet gets a record with the reason even when the state
  // is not known yet.
  if (!access_.bundled) {
    return Value{{"ok", false},
                 {"reason", "only applets that come with Pellix may run the radio's tests"}};
  }
  need_state();
  // Gathered afresh for each call, because the press, the link and the time change between calls.
  RadioTestsLink::Caller c;
  c.connected = core_.connected();
  c.pressed = access_.press && access_.press->set;
  c.now_ms = core_.now_ms();
  c.actions = &actions_;
  return core_.tests().call(op, args, c);
}

}  // namespace

std::unique_ptr<StationClient> make_client(std::unique_ptr<Transport> transport,
                                           CoreOptions options) {
  // The client takes over the transport; if the options bring no clock, the constructor puts in
  // the system one.
  return std::make_unique<Core>(std::move(transport), std::move(options));
}

}  // namespace pellix::station
