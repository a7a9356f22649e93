// The thread view: its header, the filter bar and row, the notice of an unavailable
// thread, the line log with the words under the clicked line, and what the log answers.
#include <algorithm>
#include <set>

#include "pellix/util.h"
#include "window.h"

namespace pellix::chat {

namespace {

constexpr float kSortW = 112;
constexpr float kStationsW = 90;
// Narrowest the words field may get while the row stays in one piece; below it filter_row moves
// the range and Clear to a second row.
constexpr float kWordsMin = 40;
constexpr float kRangeW = 118;
constexpr float kBoxPad = 28;  // a checkbox's box beside its label
// The words under the log are cut to this many lines before their height is measured, so a long
// text can't push the log off the view.
constexpr int kWordsLines = 3;
constexpr float kBadgePad = 18;  // a badge's round ends beside its count

// A favorite whose line is no longer held, made back into a line.
threads::Line fav_line(const threads::Favorite& f) {
  // A favorite keeps few fields, so the rest stay at their defaults: id 0, to_me false, no SNR, no
  // content id. `to` is a plain string there, so the line gets a present but possibly empty `to`;
  // readers have to test for both.
  threads::Line l;
  l.link = f.link;
  l.time_ms = f.time_ms;
  l.from = f.from;
  l.to = f.to;
  l.text = f.text;
  l.mine = f.mine;
  return l;
}

// The words bring their own leading space: 1 gives "1 favorite", 0 and 2 give "0 favorites" and "2
// favorites".
std::string plural(size_t n, const char* one, const char* more) {
  return std::to_string(n) + (n == 1 ? one : more);
}

}  // namespace

// --- the log's rows ---

LogLines Window::lines_for_log(const threads::Thread& t, double now_ms) {
  const State& s = core_.state();
  LogLines out;
  // Counts the held lines before any filter. Rebuilt favorites and a revealed line come on top of
  // these, so `shown` can end up above `total`.
  out.total = t.lines.size();

  std::vector<threads::Line> kept;  // favorites whose lines are gone
  std::vector<const threads::Line*> lines;
  if (s.filter.favs_only) {
    // Takes the ident of every held line, favorite or not, so the next loop rebuilds only those
    // favorites whose line is really gone.
    std::set<std::string, std::less<>> held;
    for (const threads::Line* l : t.lines) {
      std::string id = threads::ident(*l);
      if (s.fav.count(id)) lines.push_back(l);
      held.insert(std::move(id));
    }
    for (const auto& [id, f] : s.fav)
      if (f.thread == t.key && !held.count(id)) kept.push_back(fav_line(f));
    // Pointers into `kept` are taken only once it is complete, since a later push_back could move
    // its elements and leave them dangling. It sits outside the branch because the rows are built
    // from these pointers further down.
    for (const threads::Line& l : kept) lines.push_back(&l);
    // The rebuilt favorites were appended at the end and have to be moved to their place in time.
    // At equal times the held lines stay first.
    std::stable_sort(lines.begin(), lines.end(),
                     [](const auto* a, const auto* b) { return a->time_ms < b->time_ms; });
  } else {
    lines = t.lines;
  }
  threads::Marks marks{s.mute, s.fav};
  // Runs after the favorites are rebuilt, so they pass the same station, word, range and mute
  // rules as held lines.
  std::erase_if(
      lines, [&](const threads::Line* l) { return !threads::shows(*l, s.filter, marks, now_ms); });
  // A line found in the history shows even when it is older than the lines held.
  const std::optional<Reveal>& found = core_.view().reveal;
  if (found && found->thread == t.key) {
    std::string key = threads::line_key(found->line);
    // Looks at what the filter left, not at all held lines: a found line that the filter has just
    // removed is put back too.
    bool held = std::any_of(lines.begin(), lines.end(),
                            [&](const threads::Line* l) { return threads::line_key(*l) == key; });
    if (!held) {
      // The binary search needs the lines in time order, so this comes before the sort by station.
      // Equal times go first: 20 put into 10, 20, 20, 30 lands just before the 30.
      auto at = std::upper_bound(lines.begin(), lines.end(), found->line.time_ms,
                                 [](double ms, const threads::Line* l) { return ms < l->time_ms; });
      lines.insert(at, &found->line);
    }
  }
  if (s.sort == 2)
    std::stable_sort(lines.begin(), lines.end(), [](const auto* a, const auto* b) {
      // Letter case is ignored, so one station typed in two ways forms one group; within a group
      // the older line comes first.
      std::string ua = util::upper(a->from), ub = util::upper(b->from);
      return ua != ub ? ua < ub : a->time_ms < b->time_ms;
    });
  out.shown = lines.size();

  // The divider goes by the marker as it was when the thread came into view.
  log_drawn_ = true;
  int64_t seen = t.seen;
  // Until the markers have been read, no value is held on to, so the first one kept comes from
  // loaded markers and not from a default.
  if (!core_.markers().loaded) {
    divider_seen_.reset();
  } else if (!divider_seen_ || divider_seen_->first != t.key) {
    // Kept once for each thread that comes into view. If it opened with marker 40 and the marker
    // then moves to 45, the divider still goes by 40; showing another thread replaces it.
    divider_seen_ = {t.key, t.seen};
  }
  if (divider_seen_) seen = divider_seen_->second;
  const threads::Line* first_new = nullptr;
  // Found in the whole thread, not in the filtered rows, and compared by address below. When the
  // filter hides this very line, the log gets no divider.
  if (auto at = threads::first_unread(t, seen)) first_new = t.lines[*at];

  threads::Calls convs = threads::conversation_calls(core_.upkeep().listed);
  threads::Calls gone = threads::archived_calls(s.archived);
  threads::Clock words = clock(now_ms);
  std::string me = core_.me();
  for (const threads::Line* l : lines) {
    LogRow row;
    row.key = threads::line_key(*l);
    if (l == first_new) out.divider = row.key;
    row.time_ms = static_cast<int64_t>(l->time_ms);
    row.who = l->mine ? (me.empty() ? "You" : me) : l->from;
    // The recipient is named only for an on-air line to a single station; a room address would
    // just repeat where the line is shown.
    if (l->link == "air" && l->to && !l->to->empty() && !threads::is_room_address(*l->to))
      row.to = *l->to;
    row.text = l->text;
    row.mine = l->mine;
    row.to_me = l->to_me;
    std::string ink = threads::line_ink(l, convs, gone);
    row.known = ink == "known";
    row.dim = threads::expired(*l) || ink == "archived";
    if (auto m = waits::mark(*l, core_.facts(), now_ms, words)) row.mark = log_mark(*m);
    // The sign is printed for positive values too: 7 gives "heard at +7.0 dB SNR".
    if (l->snr) row.tip = util::format("heard at %+.1f dB SNR", *l->snr);
    // Favorites are stored by ident, while rows are named by line_key; the two must not be
    // swapped.
    row.star = s.fav.count(threads::ident(*l)) != 0;
    if (threads::expired(*l)) row.button = "Send as mail";
    out.rows.push_back(std::move(row));
  }
  return out;
}

// Turns a row's key back into its line, looking where lines_for_log takes its rows from: held
// lines first, as they carry all fields, then the found line, then the favorites. It returns a
// copy because a rebuilt favorite exists only inside this function.
std::optional<threads::Line> Window::line_of(const threads::Thread& t, std::string_view key) const {
  for (const threads::Line* l : t.lines)
    if (threads::line_key(*l) == key) return *l;
  const std::optional<Reveal>& found = core_.view().reveal;
  if (found && found->thread == t.key && threads::line_key(found->line) == key) return found->line;
  for (const auto& [id, f] : core_.state().fav) {
    threads::Line l = fav_line(f);
    if (threads::line_key(l) == key) return l;
  }
  return std::nullopt;
}

// --- the view ---

void Window::draw_thread(Rect r, std::string_view nav) {
  const threads::Thread* t = shown();
  float gap = ui_.gap(), ch = ui_.control_height();
  bool stop = false;
  float y = r.y + header(r, t, nav, stop);
  // After a stop there is no thread, or its room has just been left, so `t` must not be used any
  // further.
  if (stop || !t) return;

  double now = static_cast<double>(link_.time_ms());
  // Worked out before the filter bar, whose caption needs the counts. A filter changed further
  // down in this pass therefore reaches the rows at the next draw.
  LogLines log = lines_for_log(*t, now);
  y += gap;
  y += filter_bar({r.x, y, r.w, 0}, log);
  if (filter_open_) y += gap + filter_row({r.x, y + gap, r.w, 0});
  y += gap;

  // Kept apart from `why`: only an unavailable thread loses its typing field, a mere warning
  // leaves it in place.
  std::optional<threads::Unavailable> down = threads::unavailable(*t, core_.facts());
  // Read-only (down), or lines that would be refused: why, and what fixes it, above the
  // log so the newest lines and the field to type in stay where they are.
  std::optional<threads::Unavailable> why =
      down ? down : waits::warning(*t, core_.facts(), core_.mesh().table);
  if (why) {
    y += ui_.notice({r.x, y, r.w, 0}, Tone::warn, "", why->reason) + gap;
    if (why->fix) {
      float bw = ui_.text_width(why->fix->label) + kButtonPad;
      if (ui_.button({r.x, y, bw, ch}, why->fix->label)) core_.fix(why->fix->action);
      y += ch + gap;
    }
  }

  // The foot is laid out upwards and the log gets what remains. With the foot at 600, typing 60,
  // words 40 and gap 8, `bottom` goes to 532, then 484: the log ends at 484, the words run from
  // 492 to 532 and typing starts at 540.
  float bottom = r.bottom();
  std::optional<Typing> plan;
  if (!down) {
    plan = plan_typing(*t, r.w);
    bottom -= plan->height + gap;
  }
  std::string words;
  float words_h = 0;
  if (auto w = words_under(*t, now)) {
    words = fit_lines(*w, r.w, kWordsLines);
    words_h = ui_.wrapped_height(words, r.w);
    bottom -= words_h + gap;
  }

  View& v = core_.view();
  std::string empty;
  if (t->lines.empty()) {
    const auto& error = core_.store().inet_error;
    empty = t->link == "inet" && error ? "#" + t->channel + ": " + *error : "Empty Chat";
  }
  std::string key = "log:" + row_key(t->key);
  std::string reveal =
      v.reveal && v.reveal->thread == t->key ? threads::line_key(v.reveal->line) : std::string();
  LineLogOpts opts{.key = key,
                   .day_breaks = true,
                   .divider = log.divider,
                   .follow = true,
                   .empty = empty,
                   .select_all = v.select_all,
                   .reveal = reveal};
  // The request holds for one draw: it is already copied into the options, and left set it would
  // select everything again each time.
  v.select_all = false;
  LineLogResult res = ui_.line_log({r.x, y, r.w, std::max(0.0f, bottom - y)}, log.rows, opts);
  if (!words.empty()) ui_.hint({r.x, bottom + gap, r.w, words_h}, words);
  if (plan) typing({r.x, r.bottom() - plan->height, r.w, plan->height}, *t, *plan);
  // Answers are handled after everything is drawn, as they can change the state that the drawing
  // above reads.
  log_answer(*t, res);
}

float Window::header(Rect r, const threads::Thread* t, std::string_view nav, bool& stop) {
  float ch = ui_.control_height(), gap = ui_.gap(), lh = ui_.line_height();
  float x = r.x + nav_button(r.x, r.y, nav) + gap;
  if (!t) {
    ui_.hint({r.x, r.y + ch + gap, r.w, std::max(0.0f, r.h - ch - gap)}, "No chats yet.");
    stop = true;
    return r.h;
  }
  ui_.icon({x, r.y + (ch - lh) / 2, lh, lh}, t->icon);
  x += lh + gap;
  // Buttons are placed from the right edge inwards, each moving `right` to the left; the label
  // then takes the width between the icon and the last button.
  float right = r.right();
  if (t->link == "inet" && t->kind == "room") {
    float bw = ui_.text_width("Leave room") + kButtonPad;
    if (ui_.button({right - bw, r.y, bw, ch}, "Leave room",
                   {.tooltip = "Stop following this internet room (join it again with + New)"})) {
      core_.leave_room(t->key);
      stop = true;
      return ch;
    }
    right -= bw + gap;
  }
  float ew = ui_.text_width("Export") + kButtonPad;
  if (ui_.button({right - ew, r.y, ew, ch}, "Export",
                 {.tooltip = "Save this chat or every chat to a file, or send this chat as mail",
                  .key = "export"}))
    export_menu(*t);
  right -= ew + gap;
  // The label, so the link shows at any width.
  ui_.label({x, r.y, std::max(0.0f, right - x), ch}, t->label, {.strong = true});
  float y = r.y + ch + gap / 2;
  std::string out = threads::goes_out(*t, core_.facts());
  if (!out.empty()) y += ui_.hint({r.x, y, r.w, ui_.wrapped_height(out, r.w)}, out);
  return y - r.y;
}

float Window::nav_button(float x, float y, std::string_view nav) {
  State& s = core_.state();
  float ch = ui_.control_height();
  Rect r{x, y, ch, ch};
  if (nav == "back") {
    r.w = ch + 4;
    if (ui_.button(r, "<", {.tooltip = "Back to the list of chats"})) core_.view().page = "list";
    return r.w;
  }
  if (nav == "show") {
    // Traffic elsewhere shows on the button while the list is hidden.
    const Upkeep& u = core_.upkeep();
    const threads::Thread* t = shown();
    std::optional<std::string_view> except;
    // The open thread is left out of both counts, since its lines are already in view.
    if (t) except = t->key;
    int unread = 0;
    for (const threads::Thread& other : u.all.list)
      if (!except || other.key != *except) unread += other.unread;
    int needs = threads::needs_me_total(u.all.list, s.ended_seen, except);
    std::vector<std::string> parts;
    if (unread > 0) parts.push_back(std::to_string(unread) + " unread");
    if (needs > 0) parts.push_back(std::to_string(needs) + " not delivered");
    std::string tip = "Show the list of chats";
    // With 3 unread and 1 not delivered the tip ends in " (3 unread, 1 not delivered)" and the
    // badge below shows 4.
    if (!parts.empty()) tip += " (" + parts[0] + (parts.size() > 1 ? ", " + parts[1] : "") + ")";
    ButtonOpts o{.tooltip = tip, .icon = "menu", .badge_alert = needs > 0, .key = "list_button"};
    if (unread + needs > 0) {
      o.badge = unread + needs;
      r.w += ui_.text_width(std::to_string(*o.badge)) + kBadgePad;  // room for the count
    }
    if (ui_.button(r, "", o)) {
      s.list_hidden = false;
      s.list_compact = false;
      core_.save();
    }
    return r.w;
  }
  // The button steps from the full list to the strip and then to hidden; without compact rows it
  // hides the list at once. The "show" button above clears both flags, so the list comes back in
  // full.
  bool to_strip = has_compact_rows() && !s.list_compact;
  const char* tip = to_strip ? "Narrow the list of chats to a strip" : "Hide the list of chats";
  if (ui_.button(r, "", {.tooltip = tip, .icon = "menu", .key = "list_button"})) {
    if (to_strip)
      s.list_compact = true;
    else
      s.list_hidden = true;
    core_.save();
  }
  return r.w;
}

// --- the filter ---

float Window::filter_bar(Rect r, const LogLines& log) {
  State& s = core_.state();
  float ch = ui_.control_height(), gap = ui_.gap();
  float x = r.x, y = r.y;
  // Side by side; a control that would run past the right edge starts a new row.
  auto place = [&](float w) {
    w = std::min(w, r.w);
    // The first control of a row is exempt, otherwise one as wide as the bar would leave an empty
    // row above it. With a bar from 0 to 300, a control of 120 at 190 would end at 310 and so
    // starts a new row.
    if (x > r.x && x + w > r.right()) {
      x = r.x;
      y += ch + gap;
    }
    Rect cell{x, y, w, ch};
    x += w + gap;
    return cell;
  };

  std::string filter = threads::filter_active(s.filter) ? "Filter on" : "Filter";
  // As wide as its widest state (open, it is drawn bold), so the bar never shifts.
  float filter_w = ui_.text_width("Filter on", true) + kButtonPad;
  if (ui_.button(place(filter_w), filter,
                 {.tooltip = "Show only some messages: by station, words, favorites or how "
                             "recent. Muted stations stay hidden either way.",
                  .tone = threads::filter_active(s.filter) ? Tone::info : Tone::normal,
                  .selected = filter_open_}))
    filter_open_ = !filter_open_;

  static const std::vector<std::string> kSorts = {"Sort: time", "Sort: station"};
  // The stored sort counts from 1 and the dropdown from 0, hence the shift here and back below.
  int sort = s.sort - 1;
  if (ui_.dropdown(place(kSortW), kSorts, sort, {.key = "sort"}).changed) {
    s.sort = sort + 1;
    core_.save();
  }
  bool favs = s.filter.favs_only;
  if (ui_.checkbox(place(ui_.text_width("Favorites") + kBoxPad), "Favorites", favs)) {
    s.filter.favs_only = favs;
    core_.save();
  }
  // The width is measured on the same text that muted_button builds for its label; change both
  // together.
  muted_button(place(ui_.text_width("Muted (" + std::to_string(s.mute.size()) + ")") + kButtonPad));

  if (log.shown < log.total) {
    std::string caption = s.filter.favs_only ? plural(log.shown, " favorite", " favorites")
                                             : "showing " + std::to_string(log.shown) + " of " +
                                                   std::to_string(log.total);
    float cw = ui_.text_width(caption);
    if (x + cw > r.right()) {
      x = r.x;
      y += ch + gap;
    }
    ui_.caption({r.right() - cw, y, cw, ch}, caption);
  }
  // `y` is the top of the last row, so its height is added: two rows of 24 with a gap of 8 give
  // 56.
  return y + ch - r.y;
}

void Window::export_menu(const threads::Thread& t) {
  Menu& menu = core_.view().menu;
  menu.clear();
  // The menu entries run later, when `t` may no longer exist, so they hold a copy of the key.
  std::string key = t.key;
  menu.add("Save this chat as text", [this, key] { core_.export_chats(key, "txt"); });
  menu.add("Save this chat as JSON Lines", [this, key] { core_.export_chats(key, "jsonl"); });
  menu.add("Save all chats as text", [this] { core_.export_chats(std::nullopt, "txt"); });
  menu.add("Save all chats as JSON Lines", [this] { core_.export_chats(std::nullopt, "jsonl"); });
  menu.add("Send this chat as mail", [this, key] { core_.mail_chat(key); });
  ui_.menu_open("line");
}

void Window::muted_button(Rect r) {
  State& s = core_.state();
  std::string label = "Muted (" + std::to_string(s.mute.size()) + ")";
  if (!ui_.button(r, label,
                  {.tooltip = "Stations whose messages are hidden. Right-click a message to mute "
                              "its station.",
                   .key = "muted"}))
    return;
  if (s.mute.empty()) {
    ui_.toast(
        "No station is muted. Right-click a message and choose Mute to hide its station's "
        "messages.",
        Tone::ok);
    return;
  }
  Menu& menu = core_.view().menu;
  menu.clear();
  // Each entry captures its own copy of the callsign, as the muted set can change before the entry
  // is chosen.
  for (const std::string& call : s.mute)
    menu.add("Unmute " + call, [this, call] { core_.unmute(call); });
  menu.add("Unmute all stations", [this] { core_.unmute_all(); });
  ui_.menu_open("line");
}

float Window::filter_row(Rect r) {
  threads::Filter& f = core_.state().filter;
  float ch = ui_.control_height(), gap = ui_.gap();
  float clear_w = ui_.text_width("Clear") + kButtonPad;
  // With Clear 60 wide and a gap of 8, one row needs 90 + 40 + 118 + 60 + 24 = 332; at exactly
  // that width the words field gets its minimum of 40.
  bool one_row = r.w >= kStationsW + kWordsMin + kRangeW + clear_w + 3 * gap;
  Rect stations{r.x, r.y, kStationsW, ch};
  Rect words, range, clear;
  if (one_row) {
    float words_w = r.w - kStationsW - kRangeW - clear_w - 3 * gap;
    words = {stations.right() + gap, r.y, words_w, ch};
    range = {words.right() + gap, r.y, kRangeW, ch};
  } else {
    // The range and Clear move to a second row; they never overlap.
    words = {stations.right() + gap, r.y, std::max(0.0f, r.w - kStationsW - gap), ch};
    range = {r.x, r.y + ch + gap, std::max(0.0f, std::min(kRangeW, r.w - clear_w - gap)), ch};
  }
  clear = {range.right() + gap, range.y, clear_w, ch};

  bool changed = ui_.input(stations, f.station, {.placeholder = "stations"}).changed;
  // `|=` evaluates its right side even when `changed` is already true; with `||` the field would
  // not be drawn in that pass.
  changed |= ui_.input(words, f.text, {.placeholder = "words"}).changed;
  static const std::vector<std::string> kRanges(std::begin(threads::kRangeNames),
                                                std::end(threads::kRangeNames));
  int range_at = static_cast<int>(f.range) - 1;
  if (ui_.dropdown(range, kRanges, range_at, {.key = "range"}).changed) {
    f.range = range_at + 1;
    changed = true;
  }
  if (ui_.button(clear, "Clear")) {
    // Resets the whole filter, so "Favorites" in the bar above is switched off as well.
    f = threads::Filter{};
    changed = true;
  }
  if (changed) core_.save();
  return clear.bottom() - r.y;
}

// --- what the log answered ---

void Window::log_answer(const threads::Thread& t, const LineLogResult& res) {
  // The log answers with row keys, so each is looked up again. A key without a line is ignored
  // here and for the star and the button, while the menu still opens, just without a line.
  if (!res.clicked.empty())
    if (auto line = line_of(t, res.clicked)) clicked_line(t, *line, res.clicked);
  if (!res.star.empty())
    if (auto line = line_of(t, res.star)) core_.toggle_fav(*line, t.key);
  if (!res.action.empty())
    if (auto line = line_of(t, res.action); line && threads::expired(*line)) {
      core_.compose(line->to.value_or(""), line->text);
    }
  if (!res.menu.empty()) {
    std::optional<threads::Line> line = line_of(t, res.menu);
    // The pointer leads to a local copy and is valid only until this function returns.
    core_.open_menu(&t, line ? &*line : nullptr, res.selection);
  } else if (res.menu_empty) {
    core_.open_menu(&t, nullptr, res.selection);
  }
}

void Window::clicked_line(const threads::Thread& t, const threads::Line& line,
                          const std::string& key) {
  View& v = core_.view();
  if (t.key == threads::kToKey) {
    // A click picks the line's station, or everyone for a line without one.
    std::vector<std::string> calls = threads::line_stations(line, core_.me());
    v.to_call = calls.empty() ? std::nullopt : std::optional<std::string>(calls.front());
    v.to_stale = true;
  }
  // Set before the read goes out, because the reply looks for this same click. `heard` stays empty
  // until then.
  v.clicked = Clicked{t.key, key, std::nullopt};
  if (line.mine || line.link != "air" || line.content_id.is_null()) return;
  // The reply can come long after this call, so thread and key are copied rather than held by
  // reference.
  std::string thread = t.key;
  core_.ask("get_message_thread", {{"content_id", line.content_id}},
            [this, thread, key](const Value& r, const std::string&) {
              std::optional<Clicked>& now = core_.view().clicked;
              if (!now || now->thread != thread || now->line != key) return;  // clicked away
              // A result without a readable count leaves `heard` empty. A count of 3 gives "heard
              // 3 times (relayed copies)", 1 or less "heard once".
              auto count = as_whole(field(r, "count"));
              if (!count) return;
              now->heard = *count > 1 ? util::format("heard %lld times (relayed copies)",
                                                     static_cast<long long>(*count))
                                      : std::string("heard once");
            });
}

std::optional<std::string> Window::words_under(const threads::Thread& t, double now_ms) const {
  const std::optional<Clicked>& c = core_.view().clicked;
  if (!c || c->thread != t.key) return std::nullopt;
  // The clicked line is kept only by its key, so it may be gone by now; then no words are shown.
  std::optional<threads::Line> line = line_of(t, c->line);
  if (!line) return std::nullopt;
  bool can_stop = false;
  try {
    can_stop = link_.has_stop_message();
  } catch (const std::exception&) {
    // a client that cannot say offers no "Stop sending", so the words do not name it
  }
  return threads::line_words(&*line, now_ms, clock(now_ms), c->heard, can_stop);
}

}  // namespace pellix::chat
