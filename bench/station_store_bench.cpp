// The simulated station's stores, as the daemon uses them (SQLite in a file):
// - a station chat line with 1,200 and with 100,000 lines already stored;
// - a full `get_messages` page (200 lines with their bodies), as a record in the client's
//   process and written out as the daemon sends it;
// - a `search_messages` over a full store of air lines (20,000), for a text every line
//   holds (the limit ends it) and for one no line holds (every row is read).
// Prints the time per call, and the rows the station holds once it opened the store.
#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <string>

#include "pellix/station/sim.h"

using pellix::Value;
using namespace pellix::station;

namespace {

class NullSeat : public Seat {
 public:
  void answer(int64_t, const Value& result, const std::string& error) override {
    if (!error.empty()) throw std::runtime_error(error);
    last = result;
  }
  void event(const std::string&, const Value&) override {}
  Value last;
};

// A seat like the daemon's: answers are written out as lines.
class LineSeat : public Seat {
 public:
  void answer(int64_t id, const Value& result, const std::string& error) override {
    if (!error.empty()) throw std::runtime_error(error);
    line = pellix::dump(Value{{"id", id}, {"result", result}}) + "\n";
  }
  bool takes_text() override { return true; }
  void answer_text(int64_t id, const std::string& result) override {
    line = "{\"id\":" + std::to_string(id) + ",\"result\":" + result + "}\n";
  }
  void event(const std::string&, const Value&) override {}
  std::string line;
};

std::string fresh_dir(const std::string& name) {
  auto dir = std::filesystem::temp_directory_path() / ("pellix-store-bench-" + name);
  std::filesystem::remove_all(dir);
  std::filesystem::create_directories(dir);
  return dir.string();
}

SimOptions options(const std::string& dir, std::shared_ptr<ManualClock> clock) {
  SimOptions o;
  o.data_dir = dir;
  o.traffic = false;
  o.clock = std::move(clock);
  o.log = [](const std::string&) {};
  return o;
}

int64_t count_rows(const std::string& dir, const char* table) {
  sqlite3* db = nullptr;
  sqlite3_open((dir + "/station.sqlite").c_str(), &db);
  sqlite3_stmt* st = nullptr;
  std::string sql = std::string("SELECT count(*) FROM ") + table;
  sqlite3_prepare_v2(db, sql.c_str(), -1, &st, nullptr);
  int64_t n = sqlite3_step(st) == SQLITE_ROW ? sqlite3_column_int64(st, 0) : -1;
  sqlite3_finalize(st);
  sqlite3_close(db);
  return n;
}

// A store holding `rows` station chat lines, written straight into SQLite.
std::string seat_store(int64_t rows, int64_t start_ms) {
  std::string dir = fresh_dir("seats" + std::to_string(rows));
  { SimStation make(options(dir, std::make_shared<ManualClock>(start_ms))); }
  sqlite3* db = nullptr;
  sqlite3_open((dir + "/station.sqlite").c_str(), &db);
  sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr);
  sqlite3_stmt* st = nullptr;
  sqlite3_prepare_v2(db, "INSERT INTO seat_lines (ms, row) VALUES (?1, ?2)", -1, &st, nullptr);
  for (int64_t i = 0; i < rows; ++i) {
    int64_t ms = start_ms - (rows - i) * 1000;
    std::string row = "{\"client_id\":1,\"from\":\"N0CALL seat 1\",\"ms\":" + std::to_string(ms) +
                      ",\"text\":\"a line between the seats, number " + std::to_string(i) + "\"}";
    sqlite3_bind_int64(st, 1, ms);
    sqlite3_bind_text(st, 2, row.c_str(), -1, SQLITE_TRANSIENT);
    sqlite3_step(st);
    sqlite3_reset(st);
  }
  sqlite3_finalize(st);
  sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
  sqlite3_close(db);
  return dir;
}

void StationChatLine(benchmark::State& state) {
  const int64_t start = 1767225600000;
  std::string dir = seat_store(state.range(0), start);
  auto clock = std::make_shared<ManualClock>(start);
  auto t0 = std::chrono::steady_clock::now();
  SimStation station(options(dir, clock));
  state.counters["open_ms"] =
      std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
  NullSeat seat;
  int64_t session = station.attach(seat);
  state.counters["rows_at_start"] = static_cast<double>(count_rows(dir, "seat_lines"));
  int64_t id = 1;
  for (auto _ : state) {
    station.command(session, id++, "send_station_chat", Value{{"text", "hello from the bench"}});
    clock->advance(1);
  }
  station.detach(session);
}
BENCHMARK(StationChatLine)->Arg(1200)->Arg(100000)->Unit(benchmark::kMicrosecond);

// `lines` heard lines of 100-160 bytes each.
void hear_lines(SimStation& station, ManualClock& clock, int64_t lines) {
  for (int i = 0; i < lines; ++i) {
    std::string text = "line " + std::to_string(i) + " of the bench: ";
    while (text.size() < 100 + static_cast<size_t>(i % 60)) text += "words ";
    station.heard(Value{{"type", "line"},
                        {"from", i % 2 ? "K1ABC" : "W2XYZ"},
                        {"to", i % 5 ? "0CQCQCQ" : "N0CALL"},
                        {"text", text},
                        {"content_id", "c" + std::to_string(i)},
                        {"grid", "FN31pr"}});
    clock.advance(1000);
  }
}

// In the client's own process: the page as a record.
void MessagesPage(benchmark::State& state) {
  std::string dir = fresh_dir("air");
  auto clock = std::make_shared<ManualClock>();
  SimStation station(options(dir, clock));
  NullSeat seat;
  int64_t session = station.attach(seat);
  hear_lines(station, *clock, state.range(0));
  int64_t id = 1;
  for (auto _ : state) {
    station.command(session, id++, "get_messages", Value{{"limit", 200}, {"include_body", true}});
    benchmark::DoNotOptimize(seat.last);
  }
  station.detach(session);
}
BENCHMARK(MessagesPage)->Arg(1000)->Unit(benchmark::kMicrosecond);

// At the daemon: the page written out as the line it sends.
void MessagesPageLine(benchmark::State& state) {
  std::string dir = fresh_dir("air-line");
  auto clock = std::make_shared<ManualClock>();
  SimStation station(options(dir, clock));
  LineSeat seat;
  int64_t session = station.attach(seat);
  hear_lines(station, *clock, state.range(0));
  size_t bytes = 0;
  int64_t id = 1;
  for (auto _ : state) {
    station.command(session, id++, "get_messages", Value{{"limit", 200}, {"include_body", true}});
    bytes = seat.line.size();
    benchmark::DoNotOptimize(seat.line);
  }
  state.counters["page_bytes"] = static_cast<double>(bytes);
  station.detach(session);
}
BENCHMARK(MessagesPageLine)->Arg(1000)->Unit(benchmark::kMicrosecond);

// The search over the air store at its bound: arg 0 a text every line holds, 1 none.
void SearchFullStore(benchmark::State& state) {
  std::string dir = fresh_dir("search");
  auto clock = std::make_shared<ManualClock>();
  SimStation station(options(dir, clock));
  NullSeat seat;
  int64_t session = station.attach(seat);
  hear_lines(station, *clock, 20000);
  std::string text = state.range(0) == 0 ? "of the bench" : "no such words";
  int64_t id = 1;
  size_t found = 0;
  for (auto _ : state) {
    station.command(session, id++, "search_messages", Value{{"text", text}, {"limit", 100}});
    found = pellix::records(seat.last, "results").size();
  }
  state.counters["found"] = static_cast<double>(found);
  station.detach(session);
}
BENCHMARK(SearchFullStore)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

}  // namespace
