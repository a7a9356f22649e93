// The station's search made into threads, and lines written out as text and JSON Lines.
#include "history.h"

#include <algorithm>
#include <ctime>
#include <map>

#include "pellix/util.h"

namespace pellix::chat::history {

namespace {

// Counts the bytes that are not UTF-8 continuation bytes (10xxxxxx), so a two-byte "é" counts
// once.
size_t characters(std::string_view text) {
  return static_cast<size_t>(std::count_if(text.begin(), text.end(), [](char c) {
    return (static_cast<unsigned char>(c) & 0xC0) != 0x80;
  }));
}

// One line of text: every control character a space.
std::string one_line(std::string_view text) {
  // Replaces byte for byte, so the length stays the same; as_text relies on that when it compares
  // sizes with the raw title.
  std::string out(text);
  for (char& c : out)
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) c = ' ';
  return out;
}

std::string speaker(const threads::Line& l, std::string_view me) {
  if (l.mine) return me.empty() ? std::string("You") : std::string(me);
  return l.from.empty() ? std::string("?") : l.from;
}

// The addressee worth naming: a station on the air ("" for a room or a link without one).
std::string addressee(const threads::Line& l) {
  if (l.link != "air" || !l.to || l.to->empty() || threads::is_room_address(*l.to)) return "";
  return *l.to;
}

}  // namespace

Words search_words(std::string_view typed) {
  // The text is kept even when refused, so a caller has to look at `refusal` before using it.
  Words w{util::trim(typed), ""};
  // The lower limit counts characters and the upper one bytes: "éa" is three bytes but two
  // characters, so it is refused as too short.
  if (characters(w.text) < kSearchMin)
    w.refusal = "Type at least " + std::to_string(kSearchMin) + " characters to search.";
  else if (w.text.size() > kSearchMax)
    w.refusal = "Search for at most " + std::to_string(kSearchMax) + " bytes.";
  return w;
}

std::optional<std::string> thread_of(const threads::Line& line) {
  // An empty key counts as no key, so a line with an empty direct thread still falls through to
  // its room.
  if (line.direct && !line.direct->empty()) return line.direct;
  if (line.room && !line.room->empty()) return line.room;
  return std::nullopt;
}

Found found(const Value& answer, std::string words, const threads::Context& ctx,
            const threads::Keys& hidden) {
  Found out;
  out.words = std::move(words);
  out.more = flag(answer, "more");
  std::map<std::string, size_t, std::less<>> at;  // thread -> its group
  for (const Value& r : records(answer, "results")) {
    // A fresh copy for each row, so the channel set for one internet row does not carry over to
    // the next.
    threads::Context c = ctx;
    if (text(r, "link") == "inet") c.channel = util::lower(text(r, "channel", "cq"));
    std::optional<threads::Line> line = threads::normalize(text(r, "link"), record(r, "row"), c);
    if (!line) continue;
    std::optional<std::string> key = thread_of(*line);
    if (!key || hidden.count(*key)) continue;
    // The size before the push is the index a new group will get; a key already held gives back
    // its old index. An index stays good when the vector grows, which a pointer to a group would
    // not.
    auto [it, fresh] = at.emplace(*key, out.groups.size());
    if (fresh) out.groups.push_back(Group{*key, {}});
    out.groups[it->second].lines.push_back(std::move(*line));
    ++out.count;
  }
  for (Group& g : out.groups)
    std::stable_sort(g.lines.begin(), g.lines.end(),
                     [](const auto& a, const auto& b) { return a.time_ms > b.time_ms; });
  // Runs after the lines are sorted, since front() has to be the newest line. Every group has one,
  // because a group is made only when a line goes into it. Equal times keep the order of the
  // answer.
  std::stable_sort(out.groups.begin(), out.groups.end(), [](const Group& a, const Group& b) {
    return a.lines.front().time_ms > b.lines.front().time_ms;
  });
  return out;
}

std::string utc(double ms) {
  // Written as a negated range so that NaN, which fails both comparisons, gives "" too.
  if (!(ms > 0 && ms < 253402300800000.0)) return "";  // to the end of year 9999
  // Milliseconds are dropped, not rounded: 1999 becomes second 1.
  std::time_t secs = static_cast<std::time_t>(ms / 1000);
  std::tm tm{};
  gmtime_r(&secs, &tm);
  char buf[32];
  std::strftime(buf, sizeof buf, "%Y-%m-%d %H:%M:%SZ", &tm);
  return buf;
}

std::string delivery(const threads::Line& line) {
  if (!line.mine) return "received";
  std::optional<threads::Mark> m = threads::mark(line);
  return m ? m->label : "";
}

std::string as_text(const std::vector<Entry>& entries, std::string_view me,
                    std::string_view title) {
  std::string out = one_line(title) + "\n";
  std::string thread;
  for (const Entry& e : entries) {
    if (!e.line) continue;
    // The size test holds only while nothing but the title is written, so the first entry gets a
    // heading even if its thread key is empty. Entries are not regrouped: threads A, B, A make
    // three headings.
    if (out.size() == title.size() + 1 || e.thread != thread) {
      out += "\n== " + one_line(e.label) + " ==\n";
      thread = e.thread;
    }
    const threads::Line& l = *e.line;
    std::string when = utc(l.time_ms);
    // The words for a missing time are padded to the 20 characters of a real stamp, which keeps
    // the columns in line.
    out += (when.empty() ? std::string("unknown time        ") : when) + "  ";
    out += one_line(speaker(l, me));
    if (std::string to = addressee(l); !to.empty()) out += " -> " + one_line(to);
    out += ": " + one_line(l.text);
    if (std::string d = delivery(l); !d.empty()) out += "  [" + d + "]";
    out += "\n";
  }
  return out;
}

std::string as_jsonl(const std::vector<Entry>& entries, std::string_view me) {
  std::string out;
  for (const Entry& e : entries) {
    if (!e.line) continue;
    const threads::Line& l = *e.line;
    // Unlike as_text, this keeps the text as it was, control characters included, and gives `to`
    // for rooms as well. An unknown time is "" in time_utc while time_ms still carries the raw
    // number.
    Value rec{{"time_utc", utc(l.time_ms)},
              {"time_ms", static_cast<int64_t>(l.time_ms)},
              {"link", l.link},
              {"thread", e.thread},
              {"thread_label", e.label},
              {"from", speaker(l, me)},
              {"to", l.to.value_or("")},
              {"text", l.text},
              {"mine", l.mine},
              {"delivery", delivery(l)}};
    out += dump(rec) + "\n";
  }
  return out;
}

std::string file_name(std::string_view what, double now_ms, std::string_view ext) {
  std::string slug;
  for (char c : what) {
    // Limits only the slug; the prefix, stamp and extension come on top.
    if (slug.size() >= 40) break;
    bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
    // Letters are lowered and each run of other bytes becomes one dash, with none at the start.
    // "K1ABC / Net!" gives "k1abc-net-", and the loop below takes the last dash off.
    if (plain)
      slug += static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
    else if (!slug.empty() && slug.back() != '-')
      slug += '-';
  }
  while (!slug.empty() && slug.back() == '-') slug.pop_back();
  if (slug.empty()) slug = "chat";
  std::string stamp = utc(now_ms);  // "YYYY-MM-DD HH:MM:SSZ"
  std::string when;
  for (char c : stamp)
    if (c >= '0' && c <= '9') when += c;
  // Fourteen digits are a full stamp: 20260101120000 becomes 20260101-120000. With an unknown time
  // `when` is empty and the name leaves the stamp out.
  if (when.size() == 14) when.insert(8, "-");
  return "chat-" + slug + (when.empty() ? "" : "-" + when) + "." + std::string(ext);
}

}  // namespace pellix::chat::history
