// Seen markers: what the operator has read, per thread, kept at the station so every
// client of the account sees it as read.
#include "core.h"
#include "pellix/util.h"

namespace pellix::chat {

namespace {
// Three maps, keyed by thread key without this prefix, carry a marker: seen is what counts as read
// here, waiting is what has still to be sent, and written is the value last sent with its time.
// mark_read raises seen and fills waiting, and flush_markers moves due values to written as it
// sends them. Values from the station enter through pull_markers and on_marker, which both use
// see.
constexpr std::string_view kPrefix = "chat:";
}

// A marker only rises here: with 50 held, 40 is ignored and 60 is taken. A value that is not a
// whole number counts as 0, and a first value of 0 or less is not stored.
void Core::see(std::string_view key, const Value& value) {
  int64_t v = as_whole(value).value_or(0);
  auto it = markers_.seen.find(key);
  if (it != markers_.seen.end() && v <= it->second) return;
  if (it == markers_.seen.end() && v <= 0) return;
  markers_.seen[std::string(key)] = v;
  force_rebuild();
}

void Core::mark_read(std::string_view key, int64_t top_id) {
  if (top_id <= 0) return;
  see(key, top_id);
  // Nothing is queued when this value or a higher one has already been sent.
  auto w = markers_.written.find(key);
  if (w == markers_.written.end() || top_id > w->second.value)
    markers_.waiting[std::string(key)] = top_id;
}

void Core::pull_markers() {
  ask("get_markers", Value{{"scope", kPrefix}}, [this](const Value& r, const std::string&) {
    // Set on any answer, even an error: it tells that the read has ended, not that markers came.
    markers_.loaded = true;
    const Value& list = field(r, "markers");
    if (!list.is_object()) return;
    for (auto& [key, value] : list.items())
      if (util::starts_with(key, kPrefix)) see(std::string_view(key).substr(kPrefix.size()), value);
  });
}

void Core::flush_markers(double now_s) {
  for (auto it = markers_.waiting.begin(); it != markers_.waiting.end();) {
    const std::string& key = it->first;
    int64_t value = it->second;
    std::optional<threads::Written> last;
    if (auto w = markers_.written.find(key); w != markers_.written.end()) last = w->second;
    if (last && value <= last->value) {
      it = markers_.waiting.erase(it);
      continue;
    }
    if (!threads::marker_due(last, value, now_s)) {
      ++it;  // waits for its turn, and carries the newest value when it comes
      continue;
    }
    int64_t before = last ? last->value : 0;
    // Noted before the answer comes, so the next flush does not send the same value again.
    markers_.written[key] = {value, now_s};
    auto marker = threads::marker_key(key);
    // `key` refers into the map entry that the erase below destroys, so the callback needs its own
    // copy.
    std::string thread = key;
    it = markers_.waiting.erase(it);
    if (!marker) continue;  // too long for the station's keys: kept here only
    ask_now("set_marker", Value{{"key", *marker}, {"value", value}},
            [this, thread, value, before](const Value&, const std::string& error) {
              if (error.empty()) return;
              // Not kept: written again, in its turn, while the thread is read.
              auto w = markers_.written.find(thread);
              // Put back only if no newer write took its place: when 50 fails after 60 was sent,
              // 60 stays. The time is left as it was.
              if (w != markers_.written.end() && w->second.value == value) w->second.value = before;
              if (markers_.warned) return;
              markers_.warned = true;
              ui_.toast("The station could not keep what you have read: " + error, Tone::warn);
            });
  }
}

void Core::on_marker(const Value& data) {
  if (text(data, "type") == "markers_cleared") {
    auto scope = as_text(field(data, "scope"));
    if (!scope) return;
    // Scopes include the prefix and the map keys do not, so it is added first: "chat:air" clears
    // each key that starts with "air".
    auto cleared = [&](const std::string& key) {
      return util::starts_with(std::string(kPrefix) + key, *scope);
    };
    std::erase_if(markers_.seen, [&](const auto& e) { return cleared(e.first); });
    // If written stayed, mark_read would not queue a value up to the old one again.
    std::erase_if(markers_.written, [&](const auto& e) { return cleared(e.first); });
    force_rebuild();
    return;
  }
  std::string key = text(data, "key");
  if (util::starts_with(key, kPrefix))
    see(std::string_view(key).substr(kPrefix.size()), field(data, "value"));
}

void Core::forget_marker(std::string_view key) {
  if (auto it = markers_.seen.find(key); it != markers_.seen.end()) markers_.seen.erase(it);
  if (auto it = markers_.written.find(key); it != markers_.written.end())
    markers_.written.erase(it);
  if (auto it = markers_.waiting.find(key); it != markers_.waiting.end())
    markers_.waiting.erase(it);
  if (auto it = upkeep_.told.find(key); it != upkeep_.told.end()) upkeep_.told.erase(it);
  force_rebuild();
}

}  // namespace pellix::chat
