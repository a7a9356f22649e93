// The lines handed to the thread rules are always the store's kept lines, however the store
// changed since the last snapshot: links that came, went, changed in place or were filtered.
#include <gtest/gtest.h>

#include <random>

#include "snapshot.h"

namespace lines = pellix::chat::lines;
using lines::Line;
using pellix::Value;
using pellix::chat::Snapshot;

namespace {

// Answers every read at once with what the test put there.
struct Station {
  Value air_page = Value::array(), mc_page = Value::array(), seat_rows = Value::array();
  lines::Asker io() {
    return {[this](const std::string& cmd, const Value&, lines::Reply reply) {
              if (!reply) return;
              if (cmd == "get_messages") reply(Value{{"messages", air_page}}, "");
              if (cmd == "get_meshcore_messages")
                reply(Value{{"messages", mc_page}, {"last_seq", 0}}, "");
              if (cmd == "get_station_chat") reply(Value{{"rows", seat_rows}}, "");
            },
            [] { return 1.7e12; }};
  }
};

// A line as the threads see it, in words.
std::string words(const Line& l) {
  return l.link + ":" + std::to_string(l.id) + ":" + l.from + ":" + l.text + ":" +
         l.mark.value_or("") + ":" + l.direct.value_or("") + (l.to_me ? ":me" : "");
}

// Each link's lines in order; the order of the links does not matter.
std::map<std::string, std::vector<std::string>> by_link(const std::vector<Line>& list) {
  std::map<std::string, std::vector<std::string>> out;
  for (const Line& l : list) out[l.link].push_back(words(l));
  return out;
}

}  // namespace

TEST(Snapshot, AlwaysHoldsTheKeptLinesWhateverChanged) {
  std::mt19937 rng(11);
  auto pick = [&](int n) { return static_cast<int>(rng() % static_cast<uint32_t>(n)); };
  lines::Store s = lines::make("N0CALL");
  s.air_primed = s.mc_primed = s.mc_placed = true;
  Station st;
  Snapshot snap;
  bool seats = true;
  std::string hidden_room = "mc:a1b2c3d4e5f6:#s2";
  uint64_t keep_rev = 0;
  int next_air = 1, next_mc = 1, next_seq = 1;
  const char* calls[] = {"W1AW", "K1ABC", "N0CALL", "G4KLM"};

  for (int round = 0; round < 400; ++round) {
    int what = pick(10);
    if (what < 3) {  // new and changed on-air lines
      st.air_page = Value::array();
      for (int i = 0, n = 1 + pick(30); i < n; ++i) {
        bool old = next_air > 1 && pick(4) == 0;
        int id = old ? 1 + pick(next_air - 1) : next_air++;
        st.air_page.push_back({{"id", id},
                               {"sender", calls[pick(4)]},
                               {"receiver", pick(3) ? "" : calls[pick(4)]},
                               {"mark", pick(2) ? "acked" : "queued"},
                               {"text", "air " + std::to_string(id) + " r" + std::to_string(round)},
                               {"arrived_ms", 1000 * id}});
      }
      lines::pull_air(s, st.io());
    } else if (what == 3) {
      if (!s.air.empty())
        lines::air_state(s, Value{{"id", s.air[pick(int(s.air.size()))].id}, {"mark", "gave_up"}},
                         1);
    } else if (what == 4) {  // MeshCore rows, some on the slot whose room is hidden
      st.mc_page = Value::array();
      for (int i = 0, n = 1 + pick(20); i < n; ++i) {
        int id = next_mc > 1 && pick(4) == 0 ? 1 + pick(next_mc - 1) : next_mc++;
        st.mc_page.push_back({{"seq", id},
                              {"id", id},
                              {"board", "a1b2c3d4e5f6"},
                              {"kind", "channel"},
                              {"channel_slot", pick(3)},
                              {"state", pick(2) ? "sent" : "sending"},
                              {"text", "mc " + std::to_string(id) + " r" + std::to_string(round)}});
      }
      lines::pull_mc(s, st.io());
    } else if (what == 5) {  // room rows, now and then a room left and joined again
      std::string room = pick(2) ? "cq" : "dx";
      if (pick(8) == 0) {
        lines::drop_inet(s, room);
        lines::join_inet(s, room);
      }
      Value rows = Value::array();
      for (int i = 0, n = 1 + pick(20); i < n; ++i)
        rows.push_back({{"seq", next_seq++}, {"from", calls[pick(4)]}, {"text", "inet"}});
      lines::inet_rows(s, Value{{"channel", room}, {"ok", true}, {"rows", rows}});
    } else if (what == 6) {  // seat lines, now and then read again whole
      if (pick(4) == 0) {
        st.seat_rows = Value::array();
        for (const Line& l : s.seat)
          st.seat_rows.push_back({{"ms", l.id}, {"from", l.from}, {"text", l.text}});
        s.session = 1 + pick(3);
        lines::pull_seat(s, st.io());
      } else {
        lines::seat_line(
            s, Value{{"ms", round}, {"from", "op"}, {"client_id", pick(3)}, {"text", "seat"}});
      }
    } else if (what == 7) {
      lines::set_me(s, pick(2) ? "N0CALL" : "W1AW");
    } else if (what == 8) {  // what the threads take changes
      seats = !seats;
      ++keep_rev;
    } else {
      pellix::chat::threads::Seen seen;
      if (!s.air.empty()) seen["air:0CQCQCQ"] = s.air[s.air.size() / 2].id;
      if (!s.inet.empty()) seen["inet:#cq"] = s.inet[s.inet.size() / 2].id;
      lines::trim_all(s, seen);
    }

    auto keep = [&](const Line& l) {
      if (l.link == "seat") return seats;
      return !(l.room && *l.room == hidden_room);
    };
    std::vector<Line> want = lines::all(s);
    std::erase_if(want, [&](const Line& l) { return !keep(l); });
    std::shared_ptr<const std::vector<Line>> got = snap.take(s, keep, keep_rev);
    ASSERT_EQ(by_link(*got), by_link(want)) << "round " << round;
    if (pick(10) == 0) {
      // Someone still holds these lines: the next snapshot must leave them alone.
      std::vector<std::string> before;
      for (const Line& l : *got) before.push_back(words(l));
      lines::seat_line(s, Value{{"ms", round}, {"from", "op"}, {"text", "held"}});
      auto next = snap.take(s, keep, keep_rev);
      std::vector<std::string> after;
      for (const Line& l : *got) after.push_back(words(l));
      EXPECT_EQ(before, after);
      EXPECT_NE(next.get(), got.get());
    }
  }
}
