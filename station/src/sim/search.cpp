// One search over the history of every link: the lines whose words or sender hold a text,
// newest first, each with its link and its row as that link's own read hands it out.
#include <algorithm>

#include "../link/records.h"
#include "pellix/util.h"
#include "station_impl.h"

namespace pellix::station {

namespace {

constexpr size_t kTextMax = 64;
constexpr size_t kTextMin = 3;  // characters: a shorter text would match most of the history
constexpr int64_t kLimitMax = 200;
constexpr int64_t kLimitDefault = 50;

struct Found {
  std::string link;
  int64_t id = 0;
  int64_t time_ms = 0;
  std::string channel;  // inet: the room
  Value row;
};

// The text as a LIKE pattern that matches it anywhere: its own % and _ match only
// themselves (ESCAPE '\').
std::string like_pattern(std::string_view text) {
  std::string out = "%";
  for (char c : text) {
    if (c == '%' || c == '_' || c == '\\') out += '\\';
    out += c;
  }
  return out + "%";
}

size_t characters(std::string_view text) {
  return static_cast<size_t>(std::count_if(text.begin(), text.end(), [](char c) {
    return (static_cast<unsigned char>(c) & 0xC0) != 0x80;
  }));
}

// Each store's statement: fixed text, the pattern and the limit bound as ?1 and ?2.
void air(SimStation::Impl& s, const std::string& pattern, int64_t limit, std::vector<Found>& out) {
  auto q = s.db.query(
      "SELECT id, row FROM air_lines WHERE json_extract(row, '$.body') LIKE ?1 ESCAPE '\\' "
      "OR json_extract(row, '$.sender') LIKE ?1 ESCAPE '\\' ORDER BY id DESC LIMIT ?2");
  q.bind(1, pattern).bind(2, limit);
  while (q.step()) {
    auto row = parse(q.text(1));
    int64_t id = q.integer(0);
    // A row that is no whole line is never handed out.
    if (!row || !is_record(*row) || whole(*row, "id") != id || text(*row, "sender").empty())
      continue;
    Value r = *row;
    r["text"] = text(r, "body");
    for (const char* k : {"body", "seat", "kept_until_ms", "wait_why", "wait_for", "note"})
      r.erase(k);
    int64_t at = whole(r, "written_ms") > 0 ? whole(r, "written_ms") : whole(r, "arrived_ms");
    out.push_back({"air", id, at, "", std::move(r)});
  }
}

void mc(SimStation::Impl& s, const std::string& pattern, int64_t limit, std::vector<Found>& out) {
  // The channel of Pellix's own data carries no chat.
  auto q = s.db.query(
      "SELECT id, row FROM mc_lines WHERE (json_extract(row, '$.text') LIKE ?1 ESCAPE '\\' "
      "OR json_extract(row, '$.sender_name') LIKE ?1 ESCAPE '\\') "
      "AND lower(coalesce(json_extract(row, '$.channel_name'), '')) != '#pellixdata' "
      "ORDER BY id DESC LIMIT ?2");
  q.bind(1, pattern).bind(2, limit);
  while (q.step()) {
    auto row = parse(q.text(1));
    int64_t id = q.integer(0);
    if (!row || !is_record(*row) || whole(*row, "id") != id) continue;
    out.push_back({"mc", id, whole(*row, "rx_ms"), "", std::move(*row)});
  }
}

void inet(SimStation::Impl& s, const std::string& pattern, int64_t limit, std::vector<Found>& out) {
  auto q = s.db.query(
      "SELECT channel, seq, row FROM inet_lines WHERE json_extract(row, '$.text') LIKE ?1 "
      "ESCAPE '\\' OR json_extract(row, '$.from') LIKE ?1 ESCAPE '\\' ORDER BY seq DESC LIMIT ?2");
  q.bind(1, pattern).bind(2, limit);
  while (q.step()) {
    auto row = parse(q.text(2));
    if (!row || !is_record(*row)) continue;
    out.push_back({"inet", q.integer(1), whole(*row, "ts_ms"), q.text(0), std::move(*row)});
  }
}

void seat(SimStation::Impl& s, const std::string& pattern, int64_t limit, std::vector<Found>& out) {
  auto q = s.db.query(
      "SELECT ms, row FROM seat_lines WHERE json_extract(row, '$.text') LIKE ?1 ESCAPE '\\' "
      "OR json_extract(row, '$.from') LIKE ?1 ESCAPE '\\' ORDER BY id DESC LIMIT ?2");
  q.bind(1, pattern).bind(2, limit);
  while (q.step()) {
    auto row = parse(q.text(1));
    if (!row || !is_record(*row)) continue;
    // A seat line's time is its id at the seats.
    out.push_back({"seat", q.integer(0), q.integer(0), "", std::move(*row)});
  }
}

Value search_messages(SimStation::Impl& s, Call& c) {
  std::string words = util::trim(need_text(c.params, "text", kTextMax));
  if (characters(words) < kTextMin)
    throw CommandError(util::format("`text` needs at least %zu characters", kTextMin));
  int64_t limit =
      c.params.contains("limit") ? need_whole(c.params, "limit", 1, kLimitMax) : kLimitDefault;
  std::string pattern = like_pattern(words);
  std::vector<Found> found;
  // One more than the limit from each store tells whether there is more.
  air(s, pattern, limit + 1, found);
  inet(s, pattern, limit + 1, found);
  mc(s, pattern, limit + 1, found);
  seat(s, pattern, limit + 1, found);
  std::stable_sort(found.begin(), found.end(),
                   [](const Found& a, const Found& b) { return a.time_ms > b.time_ms; });
  bool more = found.size() > static_cast<size_t>(limit);
  if (more) found.resize(static_cast<size_t>(limit));
  Value results = Value::array();
  for (Found& f : found) {
    Value r{{"link", f.link}, {"id", f.id}, {"time_ms", f.time_ms}, {"row", std::move(f.row)}};
    if (f.link == "inet") r["channel"] = f.channel;
    results.push_back(std::move(r));
  }
  return Value{{"results", results}, {"more", more}};
}

}  // namespace

void install_search(SimStation::Impl& s) {
  s.handlers["search_messages"] = [&s](Call& c) { return search_messages(s, c); };
}

}  // namespace pellix::station
