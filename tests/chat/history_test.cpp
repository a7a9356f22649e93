// The history's rules: the words a search takes, the station's answer grouped by thread,
// and the export as plain text and JSON Lines read back line by line.
#include <gtest/gtest.h>

#include <sstream>

#include "history.h"

namespace {

using pellix::Value;
namespace history = pellix::chat::history;
namespace threads = pellix::chat::threads;

const std::string BOARD = "a1b2c3d4e5f6" + std::string(52, '0');
// A double holds whole numbers exactly up to 2^53, far above this, so sums such as T0 + 3723000
// lose nothing.
constexpr double T0 = 1767225600000;  // 2026-01-01 00:00:00 UTC

// The channel sits beside the row, not in it, and is set just for hits that have one. The internet
// hit needs it, as its row does not say which room it came from.
Value hit(const std::string& link, int64_t id, double ms, Value row, std::string channel = "") {
  Value r{{"link", link}, {"id", id}, {"time_ms", ms}, {"row", row}};
  if (!channel.empty()) r["channel"] = channel;
  return r;
}

// getline keeps blank lines in the middle but adds no entry for a newline at the end: "a\n\nb\n"
// gives three entries.
std::vector<std::string> split_lines(const std::string& text) {
  std::vector<std::string> out;
  std::istringstream in(text);
  for (std::string l; std::getline(in, l);) out.push_back(l);
  return out;
}

// The limits are 3 to 64 characters, counted after trimming and not in bytes. The space inside "a
// b" counts, so it passes. Refused words still come back trimmed and are not cut to fit: 65 stay
// 65.
TEST(History, SearchWordsAreTrimmedAndBounded) {
  struct Case {
    std::string typed, text;
    bool ok;
  } cases[] = {
      {"ant", "ant", true},
      {"  ant  ", "ant", true},
      {"an", "an", false},
      {" a b ", "a b", true},
      {"\xc3\xa9\xc3\xa9", "\xc3\xa9\xc3\xa9", false},  // two characters in four bytes
      {std::string(64, 'x'), std::string(64, 'x'), true},
      {std::string(65, 'x'), std::string(65, 'x'), false},
  };
  for (const Case& c : cases) {
    history::Words w = history::search_words(c.typed);
    EXPECT_EQ(w.text, c.text) << c.typed;
    EXPECT_EQ(w.refusal.empty(), c.ok) << c.typed;
  }
  EXPECT_EQ(history::search_words("ab").refusal, "Type at least 3 characters to search.");
}

// Of seven hits five count: the hidden channel and the unknown link "fax" drop out. Groups stand
// in the order of their newest line, so K1ABC's, with lines at 4 s and 1 s, comes before the
// internet room at 3 s.
TEST(History, FoundLinesAreGroupedByTheThreadTheyOpenIn) {
  Value answer{
      {"results",
       {hit("seat", T0 + 5000, T0 + 5000,
            {{"from", "N0CALL seat 2"},
             {"ms", T0 + 5000},
             {"text", "net at eight"},
             {"client_id", 2}}),
        hit("air", 7, T0 + 4000,
            {{"id", 7},
             {"sender", "K1ABC"},
             {"receiver", "N0CALL"},
             {"text", "net? yes"},
             {"arrived_ms", T0 + 4000}}),
        hit("inet", 12, T0 + 3000,
            {{"seq", 12}, {"from", "W3CALL"}, {"ts_ms", T0 + 3000}, {"text", "the net is on"}},
            "DX"),
        hit("mc", 3, T0 + 2000,
            {{"id", 3},
             {"board", BOARD},
             {"kind", "channel"},
             {"channel_secret", std::string(threads::kPublicSecret)},
             {"sender_name", "Alice"},
             {"text", "net"},
             {"rx_ms", T0 + 2000}}),
        hit("air", 5, T0 + 1000,
            {{"id", 5},
             {"sender", "K1ABC"},
             {"receiver", "N0CALL"},
             {"text", "old net"},
             {"arrived_ms", T0 + 1000}}),
        hit("mc", 9, T0 + 500,
            {{"id", 9},
             {"board", BOARD},
             {"kind", "channel"},
             {"channel_secret", "ff"},
             {"text", "hidden channel"},
             {"rx_ms", T0 + 500}}),
        hit("fax", 1, T0, {{"text", "no such link"}})}},
      {"more", true}};
  threads::Context ctx{.me = "N0CALL", .session = 2};
  // Public's key begins with this same text and is still listed, so hiding must not work by
  // prefix.
  threads::Keys hidden{"mc:a1b2c3d4e5f6:#"};
  history::Found f = history::found(answer, "net", ctx, hidden);
  EXPECT_TRUE(f.more);
  EXPECT_EQ(f.count, 5u);
  std::vector<std::string> keys;
  for (const auto& g : f.groups) keys.push_back(g.thread);
  EXPECT_EQ(keys,
            (std::vector<std::string>{"seat", "air:@K1ABC", "inet:#dx",
                                      "mc:a1b2c3d4e5f6:#" + std::string(threads::kPublicSecret)}));
  // A line to us opens in its direct thread; both of that thread's lines are there, newest
  // first, with their ids.
  ASSERT_EQ(f.groups[1].lines.size(), 2u);
  EXPECT_EQ(f.groups[1].lines[0].id, 7);
  EXPECT_EQ(f.groups[1].lines[1].id, 5);
  EXPECT_TRUE(f.groups[0].lines[0].mine);  // our own seat by the session
  EXPECT_EQ(f.groups[2].lines[0].channel, "dx");
  EXPECT_TRUE(history::found(Value::object(), "net", ctx, {}).groups.empty());
  EXPECT_TRUE(history::found(Value{{"results", "bad"}}, "net", ctx, {}).groups.empty());
}

// 3723000 ms is 1 h, 2 min and 3 s. Zero, negative and far too large times are not turned into
// dates. In file names, letters become small, a run of other characters becomes one hyphen, and
// none is left at the ends. "..." leaves nothing, so "chat" stands in, and 90 letters are cut to
// 40.
TEST(History, UtcTimesAndFileNames) {
  EXPECT_EQ(history::utc(T0 + 3723000), "2026-01-01 01:02:03Z");
  for (double bad : {0.0, -1.0, 1e18}) EXPECT_EQ(history::utc(bad), "") << bad;
  struct Case {
    std::string what, name;
  } cases[] = {
      {"Radio \xc2\xb7 Everyone", "chat-radio-everyone-20260101-010203.txt"},
      {"../../etc/passwd", "chat-etc-passwd-20260101-010203.txt"},
      {"...", "chat-chat-20260101-010203.txt"},
      {std::string(90, 'a'), "chat-" + std::string(40, 'a') + "-20260101-010203.txt"},
  };
  for (const Case& c : cases) EXPECT_EQ(history::file_name(c.what, T0 + 3723000, "txt"), c.name);
}

struct Export : ::testing::Test {
  Export() {
    threads::Line ours;
    ours.link = "air";
    ours.mine = true;
    ours.from = "N0CALL";
    ours.to = "K1ABC";
    // The line break is there on purpose: plain text turns it into a space to keep one line per
    // message, while JSON Lines must give it back unchanged.
    ours.text = "see you\non 40";
    ours.mark = "acked";
    ours.time_ms = T0 + 60000;
    threads::Line heard;
    heard.link = "air";
    heard.from = "K1ABC";
    heard.to = "N0CALL";
    heard.text = "73 \"old\" friend";
    heard.time_ms = T0 + 120000;
    threads::Line mesh;
    // This line gets no time_ms, which is what makes the exports treat its time as unknown.
    mesh.link = "mc";
    mesh.mine = true;
    mesh.from = "Base";
    mesh.text = "on the way";
    mesh.state = "failed";
    mesh.error = "no route";
    lines = {ours, heard, mesh};
    // Entries point into lines, so lines must be filled first and not grow, shrink or be
    // reassigned afterwards, or the pointers would dangle.
    entries = {{&lines[0], "air:@K1ABC", "Radio \xc2\xb7 K1ABC"},
               {&lines[1], "air:@K1ABC", "Radio \xc2\xb7 K1ABC"},
               {&lines[2], "mc:a1b2c3d4e5f6:@00ff00ff00ff", "MeshCore \xc2\xb7 Alice"}};
  }
  std::vector<threads::Line> lines;
  std::vector<history::Entry> entries;
};

// A time takes 20 characters and two spaces; "unknown time" is padded with ten spaces to the same
// 22, so the names line up. The mesh line of ours shows the call passed in, not its own "Base",
// and has no arrow because it names no receiver. The marks are put in words: acked is delivered,
// failed is not sent.
TEST_F(Export, PlainTextHasOneLinePerMessageUnderItsThread) {
  std::vector<std::string> got = split_lines(history::as_text(entries, "N0CALL", "All chats"));
  std::vector<std::string> want = {
      "All chats",
      "",
      "== Radio \xc2\xb7 K1ABC ==",
      "2026-01-01 00:01:00Z  N0CALL -> K1ABC: see you on 40  [delivered]",
      "2026-01-01 00:02:00Z  K1ABC -> N0CALL: 73 \"old\" friend  [received]",
      "",
      "== MeshCore \xc2\xb7 Alice ==",
      "unknown time          N0CALL: on the way  [not sent]",
  };
  EXPECT_EQ(got, want);
}

TEST_F(Export, JsonLinesReadBackAsTheLines) {
  std::vector<std::string> got = split_lines(history::as_jsonl(entries, ""));
  // Three entries must give exactly three lines although one text holds a line break: JSON writes
  // it as an escape, so it cannot split the record.
  ASSERT_EQ(got.size(), 3u);
  std::vector<Value> recs;
  for (const std::string& l : got) {
    auto v = pellix::parse(l);
    ASSERT_TRUE(v && v->is_object()) << l;
    recs.push_back(*v);
  }
  // The whole record is compared, so a field added, renamed or missing fails here. The later
  // records are checked only where they differ in kind.
  EXPECT_EQ(recs[0], (Value{{"time_utc", "2026-01-01 00:01:00Z"},
                            {"time_ms", static_cast<int64_t>(T0 + 60000)},
                            {"link", "air"},
                            {"thread", "air:@K1ABC"},
                            {"thread_label", "Radio \xc2\xb7 K1ABC"},
                            {"from", "You"},
                            {"to", "K1ABC"},
                            {"text", "see you\non 40"},
                            {"mine", true},
                            {"delivery", "delivered"}}));
  EXPECT_EQ(pellix::text(recs[1], "text"), "73 \"old\" friend");
  EXPECT_EQ(pellix::text(recs[1], "delivery"), "received");
  EXPECT_EQ(pellix::text(recs[2], "time_utc"), "");
  EXPECT_EQ(pellix::text(recs[2], "delivery"), "not sent");
  EXPECT_EQ(pellix::text(recs[2], "link"), "mc");
}

}  // namespace
