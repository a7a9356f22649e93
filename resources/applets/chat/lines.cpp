// The line store and the reads that keep it up to date.
#include "lines.h"

#include <algorithm>

#include "pellix/util.h"

namespace pellix::chat::lines {

namespace {

bool busy_now(const Read& r, double now_s) { return r.busy && now_s - r.sent_s < kReadWaitS; }

uint64_t start(Store& s, Read& r, double now_s) {
  r.busy = true;
  r.sent_s = now_s;
  r.serial = ++s.serials;
  return r.serial;
}

// The read of that serial ended: whether it was the one out (a read given up by its time
// limit may still be answered after a newer one went).
bool finish(Read& r, uint64_t serial) {
  if (!r.busy || r.serial != serial) return false;
  r.busy = false;
  return true;
}

// Another read is due when this one chained or an event came meanwhile.
bool wants_again(Read& r, bool current, bool chain) {
  bool again = current && r.again;
  if (again) r.again = false;
  return again || (current && chain);
}

void changed(Store& s, Changes& c) {
  ++s.rev;
  ++c.ver;
}

// Takes one line into a list sorted by id: a held id replaces its line in place, a new id
// goes in its place. An id held once and dropped since is not taken again.
bool take_sorted(std::vector<Line>& list, std::unordered_set<int64_t>& by_id, Changes& c,
                 Line line) {
  auto at = std::lower_bound(list.begin(), list.end(), line.id,
                             [](const Line& l, int64_t id) { return l.id < id; });
  if (by_id.count(line.id)) {
    if (at == list.end() || at->id != line.id) return false;
    c.ids.insert(line.id);
    *at = std::move(line);
    return true;
  }
  by_id.insert(line.id);
  list.insert(at, std::move(line));
  return true;
}

bool above_marker(const Line& l, const threads::Seen& seen) {
  auto above = [&](const std::optional<std::string>& key) {
    if (!key) return false;
    auto it = seen.find(*key);
    return l.id > (it == seen.end() ? 0 : it->second);
  };
  return above(l.room) || above(l.direct);
}

// At most `keep` lines, the oldest going first; lines the operator has read go before
// unread ones, so other traffic does not push out what was not read yet.
bool cut_read_first(std::vector<Line>& list, size_t keep, const threads::Seen& seen) {
  if (list.size() <= keep) return false;
  size_t excess = list.size() - keep;
  std::vector<bool> drop(list.size(), false);
  for (size_t i = 0; i < list.size() && excess > 0; ++i)
    if (!above_marker(list[i], seen)) drop[i] = true, --excess;
  for (size_t i = 0; i < list.size() && excess > 0; ++i)
    if (!drop[i]) drop[i] = true, --excess;
  size_t to = 0;
  for (size_t i = 0; i < list.size(); ++i)
    if (!drop[i]) {
      if (to != i) list[to] = std::move(list[i]);
      ++to;
    }
  list.resize(to);
  return true;
}

// --- on air ---

bool air_add(Store& s, const Value& row, double now_ms) {
  auto text = as_text(field(row, "text"));
  auto body = as_text(field(row, "body_b64"));
  Line line;
  if ((!text || text->empty()) && body) {
    Value with = row;
    with["text"] = util::unbase64(*body).value_or("");
    line = threads::from_air(with, s.me, now_ms);
  } else {
    line = threads::from_air(row, s.me, now_ms);
  }
  if (line.id <= 0) return false;
  if (!take_sorted(s.air, s.air_by_id, s.air_changes, std::move(line))) return false;
  changed(s, s.air_changes);
  return true;
}

bool text_kind(const Value& row) {
  const Value& kind = field(row, "kind_name");
  return kind.is_null() || (kind.is_string() && kind.get<std::string>() == "TEXT");
}

// A page of rows: the text lines taken, the cursor moved over every row. Whether it moved.
bool take_air_page(Store& s, const Value& rows, double now_ms) {
  for (const Value& row : records(rows))
    if (text_kind(row)) air_add(s, row, now_ms);
  int64_t top = threads::page_top(rows, "id", s.air_after);
  bool moved = top > s.air_after;
  s.air_after = top;
  s.air_primed = true;
  return moved;
}

// --- MeshCore ---

void note_history(Store& s, const Line& line) {
  if (line.room) s.history.insert(*line.room);
  if (line.direct) s.history.insert(*line.direct);
}

void mc_take(Store& s, const Value& rows) {
  bool any = false;
  bool history = s.mc_catch_up && s.mc_primed;
  for (const Value& row : records(rows)) {
    Line line = threads::from_mc(row);
    if (line.channel_name && data_channel(*line.channel_name)) continue;
    if (history) note_history(s, line);
    any |= take_sorted(s.mc, s.mc_by_id, s.mc_changes, std::move(line));
  }
  s.mc_after = threads::page_top(rows, "seq", s.mc_after);
  if (any) changed(s, s.mc_changes);
}

void mc_done(Store& s, const Asker& io, uint64_t serial, bool chain) {
  bool current = finish(s.mc_read, serial);
  if (wants_again(s.mc_read, current, chain)) pull_mc(s, io);
}

// The page after the cursor; `priming` when it is the second read of a first one.
void mc_page(Store& s, const Asker& io, uint64_t serial, bool priming) {
  Value params = {{"after_seq", s.mc_after}, {"limit", kPage}};
  io.ask("get_meshcore_messages", params,
         [&s, io, serial, priming](const Value& result, const std::string&) {
           const Value& rows = field(result, "messages");
           bool chain = false;
           if (rows.is_array()) {
             int64_t before = s.mc_after;
             mc_take(s, rows);
             auto last = as_whole(field(result, "last_seq"));
             if (rows.empty() && last && *last > s.mc_after) s.mc_after = *last;
             chain = rows.size() >= kPage && s.mc_after > before;
           }
           if (priming) {
             s.mc_primed = true;
             s.mc_placed = rows.is_array();  // else placed again by the next read
           }
           if (s.mc_placed && !chain) s.mc_catch_up = false;
           mc_done(s, io, serial, chain);
         });
}

// First read: where the newest rows are, then the last kKeep changes.
void mc_prime(Store& s, const Asker& io, uint64_t serial) {
  Value params = {{"after_seq", 0}, {"limit", 1}};
  io.ask(
      "get_meshcore_messages", params, [&s, io, serial](const Value& result, const std::string&) {
        const Value& rows = field(result, "messages");
        if (!rows.is_array()) {
          // No MeshCore at this station, or no word of it: nothing holds priming back,
          // and the next read places the cursor again.
          s.mc_primed = true;
          mc_done(s, io, serial, false);
          return;
        }
        if (s.mc_read.serial != serial) return;  // given up; a newer read is out
        int64_t last = as_whole(field(result, "last_seq")).value_or(threads::page_top(rows, "seq"));
        s.mc_after = std::max<int64_t>(s.mc_after, std::max<int64_t>(0, last - int64_t(kKeep)));
        s.mc_catch_up = true;
        mc_page(s, io, serial, true);
      });
}

}  // namespace

bool Store::air_busy(double now_s) const { return busy_now(air_read, now_s); }
bool Store::mc_busy(double now_s) const { return busy_now(mc_read, now_s); }
bool Store::seat_busy(double now_s) const { return busy_now(seat_read, now_s); }

bool data_channel(std::string_view name) { return util::iequals(name, threads::kDataChannel); }

Store make(std::string me) {
  Store s;
  s.me = std::move(me);
  return s;
}

void set_me(Store& s, std::string me) {
  if (me == s.me) return;
  s.me = std::move(me);
  for (Line& l : s.air) threads::relink_air(l, s.me);
  s.air_changes.all = true;
  changed(s, s.air_changes);
}

void pull_air(Store& s, const Asker& io) {
  double now_s = io.time_ms() / 1000;
  if (s.air_busy(now_s)) {
    s.air_read.again = true;
    return;
  }
  uint64_t serial = start(s, s.air_read, now_s);
  bool first = !s.air_primed;
  Value params = {{"limit", kPage}, {"include_body", true}};
  if (!first) params["after_id"] = s.air_after;
  io.ask("get_messages", params, [&s, io, serial, first](const Value& result, const std::string&) {
    const Value& rows = field(result, "messages");
    bool chain = false;
    if (rows.is_array()) {
      bool moved = take_air_page(s, rows, io.time_ms());
      chain = !first && moved && rows.size() >= kPage;
    }
    bool current = finish(s.air_read, serial);
    if (wants_again(s.air_read, current, chain)) pull_air(s, io);
  });
}

void air_state(Store& s, const Value& event, double now_ms) {
  auto id = as_whole(field(event, "id"));
  if (!id) return;
  auto at = std::lower_bound(s.air.begin(), s.air.end(), *id,
                             [](const Line& l, int64_t v) { return l.id < v; });
  if (at == s.air.end() || at->id != *id) return;
  Line& l = *at;
  if (auto state = as_text(field(event, "state"))) l.state = state;
  if (auto mark = as_text(field(event, "mark"))) l.mark = mark;
  if (auto tries = as_whole(field(event, "tries"))) l.tries = *tries;
  // The event tells the whole set-aside state: what it leaves out is over.
  auto kept = threads::kept_from(event, now_ms);
  l.kept_until_ms = kept ? std::optional<double>(kept->local_ms) : std::nullopt;
  l.kept_station_ms = kept ? std::optional<double>(kept->station_ms) : std::nullopt;
  threads::Wait wait = threads::wait_from(event);
  l.wait_why = wait.why;
  l.wait_for = wait.who;
  l.note = wait.note;
  s.air_changes.ids.insert(l.id);
  changed(s, s.air_changes);
}

void recheck_kept(Store& s, const Asker& io, double now_ms, Asked& asked) {
  std::vector<int64_t> due;
  for (const Line& l : s.air) {
    auto it = asked.find(l.id);
    std::optional<threads::Recheck> before;
    if (it != asked.end()) before = it->second;
    if (auto next = threads::kept_recheck(l, now_ms, before)) {
      asked[l.id] = *next;
      due.push_back(l.id);
    }
  }
  for (int64_t id : due) {
    io.ask("get_message", Value{{"id", id}}, [&s, io, id](const Value& result, const std::string&) {
      const Value& row = field(result, "message");
      if (is_record(row) && as_whole(field(row, "id")) == id && text_kind(row))
        air_add(s, row, io.time_ms());
    });
  }
}

void pull_mc(Store& s, const Asker& io) {
  double now_s = io.time_ms() / 1000;
  if (s.mc_busy(now_s)) {
    s.mc_read.again = true;
    return;
  }
  uint64_t serial = start(s, s.mc_read, now_s);
  if (!s.mc_placed)
    mc_prime(s, io, serial);
  else
    mc_page(s, io, serial, false);
}

bool inet_waiting(const Store& s, std::string_view room, double now_s) {
  auto it = s.inet_busy.find(util::lower(room));
  return it != s.inet_busy.end() && now_s - it->second < kInetWaitS;
}

void pull_inet(Store& s, const Asker& io, std::string_view room_in, double now_s) {
  std::string room = util::lower(room_in);
  if (room.empty() || s.left.count(room) || inet_waiting(s, room, now_s)) return;
  s.inet_busy[room] = now_s;
  auto it = s.inet_after.find(room);
  int64_t after = it == s.inet_after.end() ? 0 : it->second;
  // The rows come later in a chat_rows event; this answer says nothing.
  io.ask("chat_fetch", Value{{"channel", room}, {"after_seq", after}}, nullptr);
}

void inet_rows(Store& s, const Value& event) {
  std::string room = util::lower(text(event, "channel"));
  if (room.empty() || s.left.count(room)) return;
  s.inet_busy.erase(room);
  const Value& ok = field(event, "ok");
  if (ok.is_boolean() && !ok.get<bool>()) {
    std::string why = text(event, "reason");
    if (why.empty()) why = text(event, "error");
    if (why.empty()) why = "the mailserver did not answer";
    s.inet_error = why;
    return;
  }
  s.inet_error.reset();
  std::vector<Value> rows = records(event, "rows");
  std::stable_sort(rows.begin(), rows.end(), [](const Value& a, const Value& b) {
    return whole(a, "seq") < whole(b, "seq");
  });
  int64_t& after = s.inet_after[room];
  for (const Value& row : rows) {
    int64_t seq = whole(row, "seq");
    if (seq <= after) continue;
    s.inet.push_back(threads::from_inet(row, room, s.me));
    after = seq;
    changed(s, s.inet_changes);
  }
  // Not cut here: trim_all spares the unread lines of every room, which a cut by the order
  // taken would drop for a burst in another room (and their cursor has moved past them).
}

void drop_inet(Store& s, std::string_view room_in) {
  std::string room = util::lower(room_in);
  s.left.insert(room);
  std::erase_if(s.inet, [&](const Line& l) { return l.channel == room; });
  s.inet_after.erase(room);
  s.inet_busy.erase(room);
  // Joined again, its first answer is history once more.
  s.inet_got.erase(room);
  changed(s, s.inet_changes);
}

void join_inet(Store& s, std::string_view room) {
  auto it = s.left.find(util::lower(room));
  if (it != s.left.end()) s.left.erase(it);
}

void pull_seat(Store& s, const Asker& io) {
  double now_s = io.time_ms() / 1000;
  if (s.seat_busy(now_s)) {
    s.seat_read.again = true;
    return;
  }
  uint64_t serial = start(s, s.seat_read, now_s);
  io.ask("get_station_chat", Value::object(),
         [&s, io, serial](const Value& result, const std::string&) {
           bool tried = s.seat_tried;
           s.seat_tried = true;
           bool current = finish(s.seat_read, serial);
           // A late answer of a read given up may miss lines the newer one has.
           if (current && is_record(result)) {
             // Loaded after a failed first read, or for a new session: old lines.
             if (tried && !s.seat_loaded) s.history.insert("seat");
             std::vector<Line> seat;
             for (const Value& row : records(result, "rows"))
               seat.push_back(threads::from_seat(row, s.session));
             s.seat = std::move(seat);  // trim_all cuts it, sparing unread lines
             s.seat_loaded = true;
             s.seat_changes.all = true;  // read with the session known now
             changed(s, s.seat_changes);
           }
           if (wants_again(s.seat_read, current, false)) pull_seat(s, io);
         });
}

void seat_line(Store& s, const Value& event) {
  // The read out will bring this line, or the one after it will; adding it now would
  // list it twice. So also past its time limit: a late answer is still the read out and
  // replaces the list, and a lost one is read again by read_lost().
  if (s.seat_read.busy) {
    s.seat_read.again = true;
    return;
  }
  s.seat.push_back(threads::from_seat(event, s.session));
  changed(s, s.seat_changes);
}

void read_lost(Store& s, const Asker& io) {
  double now_s = io.time_ms() / 1000;
  auto wanted = [now_s](Read& r) {
    if (!r.again || !r.busy || busy_now(r, now_s)) return false;
    r.again = false;
    return true;
  };
  if (wanted(s.air_read)) pull_air(s, io);
  if (wanted(s.mc_read)) pull_mc(s, io);
  if (wanted(s.seat_read)) pull_seat(s, io);
}

void trim_all(Store& s, const threads::Seen& seen) {
  bool markers_moved = seen != s.trimmed_seen;
  if (markers_moved) s.trimmed_seen = seen;
  auto trim = [&](std::vector<Line>& list, Changes& c) {
    // Trimming what was trimmed with the same markers keeps it all.
    if (!markers_moved && c.trimmed == c.ver) return;
    size_t before = list.size();
    if (list.size() > kPer) list = threads::trim_list(std::move(list), seen, kPer);
    cut_read_first(list, kKeep, seen);
    if (list.size() != before) changed(s, c);
    c.trimmed = c.ver;
  };
  trim(s.air, s.air_changes);
  trim(s.inet, s.inet_changes);
  trim(s.seat, s.seat_changes);
  trim(s.mc, s.mc_changes);
}

std::vector<Line> all(const Store& s) {
  std::vector<Line> out;
  out.reserve(s.air.size() + s.inet.size() + s.seat.size() + s.mc.size());
  out.insert(out.end(), s.air.begin(), s.air.end());  // linked for s.me by set_me
  out.insert(out.end(), s.inet.begin(), s.inet.end());
  out.insert(out.end(), s.seat.begin(), s.seat.end());
  out.insert(out.end(), s.mc.begin(), s.mc.end());
  return out;
}

}  // namespace pellix::chat::lines
