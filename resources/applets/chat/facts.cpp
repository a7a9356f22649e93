// The facts about the station that decide which threads can be used, and what Chat knows
// of the MeshCore board.
#include <algorithm>
#include <cmath>

#include "core.h"
#include "pellix/util.h"

namespace pellix::chat {

void Core::set_me(const std::string& call) {
  if (call.empty() || call == store_.me) return;
  lines::set_me(store_, call);  // rev rises: the on-air lines are linked for it
  view_.to_stale = true;
}

// What the link knows is read at once; the rest is asked for and arrives later through the
// callbacks, so older facts stand until then. The time is stamped first, so facts_soon measures
// its gap from the asking, not from the answers.
void Core::refresh_facts() {
  facts_at_ = link_.now();
  facts_pending_ = false;
  facts_.connected = link_connected().value_or(false);
  if (auto me = link_me()) {
    set_me(me->callsign);
    if (me->session > 0 && store_.session != me->session) {
      // Our own seat lines are those with our session: read them again from scratch.
      store_.session = me->session;
      // While this is false, pull_all asks for the seat lines again, which covers a lost answer.
      store_.seat_loaded = false;
      if (wired_) lines::pull_seat(store_, asker());
    }
  }
  // An unknown permission counts as allowed, while an unknown connection above counts as not
  // connected.
  facts_.station_chat_ok = allowed("station_chat").value_or(true);
  auto radio = link_radio();
  facts_.tx_inhibited = radio && radio->tx_inhibited;
  ask("get_status", Value::object(),
      [this](const Value& r, const std::string&) { take_status(r); });
  ask("get_mailserver_status", Value::object(), [this](const Value& r, const std::string&) {
    // A failed answer keeps the last known registration.
    if (!is_record(r)) return;
    bool was = facts_.inet_registered;
    facts_.inet_registered = flag(r, "registered");
    facts_.inet_lost = facts_.inet_registered ? "" : text(r, "reason");
    // pull_all skips the rooms until the station is registered, so the change to registered has to
    // start the first fetch.
    if (facts_.inet_registered && !was) fetch_rooms();  // no need to wait for the next round
  });
  ask("get_net", Value::object(), [this](const Value& r, const std::string&) { take_net(r); });
  ask("get_meshcore_status", Value::object(),
      [this](const Value& r, const std::string&) { take_mc_answer(r); });
  force_rebuild();
}

void Core::take_status(const Value& answer) {
  // Set even for a failed answer: it says that the question was answered, not that the other facts
  // are fresh.
  facts_.status_known = true;
  if (!is_record(answer)) return;
  auto posture = as_text(field(answer, "posture"));
  // A missing posture counts as solo.
  bool multi = posture && *posture != "solo";
  if (multi != facts_.multi_operator) force_rebuild();
  facts_.multi_operator = multi;
  set_me(text(answer, "callsign"));
}

void Core::take_net(const Value& answer) {
  if (!is_record(answer)) return;
  facts_.net = text(answer, "net_name");
  std::string role = text(answer, "role");
  // Number 0 with role "nc" is a member, and so is number 3 with no role; without a net name
  // neither counts.
  facts_.net_member =
      !facts_.net.empty() && (whole(answer, "number") > 0 || role == "nc" || role == "member");
  force_rebuild();
}

// A failed answer is passed on as null, which marks the board as off. Contacts are asked for only
// once the status has shown a connected board.
void Core::take_mc_answer(const Value& answer) {
  take_mc_status(is_record(answer) ? answer : Value());
  if (is_record(answer) && facts_.mc_connected)
    ask("get_meshcore_contacts", Value::object(),
        [this](const Value& r, const std::string&) { take_contacts(r); });
}

namespace {

threads::Through through(const Value& v) {
  threads::Through t;
  t.kind = text(v, "kind");
  t.port = text(v, "port");
  t.address = text(v, "address");
  t.name = text(v, "name");
  t.who = text(v, "who");
  return t;
}

std::string first_nonempty(std::initializer_list<std::string> texts) {
  for (const std::string& t : texts)
    if (!t.empty()) return t;
  return "";
}

}  // namespace

// Also called by add_status, which needs the fresh rows before it picks a free slot. An answer
// that is no record clears only the connected and enabled flags; the board id and rows stay, so
// the channels can still be worked out.
void Core::take_mc_status(const Value& answer) {
  if (!is_record(answer)) {
    // No MeshCore at this station, or no word of it.
    facts_.mc_connected = false;
    facts_.mc_enabled = false;
    recompute_mc();
    return;
  }
  const Value& self = field(answer, "self");
  facts_.mc_enabled = flag(answer, "enabled");
  facts_.mc_connected = flag(answer, "connected") || text(answer, "state") == "connected";
  facts_.mc_error = text(answer, "error");
  // The previous id is the last choice, because room keys are built from it and would be lost if
  // one status left it out.
  facts_.mc_board =
      first_nonempty({text(answer, "board"), text(self, "public_key"), facts_.mc_board});
  facts_.mc_through = through(field(answer, "reached_through"));
  auto slot = as_whole(field(answer, "pellixdata_channel"));
  facts_.data_slot = slot && *slot >= 0 ? slot : std::nullopt;
  mesh_.board_name = first_nonempty({text(self, "name"), text(answer, "name"), mesh_.board_name});
  // A status without a channel array keeps the earlier rows; an empty array replaces them.
  if (field(answer, "channels").is_array()) mesh_.rows = field(answer, "channels");
  // Real boards have 8 to 40 slots; a corrupted count must not make a runaway loop.
  if (auto max = as_number(field(answer, "max_channels")); max && *max == std::floor(*max))
    mesh_.slots = static_cast<int64_t>(std::clamp(*max, 1.0, 64.0));
  recompute_mc();
}

// An answer without a contact array changes nothing, while an empty array clears the contacts.
void Core::take_contacts(const Value& answer) {
  if (!field(answer, "contacts").is_array()) return;
  mesh_.table = waits::contact_table(answer);
  std::vector<Mesh::Contact> list;
  mesh_.names.contacts.clear();
  for (const Value& c : records(answer, "contacts")) {
    const Value& kind = field(c, "kind");
    // A contact with no kind is taken as chat. Other kinds are left out of the list and the names,
    // but the table above was made from the whole answer.
    if (!kind.is_null() && !(kind.is_string() && kind.get<std::string>() == "chat")) continue;
    std::string key = text(c, "public_key");
    std::string prefix = threads::contact_prefix(key);
    if (key.empty() || prefix.empty()) continue;  // no thread key can be made of it
    std::string name = text(c, "name");
    if (name.empty()) name = prefix;
    mesh_.names.contacts[prefix] = name;
    list.push_back({name, key});
  }
  // A stable sort keeps contacts whose names differ only in case in the order the board gave them.
  std::stable_sort(list.begin(), list.end(), [](const Mesh::Contact& a, const Mesh::Contact& b) {
    return util::lower(a.name) < util::lower(b.name);
  });
  mesh_.contacts = std::move(list);
  force_rebuild();
}

// Works out the channels again from the rows, the board id and what the stored lines teach, then
// derives the names, order, hidden keys and usable rooms from them. Call it after any of those
// inputs changes.
void Core::recompute_mc() {
  upkeep_.mc_rev = store_.mc_changes.ver;
  // The old list is kept because migrate_open compares it with the new one at the end.
  std::vector<threads::BoardChannel> before = std::move(mesh_.channels);
  mesh_.channels.clear();
  if (!facts_.mc_board.empty())
    mesh_.channels = threads::mc_board_channels(mesh_.rows, facts_.mc_board,
                                                threads::mc_learn(store_.mc), facts_.data_slot);
  mesh_.names.channels.clear();
  mesh_.names.order.clear();
  mesh_.hidden.clear();
  threads::Keys rooms;
  for (const threads::BoardChannel& c : mesh_.channels) {
    auto hash = c.key.find(":#");
    // For "mc:ab12:#9f" the mark is found at 7, and skipping its two characters gives "9f" as the
    // name's key.
    if (hash != std::string::npos) mesh_.names.channels[c.key.substr(hash + 2)] = c.name;
    mesh_.names.order[c.key] = c.slot;
    if (c.hidden) mesh_.hidden.insert(c.key);
    rooms.insert(c.key);
  }
  // Without a connected board the set is absent rather than empty, although the channels stay
  // listed in mesh_.
  if (facts_.mc_connected && !mesh_.channels.empty())
    facts_.mc_rooms = std::move(rooms);
  else
    facts_.mc_rooms.reset();
  // An open thread follows its channel when the key changes; with no result the choice stays as it
  // was.
  if (auto moved = threads::migrate_open(state_.open, before, mesh_.channels)) state_.open = *moved;
  force_rebuild();
}

}  // namespace pellix::chat
