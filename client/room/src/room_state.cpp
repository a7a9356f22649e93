/*
 * Keeps the rules for a station's place in a room and moves that state to and from a stored
 * record. to_data writes the record; from_data reads it field by field and then asks consistent
 * whether the parts fit together, which leans on takes_members for the member list. Invitations
 * are read apart from the room, so they outlast a room that has to be dropped.
 */
#include "room_state.h"

#include <algorithm>

#include "pellix/room/envelope.h"

namespace pellix::room {

namespace {

Value calls(const std::vector<std::string>& list) {
  Value v = Value::array();
  for (const auto& c : list) v.push_back(c);
  return v;
}

// The callsigns of a list, or none when any entry is not one.
std::optional<std::vector<std::string>> read_calls(const Value& v, size_t most) {
  std::vector<std::string> out;
  // Null counts as an empty list; another kind of value, or too many entries, refuses it.
  if (v.is_null()) return out;
  if (!v.is_array() || v.size() > most) return std::nullopt;
  for (const auto& e : v) {
    std::string c = wire_call(as_text(e).value_or(""));
    // One empty or repeated callsign refuses the whole list instead of being skipped, since the
    // order and length of a member list carry meaning.
    if (c.empty() || std::find(out.begin(), out.end(), c) != out.end()) return std::nullopt;
    out.push_back(c);
  }
  return out;
}

// Unlike read_calls, this drops only the bad record and goes on, so one damaged invitation does
// not cost the others.
std::vector<Invitation> read_invites(const Value& v) {
  std::vector<Invitation> out;
  for (const Value& r : records(v)) {
    Invitation inv;
    inv.from = wire_call(text(r, "from"));
    auto id = as_integer(field(r, "room"));
    auto rules = rules_bits(text(r, "rules"));
    auto max = as_integer(field(r, "max"));
    // Each optional is tested before it is dereferenced, so the order matters. An id must lie in 0
    // to 16777215 before it is narrowed to uint32_t.
    if (inv.from.empty() || !id || *id < 0 || *id > 0xFFFFFF || !rules || !max || *max < 2 ||
        *max > kMaxMembers || !is_record(field(r, "setup")))
      continue;
    inv.room = static_cast<uint32_t>(*id);
    inv.rules = *rules;
    inv.max = static_cast<int>(*max);
    inv.setup = field(r, "setup");
    inv.rules_differ = flag(r, "rules_differ");
    out.push_back(std::move(inv));
    if (out.size() == kInvitesKept) break;
  }
  return out;
}

bool known_status(const std::string& s) {
  return s == "idle" || s == "inviting" || s == "joining" || s == "live" || s == "ended";
}

// A room that cannot stand as read goes back to idle.
bool consistent(const RoomState& s) {
  if (s.status == "idle") return true;
  if (s.maker.empty() || s.me.empty()) return false;
  // A joining station has no member list yet, and the maker cannot be joining its own room.
  if (s.status == "joining") return s.members.empty() && !s.is_maker();
  if (!s.takes_members(s.members)) return false;
  // takes_members has already required the maker first and this station in the list, so the single
  // member is the maker itself.
  if (s.status == "inviting") return s.is_maker() && s.members.size() == 1;
  if (s.status == "live") return s.members.size() >= 2;
  return true;
}

}  // namespace

bool RoomState::has_member(const std::string& call) const {
  return std::find(members.begin(), members.end(), call) != members.end();
}

bool RoomState::was_invited(const std::string& call) const {
  return std::find(invited.begin(), invited.end(), call) != invited.end();
}

// With maker A, me B and max 3, {A, B} passes, {B, A} fails on its first entry and {A, C} fails
// because B is absent. The empty test must come before front().
bool RoomState::takes_members(const std::vector<std::string>& list) const {
  return !list.empty() && list.front() == maker &&
         std::find(list.begin(), list.end(), me) != list.end() &&
         list.size() <= static_cast<size_t>(max);
}

std::vector<std::string> RoomState::others() const {
  std::vector<std::string> out;
  for (const auto& m : members)
    if (m != me) out.push_back(m);
  return out;
}

void RoomState::remove_member(const std::string& call) { std::erase(members, call); }
void RoomState::remove_invited(const std::string& call) { std::erase(invited, call); }

// Only "idle" drops the members and the count; after "ended" they can still be read. The id,
// maker, me and setup keep their old values whatever the status.
void RoomState::clear(std::string status_after) {
  status = std::move(status_after);
  invited.clear();
  if (status == "idle") {
    members.clear();
    count = 0;
  }
}

// `max` is not stored, so the caller of from_data supplies it; an invitation's `note` is not
// stored either.
Value to_data(const RoomState& s) {
  Value invites = Value::array();
  for (const auto& inv : s.invites) {
    invites.push_back(Value{{"from", inv.from},
                            {"room", inv.room},
                            {"setup", inv.setup},
                            {"rules", rules_text(inv.rules)},
                            {"max", inv.max},
                            {"rules_differ", inv.rules_differ}});
  }
  return Value{{"status", s.status},
               {"room", s.id},
               {"maker", s.maker},
               {"me", s.me},
               {"setup", s.setup},
               {"members", calls(s.members)},
               {"invited", calls(s.invited)},
               {"count", s.count},
               {"invites", invites}};
}

RoomState from_data(const Value& data, int max) {
  RoomState s;
  s.max = max;
  if (!is_record(data)) return s;
  s.invites = read_invites(field(data, "invites"));
  // From here `s` is the fallback, an idle room with its invitations, and `r` takes the other
  // fields. A failed check returns `s`, so a half-read room never gets out.
  RoomState r = s;
  r.status = text(data, "status", "idle");
  auto id = as_integer(field(data, "room"));
  auto count = as_integer(field(data, "count"));
  auto members = read_calls(field(data, "members"), static_cast<size_t>(max));
  auto invited = read_calls(field(data, "invited"), static_cast<size_t>(kMaxMembers));
  r.maker = wire_call(text(data, "maker"));
  r.me = wire_call(text(data, "me"));
  const Value& setup = field(data, "setup");
  if (!known_status(r.status) || !id || *id < 0 || *id > 0xFFFFFF || !count || *count < 0 ||
      !members || !invited || !(setup.is_null() || is_record(setup)))
    return s;
  r.id = static_cast<uint32_t>(*id);
  r.count = *count;
  r.members = *members;
  r.invited = *invited;
  r.setup = setup;
  if (!consistent(r)) return s;
  return r;
}

}  // namespace pellix::room
