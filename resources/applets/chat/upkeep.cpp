// The thread list made again when something changed, the badge, the notifications, and
// what the operator has seen.
#include <algorithm>

#include "core.h"
#include "pellix/util.h"

namespace pellix::chat {

threads::Keys Core::pinned() const {
  threads::Keys keys = {std::string(threads::kEveryoneKey)};
  if (!facts_.net.empty())
    if (auto room = threads::air_room_of("0" + facts_.net)) keys.insert(*room);
  for (const std::string& room : state_.rooms) keys.insert("inet:#" + util::lower(room));
  for (const threads::BoardChannel& c : mesh_.channels)
    if (!c.hidden) keys.insert(c.key);
  for (const std::string& call : state_.started) keys.insert("air:@" + util::upper(call));
  if (facts_.multi_operator) keys.insert("seat");
  // A contact opened from "+ New" or another window has no line yet, and nothing else
  // lists it: without this the view would show another thread in its place.
  threads::Descriptor open = threads::describe(state_.open);
  if (open.link == "mc" && open.kind == "direct" && !open.board.empty() && !open.contact.empty())
    keys.insert(state_.open);
  return keys;
}

bool Core::primed() const {
  return store_.air_primed && store_.mc_primed && store_.seat_tried && markers_.loaded &&
         facts_.status_known;
}

void Core::rebuild() {
  if (store_.rev == upkeep_.mark) return;
  // A MeshCore line can reveal a channel's key.
  if (store_.mc_changes.ver != upkeep_.mc_rev) recompute_mc();
  // Trimmed first, so the lines taken are the ones kept and the mark stays put.
  lines::trim_all(store_, markers_.seen);
  upkeep_.mark = store_.rev;
  upkeep_.quiet.merge(store_.history);
  store_.history.clear();

  // Data-channel lines are never chat; seat lines only count with several seats.
  bool seats = facts_.multi_operator;
  if (seats != kept_seats_ || mesh_.hidden != kept_hidden_) {
    kept_seats_ = seats;
    kept_hidden_ = mesh_.hidden;
    ++keep_rev_;
  }
  auto keep = [&](const lines::Line& l) {
    if (l.link == "seat") return seats;
    if (l.link != "mc") return true;
    return !(l.channel_name && lines::data_channel(*l.channel_name)) &&
           !(l.room && mesh_.hidden.count(*l.room));
  };
  // The old list goes first, so the snapshot can reuse its lines.
  upkeep_.all = {};
  upkeep_.listed.clear();
  upkeep_.archived.clear();
  auto held = snapshot_.take(store_, keep, keep_rev_);
  upkeep_.all = threads::threads(std::move(held), markers_.seen, pinned(), mesh_.names, store_.me,
                                 state_.mute);

  threads::ArchiveSplit split = threads::archive_split(upkeep_.all.list, state_.archived);
  upkeep_.listed = std::move(split.listed);
  upkeep_.archived = std::move(split.archived);
  if (!split.back.empty()) {
    for (const std::string& key : split.back) state_.archived.erase(key);
    save();
  }
  upkeep_.dirty = true;

  if (upkeep_.waiting_room && upkeep_.all.find(*upkeep_.waiting_room)) {
    std::string room = std::move(*upkeep_.waiting_room);
    upkeep_.waiting_room.reset();
    if (adding_ && adding_->key == room) adding_.reset();  // it is on the board now
    show_thread(std::move(room));
  }
}

void Core::remember_ends(const std::vector<std::string>& keys) {
  if (keys.empty()) return;
  double now = static_cast<double>(link_.time_ms());
  for (const std::string& key : keys) state_.ended_seen[key] = now;
  if (state_.ended_seen.size() > kEndedKeep) {
    std::vector<std::pair<double, std::string>> by_time;
    for (const auto& [key, at] : state_.ended_seen) by_time.emplace_back(at, key);
    std::sort(by_time.begin(), by_time.end(), std::greater<>());
    for (size_t i = kEndedKeep; i < by_time.size(); ++i) state_.ended_seen.erase(by_time[i].second);
  }
  save();
  force_rebuild();
  upkeep_.dirty = true;
}

void Core::notify_news(bool primed) {
  std::vector<threads::News> news =
      threads::news(upkeep_.all.list, upkeep_.told, primed, state_.mute);
  if (news.empty() || rt_.in_view()) return;  // the list shows it; the told values moved
  for (const threads::News& item : news) {
    int64_t n = ++upkeep_.notes;
    upkeep_.note_keys[n] = item.key;
    upkeep_.note_keys.erase(n - kNoteKeys);
    Notification note;
    note.kind = "message";
    note.title = item.title;
    // A direct thread's title already names the person.
    note.body = item.key.find(":@") != std::string::npos ? item.line.text
                                                         : threads::preview(item.line, store_.me);
    note.key = std::to_string(n);
    rt_.notify(note);
  }
}

void Core::attention() {
  bool is_primed = primed();
  // The lines of the last priming read are in the list that first sees everything primed:
  // they are old too, so news counts only from the pass after.
  bool news_primed = is_primed && upkeep_.was_primed;
  if (is_primed != upkeep_.was_primed) {
    upkeep_.was_primed = is_primed;
    upkeep_.dirty = true;
  }
  if (is_primed && !state_.ended_primed) {
    // Endings older than the first use of ended_seen never ask for attention.
    std::vector<std::string> ends;
    for (const threads::Thread& t : upkeep_.all.list) {
      auto more = threads::ends_to_see(t, state_.ended_seen);
      ends.insert(ends.end(), more.begin(), more.end());
    }
    state_.ended_primed = true;
    if (ends.empty())
      save();
    else
      remember_ends(ends);
  }
  if (!upkeep_.dirty) return;  // nothing moved since the last count
  upkeep_.dirty = false;

  int count = threads::unread_total(upkeep_.all.list) +
              threads::needs_me_total(upkeep_.all.list, state_.ended_seen);
  if (upkeep_.badge != count) {
    upkeep_.badge = count;
    rt_.attention(count);
  }
  for (auto it = upkeep_.quiet.begin(); it != upkeep_.quiet.end();) {
    const threads::Thread* t = upkeep_.all.find(*it);
    if (!t) {
      ++it;
      continue;
    }
    int64_t& told = upkeep_.told[*it];
    told = std::max(told, t->top_id);
    it = upkeep_.quiet.erase(it);
  }
  notify_news(news_primed);
  if (is_primed && !news_primed) upkeep_.dirty = true;  // the next pass counts news
}

void Core::mark_seen(const threads::Thread* thread) {
  if (!thread || !rt_.in_view()) return;
  mark_read(thread->key, thread->top_id);
  remember_ends(threads::ends_to_see(*thread, state_.ended_seen));
}

}  // namespace pellix::chat
