// Chat's tick with a full line store (1500 lines on each of the four links): one with
// nothing new, and one right after 100 new on-air lines arrived. Prints the time per tick.
#include <benchmark/benchmark.h>

#include "applet.h"
#include "pellix/testing/fakes.h"

using pellix::Value;
using pellix::chat::ChatApplet;
using pellix::testing::Fakes;
using pellix::testing::Reply;

namespace {

// Builds a ChatApplet on a faked station, fills its store through canned answers and events, and
// times tick(). Station's constructor registers the answers first, then loads the applet and ticks
// it several times, so the timed loops start from a filled store. The rows in air, last_id and
// t_ms are shared: arrive() goes on from where the constructor stopped, and the get_messages
// answer reads whatever air holds when it is called.
const std::string BOARD = "a1b2c3d4e5f6" + std::string(52, '0');
const char* ROOMS[] = {"cq", "dx", "emcomm", "qrp", "net", "ares", "swl", "contest"};
constexpr int PER_LINK = 1500;

// Ten divides 40, so the digit follows from the suffix and there are just 40 callsigns: call(57)
// gives K7AB17, the same as call(17).
std::string call(int i) { return "K" + std::to_string(i % 10) + "AB" + std::to_string(i % 40); }

// A station with a full day of traffic on every link, and the applet primed on it.
struct Station {
  Fakes f;
  std::vector<Value> air;  // the newest rows the station holds
  int last_id = 0;
  // Declared after f and so destroyed before it, as the applet is built on f.host.
  std::unique_ptr<ChatApplet> app;
  double t_ms = 1.7e12;

  Value air_row(int id) {
    t_ms += 1000;
    Value row = {{"id", id}, {"sender", call(id)}, {"arrived_ms", t_ms}, {"snr_db", -5}};
    row["text"] = "words on the air, line " + std::to_string(id);
    // Six kinds in turn: to this station, to a net, from this station, and three with no receiver.
    // Of the station's own rows, id 14 (14 % 12 = 2) is acked and id 8 gave_up.
    int kind = id % 6;
    if (kind == 0) row["receiver"] = "N0CALL";
    if (kind == 1) row["receiver"] = "0ARES";
    if (kind == 2) {
      row["sender"] = "N0CALL";
      row["receiver"] = call(id + 1);
      row["mine"] = true;
      row["mark"] = id % 12 == 2 ? "acked" : "gave_up";
    }
    return row;
  }

  Station() {
    f.link.set_callsign("N0CALL");
    f.runtime.set_in_view(false);
    Value rooms = Value::array();
    for (const char* r : ROOMS) rooms.push_back(r);
    f.runtime.set_saved({{"rooms", rooms}});
    f.link.answer("*", Value::object());
    f.link.answer("get_status", Value{{"posture", "multi"}, {"callsign", "N0CALL"}});
    f.link.answer("get_mailserver_status", Value{{"registered", true}});
    Value channels = Value::array();
    for (int slot = 0; slot < 8; ++slot)
      channels.push_back(
          {{"slot", slot}, {"name", slot ? "#ch" + std::to_string(slot) : "Public"}});
    f.link.answer("get_meshcore_status", Value{{"enabled", true},
                                               {"connected", true},
                                               {"board", BOARD},
                                               {"channels", channels},
                                               {"max_channels", 8}});
    f.link.answer("get_markers", Value{{"markers", Value::object()}});
    for (int id = 1; id <= PER_LINK; ++id) air.push_back(air_row(id));
    last_id = PER_LINK;
    // Computed at each call, since arrive() changes air later. The lambda holds this, so a Station
    // must stay at its address. Without after_id the default of -1 lets every row through, as ids
    // start at 1.
    f.link.answer_with("get_messages", [this](const Value& params) {
      int64_t after = pellix::whole(params, "after_id", -1);
      Value page = Value::array();
      for (const Value& row : air)
        if (row["id"].get<int64_t>() > after) page.push_back(row);
      return Reply::ok(Value{{"messages", page}});
    });
    Value mc = Value::array();
    for (int id = 1; id <= PER_LINK; ++id) {
      int slot = id % 8;
      mc.push_back({{"seq", id},
                    {"id", id},
                    {"board", BOARD},
                    {"kind", "channel"},
                    {"channel_slot", slot},
                    {"channel_name", slot ? "#ch" + std::to_string(slot) : "Public"},
                    {"sender_name", "Node " + std::to_string(id % 30)},
                    {"text", "mesh words " + std::to_string(id)},
                    {"rx_ms", t_ms + id}});
    }
    // The first request gets a single row, the second the whole backlog and later ones an empty
    // page, all with the same last_seq, so the two one-time answers must keep their order.
    f.link.answer_once("get_meshcore_messages",
                       Value{{"messages", {mc[0]}}, {"last_seq", PER_LINK}});
    f.link.answer_once("get_meshcore_messages", Value{{"messages", mc}, {"last_seq", PER_LINK}});
    f.link.answer("get_meshcore_messages",
                  Value{{"messages", Value::array()}, {"last_seq", PER_LINK}});
    Value seats = Value::array();
    for (int i = 1; i <= PER_LINK; ++i)
      seats.push_back({{"from", "op" + std::to_string(i % 3)},
                       {"client_id", i % 3},
                       {"ms", t_ms + i},
                       {"text", "seat words"}});
    f.link.answer("get_station_chat", Value{{"rows", seats}});

    app = std::make_unique<ChatApplet>(f.host);
    app->load(nullptr);
    for (int i = 0; i < 5; ++i) {
      f.advance(0.1);
      app->tick();
    }
    // 1500 / 8 is 187 in whole numbers, so the eight rooms bring 1496 lines. seq starts again at 1
    // in each room, so the channel is needed to tell the rows apart.
    for (int r = 0; r < 8; ++r) {
      Value rows = Value::array();
      for (int seq = 1; seq <= PER_LINK / 8; ++seq)
        rows.push_back(
            {{"seq", seq}, {"from", call(seq)}, {"ts_ms", t_ms + seq}, {"text", "inet words"}});
      f.link.emit("inet_chat",
                  {{"what", "chat_rows"}, {"channel", ROOMS[r]}, {"ok", true}, {"rows", rows}});
    }
    app->tick();
    app->tick();
  }

  size_t held() const {
    const auto& s = app->core().store();
    return s.air.size() + s.inet.size() + s.seat.size() + s.mc.size();
  }

  // 100 new lines reach the station and Chat reads them.
  void arrive(int n) {
    air.clear();  // only what is new is read
    // Ids and times go on from the earlier rows: the first call with n = 100 makes ids 1501 to
    // 1600, above those already served, so the after_id filter can pass them.
    for (int i = 0; i < n; ++i) air.push_back(air_row(++last_id));
    f.link.emit("chat", {{"change", "new"}});
    f.link.deliver();
  }
};

void BM_tick_idle(benchmark::State& state) {
  Station st;
  for (auto _ : state) st.app->tick();
  state.counters["lines"] = static_cast<double>(st.held());
  state.counters["threads"] = static_cast<double>(st.app->core().upkeep().all.list.size());
}
BENCHMARK(BM_tick_idle)->Unit(benchmark::kMicrosecond);

void BM_tick_after_100_lines(benchmark::State& state) {
  Station st;
  for (auto _ : state) {
    // Building and delivering the rows is left out of the time; only the tick that follows counts.
    state.PauseTiming();
    st.arrive(100);
    state.ResumeTiming();
    st.app->tick();
  }
  state.counters["lines"] = static_cast<double>(st.held());
  state.counters["threads"] = static_cast<double>(st.app->core().upkeep().all.list.size());
}
BENCHMARK(BM_tick_after_100_lines)->Unit(benchmark::kMicrosecond);

}  // namespace
