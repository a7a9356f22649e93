/*
 * Turns the saved record into a State and back. read_state starts from a default State and takes a
 * value over only when it has the right kind and, where bounds are given, lies within them, so one
 * bad key costs only itself. state_value writes the same keys, so a field added or renamed needs
 * both functions changed together. state_defaults is state_value of a fresh State, which keeps the
 * defaults in one place.
 */
#include "state.h"

#include <cmath>

#include "pellix/util.h"

namespace pellix::chat {

namespace {

// A number that is a number (JSON has no NaN, but a record built in memory may).
std::optional<double> real(const Value& v) {
  if (!v.is_number()) return std::nullopt;
  double d = v.get<double>();
  if (std::isnan(d)) return std::nullopt;
  return d;
}

// The bounds are checked while the value is still a double, so the cast sees only whole numbers
// within them. For 1 to 5, 2.0 gives 2, while 2.5 and 6 give nothing.
std::optional<int64_t> whole_in(const Value& v, int64_t lo, int64_t hi) {
  auto d = real(v);
  if (!d || *d != std::floor(*d) || *d < lo || *d > hi) return std::nullopt;
  return static_cast<int64_t>(*d);
}

std::vector<std::string> texts(const Value& v) {
  std::vector<std::string> out;
  if (!v.is_array()) return out;
  for (const Value& e : v)
    if (e.is_string() && !e.get<std::string>().empty()) out.push_back(e.get<std::string>());
  return out;
}

// Entries that are not numbers are skipped one by one; the rest of the record is kept.
template <class Map>
Map numbers(const Value& v) {
  Map out;
  if (!v.is_object()) return out;
  for (auto& [k, e] : v.items())
    if (auto d = real(e)) out[k] = *d;
  return out;
}

threads::Favorite favorite(const Value& v) {
  threads::Favorite f;
  f.link = text(v, "link");
  f.time_ms = real(field(v, "time_ms")).value_or(0);
  f.from = text(v, "from");
  f.to = text(v, "to");
  f.text = text(v, "text");
  f.mine = flag(v, "mine");
  f.thread = text(v, "thread");
  return f;
}

bool boolean(const Value& v, bool dflt) { return v.is_boolean() ? v.get<bool>() : dflt; }

}  // namespace

Value state_defaults() { return state_value(State{}); }

State read_state(const Value& saved) {
  State s;
  const Value& rooms = field(saved, "rooms");
  // The kind is checked here although texts() checks it too: a missing list keeps the default
  // room, while a saved empty list stays empty, so rooms once left do not come back.
  if (rooms.is_array()) s.rooms = texts(rooms);
  const Value& started = field(saved, "started");
  if (started.is_array()) s.started = texts(started);
  // The list is newest first, so the cut drops the oldest: of 35 callsigns the first 30 stay.
  if (s.started.size() > kStartedMax) s.started.resize(kStartedMax);

  const Value& mute = field(saved, "mute");
  if (mute.is_object())
    for (auto& [k, e] : mute.items())
      if (is_true(e)) s.mute.insert(util::upper(k));  // callsigns compare in upper case

  const Value& fav = field(saved, "fav");
  // An entry whose text is not a string is dropped whole; a missing time only reads as 0.
  if (fav.is_object())
    for (auto& [k, e] : fav.items())
      if (e.is_object() && field(e, "text").is_string()) s.fav[k] = favorite(e);

  const Value& filter = field(saved, "filter");
  if (filter.is_object()) {
    s.filter.station = field(filter, "station").is_string() ? text(filter, "station") : "";
    s.filter.text = field(filter, "text").is_string() ? text(filter, "text") : "";
    // Each field falls back alone: a range of 9 becomes 1 while the station and text stay.
    s.filter.range = whole_in(field(filter, "range"), 1, 5).value_or(1);
    s.filter.favs_only = boolean(field(filter, "favs_only"), false);
  }

  s.sort = static_cast<int>(whole_in(field(saved, "sort"), 1, 2).value_or(1));
  s.ratio = real(field(saved, "ratio")).value_or(s.ratio);
  s.list_hidden = boolean(field(saved, "list_hidden"), false);
  s.list_compact = boolean(field(saved, "list_compact"), false);
  // false or a share; true means nothing and reads as false.
  s.strip_ratio = real(field(saved, "strip_ratio"));
  s.archived = numbers<threads::Archive>(field(saved, "archived"));
  const Value& open = field(saved, "open");
  if (open.is_string()) s.open = open.get<std::string>();
  s.ended_seen = numbers<threads::Ended>(field(saved, "ended_seen"));
  s.ended_primed = boolean(field(saved, "ended_primed"), false);
  return s;
}

Value state_value(const State& s) {
  Value mute = Value::object();
  for (const auto& call : s.mute) mute[call] = true;
  Value fav = Value::object();
  for (const auto& [ident, f] : s.fav)
    fav[ident] = {{"link", f.link}, {"time_ms", f.time_ms}, {"from", f.from},    {"to", f.to},
                  {"text", f.text}, {"mine", f.mine},       {"thread", f.thread}};
  Value archived = Value::object();
  for (const auto& [k, v] : s.archived) archived[k] = v;
  Value ended = Value::object();
  for (const auto& [k, v] : s.ended_seen) ended[k] = v;
  // An unset strip_ratio is written as false, which real() turns down as no number, so read_state
  // gets it back unset.
  return {{"rooms", s.rooms},
          {"started", s.started},
          {"mute", mute},
          {"fav", fav},
          {"filter",
           {{"station", s.filter.station},
            {"text", s.filter.text},
            {"range", s.filter.range},
            {"favs_only", s.filter.favs_only}}},
          {"sort", s.sort},
          {"ratio", s.ratio},
          {"list_hidden", s.list_hidden},
          {"list_compact", s.list_compact},
          {"strip_ratio", s.strip_ratio ? Value(*s.strip_ratio) : Value(false)},
          {"archived", archived},
          {"open", s.open},
          {"ended_seen", ended},
          {"ended_primed", s.ended_primed}};
}

}  // namespace pellix::chat
