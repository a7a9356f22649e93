// The station's reports on its own working: what it found in its audio and radio-control
// chain, its counters, the stations that could relay for it and the relayed routes that
// worked, and its log.
#include <algorithm>
#include <array>
#include <memory>
#include <random>

#include "pellix/geo.h"
#include "pellix/util.h"
#include "radio_models.h"
#include "rig_backend.h"
#include "station_impl.h"

namespace pellix::station {

namespace {

constexpr int64_t kCheckMs = 10000;  // the audio and radio chain is checked this often
constexpr int kWindow = 6;           // findings say in how many of the last checks they held
constexpr int64_t kCandidateMs = 30 * 60000;  // heard this recently to relay for us
constexpr double kAnnounceFloorDb = -12;      // and above this SNR
constexpr size_t kRoutesKept = 20;
// The lane number used throughout is the index here; lane 1, at 1500 Hz, is the one announce_busy
// concerns.
const double kLanesHz[] = {1000, 1500, 2000};

// A cause the chain may show, with what the operator should check.
struct Cause {
  const char* id;
  const char* severity;
  const char* hint;
  // Rolled once per check. For alc_high, a start chance of 0.04 means about 25 checks (250 s) of
  // quiet on average, and a stop chance of 0.25 about 4 checks (40 s) of trouble.
  double start, stop;  // chances a check begins or ends it (seeded causes)
};

// The order matters: other code refers to these by index, 0 for ALC, 1 for the busy lane and 2 for
// slow CAT.
const Cause kCauses[] = {
    {"alc_high", "warning",
     "The radio's ALC rose on the last transmissions: lower the sound card's output level "
     "(or the radio's USB MOD level) until the ALC meter stays low.",
     0.04, 0.25},
    {"announce_busy", "warning",
     "Announce channel 1 (1500 Hz) stays busy: another signal sits there. Move the radio a "
     "few hundred hertz, or wait for it to go.",
     0.03, 0.3},
    {"cat_slow", "notice",
     "The radio answered CAT slowly (about 300 ms) in the last checks: check the CAT port's "
     "line speed in the rig file and that nothing else uses the port.",
     0.05, 0.35},
};
// Must equal the number of entries in kCauses. It is also the index of the extra column for
// transmit being turned off.
constexpr int kSeeded = 3;
const char* kInhibitId = "tx_inhibited";
const char* kInhibitHint =
    "Transmit is turned off at this station: lines wait until it is turned on again.";

// Shared by the handlers and the two traffic loops. It lives in memory only, so its counters begin
// at zero on each start; the relay routes are stored apart from it.
struct Diag {
  explicit Diag(uint32_t seed) : rng(seed ^ 0x5d1a6e7u) {}
  double chance() { return std::uniform_real_distribution<double>(0, 1)(rng); }
  int pick(int n) { return std::uniform_int_distribution<int>(0, n - 1)(rng); }

  std::mt19937 rng;  // its own, so the other modules' traffic stays as seeded
  int64_t checked_ms = 0;
  bool active[kSeeded] = {};
  // One row per check, with a column for each seeded cause and a last one for transmit being
  // turned off. At most kWindow rows are kept.
  std::deque<std::array<bool, kSeeded + 1>> held;  // the last checks, newest last
  struct Relay {
    int64_t requests_received = 0, volunteers_sent = 0, accepts_received = 0;
    int64_t frames_relayed = 0, emergency_relayed = 0;
  } relay;
  int64_t emergency_failures = 0;
  // Replaced at each check, not added up.
  int64_t lane_fails[3] = {};
};

// --- Audio and radio ---

void check_once(SimStation::Impl& s, Diag& d) {
  std::array<bool, kSeeded + 1> now{};
  for (int i = 0; i < kSeeded; ++i) {
    if (s.traffic) {
      // A single roll decides whether the state flips, against the stop chance when the cause is
      // active and the start chance when it is not. Without simulated traffic nothing flips, and
      // every seeded cause stays off.
      double roll = d.chance();
      if (d.active[i] ? roll < kCauses[i].stop : roll < kCauses[i].start)
        d.active[i] = !d.active[i];
    }
    now[i] = d.active[i];
  }
  now[kSeeded] = s.tx_inhibited;
  d.held.push_back(now);
  while (d.held.size() > kWindow) d.held.pop_front();
  for (int lane = 0; lane < 3; ++lane) {
    bool busy = lane == 1 && d.active[1];
    // The busy lane gets 6 to 14 failures, a quiet one 0 to 2, and all get 0 without traffic.
    d.lane_fails[lane] = s.traffic ? d.pick(busy ? 9 : 3) + (busy ? 6 : 0) : 0;
  }
}

// The checks that fell due since the last one, caught up when someone asks.
void catch_up(SimStation::Impl& s, Diag& d) {
  // If 25 s have passed, two checks are due and checked_ms moves on by 20 s, so the remaining 5 s
  // count toward the next one.
  int64_t due = (s.now() - d.checked_ms) / kCheckMs;
  if (due <= 0) return;
  // After a long gap at most 64 checks are run, far more than the window holds, yet checked_ms
  // below skips the whole gap so the rest is not made up later.
  for (int64_t i = 0; i < std::min<int64_t>(due, 64); ++i) check_once(s, d);
  d.checked_ms += due * kCheckMs;
}

// `index` is a column of the held rows. A cause seen in 4 of the last 6 checks gives held 4 of 6;
// soon after the start "of" is smaller, since fewer checks exist.
Value verdict(const char* id, const char* severity, const char* hint, const Diag& d, int index) {
  int64_t held = 0;
  for (const auto& check : d.held) held += check[index] ? 1 : 0;
  return Value{{"id", id},
               {"severity", severity},
               {"hint", hint},
               {"held", held},
               {"of", static_cast<int64_t>(d.held.size())}};
}

Value get_audio_health(SimStation::Impl& s, Diag& d) {
  // With no radio there is only the simulated air, and nothing to watch.
  if (s.rig.empty()) return Value{{"watching", false}, {"verdicts", Value::array()}};
  catch_up(s, d);
  Value verdicts = Value::array();
  // A real radio's control first: a port that is missing, closed or silent stops everything.
  if (Value cat = s.rig_backend ? s.rig_backend->finding() : Value(); is_record(cat)) {
    // The backend's finding is its state at this moment, with no history of checks, so it counts
    // as one of one.
    cat["held"] = 1;
    cat["of"] = 1;
    verdicts.push_back(cat);
  }
  // Taken from the last check and not from the live setting, so the verdict agrees with its held
  // count; a change may take up to one check interval to show.
  bool now_inhibited = !d.held.empty() && d.held.back()[kSeeded];
  if (now_inhibited) verdicts.push_back(verdict(kInhibitId, "notice", kInhibitHint, d, kSeeded));
  for (int i = 0; i < kSeeded; ++i) {
    // A cause that has ended is dropped at once, even if it held in earlier checks of the window.
    if (d.active[i])
      verdicts.push_back(verdict(kCauses[i].id, kCauses[i].severity, kCauses[i].hint, d, i));
  }
  return Value{{"watching", true}, {"verdicts", verdicts}};
}

// --- Counters ---

int64_t waiting_to_send(SimStation::Impl& s) {
  try {
    // Counts our own lines that still have to go out, whether for the first time or again.
    auto q = s.db.query(
        "SELECT count(*) FROM air_lines WHERE json_extract(row, '$.mine') "
        "AND json_extract(row, '$.mark') IN ('queued', 'retry')");
    return q.step() ? q.integer(0) : 0;
  } catch (const DbError&) {
    return 0;  // a store without JSON functions counts nothing
  }
}

// Catches up on the checks first, so the lane figures are current. The handler also draws random
// numbers, so each request moves the generator on.
Value get_diagnostics(SimStation::Impl& s, Diag& d) {
  catch_up(s, d);
  int64_t uptime = s.now() - s.started_ms;
  int64_t with_position = 0;
  for (const Heard& h : s.heard_list)
    if (geo::valid_grid(h.grid)) ++with_position;
  // Stays 0 when nobody was heard or the first entry has no SNR, which cannot be told apart from a
  // real 0 dB.
  double last_snr = 0;
  if (!s.heard_list.empty() && s.heard_list.front().snr) last_snr = *s.heard_list.front().snr;
  Value nav = Value::object();
  for (int lane = 0; lane < 3; ++lane) {
    bool busy = lane == 1 && d.active[1];
    // A busy lane shows 800 to 1999 ms, drawn anew at each request.
    nav["ann" + std::to_string(lane) + "_busy_ms"] = busy ? 800 + d.pick(1200) : 0;
  }
  nav["bulk_busy_ms"] = s.transmitting ? 1500 : 0;
  Value status{{"mac_state", s.transmitting ? "transmitting" : "listening"},
               {"convergence_phase", uptime < 60000 ? "converging" : "settled"},
               {"operator_present", !s.seats.empty()},
               {"tx_outstanding", s.transmitting},
               {"send_queue_depth", waiting_to_send(s)},
               {"last_snr_db", last_snr},
               {"frames_rx", s.tally.frames_rx},
               {"frames_tx", s.tally.frames_tx},
               {"frames_refused", s.air ? s.air->refused() : int64_t{0}},  // unsigned air frames
               {"nav", nav}};
  Value lanes = Value::array();
  for (int lane = 0; lane < 3; ++lane) {
    lanes.push_back(Value{{"lane_hz", kLanesHz[lane]},
                          {"lane_fails", d.lane_fails[lane]},
                          {"lane_saturated", lane == 1 && d.active[1]}});
  }
  return Value{{"status", status},
               {"stations",
                {{"total", static_cast<int64_t>(s.heard_list.size())},
                 {"with_position", with_position},
                 {"emergency", 0}}},
               {"state_machine",
                {{"frames_tx", s.tally.frames_tx},
                 {"frames_rx", s.tally.frames_rx},
                 {"acks_sent", s.tally.acks_sent},
                 {"acks_received", s.tally.acks_received}}},
               {"relay",
                {{"requests_received", d.relay.requests_received},
                 {"volunteers_sent", d.relay.volunteers_sent},
                 {"accepts_received", d.relay.accepts_received},
                 {"frames_relayed", d.relay.frames_relayed},
                 {"emergency_relayed", d.relay.emergency_relayed}}},
               {"emergency", {{"frames_decoded", 0}, {"decode_failures", d.emergency_failures}}},
               {"ann_lanes", lanes}};
}

// --- Relay ---

Value get_relay_candidates(SimStation::Impl& s) {
  Value list = Value::array();
  for (const Heard& h : s.heard_list) {
    // A station must have been heard within 30 minutes and have a known SNR. The limits themselves
    // pass: exactly -12 dB is still a candidate.
    if (s.now() - h.heard_ms > kCandidateMs || !h.snr || *h.snr < kAnnounceFloorDb) continue;
    list.push_back(Value{{"callsign", h.callsign},
                         {"grid", h.grid},
                         {"last_snr_db", *h.snr},
                         {"last_heard", h.heard_ms / 1000}});
  }
  return Value{{"candidates", list}};
}

// Sorted on every read, most recently used first, so callers need not rely on the stored order.
std::vector<Value> stored_routes(SimStation::Impl& s) {
  std::vector<Value> out = records(s.kv("relay_routes"));
  std::sort(out.begin(), out.end(), [](const Value& a, const Value& b) {
    return whole(a, "last_used_ms") > whole(b, "last_used_ms");
  });
  return out;
}

// A relayed delivery that worked: the route is learned, or used once more.
void route_used(SimStation::Impl& s, const std::string& dest, const std::string& via) {
  std::vector<Value> routes = stored_routes(s);
  // A route is the pair of destination and relay, so one destination can have several routes.
  auto it = std::find_if(routes.begin(), routes.end(), [&](const Value& r) {
    return text(r, "dest") == dest && text(r, "via") == via;
  });
  if (it == routes.end()) {
    // Starts at 0 because the shared step below adds this first use.
    routes.push_back(Value{{"dest", dest}, {"via", via}, {"uses", 0}});
    // push_back may have moved the vector's storage, so the iterator is taken afresh.
    it = routes.end() - 1;
  }
  (*it)["uses"] = whole(*it, "uses") + 1;
  (*it)["last_used_ms"] = s.now();
  // Must come before the cut to kRoutesKept, so that the routes dropped are those unused the
  // longest.
  std::sort(routes.begin(), routes.end(), [](const Value& a, const Value& b) {
    return whole(a, "last_used_ms") > whole(b, "last_used_ms");
  });
  if (routes.size() > kRoutesKept) routes.resize(kRoutesKept);
  s.kv_put("relay_routes", Value(routes));
}

Value get_relay_routes(SimStation::Impl& s) {
  Value list = Value::array();
  for (const Value& r : stored_routes(s)) list.push_back(r);
  return Value{{"routes", list}};
}

// --- Log ---

int level_rank(const std::string& level) {
  // Ranks run from 1 for debug to 5 for fatal, and "warning" equals "warn". Unknown names give 0:
  // get_log refuses that as a filter, and since its lowest rank is 1, it leaves out entries with
  // such a level.
  static const char* levels[] = {"debug", "info", "warn", "error", "fatal"};
  for (int i = 0; i < 5; ++i)
    if (level == levels[i]) return i + 1;
  if (level == "warning") return 3;
  return 0;
}

Value get_log(SimStation::Impl& s, Call& c) {
  int64_t max = 512;
  if (c.params.contains("max_lines"))
    max = need_whole(c.params, "max_lines", 1, SimStation::Impl::kLogKept);
  int min_rank = 1;
  if (c.params.contains("min_level")) {
    min_rank = level_rank(util::lower(need_text(c.params, "min_level", 16)));
    if (min_rank == 0) throw CommandError("`min_level` is debug, info, warn, error or fatal");
  }
  // Points into the station's log instead of copying, so nothing may be logged until the lines are
  // built.
  std::vector<const SimStation::Impl::LogEntry*> picked;
  // Walks from the newest entry back, so the limit keeps the latest matches: of 1000 matching
  // lines with a limit of 512, the last 512. The second loop puts them back in order of age.
  for (auto it = s.log_lines.rbegin(); it != s.log_lines.rend(); ++it) {
    if (static_cast<int64_t>(picked.size()) >= max) break;
    if (level_rank(it->level) >= min_rank) picked.push_back(&*it);
  }
  Value lines = Value::array();
  for (auto it = picked.rbegin(); it != picked.rend(); ++it) {
    const auto& l = **it;
    lines.push_back(
        Value{{"t_ms", l.t_ms}, {"level", l.level}, {"cat", l.cat}, {"message", l.message}});
  }
  int64_t latest = s.log_lines.empty() ? 0 : s.log_lines.back().t_ms;
  // Never earlier than the newest line, so a reader working out a line's age gets no negative
  // number.
  int64_t now = std::max(s.now() - s.started_ms, latest);
  return Value{{"now_ms", now}, {"latest_ms", latest}, {"lines", lines}};
}

// --- Traffic: the chain's small talk, relayed deliveries ---

const char* kMacLines[] = {
    "channel clear after %d ms, frame sent",
    "announce heard on ch %d, decoded",
    "carrier sense: %d ms of busy time on the bulk channel",
    "backoff %d slots before the next announce",
};

void chatter(SimStation::Impl& s, Diag& d) {
  if (!s.traffic) return;
  // The range must match the number of formats in kMacLines, each of which takes exactly one whole
  // number.
  int which = d.pick(4);
  // The second format names an announce channel, so it gets 0 to 2; the others get 40 to 939.
  int n = which == 1 ? d.pick(3) : 40 + d.pick(900);
  s.log("debug", "mac", util::format(kMacLines[which], n));
  // The warnings follow the active causes, so the log agrees with the audio health verdicts; here
  // the ALC figure is 70 to 94%.
  if (d.active[0] && d.chance() < 0.5)
    s.log("warn", "audio", util::format("ALC at %d%% on the last transmission", 70 + d.pick(25)));
  if (d.active[2] && d.chance() < 0.4)
    s.log("debug", "rig", util::format("CAT answer took %d ms", 250 + d.pick(120)));
  if (d.chance() < 0.08) {
    ++d.emergency_failures;
    s.log("debug", "emergency", "a frame on the emergency channel did not decode");
  }
}

void relay_once(SimStation::Impl& s, Diag& d) {
  if (!s.traffic) return;
  const auto& calls = sim_calls();
  int n = static_cast<int>(calls.size());
  // Picks a second station that is never the first: with n = 5 and a = 3 the offset is 1 to 4,
  // giving 4, 0, 1 or 2. It needs at least two stations, or the inner range would be empty.
  int a = d.pick(n), b = (a + 1 + d.pick(n - 1)) % n;
  ++d.relay.requests_received;
  // Each stage happens only if the one before it did, so the counters keep a believable order:
  // about 60% of requests are volunteered for and about 42% end in a relayed frame.
  if (d.chance() < 0.6) {
    ++d.relay.volunteers_sent;
    if (d.chance() < 0.7) {
      ++d.relay.accepts_received;
      ++d.relay.frames_relayed;
      s.log("info", "relay",
            std::string("relayed a frame for ") + calls[a].call + " to " + calls[b].call);
    }
  }
  // A line of ours went through another station.
  if (d.chance() < 0.5) {
    route_used(s, calls[a].call, calls[b].call);
    s.log("info", "relay",
          std::string("a line to ") + calls[a].call + " was delivered via " + calls[b].call);
  }
}

void chatter_loop(SimStation::Impl& s, std::shared_ptr<Diag> d) {
  chatter(s, *d);
  // Books itself again after 6 to 25 s. The shared pointer in the callback keeps the state alive
  // between turns.
  s.after(6000 + d->pick(20) * 1000, [&s, d] { chatter_loop(s, d); });
}

void relay_loop(SimStation::Impl& s, std::shared_ptr<Diag> d) {
  relay_once(s, *d);
  // The next turn comes after 60 to 179 s.
  s.after(60000 + d->pick(120) * 1000, [&s, d] { relay_loop(s, d); });
}

// What the station says as it starts: itself, its radio, its sound card.
void log_start(SimStation::Impl& s) {
  s.log("info", "station", "started as " + s.call + " in " + s.grid);
  if (!s.rig.empty()) {
    RigModel m = s.radio_model();
    std::string line;
    if (m.port.empty())  // a radio keyed by its VOX or a plain PTT line: nothing to ask
      line = m.radio_name + ": no CAT port in its rig file";
    else if (m.baud > 0)
      line = util::format("%s on %s at %d baud", m.radio_name.c_str(), m.port.c_str(), m.baud);
    else
      line = m.radio_name + " on " + m.port + ": no answer over CAT yet";
    s.log("info", "rig", line);
  }
  s.log("debug", "audio", "sound card: USB Audio CODEC, 48000 Hz, 16 bit");
  s.log("debug", "mac", "listening on 3 announce channels and the bulk channel");
  if (s.tx_inhibited) s.log("warn", "station", "transmit is turned off");
}

}  // namespace

// Installs the handlers whether or not there is simulated traffic; the seeded causes, the starter
// routes and the two loops need it.
void install_diagnostics(SimStation::Impl& s) {
  log_start(s);
  auto d = std::make_shared<Diag>(s.opt.seed);
  d->checked_ms = s.now() - kCheckMs;  // the first ask finds one check done
  if (s.traffic) {
    // About a third of the causes begin active, so there may be something to show from the first
    // request.
    for (int i = 0; i < kSeeded; ++i) d->active[i] = d->chance() < 0.34;
  }
  s.handlers["get_audio_health"] = [&s, d](Call&) { return get_audio_health(s, *d); };
  s.handlers["get_diagnostics"] = [&s, d](Call&) { return get_diagnostics(s, *d); };
  s.handlers["get_relay_candidates"] = [&s](Call&) { return get_relay_candidates(s); };
  s.handlers["get_relay_routes"] = [&s](Call&) { return get_relay_routes(s); };
  s.handlers["get_log"] = [&s](Call& c) { return get_log(s, c); };
  if (!s.traffic) return;
  // The starter routes go in only when none are stored, so a restart does not raise their use
  // counts.
  if (stored_routes(s).empty()) {
    const auto& calls = sim_calls();
    route_used(s, calls[1].call, calls[0].call);
    route_used(s, calls[4].call, calls[3].call);
  }
  // The first chatter comes after 3 to 7 s and the first relay after 40 to 79 s; from then on each
  // loop sets its own pace.
  s.after(3000 + d->pick(5) * 1000, [&s, d] { chatter_loop(s, d); });
  s.after(40000 + d->pick(40) * 1000, [&s, d] { relay_loop(s, d); });
}

}  // namespace pellix::station
