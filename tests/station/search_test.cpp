// One search over the history of every link: what it finds in each store, its bound, a
// text that holds LIKE's own wildcards, and the texts it refuses.
#include <gtest/gtest.h>

#include <map>
#include <set>

#include "pellix/station/sim.h"

namespace pellix::station {
namespace {

// The simulated clock starts here, so no line in these tests can carry an earlier time.
constexpr int64_t kStart = 1767225600000;  // 2026-01-01

// Keeps each answer under its command's id and drops events, which these tests do not need.
class Recorder : public Seat {
 public:
  void answer(int64_t id, const Value& result, const std::string& error) override {
    // An error is folded into a record with the single key `error`, so tests handle one value
    // either way.
    answers[id] = error.empty() ? result : Value{{"error", error}};
  }
  void event(const std::string&, const Value&) override {}
  std::map<int64_t, Value> answers;
};

// Runs a SimStation directly, with one seat attached, no traffic and a clock moved by hand. `ask`
// sends a command and returns its answer, and `later` moves time and runs what has come due.
struct Station {
  Station() : clock(std::make_shared<ManualClock>(kStart)) {
    SimOptions o;
    o.traffic = false;
    o.multi_operator = true;
    o.clock = clock;
    o.log = [](const std::string&) {};
    sim = std::make_unique<SimStation>(o);
    session = sim->attach(seat);
  }
  // Detaches while `seat` still exists, since it is declared after `sim` and so destroyed before
  // it.
  ~Station() { sim->detach(session); }
  Value ask(const std::string& cmd, const Value& params = Value::object()) {
    sim->command(session, ++id, cmd, params);
    // The answer has to be there when `command` returns; otherwise this gives a null value.
    return seat.answers[id];
  }
  void later(int64_t ms) {
    clock->advance(ms);
    sim->run_due();
  }
  // One line of each link holding `words`, a second apart.
  void lines_on_every_link(const std::string& words) {
    // The order is air, internet room, MeshCore, seat. With a second between them their times
    // differ, so a search that puts the newest first returns them in reverse.
    sim->heard(Value{{"type", "line"}, {"from", "K1ABC"}, {"to", "0CQCQCQ"}, {"text", words}});
    later(1000);
    // The words "room: ", "mesh " and "seat " set before the text tell the four copies of one
    // round apart.
    ask("chat_post", Value{{"channel", "cq"}, {"text", "room: " + words}});
    later(1000);
    Value contacts = ask("get_meshcore_contacts");
    std::string key = text(records(contacts, "contacts").at(0), "public_key");
    // The first 12 characters of the public key are enough to name the contact.
    ask("send_meshcore_text", Value{{"contact", key.substr(0, 12)}, {"text", "mesh " + words}});
    later(1000);
    ask("send_station_chat", Value{{"text", "seat " + words}});
    later(1000);
  }
  std::shared_ptr<ManualClock> clock;
  std::unique_ptr<SimStation> sim;
  Recorder seat;
  int64_t session = 0;
  int64_t id = 0;
};

std::vector<std::string> links_of(const Value& answer) {
  std::vector<std::string> out;
  for (const Value& r : records(answer, "results")) out.push_back(text(r, "link"));
  return out;
}

TEST(StationSearch, FindsTheLinesOfEveryLinkNewestFirst) {
  Station st;
  st.lines_on_every_link("antenna tuner");
  // Newer lines that do not match, to show that the search selects by text and does not just
  // return the latest.
  st.lines_on_every_link("other words");
  // The capital letter is deliberate: the lines hold "antenna", so case must not matter.
  Value a = st.ask("search_messages", Value{{"text", "Antenna"}});
  ASSERT_FALSE(a.contains("error")) << a.dump();
  EXPECT_EQ(links_of(a), (std::vector<std::string>{"seat", "mc", "inet", "air"}));
  EXPECT_FALSE(flag(a, "more"));
  std::map<std::string, Value> by_link;
  // Nothing is overwritten here, since the check above found each link exactly once.
  for (const Value& r : records(a, "results")) by_link[text(r, "link")] = r;
  // Each row reads as that link's own read gives it, with the words as `text`.
  EXPECT_EQ(text(record(by_link["air"], "row"), "text"), "antenna tuner");
  EXPECT_EQ(text(record(by_link["air"], "row"), "sender"), "K1ABC");
  EXPECT_FALSE(record(by_link["air"], "row").contains("body"));
  EXPECT_EQ(text(by_link["inet"], "channel"), "cq");
  EXPECT_EQ(text(record(by_link["mc"], "row"), "kind"), "direct");
  EXPECT_EQ(whole(by_link["seat"], "id"), whole(record(by_link["seat"], "row"), "ms"));
  for (const auto& [link, r] : by_link) EXPECT_GE(whole(r, "time_ms"), kStart) << link;
  // A sender is found as well as words.
  EXPECT_EQ(links_of(st.ask("search_messages", Value{{"text", "k1abc"}})),
            (std::vector<std::string>{"air", "air"}));
}

TEST(StationSearch, AnAirLineIsTheRowTheLinksOwnReadGivesWithItsWordsAsText) {
  Station st;
  // Our line to a station never heard comes to wait for it, with a deadline and a note.
  ASSERT_FALSE(st.ask("send_chat", Value{{"to", "K9ZZZ"}, {"text", "anyone near the lake"}})
                   .contains("error"));
  Value read;
  // Waits up to 90 simulated seconds, one at a time, for the newest message to reach the mark. If
  // it never does, the check after the loop fails and prints the last row.
  for (int s = 0; s < 90 && text(read, "mark") != "relay_wait"; ++s) {
    st.later(1000);
    read = records(st.ask("get_messages", Value{{"limit", 1}}), "messages").at(0);
  }
  ASSERT_EQ(text(read, "mark"), "relay_wait") << read.dump();
  // Without these fields the comparison at the end would pass and prove nothing about them.
  ASSERT_TRUE(read.contains("kept_for_ms") && read.contains("note")) << read.dump();
  Value found = st.ask("search_messages", Value{{"text", "near the lake"}});
  ASSERT_EQ(records(found, "results").size(), 1u) << found.dump();
  Value row = record(records(found, "results").at(0), "row");
  EXPECT_EQ(text(row, "text"), "anyone near the lake");
  EXPECT_FALSE(row.contains("body_b64"));
  // `text` is the one field the search adds. With it removed the rows must be equal, `kept_for_ms`
  // included, because the clock has not moved between the two reads.
  row.erase("text");
  EXPECT_EQ(row, read);
}

TEST(StationSearch, KeepsToItsLimitAndSaysThereIsMore) {
  Station st;
  // Five rounds on four links make 20 matching lines.
  for (int i = 0; i < 5; ++i) st.lines_on_every_link("net tonight " + std::to_string(i));
  Value a = st.ask("search_messages", Value{{"text", "tonight"}, {"limit", 3}});
  ASSERT_EQ(records(a, "results").size(), 3u);
  EXPECT_TRUE(flag(a, "more"));
  // The newest three: the last round's seat, MeshCore and room lines.
  EXPECT_EQ(links_of(a), (std::vector<std::string>{"seat", "mc", "inet"}));
  Value all = st.ask("search_messages", Value{{"text", "tonight"}, {"limit", 200}});
  // All 20 fit under the limit of 200, so nothing more is reported.
  EXPECT_EQ(records(all, "results").size(), 20u);
  EXPECT_FALSE(flag(all, "more"));
}

TEST(StationSearch, WildcardsInTheTextMatchOnlyThemselves) {
  Station st;
  // The lines come in pairs that a wildcard would confuse: as a pattern "0% c" would also match
  // "1000 copy", and "a_b" would match "axb test".
  st.lines_on_every_link("100% copy");
  st.lines_on_every_link("1000 copy");
  st.lines_on_every_link("a_b test");
  st.lines_on_every_link("axb test");
  st.lines_on_every_link("back\\slash");
  auto found = [&](const std::string& t) {
    // A set of distinct texts; one round adds four, because the words set before them differ.
    std::set<std::string> texts;
    for (const Value& r : records(st.ask("search_messages", Value{{"text", t}}), "results"))
      texts.insert(text(record(r, "row"), "text"));
    return texts;
  };
  EXPECT_EQ(found("0% c"), (std::set<std::string>{"100% copy", "room: 100% copy", "mesh 100% copy",
                                                  "seat 100% copy"}));
  EXPECT_EQ(found("a_b").size(), 4u);
  EXPECT_EQ(found("a_b").count("axb test"), 0u);
  // The text is k, one backslash and s. The backslash has to match itself and must not act as an
  // escape.
  EXPECT_EQ(found("k\\s").size(), 4u);
  // Read as wildcards this would match every line; read literally it matches none.
  EXPECT_TRUE(found("%%%").empty());
  // A quote is a text like any other.
  EXPECT_TRUE(found("'; DROP TABLE air_lines; --").empty());
  // Two of the rounds hold "copy", with four texts each.
  EXPECT_EQ(found("copy").size(), 8u);
}

TEST(StationSearch, RefusesAShortOrBadText) {
  Station st;
  struct Case {
    Value params;
    std::string error;
  };
  // The lower bound counts characters after outer spaces are cut: "  ab  " is too short, and so
  // are two accented letters that take four bytes. The upper bound counts bytes, so 65 letters are
  // one too many.
  const Case cases[] = {
      {Value{{"text", "ab"}}, "`text` needs at least 3 characters"},
      {Value{{"text", "  ab  "}}, "`text` needs at least 3 characters"},
      {Value{{"text", "\xc3\xa9\xc3\xa9"}}, "`text` needs at least 3 characters"},
      {Value{{"text", ""}}, "`text` is empty"},
      {Value::object(), "`text` must be a text"},
      {Value{{"text", std::string(65, 'a')}}, "`text` holds at most 64 bytes"},
      {Value{{"text", "abc"}, {"limit", 0}}, "`limit` must be 1 to 200"},
      {Value{{"text", "abc"}, {"limit", 201}}, "`limit` must be 1 to 200"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(text(st.ask("search_messages", c.params), "error"), c.error) << c.params.dump();
  // Three accented letters, six bytes, are long enough to be searched for, though no line holds
  // them.
  EXPECT_TRUE(
      records(st.ask("search_messages", Value{{"text", "\xc3\xa9\xc3\xa9\xc3\xa9"}}), "results")
          .empty());
}

}  // namespace
}  // namespace pellix::station
