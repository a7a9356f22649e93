// One search over the history of every link: the lines whose words or sender hold a text,
// newest first, each with its link and its row as that link's own read hands it out.
#include <algorithm>
#include <functional>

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

// Each store's statement gives a line's number, its room (inet) and its stored row: fixed
// text, with the pattern and the limit bound as ?1 and ?2.
constexpr const char* kAirFind =
    "SELECT id, '', row FROM air_lines WHERE json_extract(row, '$.body') LIKE ?1 ESCAPE '\\' "
    "OR json_extract(row, '$.sender') LIKE ?1 ESCAPE '\\' ORDER BY id DESC LIMIT ?2";
// The channel of Pellix's own data carries no chat.
constexpr const char* kMcFind =
    "SELECT id, '', row FROM mc_lines WHERE (json_extract(row, '$.text') LIKE ?1 ESCAPE '\\' "
    "OR json_extract(row, '$.sender_name') LIKE ?1 ESCAPE '\\') "
    "AND lower(coalesce(json_extract(row, '$.channel_name'), '')) != '#pellixdata' "
    "ORDER BY id DESC LIMIT ?2";
constexpr const char* kInetFind =
    "SELECT seq, channel, row FROM inet_lines WHERE json_extract(row, '$.text') LIKE ?1 "
    "ESCAPE '\\' OR json_extract(row, '$.from') LIKE ?1 ESCAPE '\\' ORDER BY seq DESC "
    "LIMIT ?2";
constexpr const char* kSeatFind =
    "SELECT ms, '', row FROM seat_lines WHERE json_extract(row, '$.text') LIKE ?1 ESCAPE '\\' "
    "OR json_extract(row, '$.from') LIKE ?1 ESCAPE '\\' ORDER BY id DESC LIMIT ?2";

// The records a store's statement finds; a row that is no record is never handed out.
void find(SimStation::Impl& s, const char* sql, const std::string& pattern, int64_t limit,
          const std::function<void(int64_t id, std::string channel, Value row)>& take) {
  auto q = s.db.query(sql);
  q.bind(1, pattern).bind(2, limit);
  while (q.step()) {
    auto row = parse(q.text(2));
    if (row && is_record(*row)) take(q.integer(0), q.text(1), std::move(*row));
  }
}

// One more than the limit from each store tells whether there is more.
std::vector<Found> find_everywhere(SimStation::Impl& s, const std::string& pattern, int64_t limit) {
  std::vector<Found> out;
  find(s, kAirFind, pattern, limit + 1, [&](int64_t id, std::string, Value row) {
    int64_t at = whole(row, "written_ms") > 0 ? whole(row, "written_ms") : whole(row, "arrived_ms");
    if (auto found = air_found_row(s, id, std::move(row)))
      out.push_back({"air", id, at, "", std::move(*found)});
  });
  find(s, kInetFind, pattern, limit + 1, [&](int64_t seq, std::string channel, Value row) {
    int64_t at = whole(row, "ts_ms");
    out.push_back({"inet", seq, at, std::move(channel), std::move(row)});
  });
  find(s, kMcFind, pattern, limit + 1, [&](int64_t id, std::string, Value row) {
    if (whole(row, "id") != id) return;
    int64_t at = whole(row, "rx_ms");
    out.push_back({"mc", id, at, "", std::move(row)});
  });
  // A seat line's time is its id at the seats.
  find(s, kSeatFind, pattern, limit + 1, [&](int64_t ms, std::string, Value row) {
    out.push_back({"seat", ms, ms, "", std::move(row)});
  });
  return out;
}

Value search_messages(SimStation::Impl& s, Call& c) {
  std::string words = util::trim(need_text(c.params, "text", kTextMax));
  if (characters(words) < kTextMin)
    throw CommandError(util::format("`text` needs at least %zu characters", kTextMin));
  int64_t limit =
      c.params.contains("limit") ? need_whole(c.params, "limit", 1, kLimitMax) : kLimitDefault;
  std::string pattern = like_pattern(words);
  std::vector<Found> found = find_everywhere(s, pattern, limit);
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
