// Wiring: the station events Chat follows, its timers, and the reads of every link.
#include "core.h"
#include "pellix/util.h"

namespace pellix::chat {

namespace {
constexpr const char* kEvents[] = {"chat",      "meshcore",     "meshcore_request",
                                   "inet_chat", "station_chat", "marker",
                                   "link",      "net",          "station"};
}

bool Core::wire() {
  if (wired_) return true;
  if (!link_me()) return false;  // the station's state is not known yet
  wired_ = true;
  for (const char* event : kEvents)
    listen(event, [this, event](const Value& data) { on_event(event, data); });
  refresh_facts();
  pull_markers();
  pull_all();
  return true;
}

void Core::listen(std::string_view event, EventFn fn) {
  try {
    listeners_.push_back(link_.on(event, std::move(fn)));
  } catch (const std::exception& e) {
    rt_.log("chat: not following " + std::string(event) + ": " + e.what());
  }
}

void Core::facts_soon(double gap_s) {
  if (link_.now() - facts_at_ >= gap_s)
    refresh_facts();
  else
    facts_pending_ = true;  // the next tick past the gap reads them
}

void Core::on_event(std::string_view event, const Value& data) {
  if (event == "chat") {
    if (text(data, "change") == "state")
      lines::air_state(store_, data, static_cast<double>(link_.time_ms()));
    else
      lines::pull_air(store_, asker());
  } else if (event == "meshcore") {
    lines::pull_mc(store_, asker());
  } else if (event == "meshcore_request") {
    on_board_answer(data);
    // Any accepted board change, whoever made it, may have changed the channels.
    if (flag(data, "ok")) facts_soon(kBoardGapS);
  } else if (event == "inet_chat") {
    on_inet_chat(data);
  } else if (event == "station_chat") {
    if (!text(data, "text").empty()) lines::seat_line(store_, data);
  } else if (event == "marker") {
    on_marker(data);
  } else if (event == "link") {
    refresh_facts();
    pull_markers();
    pull_all();
  } else if (event == "net" || event == "station") {
    facts_soon(kFactsGapS);  // these come in bursts
  }
}

void Core::on_inet_chat(const Value& data) {
  std::string what = text(data, "what");
  std::string room = util::lower(text(data, "channel"));
  if (what == "chat_rows") {
    const Value& ok = field(data, "ok");
    bool good = !(ok.is_boolean() && !ok.get<bool>());
    if (good && !room.empty() && !store_.left.count(room) && !store_.inet_got[room]) {
      // A room's first answer is history: it must not notify.
      store_.inet_got[room] = true;
      upkeep_.quiet.insert("inet:#" + room);
    }
    lines::inet_rows(store_, data);
  } else if (what == "chat_posted" && joined(room)) {
    lines::pull_inet(store_, asker(), room, link_.now());
  }
}

bool Core::joined(std::string_view room) const {
  for (const std::string& r : state_.rooms)
    if (util::iequals(r, room)) return true;
  return false;
}

void Core::fetch_rooms() {
  for (const std::string& room : state_.rooms) lines::pull_inet(store_, asker(), room, link_.now());
}

void Core::pull_all() {
  lines::Asker io = asker();
  lines::pull_air(store_, io);
  lines::pull_mc(store_, io);
  if (!store_.seat_loaded && !store_.seat_busy(link_.now())) lines::pull_seat(store_, io);
  if (facts_.inet_registered) fetch_rooms();
}

void Core::start_timers() {
  timers_.push_back(rt_.every(30, [this] {
    if (!wired_) return;
    refresh_facts();
    if (!markers_.loaded) pull_markers();  // a lost answer must not hold priming back
    pull_all();
  }));
  timers_.push_back(rt_.every(5, [this] {
    if (wired_) lines::recheck_kept(store_, asker(), static_cast<double>(link_.time_ms()), asked_);
  }));
  timers_.push_back(rt_.every(5, [this] {
    // With the window closed, rooms follow the 30 s reads and the mailserver's events.
    if (wired_ && facts_.inet_registered && link_.now() - drawn_at_ < kRoomsDrawnS) fetch_rooms();
  }));
}

}  // namespace pellix::chat
