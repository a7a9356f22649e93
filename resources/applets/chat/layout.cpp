/*
 * Turns pixel widths into shares of a wide window and threads into the rows of the chat list.
 * shares() works out the bounds for the current width; the two fit methods hold a share within
 * them, and place_at() reads the same bounds to choose between no list, the strip and the whole
 * list. The bounds depend on the width, so they have to be made again when it changes. list_rows()
 * builds the rows in order and gives each thread a key through row_key(). Nothing is kept between
 * calls.
 */
#include "layout.h"

#include <algorithm>
#include <cmath>

#include "pellix/util.h"
#include "waits.h"

namespace pellix::chat {

// The finite test comes first because clamp would let NaN through.
float Shares::fit(double share) const {
  double s = std::isfinite(share) ? share : kShareDefault;
  return static_cast<float>(std::clamp<double>(s, narrow, widest));
}

// Without a usable share it starts from the strip's own. In a very wide window `hide` can exceed
// `narrow` (at 6000, 0.06 against 0.055), and clamp needs its lower bound not above the upper,
// hence the min.
float Shares::fit_strip(std::optional<double> share) const {
  double s = share && std::isfinite(*share) ? *share : strip.value_or(narrow);
  return static_cast<float>(std::clamp<double>(s, std::min(hide, narrow), narrow));
}

// With a width of 1000 and a strip of 100: narrow 0.33, widest 0.70, strip 0.10, hide 0.075. At
// 500 the two minimums do not fit together, so narrow is capped at 0.5 and widest is raised to
// meet it.
Shares shares(float inner_w, std::optional<float> strip_w) {
  Shares s;
  float w = std::max(inner_w, 1.0f);
  s.narrow = std::min(0.5f, kListMin / w);
  s.widest = std::max(s.narrow, 1 - kThreadMin / w);
  if (strip_w) s.strip = std::min(s.narrow, *strip_w / w);
  s.hide = std::max(0.75f * s.strip.value_or(s.narrow), kHideFloor);
  return s;
}

ListPlace place_at(const Shares& s, float share) {
  if (share < s.hide) return ListPlace::none;
  // Without a strip, a share between `hide` and `narrow` still means the whole list.
  if (s.strip && share < s.narrow) return ListPlace::strip;
  return ListPlace::whole;
}

bool fits_row_key(std::string_view key) {
  if (key.empty() || key.size() > 127 || !util::valid_utf8(key)) return false;
  // The bytes are read as unsigned; as signed chars, those of 0x80 and up could be negative and
  // pass for control characters.
  for (unsigned char c : key)
    if (c < 0x20 || c == 0x7f) return false;
  return true;
}

std::string row_key(std::string_view thread_key) {
  if (fits_row_key(thread_key)) return std::string(thread_key);
  // Wraps at 32 bits, and the same key gives the same result each time. A key of one newline (10)
  // gives 5381 * 33 + 10 = 177583, so "thread:0002b5af:1".
  uint32_t hash = 5381;
  for (unsigned char c : thread_key) hash = hash * 33 + c;
  return util::format("thread:%08x:%zu", hash, thread_key.size());
}

RowMark log_mark(const threads::Mark& m) {
  static constexpr Tone kTones[] = {Tone::ok, Tone::warn, Tone::alert, Tone::link, Tone::muted};
  bool known = std::find(std::begin(kTones), std::end(kTones), m.tone) != std::end(kTones);
  return {m.label, known ? m.tone : Tone::muted, m.tip};
}

namespace {

ChatRow thread_row(const threads::Thread& t, bool compact, bool archived, const RowFacts& f) {
  ChatRow row;
  row.key = row_key(t.key);
  row.icon = t.icon;
  // The whole list names the link; on the strip the icon stands for it.
  row.title = compact ? (t.title.empty() ? t.label : t.title) : t.label;
  row.preview = t.last ? threads::preview(*t.last, f.me) : "";
  // A thread without a known time leaves the row's time at its default.
  if (t.last_ms > 0) row.time_ms = static_cast<int64_t>(t.last_ms);
  row.unread = t.unread;
  if (auto down = threads::unavailable(t, f.facts)) {
    row.dim = true;
    row.reason = down->reason;
  }
  row.muted = archived;
  // The row says why a line waits as the line's own mark does.
  auto mark_of = [&](const threads::Line& l) { return waits::mark(l, f.facts, f.now_ms, f.clock); };
  if (auto m = threads::row_mark(t, f.ended, mark_of))
    row.mark = RowMark{m->label, m->tone, m->tip};
  return row;
}

}  // namespace

std::vector<ChatRow> list_rows(const std::vector<const threads::Thread*>& listed,
                               const std::vector<const threads::Thread*>& archived, bool compact,
                               const RowFacts& f) {
  std::vector<ChatRow> rows;
  std::string last_section;
  // Compares with the previous row only, so the threads have to arrive already in runs: room,
  // room, direct gives "Rooms", nothing, "Conversations". A mixed order would repeat headings.
  auto add = [&](ChatRow row, std::string section) {
    // A heading only where a run starts.
    if (section != last_section) row.section = section;
    last_section = std::move(section);
    rows.push_back(std::move(row));
  };
  auto section_of = [](const threads::Thread& t) {
    return std::string(t.kind == "room" ? "Rooms" : "Conversations");
  };
  for (const threads::Thread* t : listed) add(thread_row(*t, compact, false, f), section_of(*t));
  if (archived.empty()) return rows;

  ChatRow head;
  head.key = kArchivedRow;
  std::string n = std::to_string(archived.size());
  if (compact) {
    head.title = "Archived (" + n + ")";
    head.preview = f.archived_open ? "Click to hide them" : "Click to show them";
  } else {
    head.title = std::string(f.archived_open ? "Hide" : "Show") + " archived chats (" + n + ")";
    head.preview = "Right-click one to unarchive it.";
  }
  head.muted = true;
  head.icon = "archive";
  // This sets the last section to "Archived", so the first archived thread below starts a heading
  // of its own again.
  add(std::move(head), "Archived");
  if (f.archived_open)
    for (const threads::Thread* t : archived) add(thread_row(*t, compact, true, f), section_of(*t));
  return rows;
}

}  // namespace pellix::chat
