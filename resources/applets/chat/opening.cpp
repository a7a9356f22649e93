// Opening threads: from the list, from "+ New", and from another window or a notification.
#include <algorithm>
#include <charconv>

#include "core.h"
#include "pellix/util.h"

namespace pellix::chat {

void Core::show_thread(std::string key) {
  state_.open = std::move(key);  // saved with the next save of the state
  view_.adding_new = false;
  view_.to_call.reset();
  view_.clicked.reset();
  view_.reveal.reset();
  view_.to_stale = true;
  view_.page = "thread";
}

void Core::open_thread(std::string_view key) {
  show_thread(std::string(key));
  force_rebuild();
}

bool Core::start_chat(std::string_view text) {
  threads::Parsed call = threads::parse_callsign(text, store_.me);
  if (!call.value) {
    ui_.toast(call.reason, Tone::warn);
    return false;
  }
  std::erase(state_.started, *call.value);
  state_.started.insert(state_.started.begin(), *call.value);
  if (state_.started.size() > kStartedMax) state_.started.resize(kStartedMax);
  std::string key = "air:@" + *call.value;
  state_.archived.erase(key);
  save();
  open_thread(key);
  return true;
}

void Core::open_direct(std::string_view call) {
  std::string key = threads::direct_key("air", call);
  // A station heard only in a room has no thread yet: starting one lists it.
  bool listed = std::any_of(upkeep_.listed.begin(), upkeep_.listed.end(),
                            [&](const threads::Thread& t) { return t.key == key; });
  if (!listed && threads::parse_callsign(call, store_.me).value)
    start_chat(call);
  else
    open_thread(key);
}

void Core::reveal(const threads::Line& line, std::string_view thread) {
  std::string key(thread);
  threads::Descriptor d = threads::describe(key);
  if (!upkeep_.all.find(key)) {
    // A thread that is not in the list now: started again where that can be done.
    if (d.link == "air" && d.kind == "direct") {
      open_direct(d.peer);
    } else if (d.link == "inet" && d.kind == "room") {
      if (!join_room(d.channel)) return;
    } else if (!(d.link == "mc" && d.kind == "direct")) {
      ui_.toast(threads::label(d) + " is no longer in the list of chats.", Tone::warn);
      return;
    }
  }
  open_thread(key);
  view_.reveal = Reveal{key, line};
}

bool Core::join_room(std::string_view text) {
  threads::Parsed room = threads::parse_room(text);
  if (!room.value) {
    ui_.toast(room.reason, Tone::warn);
    return false;
  }
  if (!joined(*room.value)) state_.rooms.push_back(*room.value);
  lines::join_inet(store_, *room.value);
  save();
  open_thread("inet:#" + *room.value);
  if (facts_.inet_registered) lines::pull_inet(store_, asker(), *room.value, link_.now());
  return true;
}

void Core::leave_room(std::string_view key) {
  auto it = std::find_if(state_.rooms.begin(), state_.rooms.end(),
                         [&](const std::string& r) { return util::iequals("inet:#" + r, key); });
  if (it == state_.rooms.end()) return;
  std::string room = util::lower(*it);
  state_.rooms.erase(it);
  std::string thread = "inet:#" + room;
  lines::drop_inet(store_, room);
  forget_marker(thread);
  upkeep_.quiet.erase(thread);
  // The station clears every marker whose key begins with the scope: a joined room whose
  // name starts with this one would lose its marker too.
  bool longer = std::any_of(state_.rooms.begin(), state_.rooms.end(), [&](const std::string& r) {
    return util::starts_with(util::lower(r), room);
  });
  if (!longer) ask_now("clear_markers", Value{{"scope", "chat:" + thread}});
  save();
  if (util::iequals(state_.open, thread)) {
    state_.open = std::string(threads::kEveryoneKey);
    view_.page = "list";
  }
  force_rebuild();
}

namespace {

// The counter value a notification key stands for: the whole text, read as a number.
std::optional<int64_t> note_number(const Value& key) {
  auto t = as_text(key);
  if (!t) return std::nullopt;
  int64_t n = 0;
  auto [end, ec] = std::from_chars(t->data(), t->data() + t->size(), n);
  if (ec != std::errc() || end != t->data() + t->size()) return std::nullopt;
  return n;
}

}  // namespace

void Core::opened(const Value& args) {
  if (!is_record(args)) return;
  if (const Value& note = field(args, "notify_key"); !note.is_null()) {
    if (auto n = note_number(note))
      if (auto it = upkeep_.note_keys.find(*n); it != upkeep_.note_keys.end())
        open_thread(it->second);
    return;
  }
  if (auto thread = as_text(field(args, "thread")); thread && !thread->empty()) {
    open_thread(*thread);
    return;
  }
  if (auto to = as_text(field(args, "to")); to && !to->empty()) {
    if (threads::is_room_address(*to))
      open_thread(threads::air_room_of(*to).value_or(std::string(threads::kEveryoneKey)));
    else
      start_chat(*to);
    return;
  }
  if (auto contact = as_text(field(args, "meshcore")); contact && !contact->empty()) {
    std::string board = text(args, "board");
    if (board.empty()) board = facts_.mc_board;
    open_thread(threads::direct_key("mc", *contact, board));
  }
}

}  // namespace pellix::chat
