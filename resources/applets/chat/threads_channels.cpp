// The channels of the station's MeshCore board as rooms.
#include <algorithm>
#include <cmath>
#include <set>

#include "pellix/util.h"
#include "threads.h"
#include "threads_text.h"

namespace pellix::chat::threads {

// Builds the rooms of a MeshCore board from its channel rows, giving each a key that ends in the
// channel's secret, or in its slot while no secret is known. mc_learn gathers secrets from stored
// lines, mc_board_channels joins them with the rows, and migrate_open follows an open room when a
// rebuild changes its key. slot_holds, mc_find_channel and mc_free_slot check a name or a slot
// against the board. No state is kept between calls, so the caller passes in the learned keys and
// lists each time.
std::string hashtag_secret(std::string_view name) { return util::sha256(name).substr(0, 32); }

Learned mc_learn(const std::vector<Line>& lines, Learned learned) {
  // In store order, so the newest line of a slot wins.
  for (const Line& l : lines) {
    if (l.link != "mc" || !l.channel_slot || !l.board || l.board->empty()) continue;
    // from_mc leaves an empty secret on a line without a usable key; skipping it keeps the key
    // learned before.
    if (!l.channel_secret || l.channel_secret->empty()) continue;
    learned[*l.board][*l.channel_slot] = {l.channel_name.value_or(""), *l.channel_secret};
  }
  return learned;
}

// A board slot: a whole number of 0 or more. Anything else from the station would make a
// room key that reads back as something else.
static std::optional<int64_t> slot_of(const Value& row) {
  auto n = as_number(field(row, "slot"));
  // NaN fails the floor test and infinity the upper bound, so the cast below stays in range: 3.0
  // gives 3, 2.5 gives nothing.
  if (!n || *n < 0 || *n != std::floor(*n) || *n > 1e9) return std::nullopt;
  return static_cast<int64_t>(*n);
}

std::vector<BoardChannel> mc_board_channels(const Value& rows, std::string_view board,
                                            const Learned& learned,
                                            std::optional<int64_t> hidden_slot) {
  std::string id = board_id(board);
  static const std::map<int64_t, LearnedKey> none;
  auto it = learned.find(id);
  const auto& slots = it == learned.end() ? none : it->second;

  std::vector<BoardChannel> out;
  for (const Value& row : records(rows)) {
    auto slot = slot_of(row);
    std::string name = text(row, "name");
    if (!slot || name.empty()) continue;
    BoardChannel c;
    c.slot = *slot;
    c.name = name;
    // A learned key counts only while the name still matches, since a renamed slot may hold
    // another channel.
    auto seen = slots.find(*slot);
    if (auto secret = channel_key(text(row, "secret"))) {
      c.secret = secret;
      c.exact = true;
    } else if (seen != slots.end() && seen->second.name == name) {
      // the key the station got from the board on a line of this slot
      c.secret = seen->second.secret;
      c.exact = true;
    } else if (name.front() == '#') {
      c.secret = hashtag_secret(name);
    } else if (util::iequals(name, "public")) {
      c.secret = std::string(kPublicSecret);
    }
    // With board id a1b2c3d4e5f6, slot 3 without a secret gives "mc:a1b2c3d4e5f6:#s3". A secret is
    // hex and cannot start with "s", so describe can tell the two forms apart.
    c.key = "mc:" + id + ":#" + c.secret.value_or("s" + std::to_string(*slot));
    c.hidden = util::iequals(name, kDataChannel) || (hidden_slot && *hidden_slot == *slot);
    out.push_back(std::move(c));
  }
  std::stable_sort(out.begin(), out.end(),
                   [](const BoardChannel& a, const BoardChannel& b) { return a.slot < b.slot; });
  return out;
}

// Slot and name must both match, so a room moves from "#s3" to its secret's key but never to
// another channel that took the slot. An unchanged key gives nothing.
std::optional<std::string> migrate_open(std::string_view open,
                                        const std::vector<BoardChannel>& before,
                                        const std::vector<BoardChannel>& after) {
  for (const BoardChannel& was : before) {
    if (was.key != open) continue;
    for (const BoardChannel& now : after)
      if (now.slot == was.slot && now.name == was.name && now.key != was.key) return now.key;
    return std::nullopt;
  }
  return std::nullopt;
}

Check slot_holds(const Value& rows, int64_t slot, std::string_view name) {
  for (const Value& row : records(rows)) {
    auto n = as_number(field(row, "slot"));
    // Compared as doubles, so a fractional or huge number in a row needs no cast and simply fails
    // to match.
    if (!n || *n != static_cast<double>(slot)) continue;
    std::string now = text(row, "name");
    if (now == name) return {true};
    return {false, "Not sent: the MeshCore radio's slot " + std::to_string(slot) + " now holds \"" +
                       now + "\", not " + std::string(name) + "."};
  }
  return {false, "Not sent: " + std::string(name) + " is no longer on the MeshCore radio."};
}

std::optional<BoardChannel> mc_find_channel(const std::vector<BoardChannel>& channels,
                                            std::string_view text) {
  std::string typed = util::lower(detail::trimmed(text));
  std::string name;
  bool is_public = typed == "public" || typed == "#public";
  if (!is_public) {
    Parsed parsed = parse_mc_channel(text);
    if (!parsed.value) return std::nullopt;
    name = *parsed.value;
  }
  for (const BoardChannel& c : channels) {
    if (c.hidden) continue;
    // Apart from "public", letter case counts, because a hashtag secret is hashed from the exact
    // name.
    if (is_public ? util::iequals(c.name, "public") : c.name == name) return c;
  }
  return std::nullopt;
}

// Takes the lowest gap: with 0, 1 and 3 used it returns 2. A listed slot counts as used even when
// its name is empty.
std::optional<int64_t> mc_free_slot(const Value& rows, std::optional<int64_t> max) {
  std::set<int64_t> used;
  for (const Value& row : records(rows))
    if (auto slot = slot_of(row)) used.insert(*slot);
  int64_t limit = max.value_or(40);
  for (int64_t slot = 0; slot < limit; ++slot)
    if (!used.count(slot)) return slot;  // ends by used.size() + 1 at the latest
  return std::nullopt;
}

Parsed parse_mc_channel(std::string_view text) {
  std::string name(detail::trimmed(text));
  // Empty input becomes a lone "#", which the length test below turns away.
  if (name.empty() || name.front() != '#') name.insert(0, "#");
  if (name.size() < 2) return {std::nullopt, "Type the channel's name first, like #emcomm."};
  for (char c : name)
    if (detail::is_space(c) || detail::is_control(c))
      return {std::nullopt, "A channel name has no spaces."};
  if (name.size() > 31)
    return {std::nullopt, "A channel name is at most 31 characters with its #."};
  return {name, ""};
}

}  // namespace pellix::chat::threads
