// Whether a thread can be used, where its lines go, what the operator types into "+ New",
// the stations of a line, quoting replies, and the To control.
#include <algorithm>

#include "pellix/util.h"
#include "threads.h"
#include "threads_text.h"

namespace pellix::chat::threads {

namespace {

const Fix kMeshcoreFix{"MeshCore Manager", "meshcore"};

bool is_room(const Descriptor& d) { return d.kind == "room"; }
bool is_direct(const Descriptor& d) { return d.kind == "direct"; }
bool is_net_room(const Descriptor& d) { return d.link == "air" && is_room(d) && d.group == 2; }

Unavailable why(std::string reason, std::optional<Fix> fix = std::nullopt) {
  return {std::move(reason), std::move(fix)};
}

// How the station reaches its board, in words.
std::string via(const Through& t) {
  if (t.kind == "usb") return "the board on " + (t.port.empty() ? "USB" : t.port);
  if (t.kind == "bluetooth") {
    std::string name = !t.name.empty() ? t.name : t.address;
    return name.empty() ? "the board by Bluetooth" : "the board " + name + " by Bluetooth";
  }
  if (t.kind == "client")
    return "the board on " + (t.who.empty() ? "another client" : t.who) + "'s device";
  return "the MeshCore radio";
}

// The target names one station (not a room address).
bool names_station(const std::optional<Target>& target) {
  return target && target->to && !is_room_address(*target->to);
}

bool one_from_room(const Thread& thread, const std::optional<Target>& target) {
  return thread.link == "air" && is_room(thread) && names_station(target);
}

}  // namespace

std::optional<Unavailable> unavailable(const Descriptor& t, const Facts& f) {
  if (!f.connected) return why("The client is not connected to the station.");
  if (t.link == "air") {
    if (f.tx_inhibited)
      return why("Transmit is turned off at this station, so nothing can go on the air.",
                 Fix{"Radio settings", "radio"});
    if (is_net_room(t) && (!util::iequals(f.net, t.net) || !f.net_member))
      return why("You are not in net " + t.net + " now.", Fix{"Nets", "nets"});
  } else if (t.link == "inet") {
    // On an IRC server there is nothing to register: the station is away from it.
    if (!f.inet_registered && !f.inet_lost.empty())
      return why("The internet rooms' server is not connected (" + f.inet_lost +
                 "); the station connects again by itself.");
    if (!f.inet_registered)
      return why("Internet chat needs this station registered with the mailserver.",
                 Fix{"Register", "mailbox"});
  } else if (t.link == "mc") {
    if (!f.mc_connected) return why("The MeshCore radio is not connected.", kMeshcoreFix);
    if (!t.board.empty() && !f.mc_board.empty() && board_id(f.mc_board) != t.board)
      return why("This conversation went through another MeshCore radio, which is not connected.",
                 kMeshcoreFix);
    if (is_room(t) && f.mc_rooms && !f.mc_rooms->count(t.key))
      return why(
          "This channel is no longer on the MeshCore radio. Add it again with + New, or in the "
          "MeshCore Manager.",
          kMeshcoreFix);
  } else if (t.link == "seat") {
    if (!f.station_chat_ok)
      return why("The operator has not allowed this applet to use the station chat.");
    if (!f.multi_operator) return why("This station has only one operator seat.");
  }
  return std::nullopt;
}

std::string goes_out(const Descriptor& t, const Facts& f) {
  if (t.link == "air") {
    if (is_net_room(t)) return "Radio: on the air to net " + t.net;
    if (is_direct(t))
      return "Radio: on the air to " + t.peer + "; everyone on the frequency hears it";
    return "Radio: on the air to everyone";
  }
  if (t.link == "inet") return "Internet: through the mailserver";
  if (t.link == "seat") return "To this station's other operators; never transmitted";
  if (t.link == "mc") {
    if (is_direct(t)) return "MeshCore: direct message, through " + via(f.mc_through);
    return "MeshCore: channel, through " + via(f.mc_through);
  }
  return "";
}

std::string compose_hint(const Thread& t, const std::optional<Target>& target) {
  std::string to = target && !target->label.empty() ? target->label : t.title;
  if (t.link == "air") {
    if (names_station(target))
      return "Radio: on the air to " + *target->to + (is_room(t) ? " only" : "") +
             "; everyone on the frequency hears it.";
    if (is_net_room(t)) return "Radio: on the air to net " + t.net + ". Long messages go as mail.";
    return "Radio: on the air to everyone. Long messages go as mail.";
  }
  if (t.link == "inet")
    return "Internet: to room #" + t.channel + " at the mailserver; never transmitted.";
  if (t.link == "mc") {
    if (is_direct(t)) return "MeshCore: a direct message to " + to + ", confirmed when it arrives.";
    return "MeshCore: to everyone on channel " + to + "; channel messages are not confirmed.";
  }
  if (t.link == "seat") return "Seats: between the operators at this station; never transmitted.";
  return "";
}

std::string placeholder(const Thread& t, const std::optional<Target>& target) {
  if (one_from_room(t, target)) return "Message to " + *target->to + " only";
  return "Message to " + t.label;
}

std::string send_label(const Thread& t, const std::optional<Target>& target) {
  if (one_from_room(t, target)) return "Send to " + *target->to;
  if (t.link == "air") return "Send by radio";
  if (t.link == "inet") return "Send to internet";
  if (t.link == "mc") return "Send by MeshCore";
  if (t.link == "seat") return "Send to seats";
  return "Send";
}

int cap(const Descriptor& t, std::string_view board_name) {
  if (t.link == "air") return kAirMax;
  if (t.link == "inet") return kInetMax;
  if (t.link == "seat") return kSeatMax;
  if (t.link == "mc") {
    if (is_direct(t)) return kMcMax;
    // The board puts its own name and ": " before every channel line.
    int64_t left = kMcMax - static_cast<int64_t>(board_name.size()) - 2;
    return static_cast<int>(std::max<int64_t>(left, 1));
  }
  return 0;
}

std::optional<Target> send_target(const Thread& t, const std::optional<std::string>& to_call) {
  Target target;
  target.link = t.link;
  if (t.link == "air") {
    if (is_direct(t)) {
      target.to = target.label = t.peer;
    } else if (t.address == kBroadcast && to_call && !to_call->empty() &&
               !is_room_address(*to_call)) {
      target.to = target.label = *to_call;
    } else {
      // any other room keeps its own address, a net room its net
      target.to = t.address;
      target.label = t.title.empty() ? t.address : t.title;
    }
    return target;
  }
  if (t.link == "inet") {
    target.to = t.channel;
    target.label = "#" + t.channel;
    return target;
  }
  if (t.link == "seat") {
    target.label = "seats";
    return target;
  }
  if (t.link == "mc") {
    target.board = t.board;
    target.label = t.title;
    if (is_direct(t)) {
      target.contact = t.contact;
    } else if (t.channel_slot) {
      target.channel = std::to_string(*t.channel_slot);
      target.slot = t.channel_slot;
      target.slot_name = t.title;
    } else {
      target.channel = t.channel_secret;
    }
    return target;
  }
  return std::nullopt;
}

std::vector<NewLink> new_chat_links(const Facts& f) {
  auto entry = [](const char* link, const char* name, const char* icon, const char* what,
                  std::optional<Unavailable> down) {
    NewLink l{link, name, icon, what};
    if (down) {
      l.ok = false;
      l.reason = down->reason;
      l.fix = down->fix;
    }
    return l;
  };
  Descriptor air;
  air.link = "air";
  air.kind = "direct";
  Descriptor inet;
  inet.link = "inet";
  inet.kind = "room";

  std::optional<Unavailable> mc;
  if (!f.connected)
    mc = why("The client is not connected to the station.");
  else if (f.mc_enabled == false)
    mc = why("No MeshCore radio is set up at this station.", kMeshcoreFix);
  else if (!f.mc_connected)
    mc = why(
        "The MeshCore radio is not connected" + (f.mc_error.empty() ? "" : ": " + f.mc_error) + ".",
        kMeshcoreFix);
  return {
      entry("air", "Radio", "radio", "A station, on the air through this station's radio.",
            unavailable(air, f)),
      entry("inet", "Internet", "internet", "A room at the mailserver, over the internet.",
            unavailable(inet, f)),
      entry("mc", "MeshCore", "mesh", "A channel or a contact, through the MeshCore radio.", mc),
  };
}

Parsed parse_callsign(std::string_view text, std::string_view me) {
  std::string call = util::upper(detail::without_space(text));
  if (call.empty()) return {std::nullopt, "Type the station's callsign first."};
  bool digit = false, letter = false;
  for (char c : call) {
    if (!(c >= 'A' && c <= 'Z') && !detail::is_digit(c) && c != '/' && c != '-')
      return {std::nullopt, "A callsign has letters, digits, / and - only."};
    digit = digit || detail::is_digit(c);
    letter = letter || (c >= 'A' && c <= 'Z');
  }
  if (call.size() > 9) return {std::nullopt, "A callsign is at most 9 characters."};
  if (call.size() < 3 || !digit || !letter)
    return {std::nullopt,
            "That does not look like a callsign (letters and a digit, at least 3 characters)."};
  if (call.front() == '0')
    return {std::nullopt, "A name starting with 0 is a room, not a station."};
  if (same_call(me, call)) return {std::nullopt, "That is this station."};
  return {call, ""};
}

Parsed parse_room(std::string_view text) {
  std::string room = util::lower(detail::without_space(text));
  if (!room.empty() && room.front() == '#') room.erase(0, 1);
  if (room.empty()) return {std::nullopt, "Type the room's name first."};
  if (detail::char_count(room) > 32) return {std::nullopt, "A room name is at most 32 characters."};
  for (char c : room)
    if (!(c >= 'a' && c <= 'z') && !detail::is_digit(c) && c != '.' && c != '_' && c != '-')
      return {std::nullopt, "A room name has letters, digits, . _ and - only."};
  return {room, ""};
}

std::vector<std::string> line_stations(const Line& line, std::string_view me) {
  std::vector<std::string> out;
  if (line.link != "air" && line.link != "inet") return out;
  // Names from received traffic can hold anything: only callsign-like ones are offered.
  if (!line.mine && callsign_like(line.from) && !same_call(me, line.from)) out.push_back(line.from);
  if (line.link == "air" && line.to) {
    const std::string& to = *line.to;
    if (callsign_like(to) && !is_room_address(to) && !same_call(me, to) &&
        (out.empty() || !util::iequals(out.front(), to)))
      out.push_back(to);
  }
  return out;
}

std::string reply_prefix(std::string_view who, std::string_view body, int64_t cap, int64_t room) {
  std::string name = who == "?" ? "" : std::string(who);
  // Without a name the head is "Re " alone, not "Re" and two spaces.
  std::string head = name.empty() ? "Re " : "Re " + name + " ";
  int64_t overhead = static_cast<int64_t>(head.size()) + 4;  // two quotes, a colon, a space
  int64_t budget = cap > room + overhead ? std::min<int64_t>(cap - room - overhead, 60) : 0;
  std::string quote;
  if (static_cast<int64_t>(body.size()) <= budget) {
    quote = body;
  } else {
    budget = budget > 3 ? budget - 3 : 0;
    size_t end = 0;
    while (end < body.size()) {
      auto b = static_cast<unsigned char>(body[end]);
      size_t len = b < 0x80 ? 1 : b < 0xE0 ? 2 : b < 0xF0 ? 3 : 4;
      if (end + len > body.size() || static_cast<int64_t>(end + len) > budget) break;
      end += len;
    }
    if (end > 0) quote = std::string(body.substr(0, end)) + "...";
  }
  if (quote.empty()) return name.empty() ? "" : name + ": ";
  return head + "\"" + quote + "\": ";
}

Choices to_choices(const Descriptor& thread, const std::vector<const Line*>& lines,
                   const std::vector<Thread>& directs, const std::vector<HeardStation>& stations,
                   std::string_view me, const Calls& mute, double now_ms) {
  Choices out;
  out.list.push_back({std::nullopt, "Everyone", false});
  if (thread.key != kToKey) return out;

  struct Seen {
    double at = 0, heard = 0;
  };
  std::map<std::string, Seen, std::less<>> calls;
  auto lately = [&](double heard) { return heard > 0 && now_ms - heard <= kToHeardMs; };
  auto add = [&](std::string_view name, double at, std::optional<double> heard) {
    if (!callsign_like(name) || is_room_address(name) || same_call(me, name)) return;
    std::string call = util::upper(name);
    if (mute.count(call)) return;
    Seen& s = calls[call];
    s.at = std::max(s.at, at);
    if (heard) s.heard = std::max(s.heard, *heard);
  };

  for (const Line* l : lines)
    for (const std::string& s : line_stations(*l, me)) {
      // our own line to a station is no hearing of it
      bool hearing = !l->mine && util::iequals(s, l->from);
      add(s, l->time_ms, hearing ? std::optional<double>(l->time_ms) : std::nullopt);
    }
  for (const Thread& t : directs)
    if (t.link == "air" && is_direct(t)) add(t.peer, t.last_ms, std::nullopt);
  for (const HeardStation& h : stations) {
    if (!(h.heard_ms > 0)) continue;
    // A hearing, not activity: the list follows what was said, and stations only heard come
    // after, in callsign order. One heard long ago is offered only for its lines or its
    // direct thread.
    if (lately(h.heard_ms) || calls.count(util::upper(h.callsign))) add(h.callsign, 0, h.heard_ms);
  }

  std::vector<std::pair<std::string, Seen>> sorted(calls.begin(), calls.end());
  for (const auto& [call, s] : sorted)
    if (lately(s.heard)) out.lately.insert(call);
  std::stable_sort(sorted.begin(), sorted.end(),
                   [](const auto& a, const auto& b) { return a.second.at > b.second.at; });
  for (size_t i = 0; i < sorted.size() && i < kToMax; ++i) {
    const std::string& call = sorted[i].first;
    bool heard = out.lately.count(call) > 0;
    out.list.push_back({call, heard ? call : call + std::string(kToNotHeard), heard});
  }
  return out;
}

int to_index(Choices& choices, const std::optional<std::string>& to_call) {
  if (!to_call || to_call->empty()) return 1;
  for (size_t i = 0; i < choices.list.size(); ++i)
    if (choices.list[i].to && util::iequals(*choices.list[i].to, *to_call))
      return static_cast<int>(i) + 1;
  // A station picked beyond the first rows still shows: it gets the second row.
  std::string call = util::upper(*to_call);
  bool heard = choices.lately.count(call) > 0;
  Choice c{call, heard ? call : call + std::string(kToNotHeard), heard};
  size_t at = std::min<size_t>(1, choices.list.size());
  choices.list.insert(choices.list.begin() + static_cast<ptrdiff_t>(at), c);
  return static_cast<int>(at) + 1;
}

std::vector<std::string> to_labels(const Choices& choices) {
  std::vector<std::string> out;
  for (const Choice& c : choices.list) out.push_back(c.label);
  return out;
}

}  // namespace pellix::chat::threads
