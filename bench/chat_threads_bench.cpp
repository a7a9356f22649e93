// Chat's rules over a full line store: building the threads, and trimming one link.
// Prints the median time per call; run with --benchmark_repetitions for steadier figures.
#include <benchmark/benchmark.h>

#include <random>

#include "threads.h"

namespace threads = pellix::chat::threads;
using pellix::Value;

namespace {

// Times threads() and trim_list() on a made-up but repeatable set of lines. store() makes raw rows
// for the four links and passes each through normalize(). inputs() then derives from those lines
// what has been read, and rebuilds the channel pins and names from the same BOARD and hex32()
// values, so that its keys match the lines. Each benchmark prepares both before its loop.
const char* BOARD = "a1b2c3d4e5f60718293a4b5c6d7e8f90";

std::string call(int i) {
  return "K" + std::to_string(i % 10) + "A" + std::string(1, 'A' + i % 26) + std::to_string(i);
}

std::string hex32(int i) {
  static const char* digits = "0123456789abcdef";
  std::string s;
  // Unsigned overflow wraps by definition, and v >> 28 leaves 0 to 15, a valid index into digits.
  // The result depends on i alone, so inputs() can rebuild a channel's key from its slot.
  uint32_t v = 2166136261u ^ static_cast<uint32_t>(i);
  for (int k = 0; k < 32; ++k) {
    v = v * 16777619u + 7;
    s += digits[v >> 28];
  }
  return s;
}

// n lines, a quarter per link, in a mix like a busy station's: the everyone room and two
// nets on air with direct traffic to and from about n/50 stations, five internet rooms,
// the seats, eight MeshCore channels and about n/50 contacts.
std::vector<threads::Line> store(int n) {
  // The fixed seed gives the same lines on each run; adding or reordering a pick() shifts the
  // draws after it.
  std::mt19937 rng(7);
  auto pick = [&](int k) { return static_cast<int>(rng() % static_cast<uint32_t>(k)); };
  threads::Context ctx;
  ctx.me = "N0CALL";
  ctx.now_ms = 1.7e12;
  ctx.session = 2;
  int per = n / 4;
  int peers = std::max(4, n / 50);
  std::vector<threads::Line> lines;
  lines.reserve(n);
  // t is not reset between the four loops, so times rise through the whole vector and the links
  // lie one after another: on air, internet, seats, mesh.
  double t = 1.7e12;
  const char* marks[] = {"acked", "retry", "queued", "gave_up", "failed", "sent", "next_hop"};
  for (int i = 0; i < per; ++i, t += 900) {
    int kind = pick(10);
    Value row = {{"id", i + 1},
                 {"arrived_ms", t},
                 {"text", "some words on the air " + std::to_string(i)},
                 {"snr_db", pick(30) - 15}};
    if (kind < 5) {
      row["sender"] = call(pick(peers * 2));
    } else if (kind < 6) {
      row["sender"] = call(pick(peers));
      row["receiver"] = pick(2) ? "0ARES" : "0SKYWARN";
    } else if (kind < 8) {
      row["sender"] = call(pick(peers));
      row["receiver"] = "N0CALL";
    } else {
      row["sender"] = "N0CALL";
      row["receiver"] = call(pick(peers));
      row["mine"] = true;
      row["mark"] = marks[pick(7)];
      row["tries"] = pick(4);
    }
    // The result is dereferenced unchecked, so rows must be of a kind normalize() accepts.
    lines.push_back(*threads::normalize("air", row, ctx));
  }
  const char* rooms[] = {"cq", "dx", "emcomm", "qrp", "net"};
  for (int i = 0; i < per; ++i, t += 900) {
    // The row itself does not name its room; normalize() gets it through the context, so it must
    // be set before each call.
    ctx.channel = rooms[pick(5)];
    Value row = {{"seq", i + 1},
                 {"from", call(pick(peers))},
                 {"ts_ms", t},
                 {"text", "internet words " + std::to_string(i)}};
    lines.push_back(*threads::normalize("inet", row, ctx));
  }
  for (int i = 0; i < per; ++i, t += 900) {
    Value row = {{"ms", t},
                 {"from", pick(3) ? "op1" : "op2"},
                 {"client_id", pick(3)},
                 {"text", "seat words"}};
    lines.push_back(*threads::normalize("seat", row, ctx));
  }
  for (int i = 0; i < per; ++i, t += 900) {
    Value row = {{"id", i + 1},
                 {"board", BOARD},
                 {"rx_ms", t},
                 {"text", "mesh words " + std::to_string(i)},
                 {"snr", 5}};
    if (pick(3) == 0) {
      row["kind"] = "direct";
      row["contact"] = hex32(pick(peers)) + hex32(1);
      row["sender_name"] = pick(2) ? "Node " + std::to_string(i % 40) : "";
      if (pick(4) == 0) {
        row["mine"] = true;
        row["state"] = pick(2) ? "acked" : "awaiting_ack";
      }
    } else {
      int slot = pick(8);
      row["channel_slot"] = slot;
      row["channel_secret"] = hex32(100 + slot);
      row["channel_name"] = slot == 0 ? "Public" : "#ch" + std::to_string(slot);
      row["sender_name"] = "Node " + std::to_string(pick(40));
    }
    lines.push_back(*threads::normalize("mc", row, ctx));
  }
  return lines;
}

struct Inputs {
  threads::Seen seen;
  threads::Keys pinned;
  threads::Names names;
  threads::Calls mute = {"K3AC3", "K7AG7"};
};

Inputs inputs(const std::vector<threads::Line>& lines) {
  Inputs in;
  // read up to a while ago: every line of the oldest nine tenths of each link
  for (size_t i = 0; i < lines.size(); ++i) {
    const threads::Line& l = lines[i];
    // With 6000 lines the divisor is 1501 and the limit 1350: in each run of 1501, positions 0 to
    // 1350 count as read and the rest stay unread. The + 1 also keeps the divisor above zero for a
    // store of under four lines.
    if (i % (lines.size() / 4 + 1) > lines.size() / 4 * 9 / 10) continue;
    // Later lines overwrite earlier ones, and lines come oldest first, so each thread ends with
    // the id of its newest read line.
    if (l.room) in.seen[*l.room] = l.id;
    if (l.direct) in.seen[*l.direct] = l.id;
  }
  in.pinned = {"air:0CQCQCQ", "air:0ARES", "inet:#cq", "seat"};
  // call() makes no callsign starting with W, so these 30 pins have no lines behind them.
  for (int i = 0; i < 30; ++i) in.pinned.insert("air:@W" + std::to_string(i) + "XYZ");
  std::string mc = std::string("mc:") + threads::board_id(BOARD);
  for (int slot = 0; slot < 8; ++slot) {
    std::string key = mc + ":#" + hex32(100 + slot);
    in.pinned.insert(key);
    in.names.order[key] = slot;
    in.names.channels[hex32(100 + slot)] = slot == 0 ? "Public" : "#ch" + std::to_string(slot);
  }
  return in;
}

void BM_threads(benchmark::State& state) {
  int n = static_cast<int>(state.range(0));
  auto lines = std::make_shared<const std::vector<threads::Line>>(store(n));
  Inputs in = inputs(*lines);
  size_t count = 0;
  for (auto _ : state) {
    // tl dies at the end of each round, so freeing it is part of the measured time.
    auto tl = threads::threads(lines, in.seen, in.pinned, in.names, "N0CALL", in.mute);
    count = tl.list.size();
    benchmark::DoNotOptimize(tl);
  }
  state.counters["threads"] = static_cast<double>(count);
  state.SetComplexityN(n);
}
BENCHMARK(BM_threads)->Arg(600)->Arg(1500)->Arg(6000)->Complexity(benchmark::oNLogN);

void BM_trim_list(benchmark::State& state) {
  // store() puts the 6000 / 4 = 1500 on-air lines first, so the first 1500 taken below are exactly
  // that link; the two numbers must change together.
  std::vector<threads::Line> all = store(6000);
  // one link: the on-air lines
  std::vector<threads::Line> air(all.begin(), all.begin() + 1500);
  Inputs in = inputs(all);
  std::vector<threads::Line> lines;
  for (auto _ : state) {
    // The timed call is handed the vector by move, so each round needs a fresh copy.
    state.PauseTiming();
    lines = air;  // the lines of the last round go here, untimed
    state.ResumeTiming();
    lines = threads::trim_list(std::move(lines), in.seen, 200);
    benchmark::DoNotOptimize(lines);
  }
  state.counters["kept"] = static_cast<double>(lines.size());
}
BENCHMARK(BM_trim_list);

// The usual case on a rebuild: the lines were trimmed before and nothing goes.
void BM_trim_list_again(benchmark::State& state) {
  std::vector<threads::Line> all = store(6000);
  Inputs in = inputs(all);
  std::vector<threads::Line> air =
      threads::trim_list({all.begin(), all.begin() + 1500}, in.seen, 200);
  for (auto _ : state) {
    // The trimmed vector goes back in each round, so no copy or paused timer is needed.
    air = threads::trim_list(std::move(air), in.seen, 200);
    benchmark::DoNotOptimize(air);
  }
  state.counters["kept"] = static_cast<double>(air.size());
}
BENCHMARK(BM_trim_list_again);

}  // namespace
