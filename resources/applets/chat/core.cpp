// Chat's core: what it is, what it keeps, and its callbacks.
#include "core.h"

namespace pellix::chat {

AppletInfo chat_info() {
  AppletInfo i;
  i.name = "chat";
  i.title = "Chat";
  i.icon =
      "v1 #406080 #000 #f5f5f5 #808080 B01 R28Cui r14AEsg R1GiWm R2KiSm R1GmSq R1GqKu R3GOiS "
      "R3GWaa";
  i.menu = "Communicate";
  i.status_line = false;
  i.width = 760;
  i.height = 520;
  i.needs = 3;
  i.asks = {"background", "station_chat"};
  i.rules = {"threads", "lines"};
  return i;
}

// Nothing is asked of the station here. When the link does not know the station yet, the store
// starts with an empty callsign and set_me fills it in later.
Core::Core(Host& host)
    : host_(host), rt_(host.runtime), link_(host.link), ui_(host.ui), pump_(host.link) {
  Value& record = rt_.state(state_defaults(), kStateVersion);
  state_ = read_state(record);
  record = state_value(state_);  // only checked values stay in the live record
  auto me = link_me();
  store_ = lines::make(me ? me->callsign : "");
  start_timers();
}

// The callbacks capture this, so they are switched off before the members they use go away.
Core::~Core() {
  for (Handle& h : listeners_) h.off();
  for (Handle& h : timers_) h.cancel();
}

// state_ is a copy, so changes made to it reach the runtime's record only here.
void Core::save() {
  rt_.state(state_defaults(), kStateVersion) = state_value(state_);
  rt_.save_state();
}

// The saved value is ignored because the constructor has already read the state from the runtime.
void Core::load(const Value&) { wire(); }

// Wiring is tried again on each tick until the link answers. The rebuild comes before attention,
// which works from the rebuilt list.
void Core::tick() {
  wire();
  if (wired_) lines::read_lost(store_, asker());
  pump_.pump();
  // Facts read at 100 s and an event at 102 s leave the flag set; the first tick at 105 s or later
  // reads them again.
  if (facts_pending_ && link_.now() - facts_at_ >= kFactsGapS) refresh_facts();
  flush_markers(link_.now());
  rebuild();
  attention();
}

void Core::frame_begin() {
  wire();
  pump_.pump();
  // The 5 s timer fetches rooms only while this is under kRoomsDrawnS old, so a closed window
  // stops those fetches.
  drawn_at_ = link_.now();
  flush_markers(drawn_at_);
  rebuild();
}

void Core::frame_end() { attention(); }

void Core::close() { save(); }

// --- protected station-link reads ---

std::optional<Me> Core::link_me() {
  try {
    return link_.me();
  } catch (const std::exception&) {
    return std::nullopt;
  }
}

std::optional<bool> Core::link_connected() {
  try {
    return link_.connected();
  } catch (const std::exception&) {
    return std::nullopt;
  }
}

std::optional<Radio> Core::link_radio() {
  try {
    return link_.radio();
  } catch (const std::exception&) {
    return std::nullopt;
  }
}

std::optional<bool> Core::allowed(std::string_view name) {
  try {
    return rt_.allowed(name);
  } catch (const std::exception&) {
    return std::nullopt;
  }
}

// --- requests ---

void Core::ask(std::string cmd, Value params, lines::Reply reply) {
  pump_.ask(std::move(cmd), std::move(params), std::move(reply));
}

Sent Core::ask_now(std::string_view cmd, const Value& params, lines::Reply reply) {
  return pump_.ask_now(cmd, params, std::move(reply));
}

// Both functions capture this, so the result must not outlive the core. Its clock gives
// milliseconds, unlike link_.now(), which counts seconds.
lines::Asker Core::asker() {
  return {[this](const std::string& cmd, const Value& params, lines::Reply reply) {
            pump_.ask(cmd, params, std::move(reply));
          },
          [this] { return static_cast<double>(link_.time_ms()); }};
}

}  // namespace pellix::chat
