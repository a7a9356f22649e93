// The simulated station's core: seats, the command table, timers and the shared records.
#include <climits>
#include <cmath>
#include <cstdio>
#include <ctime>
#include <filesystem>

#include "../link/records.h"
#include "pellix/geo.h"
#include "pellix/util.h"
#include "rig_backend.h"
#include "station_impl.h"

namespace pellix::station {

// --- Scheduler ---

void Scheduler::at(int64_t due_ms, std::function<void()> fn) {
  // The rising `seq_` breaks ties, so two timers due at 500 run in the order they were added. A
  // time already past is accepted and runs at the next run().
  items_.push(Item{due_ms, seq_++, std::move(fn)});
}

int64_t Scheduler::next_due() const { return items_.empty() ? INT64_MAX : items_.top().due; }

void Scheduler::run(int64_t now_ms) {
  // The top is read afresh each pass, so a timer added by a callback with a due time at or before
  // `now_ms` still runs in this call, while a later one waits.
  while (!items_.empty() && items_.top().due <= now_ms) {
    // The callback is taken out and its item popped before it runs, because it may add timers
    // itself; popping afterwards could remove a newly added earlier item instead.
    auto fn = items_.top().fn;
    items_.pop();
    fn();
  }
}

// --- parameter readers ---

std::string need_text(const Value& params, const char* name, size_t max_bytes, bool allow_empty) {
  auto t = as_text(field(params, name));
  if (!t) throw CommandError(std::string("`") + name + "` must be a text");
  if (!allow_empty && t->empty()) throw CommandError(std::string("`") + name + "` is empty");
  // The limit counts bytes, not characters: "é" in UTF-8 uses two of them.
  if (t->size() > max_bytes) {
    throw CommandError(util::format("`%s` holds at most %zu bytes", name, max_bytes));
  }
  if (!util::valid_utf8(*t)) throw CommandError(std::string("`") + name + "` is not UTF-8");
  return *t;
}

// Reads a whole number with both ends of the range allowed. A number such as 5.0 is taken as 5,
// while 5.5 is refused.
int64_t need_whole(const Value& params, const char* name, int64_t lo, int64_t hi) {
  const Value& v = field(params, name);
  // Builds the error without throwing it, so both range checks below give the same words.
  auto range = [&] {
    return CommandError(util::format("`%s` must be %lld to %lld", name, static_cast<long long>(lo),
                                     static_cast<long long>(hi)));
  };
  // Integers are taken as they are: as a double, 2^63 - 1 would round past the range.
  std::optional<int64_t> n = as_integer(v);
  if (!n) {
    auto d = as_number(v);
    // NaN is refused here because it differs even from itself. Infinity equals its own truncation
    // and passes, to be caught by the limit check below.
    if (!d || std::trunc(*d) != *d) {
      throw CommandError(std::string("`") + name + "` must be a whole number");
    }
    // Converting a double outside the int64 range is undefined, so it is refused first.
    constexpr double kLimit = 9223372036854775808.0;  // 2^63, exact as a double
    // The two ends differ because -2^63 is itself an int64 value, while 2^63 is one past the
    // largest.
    if (*d >= kLimit || *d < -kLimit) throw range();
    n = static_cast<int64_t>(*d);
  }
  if (*n < lo || *n > hi) throw range();
  return *n;
}

std::string utc_text(int64_t ms, const char* fmt) {
  // The milliseconds are cut off, not rounded: 1999 gives second 1.
  std::time_t secs = static_cast<std::time_t>(ms / 1000);
  std::tm tm{};
  gmtime_r(&secs, &tm);
  // The expanded text and its closing null have to fit in these 40 bytes; "%Y-%m-%d %H:%M:%S", for
  // one, takes 20.
  char buf[40];
  std::strftime(buf, sizeof buf, fmt, &tm);
  return buf;
}

const std::vector<SimCall>& sim_calls() {
  static const std::vector<SimCall> calls = {
      {"N1CALL", "FN31pr"},  {"K2CALL", "FN42aa"},  {"W3CALL", "FN20kk"},  {"VE3CALL", "FN03gp"},
      {"G4CALL", "IO91wm"},  {"DL2CALL", "JO62qm"}, {"KD9CALL", "EN52xa"}, {"W6CALL", "CM87wj"},
      {"EA3CALL", "JN11ck"}, {"AA7CALL", "DM43bq"}};
  return calls;
}

// --- Impl ---

namespace {
std::string store_path(const std::string& dir) {
  // Without a directory nothing is created on disk and the path stays empty.
  if (dir.empty()) return "";
  std::error_code ec;
  std::filesystem::create_directories(dir, ec);
  return dir + "/station.sqlite";
}
}  // namespace

SimStation::Impl::Impl(const SimOptions& options)
    : opt(options),
      clock(options.clock ? options.clock : system_clock()),
      db(store_path(options.data_dir)),
      rng(options.seed) {
  // The tables must exist before the saved switches are read from `kv` below.
  db.exec(
      "CREATE TABLE IF NOT EXISTS kv (key TEXT PRIMARY KEY, value TEXT NOT NULL);"
      "CREATE TABLE IF NOT EXISTS counters (name TEXT PRIMARY KEY, value INTEGER NOT NULL);");
  started_ms = now();
  call = util::upper(options.callsign);
  grid = options.grid;
  multi_operator = options.multi_operator;
  test_switches = options.test_switches;
  traffic = options.traffic;
  // On a first start there is no such row, kv() gives null and the defaults of the members stand.
  Value sw = kv("switches");
  if (is_record(sw)) {
    tx_inhibited = flag(sw, "tx_inhibited");
    // The type is tested, not the text, so a saved "" (no radio) is kept apart from a missing
    // field, which leaves the default radio.
    if (field(sw, "rig").is_string()) rig = text(sw, "rig");
  }
  switches_rig = rig;
}

void SimStation::Impl::save_switches() {
  // A real radio is the station's option, not a switch: the next start without it finds
  // the simulated radio it had.
  bool real = opt.rig.kind != RigOption::Kind::simulated;
  kv_put("switches", Value{{"tx_inhibited", tx_inhibited}, {"rig", real ? switches_rig : rig}});
}

RigModel SimStation::Impl::radio_model() {
  return rig_backend ? rig_backend->model() : rig_model(rig);
}

// Without a backend this changes just the flag the seats see, and `limit_ms` has no effect.
void SimStation::Impl::key_radio(bool on, int64_t limit_ms) {
  transmitting = on;
  push_state();
  if (rig_backend) rig_backend->key(on, limit_ms);
}

void SimStation::Impl::radio_unkeyed(const std::string& why) {
  // The tests are ended even when the station is not marked as transmitting. An end callback must
  // not erase entries of this map while it is being walked.
  for (auto& [name, end] : radio_test_ends) end(why);
  // An end callback may already have cleared the flag through key_radio(), which pushed the state,
  // so a second event is spared.
  if (!transmitting) return;
  transmitting = false;
  push_state();
}

void SimStation::Impl::post(std::function<void()> fn) {
  {
    std::lock_guard lock(posted_mu);
    posted.push_back(std::move(fn));
  }
  // Called after the lock is released: a `wake` that leads straight into next_due_ms() or
  // run_posted() would otherwise wait on a mutex its own thread holds.
  if (opt.wake) opt.wake();
}

void SimStation::Impl::run_posted() {
  std::vector<std::function<void()>> now_due;
  {
    std::lock_guard lock(posted_mu);
    // Swapping keeps the lock short and lets a callback call post() without deadlock. What it
    // posts lands in the emptied list and waits for the next run_posted().
    now_due.swap(posted);
  }
  for (auto& fn : now_due) fn();
}

void SimStation::Impl::answer_later(int64_t session, int64_t id, const Value& result,
                                    const std::string& error) {
  auto seat = seats.find(session);
  // Session numbers come from a stored counter and are not handed out twice from the same store,
  // so a late answer cannot reach a newer seat.
  if (seat == seats.end()) return;
  if (error.empty())
    seat->second->answer(id, result.is_object() ? result : Value::object(), "");
  else
    seat->second->answer(id, nullptr, error);
}

Value SimStation::Impl::kv(const std::string& key) {
  auto q = db.query("SELECT value FROM kv WHERE key = ?1");
  q.bind(1, key);
  if (!q.step()) return nullptr;
  // Stored text that does not parse reads as a default Value rather than an error, so callers
  // check the type of what they get.
  return parse(q.text(0)).value_or(Value());
}

void SimStation::Impl::kv_put(const std::string& key, const Value& value) {
  db.query(
        "INSERT INTO kv (key, value) VALUES (?1, ?2) "
        "ON CONFLICT(key) DO UPDATE SET value = excluded.value")
      .bind(1, key)
      .bind(2, dump(value))
      .run();
}

int64_t SimStation::Impl::counter(const std::string& name) {
  // The insert starts a new series at 1 and the conflict branch adds one, so successive calls give
  // 1, 2, 3. The count lives in the database, not in memory.
  db.query(
        "INSERT INTO counters (name, value) VALUES (?1, 1) "
        "ON CONFLICT(name) DO UPDATE SET value = value + 1")
      .bind(1, name)
      .run();
  auto q = db.query("SELECT value FROM counters WHERE name = ?1");
  q.bind(1, name);
  return q.step() ? q.integer(0) : 1;
}

void SimStation::Impl::emit(const std::string& name, const Value& data) {
  std::vector<Seat*> to;
  // The seats are copied out first, since one that attaches or detaches inside event() would
  // change the map during the walk.
  for (auto& [id, seat] : seats) to.push_back(seat);
  for (Seat* seat : to) seat->event(name, data);
}

void SimStation::Impl::emit_to(const std::string& owner, const std::string& name,
                               const Value& data) {
  std::vector<Seat*> to;
  for (auto& [session, seat] : seats)
    if (owners[session] == owner) to.push_back(seat);
  for (Seat* seat : to) seat->event(name, data);
}

std::string SimStation::Impl::posture() {
  return multi_operator || seats.size() > 1 ? "multi" : "solo";
}

Value SimStation::Impl::state_for(int64_t session) {
  Me me;
  me.callsign = call;
  me.session = session;
  me.grid = grid;
  // A grid that gives no centre leaves the position unset, and the rest of the state is still
  // sent.
  if (auto c = geo::grid_center(grid)) {
    me.has_position = true;
    me.lat = c->lat;
    me.lon = c->lon;
  }
  Radio radio;
  radio.transmitting = transmitting;
  radio.mac_state = transmitting ? "transmitting" : "listening";
  radio.tx_inhibited = tx_inhibited;
  Value stations = Value::array();
  for (const Heard& h : heard_list) stations.push_back(heard_record(h));
  return Value{{"me", me_record(me)}, {"radio", radio_record(radio)}, {"stations", stations}};
}

void SimStation::Impl::push_state() {
  std::vector<std::pair<int64_t, Seat*>> to(seats.begin(), seats.end());
  for (auto& [session, seat] : to) seat->event("state", state_for(session));
}

void SimStation::Impl::push_state_soon() {
  if (state_due) return;
  state_due = true;
  // Due at once, but run by the scheduler, which run_due() reaches after the pumps and posted
  // work; changes they make therefore share one event.
  sched.at(now(), [this] {
    // Cleared before the push, so a change made while the seats take the event can schedule
    // another.
    state_due = false;
    push_state();
  });
}

void SimStation::Impl::raise_radio_tests() {
  Value v = Value::object();
  for (auto& [name, status] : radio_tests) v[name] = status();
  emit("radio_tests", v);
}

void SimStation::Impl::transmit(const Value& frame) {
  // Frames are tallied even when no Air is attached.
  ++tally.frames_tx;
  if (text(frame, "type") == "ack") ++tally.acks_sent;
  if (air) air->transmit(frame);
}

void SimStation::Impl::mark_heard(const std::string& who, const std::string& at, double snr) {
  if (who.empty() || util::iequals(who, call)) return;
  // Dropping the earlier entry, whatever its letter case, keeps one entry per callsign and lets
  // the new one go to the front.
  std::erase_if(heard_list, [&](const Heard& h) { return util::iequals(h.callsign, who); });
  Heard h;
  h.callsign = util::upper(who);
  h.grid = at;
  h.snr = snr;
  h.heard_ms = now();
  ++tally.frames_rx;
  heard_list.insert(heard_list.begin(), h);
  // The newest is at the front, so the cut falls on the station heard longest ago.
  if (heard_list.size() > 100) heard_list.resize(100);
  push_state_soon();
}

namespace {
// "air: a frame..." is a line of the category "air"; other lines are the station's own.
std::pair<std::string, std::string> split_category(const std::string& line) {
  size_t colon = line.find(": ");
  // A category has 1 to 16 letters before the colon. "air: a frame" gives "air" and "a frame";
  // "CAT: ready" fails the lowercase test below and stays whole under "station".
  if (colon == std::string::npos || colon == 0 || colon > 16) return {"station", line};
  for (size_t i = 0; i < colon; ++i)
    if (line[i] < 'a' || line[i] > 'z') return {"station", line};
  return {line.substr(0, colon), line.substr(colon + 2)};
}
}  // namespace

void SimStation::Impl::log(const std::string& line) {
  auto [cat, message] = split_category(line);
  log("info", cat, message);
}

void SimStation::Impl::log(const std::string& level, const std::string& cat,
                           const std::string& message) {
  // The written line is put together again from its parts: level "warn", category "rig" and
  // message "no answer" become "warn: rig: no answer".
  std::string line = cat == "station" ? message : cat + ": " + message;
  if (level != "info" && level != "debug") line = level + ": " + line;
  // Debug lines skip the sink and stderr, but are still kept in `log_lines` and sent to the seats.
  if (level != "debug") {
    if (opt.log)
      opt.log(line);
    else
      std::fprintf(stderr, "pellix-station: %s\n", line.c_str());
  }
  int64_t t = now() - started_ms;
  // Keeps the stamps strictly rising even if the clock stands still or steps back: three lines
  // logged at 50 ms get 50, 51 and 52.
  if (!log_lines.empty() && t <= log_lines.back().t_ms) t = log_lines.back().t_ms + 1;
  log_lines.push_back({t, level, cat, message});
  while (log_lines.size() > kLogKept) log_lines.pop_front();
  // The seats see the station's log too.
  emit("log", Value{{"uptime_ms", t},
                    {"time_ms", now()},
                    {"level", level},
                    {"cat", cat},
                    {"message", message}});
}

// --- SimStation ---

SimStation::SimStation(const SimOptions& options) : impl_(std::make_unique<Impl>(options)) {
  Impl& s = *impl_;
  install_status(s);
  install_air(s);
  install_inet(s);
  install_seats(s);
  install_markers(s);
  install_meshcore(s);
  install_room(s);
  install_mail(s);
  install_rig(s);
  install_updates(s);
  install_diagnostics(s);
  install_self_test(s);
  install_cat_profile(s);
  install_search(s);
  // Runs after the installs so that the modules' trimmers are registered, and also starts the
  // hourly timer.
  s.trim_stores();
  for (auto& make : options.bots) {
    // A factory may return null, which adds no bot.
    if (auto bot = make()) add_bot(std::move(bot));
  }
  if (s.traffic) {
    start_air_traffic(s);
    start_inet_traffic(s);
    start_meshcore_traffic(s);
  }
}

SimStation::~SimStation() {
  // The radio is unkeyed and its worker stopped while the station it posts to still stands.
  if (impl_->rig_backend) impl_->rig_backend->shutdown();
}

// Joins a seat and returns its session number. The station keeps a bare pointer, so the caller
// must keep the seat alive until detach().
int64_t SimStation::attach(Seat& seat, const std::string& owner) {
  Impl& s = *impl_;
  std::string before = s.posture();
  int64_t session = s.counter("session");
  s.seats[session] = &seat;
  // A seat without an owner gets one of its own from its session, such as "#7", so it shares no
  // items with other unnamed seats.
  s.owners[session] = owner.empty() ? "#" + std::to_string(session) : owner;
  seat.event("state", s.state_for(session));
  for (auto& greet : s.greeters) greet(seat);
  // A second seat turns "solo" into "multi" and all seats are told, the new one included. A third
  // changes nothing and raises no event.
  if (s.posture() != before) s.emit("station", Value::object());
  return session;
}

void SimStation::detach(int64_t session) {
  Impl& s = *impl_;
  std::string before = s.posture();
  s.seats.erase(session);
  s.owners.erase(session);
  // The seat is already erased, so the event goes to those that remain.
  if (s.posture() != before) s.emit("station", Value::object());
}

void SimStation::command(int64_t session, int64_t id, const std::string& cmd, const Value& params) {
  Impl& s = *impl_;
  auto seat = s.seats.find(session);
  if (seat == s.seats.end()) return;
  Seat* to = seat->second;
  auto h = s.handlers.find(cmd);
  // This lookup comes before the text handlers, so a command with a text handler needs a plain one
  // under the same name too.
  if (h == s.handlers.end()) {
    to->answer(id, nullptr, "unknown command: " + util::cut_utf8(cmd, 64));
    return;
  }
  // Call holds a reference to the parameters, so this copy has to outlive the handler call.
  const Value record = params.is_object() ? params : Value::object();
  Call call{session, id, record, s.owners[session]};
  auto as_text = to->takes_text() ? s.text_handlers.find(cmd) : s.text_handlers.end();
  Value result;
  std::string written;
  std::string error;
  try {
    if (as_text != s.text_handlers.end())
      written = as_text->second(call);
    else
      result = h->second(call);
    if (!result.is_object()) result = Value::object();
  } catch (const AnswerLater&) {
    return;  // the handler answers through answer_later
  } catch (const CommandError& e) {
    error = e.what();
  } catch (const DbError& e) {
    // The store's own words go to the log, while the seat gets a general sentence.
    s.log(cmd + ": " + e.what());
    error = "the station could not keep it: its store failed";
  }
  // The seat may have gone while the handler ran (a seat's own chat line, say).
  if (!s.seats.count(session)) return;
  // A text handler that wrote nothing falls through to the next branch and is answered with an
  // empty object.
  if (error.empty() && !written.empty())
    to->answer_text(id, written);
  else if (error.empty())
    to->answer(id, result, "");
  else
    to->answer(id, nullptr, error);
}

void SimStation::run_due() {
  Impl& s = *impl_;
  // Pumps and posted work go before the timers, so a timer they set for now still runs in this
  // call.
  for (auto& pump : s.pumps) pump();
  s.run_posted();
  s.sched.run(s.now());
}

int64_t SimStation::next_due_ms() {
  {
    std::lock_guard lock(impl_->posted_mu);
    // Posted work counts as due immediately, so the owner does not sleep until the next timer with
    // it waiting.
    if (!impl_->posted.empty()) return impl_->now();
  }
  return impl_->sched.next_due();
}

void SimStation::set_air(Air* air) { impl_->air = air; }
std::string SimStation::callsign() { return impl_->call; }
Clock& SimStation::clock() { return *impl_->clock; }
void SimStation::log(const std::string& line) { impl_->log(line); }

void SimStation::heard(const Value& frame) {
  Impl& s = *impl_;
  std::string type = text(frame, "type");
  try {
    // Frames of other types are ignored. A store failure is logged and ends the handling of that
    // one frame.
    if (type == "line" || type == "ack")
      air_heard(s, frame);
    else if (type == "inet")
      inet_heard(s, frame);
    else if (type == "room")
      room_heard(s, frame);
  } catch (const DbError& e) {
    s.log(std::string("air: ") + e.what());
  }
}

void SimStation::add_bot(std::unique_ptr<AirBot> bot) {
  Impl& s = *impl_;
  s.bots.push_back(std::move(bot));
  // One timer chain ticks all the bots; starting another for each bot added would tick every bot
  // several times a second.
  if (!s.bots_ticking) {
    s.bots_ticking = true;
    s.after(1000, [&s] { s.tick_bots(); });
  }
}

void SimStation::Impl::trim_stores() {
  for (auto& trim : trimmers) {
    // Each trim has its own try, so a store failure in one stops neither the others nor the
    // setting of the next timer.
    try {
      trim();
    } catch (const DbError& e) {
      log(std::string("store: ") + e.what());
    }
  }
  after(kTrimEveryMs, [this] { trim_stores(); });
}

void SimStation::Impl::tick_bots() {
  for (auto& bot : bots) {
    // Names the bot for any send_room() it makes during its tick, and is cleared again before the
    // next bot's turn.
    bot_sending = bot->callsign();
    bot->tick(*this);
    bot_sending.clear();
  }
  after(1000, [this] { tick_bots(); });
}

}  // namespace pellix::station
