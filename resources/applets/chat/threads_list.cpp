// Lines grouped into threads, their names, unread counts, news and our own lines.
#include <algorithm>
#include <cmath>
#include <cstdint>

#include "pellix/util.h"
#include "threads.h"

namespace pellix::chat::threads {

namespace {

// Times from elsewhere than normalize could be NaN, which no sort may see.
double sort_time(double t) { return std::isnan(t) ? 0 : t; }

template <typename Map>
auto lookup(const Map& map, std::string_view key, typename Map::mapped_type dflt) {
  auto it = map.find(key);
  return it == map.end() ? dflt : it->second;
}

// Whether the sender, in upper case, is muted: the mutes are callsigns in upper case, as
// the filter and the To control compare them too, whatever the number of mutes.
bool muted(const Calls& mute, std::string_view from) { return mute.count(util::upper(from)) > 0; }

bool is_direct(const Descriptor& d) { return d.kind == "direct"; }

// Our lines of a thread: in a direct thread all of them, in a room only those addressed
// to the room itself (our line to one station belongs to its direct thread).
std::vector<const Line*> own_lines(const Thread& t) {
  std::vector<const Line*> out;
  for (const Line* l : t.lines)
    if (l->mine && (is_direct(t) || !l->direct)) out.push_back(l);
  return out;
}

// A thread while its lines are gathered: it becomes a Thread once its place in the list
// is known, so no finished thread is ever moved about.
struct Group {
  Descriptor d;
  int64_t seen = 0;
  std::vector<const Line*> lines;
  bool in_order = true;  // lines arrived sorted by time, then id
  int64_t top_id = 0;
  int unread = 0;
  std::string title;
  std::optional<int64_t> order;
  // sort keys
  bool room = false;
  int group = 0;
  int64_t slot = 0;
  std::string lower_title;
  double last_ms = 0;
};

bool line_before(const Line* a, const Line* b) {
  double ta = sort_time(a->time_ms), tb = sort_time(b->time_ms);
  return ta != tb ? ta < tb : a->id < b->id;
}

// Rooms by group, slot order and lower-case title; the key ends every tie, so rows never
// swap between rebuilds. Direct threads newest first, then by key.
bool listed_before(const Group& x, const Group& y) {
  if (x.room != y.room) return x.room;
  if (x.room) {
    if (x.group != y.group) return x.group < y.group;
    if (x.slot != y.slot) return x.slot < y.slot;
    if (x.lower_title != y.lower_title) return x.lower_title < y.lower_title;
    return x.d.key < y.d.key;
  }
  if (x.last_ms != y.last_ms) return x.last_ms > y.last_ms;
  return x.d.key < y.d.key;
}

void gather(std::vector<Group>& groups, const std::vector<Line>& lines, const Seen& seen,
            const Keys& pinned, const Calls& mute) {
  // Views of the pinned keys and of the lines' own keys, which outlive the call.
  std::unordered_map<std::string_view, size_t> at;
  size_t guess = pinned.size() + lines.size() / 16 + 16;
  at.reserve(guess);
  groups.reserve(guess);
  auto get = [&](std::string_view key) {
    auto [it, fresh] = at.try_emplace(key, groups.size());
    if (fresh) {
      Group& g = groups.emplace_back();
      g.d = describe(key);
      g.seen = lookup(seen, key, int64_t{0});
    }
    return it->second;
  };
  // Neighbouring lines mostly share their threads: remember the last one of each kind.
  struct Recent {
    std::string_view key;
    size_t at = SIZE_MAX;
  } recent_room, recent_direct;
  auto add = [&](Recent& recent, const std::string& key, const Line& line) {
    if (recent.at == SIZE_MAX || recent.key != key) recent = {key, get(key)};
    Group& g = groups[recent.at];
    if (!g.lines.empty() && line_before(&line, g.lines.back())) g.in_order = false;
    g.lines.push_back(&line);
    g.top_id = std::max(g.top_id, line.id);
    if (counts(g.d.kind, line, g.seen, mute)) ++g.unread;
  };
  for (const std::string& key : pinned) get(key);
  for (const Line& line : lines) {
    if (line.room) add(recent_room, *line.room, line);
    if (line.direct) add(recent_direct, *line.direct, line);
  }
}

void name(Group& g, const Names& names) {
  if (!g.in_order) std::stable_sort(g.lines.begin(), g.lines.end(), line_before);
  g.title = title_of(g.d, g.lines, names);
  if (auto it = names.order.find(g.d.key); it != names.order.end()) g.order = it->second;
  g.room = g.d.kind == "room";
  g.group = g.d.group.value_or(0);
  g.slot = g.order.value_or(1000000000);
  if (g.room) g.lower_title = util::lower(g.title);
  g.last_ms = g.lines.empty() ? 0 : sort_time(g.lines.back()->time_ms);
}

void make_thread(Thread& t, Group& g, const std::shared_ptr<const std::vector<Line>>& held) {
  static_cast<Descriptor&>(t) = std::move(g.d);
  t.lines = std::move(g.lines);
  t.last = t.lines.empty() ? nullptr : t.lines.back();
  t.last_ms = t.last ? t.last->time_ms : 0;
  t.top_id = g.top_id;
  t.seen = g.seen;
  t.unread = g.unread;
  t.title = std::move(g.title);
  t.label = label(t);
  t.icon = icon_of(t);
  t.order = g.order;
  t.held = held;
}

}  // namespace

const Thread* ThreadList::find(std::string_view key) const {
  auto it = index.find(std::string(key));
  return it == index.end() ? nullptr : &list[it->second];
}

bool counts(std::string_view kind, const Line& line, int64_t seen_id, const Calls& mute) {
  if (line.mine || line.id <= seen_id) return false;
  // A line to us counts in the direct thread only, so no line adds to two counts.
  if (line.to_me && kind != "direct") return false;
  return mute.empty() || !muted(mute, line.from);
}

ThreadList threads(std::shared_ptr<const std::vector<Line>> held, const Seen& seen,
                   const Keys& pinned, const Names& names, std::string_view /*me*/,
                   const Calls& mute) {
  if (!held) held = std::make_shared<const std::vector<Line>>();
  std::vector<Group> groups;
  gather(groups, *held, seen, pinned, mute);
  for (Group& g : groups) name(g, names);

  std::vector<size_t> order(groups.size());
  for (size_t i = 0; i < order.size(); ++i) order[i] = i;
  std::sort(order.begin(), order.end(),
            [&](size_t a, size_t b) { return listed_before(groups[a], groups[b]); });

  ThreadList out;
  out.list.resize(groups.size());
  out.index.reserve(groups.size());
  for (size_t i = 0; i < order.size(); ++i) {
    make_thread(out.list[i], groups[order[i]], held);
    out.index.emplace(out.list[i].key, i);
  }
  return out;
}

ThreadList threads(std::vector<Line> lines, const Seen& seen, const Keys& pinned,
                   const Names& names, std::string_view me, const Calls& mute) {
  return threads(std::make_shared<const std::vector<Line>>(std::move(lines)), seen, pinned, names,
                 me, mute);
}

std::vector<News> news(const std::vector<Thread>& list, Told& told, bool primed,
                       const Calls& mute) {
  std::vector<News> out;
  for (const Thread& t : list) {
    // The line the station received most recently, not necessarily the last in time.
    const Line* newest = nullptr;
    for (const Line* l : t.lines)
      if (counts(t.kind, *l, t.seen, mute) && (!newest || l->id > newest->id)) newest = l;
    auto it = told.find(t.key);
    int64_t before = it == told.end() ? 0 : it->second;
    if (primed && newest && newest->id > before)
      out.push_back({t.key, t.label.empty() ? t.title : t.label, *newest});
    if (!primed || it == told.end() || t.top_id > before) told[t.key] = std::max(before, t.top_id);
  }
  return out;
}

std::optional<size_t> first_unread(const Thread& thread, int64_t seen_id) {
  static const Calls no_mute;
  std::optional<size_t> at;
  for (size_t i = 0; i < thread.lines.size(); ++i) {
    const Line& l = *thread.lines[i];
    if (counts(thread.kind, l, seen_id, no_mute)) {
      if (!at) at = i;
    } else if (!l.mine && l.id <= seen_id && !(l.to_me && thread.kind != "direct")) {
      at.reset();  // a read line below: the divider goes under it
    }
  }
  return at;
}

int unread_total(const std::vector<Thread>& list) {
  int n = 0;
  for (const Thread& t : list) n += t.unread;
  return n;
}

std::vector<std::string> ends_to_see(const Thread& thread, const Ended& seen) {
  std::vector<std::string> out;
  for (const Line* l : own_lines(thread)) {
    if (!undelivered(*l)) continue;
    std::string key = end_key(*l);
    if (!seen.count(key)) out.push_back(std::move(key));
  }
  return out;
}

int needs_me(const Thread& thread, const Ended& seen) {
  return static_cast<int>(ends_to_see(thread, seen).size());
}

int needs_me_total(const std::vector<Thread>& list, const Ended& seen,
                   std::optional<std::string_view> except) {
  int n = 0;
  for (const Thread& t : list)
    if (!except || t.key != *except) n += needs_me(t, seen);
  return n;
}

int still_sending(const Thread& thread) {
  int n = 0;
  for (const Line* l : own_lines(thread))
    if (working(*l)) ++n;
  return n;
}

std::optional<Mark> row_mark(const Thread& thread, const Ended& seen, const MarkOf& mark_of) {
  std::vector<const Line*> own = own_lines(thread);
  for (auto it = own.rbegin(); it != own.rend(); ++it) {
    const Line& l = **it;
    if (!undelivered(l) || seen.count(end_key(l))) continue;
    if (auto m = mark_of(l)) return Mark{m->label, Tone::alert, m->tip};
  }
  if (own.empty()) return std::nullopt;
  const Line* newest = own.back();
  if (working(*newest) || newest == thread.last) return mark_of(*newest);
  return std::nullopt;
}

std::optional<Mark> row_mark(const Thread& thread, const Ended& seen, std::optional<double> now_ms,
                             const Clock& clock) {
  return row_mark(thread, seen, [&](const Line& l) { return mark(l, now_ms, clock); });
}

std::vector<Line> trim_list(std::vector<Line> lines, const Seen& seen, size_t per) {
  struct Count {
    size_t n = 0;
    int64_t seen = 0;
  };
  std::unordered_map<std::string_view, Count> counts;
  std::vector<bool> keep(lines.size(), false);
  auto stays = [&](const std::string& key, int64_t id) {
    auto [it, fresh] = counts.try_emplace(key);
    if (fresh) it->second.seen = lookup(seen, key, int64_t{0});
    return ++it->second.n <= per || id > it->second.seen;
  };
  for (size_t i = lines.size(); i-- > 0;) {
    const Line& l = lines[i];
    if (!l.room && !l.direct) {
      keep[i] = true;
      continue;
    }
    // Both keys are counted, even when the first already keeps the line.
    bool by_room = l.room && stays(*l.room, l.id);
    bool by_direct = l.direct && stays(*l.direct, l.id);
    keep[i] = by_room || by_direct;
  }
  size_t to = 0;
  for (size_t i = 0; i < lines.size(); ++i)
    if (keep[i]) {
      if (to != i) lines[to] = std::move(lines[i]);
      ++to;
    }
  lines.resize(to);
  return lines;
}

bool marker_due(const std::optional<Written>& sent, int64_t value, double now_s) {
  if (!sent) return true;
  return value > sent->value && now_s - sent->at >= kMarkerGapS;
}

std::string link_name(const Descriptor& d) {
  if (d.link == "air") return "Radio";
  if (d.link == "inet") return "Internet";
  if (d.link == "mc") return "MeshCore";
  if (d.link == "seat") return "Seats";
  return "";
}

std::string title_of(const Descriptor& d, const std::vector<const Line*>& lines,
                     const Names& names) {
  if (d.link == "seat") return "Seats";
  if (d.link == "air") {
    if (is_direct(d)) return d.peer;
    if (d.group == 2) return "Net " + d.net;
    return "Everyone";
  }
  if (d.link == "inet") return "#" + d.channel;
  if (d.link == "mc" && is_direct(d)) {
    std::string name = lookup(names.contacts, d.contact, std::string());
    if (!name.empty()) return name;
    // The name the other radio last gave, by its name line or advert.
    for (auto it = lines.rbegin(); it != lines.rend(); ++it) {
      const Line& l = **it;
      if (!l.mine && !l.from.empty() && l.from != d.contact) return l.from;
    }
    return d.contact;
  }
  if (d.link == "mc") {
    std::string name = lookup(names.channels, d.channel_secret, std::string());
    if (!name.empty()) return name;
    if (!lines.empty() && lines.back()->channel_name && !lines.back()->channel_name->empty())
      return *lines.back()->channel_name;
    return "MeshCore channel";
  }
  return d.key;
}

static std::string label_with(const Descriptor& d, const std::string& title) {
  std::string link = link_name(d);
  if (link.empty()) return title;
  if (title.empty() || util::iequals(title, link)) return link;
  return link + std::string(kSep) + title;
}

std::string label(const Thread& t) { return label_with(t, t.title); }

std::string label(const Descriptor& d) { return label_with(d, title_of(d, {}, Names{})); }

std::string icon_of(const Descriptor& d) {
  if (d.link == "air") return d.kind == "room" && d.group == 2 ? "net" : "radio";
  if (d.link == "inet") return "internet";
  if (d.link == "mc") return "mesh";
  if (d.link == "seat") return "people";
  return "chat";
}

}  // namespace pellix::chat::threads
