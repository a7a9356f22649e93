/*
 * Gathers the lines of the Log tab by joining a history request with the live log events. history_
 * goes from "none" to "asking" to "done"; events that come while it is "asking" wait in early_
 * until answered merges them. keep_up must be called at each draw of the tab, because a failed
 * subscription or request is tried again only from there.
 */
#include "log_feed.h"

#include "station.h"

namespace pellix::diagnostics {

using pellix::Value;

namespace {
int min_rank(int show) { return rows::kShow[static_cast<size_t>(show - 1)].min_rank; }
}  // namespace

void LogFeed::keep_up(pellix::Link& link, const pellix::Life& life, int show) {
  if (!listener_) {
    try {
      listener_ = link.on("log", [this](const Value& ev) { live(ev); });
    } catch (const std::exception&) {
      return;  // asked again at the next draw
    }
  }
  std::string want = min_rank(show) == 1 ? "debug" : "info";
  // Ranks 2 and above share the info history, so a move between them only filters anew; crossing
  // to or from rank 1 reads the history again.
  bool needed = history_ == "none" || (history_ == "done" && level_ != want);
  if (!needed || in_flight_ || !connected(link)) return;
  history_ = "asking";
  level_ = want;
  early_.clear();
  in_flight_ = true;
  pellix::Link* l = &link;
  pellix::ask(link, life, "get_log", Value{{"max_lines", kLogCap}, {"min_level", want}},
              [this, l](const pellix::Reply& r) { answered(r, l->time_ms()); });
}

void LogFeed::stop() {
  listener_.off();
  history_ = "none";
  early_.clear();
}

void LogFeed::answered(const pellix::Reply& reply, int64_t wall_ms) {
  in_flight_ = false;
  if (history_ != "asking") return;  // the tab was left or the link came back meanwhile
  const Value& result = reply.result;
  if (!reply.ok() || !pellix::is_record(result)) {
    history_ = "none";
    return;
  }
  // Numbering goes on from seq_, so keys of a new history do not repeat those of earlier lines.
  rows::History h = rows::history(result, wall_ms, seq_);
  seq_ = h.seq;
  offset_ = h.offset;
  double latest = pellix::number(result, "latest_ms");
  std::vector<rows::LogLine> lines = std::move(h.lines);
  for (const Value& ev : early_) {
    auto up = pellix::as_number(pellix::field(ev, "uptime_ms"));
    if (up && *up <= latest) continue;  // the history holds it already
    lines.push_back(rows::live(ev, offset_, ++seq_));
  }
  rows::trim(lines, kLogCap);
  lines_ = std::move(lines);
  early_.clear();
  history_ = "done";
}

void LogFeed::live(const Value& ev) {
  if (history_ == "asking") {
    if (early_.size() < kLogCap) early_.push_back(ev);
    return;
  }
  lines_.push_back(rows::live(ev, offset_, ++seq_));
  rows::trim(lines_, kLogCap);
}

const std::vector<rows::LogLine>& LogFeed::shown(int show, const std::string& find) {
  // Once the list is full its size stays at kLogCap, so seq_ is what reveals a new line.
  if (shown_seq_ != seq_ || shown_n_ != lines_.size() || shown_show_ != show ||
      shown_find_ != find) {
    shown_ = rows::filter(lines_, min_rank(show), find);
    shown_seq_ = seq_;
    shown_n_ = lines_.size();
    shown_show_ = show;
    shown_find_ = find;
  }
  return shown_;
}

}  // namespace pellix::diagnostics
