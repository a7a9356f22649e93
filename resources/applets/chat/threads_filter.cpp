// The line filter, the search over threads, and archiving.
#include <algorithm>

#include "pellix/util.h"
#include "threads.h"
#include "threads_text.h"

namespace pellix::chat::threads {

// Decides which lines and threads are seen and how a sender is coloured. shows puts one line
// through every filter test, search matches words against a thread's title and preview, and
// archive_split sorts threads by their archiving time. line_ink relies on the callsign sets made
// by conversation_calls and archived_calls, which are in upper case like its own lookup. Text
// matching goes through contains, which ignores case for A-Z only and lets an empty needle match
// everything.
bool contains(std::string_view haystack, std::string_view needle) {
  if (needle.empty()) return true;
  auto same = [](char a, char b) {
    if (a >= 'A' && a <= 'Z') a = static_cast<char>(a - 'A' + 'a');
    if (b >= 'A' && b <= 'Z') b = static_cast<char>(b - 'A' + 'a');
    return a == b;
  };
  return std::search(haystack.begin(), haystack.end(), needle.begin(), needle.end(), same) !=
         haystack.end();
}

// The names of the station field: split at commas and white space.
static std::vector<std::string_view> station_names(std::string_view field) {
  std::vector<std::string_view> names;
  size_t start = 0;
  // Runs one step past the end so the last name is closed like the others: "K1, W2" gives K1 and
  // W2. The views point into the field, which must outlive them.
  for (size_t i = 0; i <= field.size(); ++i) {
    if (i < field.size() && field[i] != ',' && !detail::is_space(field[i])) continue;
    if (i > start) names.push_back(field.substr(start, i - start));
    start = i + 1;
  }
  return names;
}

bool shows(const Line& line, const Filter& filter, const Marks& marks, double now_ms) {
  // A mute never hides our own lines.
  if (!line.mine && marks.mute.count(util::upper(line.from))) return false;
  if (filter.favs_only && !marks.fav.count(ident(line))) return false;
  double span = filter.range >= 1 && filter.range <= 5 ? kRanges[filter.range - 1] : 0;
  // A line without a time is never dropped by the range, and a range outside 1 to 5 sets no limit.
  if (span > 0 && line.time_ms > 0 && now_ms - line.time_ms > span) return false;
  auto names = station_names(filter.station);
  // A field of only commas and spaces yields no names and so filters nothing.
  if (!names.empty()) {
    std::string_view to = line.to ? std::string_view(*line.to) : std::string_view();
    bool named = std::any_of(names.begin(), names.end(), [&](std::string_view n) {
      return contains(line.from, n) || contains(to, n);
    });
    if (!named) return false;
  }
  return contains(line.text, filter.text);
}

bool filter_active(const Filter& filter) {
  return !filter.station.empty() || !filter.text.empty() || filter.favs_only || filter.range != 1;
}

// The pointers lead into list and are valid only while it is neither changed nor destroyed.
std::vector<const Thread*> search(const std::vector<Thread>& list, std::string_view words,
                                  std::string_view me) {
  std::vector<const Thread*> out;
  std::string needle = util::lower(words);
  for (const Thread& t : list) {
    if (!needle.empty()) {
      // The newline keeps a search phrase from matching across the end of the title and the start
      // of the preview.
      std::string hay = (t.label.empty() ? t.title : t.label) + "\n" + preview(t.last, me);
      if (!contains(hay, needle)) continue;
    }
    out.push_back(&t);
  }
  return out;
}

ArchiveSplit archive_split(const std::vector<Thread>& list, const Archive& archived) {
  ArchiveSplit out;
  for (const Thread& t : list) {
    auto it = archived.find(t.key);
    if (it == archived.end()) {
      out.listed.push_back(t);
    } else if (t.last_ms > it->second) {
      // A line newer than the archiving revives the conversation by itself.
      out.listed.push_back(t);
      out.back.push_back(t.key);
    } else {
      // A thread whose last line is exactly as old as the archiving stays here: archived at 5000,
      // it returns at 5001.
      out.archived.push_back(t);
    }
  }
  return out;
}

bool archivable(const Descriptor& thread) { return thread.kind == "direct"; }

// The callsign of an on-air direct key: "air:@" and a callsign, never "air:@" alone.
static std::optional<std::string> air_peer(std::string_view key) {
  if (!util::starts_with(key, "air:@") || key.size() == 5) return std::nullopt;
  return util::upper(key.substr(5));
}

Calls archived_calls(const Archive& archived) {
  Calls out;
  for (const auto& [key, when] : archived)
    if (auto call = air_peer(key)) out.insert(*call);
  return out;
}

Calls conversation_calls(const std::vector<Thread>& list) {
  Calls out;
  for (const Thread& t : list)
    if (t.kind == "direct")
      if (auto call = air_peer(t.key)) out.insert(*call);
  return out;
}

std::string line_ink(const Line* line, const Calls& convs, const Calls& archived) {
  if (!line || line->mine || line->to_me) return "";
  std::string from = util::upper(line->from);
  if (from.empty()) return "";
  // Tested first, so a callsign with both an archived and a listed conversation is inked as
  // archived.
  if (archived.count(from)) return "archived";
  if (convs.count(from)) return "known";
  return "";
}

}  // namespace pellix::chat::threads
