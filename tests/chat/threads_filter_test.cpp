// The line filter, the search over threads, archiving and inks.
#include <gtest/gtest.h>

#include "threads.h"

namespace threads = pellix::chat::threads;
using threads::Line;
using threads::Thread;

namespace {

Line line(const char* from, const char* to, const char* text, double t, bool mine = false) {
  Line l;
  l.link = "air";
  l.from = from;
  l.to = to;
  l.text = text;
  l.time_ms = t;
  l.mine = mine;
  return l;
}

// Equals 2 hours 46 minutes 40 seconds in milliseconds, so an age of 9e6 still leaves a positive
// time of 1,000,000.
const double NOW = 10'000'000;

}  // namespace

TEST(Shows, Ranges) {
  threads::Filter f;
  threads::Marks marks;
  // The limit itself is inside the range: at range 2 an age of 900,000 ms is shown and 900,001 is
  // not.
  struct Case {
    int64_t range;
    double age;
    bool shown;
  } cases[] = {
      {2, 15 * 60000 + 1, false},
      {2, 15 * 60000, true},
      {3, 3600001, false},
      {5, 86400000, true},
      {1, 9e6, true},
      {0, 9e6, true},
      {6, 9e6, true},  // outside 1 to 5: no limit
  };
  for (const Case& c : cases) {
    f.range = c.range;
    EXPECT_EQ(threads::shows(line("W1AW", "", "x", NOW - c.age), f, marks, NOW), c.shown)
        << c.range << " " << c.age;
  }
  f.range = 2;
  // A time of 0 means the line has no known time, so the range doesn't hide it, although its
  // computed age of 10,000,000 ms is far over 15 minutes.
  EXPECT_TRUE(threads::shows(line("W1AW", "", "x", 0), f, marks, NOW));
}

TEST(Shows, StationsAndWords) {
  threads::Marks marks;
  threads::Filter f;
  // One entry matching is enough, letter case is ignored and either end of the line may match:
  // W1AW-2 passes as sender despite its suffix, and k1abc passes as receiver of our own line.
  f.station = "w1aw, K1ABC";
  struct Case {
    Line line;
    bool shown;
  } cases[] = {
      {line("W1AW-2", "", "x", NOW), true},
      {line("N0CALL", "k1abc", "x", NOW, true), true},
      {line("VE3XYZ", "", "x", NOW), false},
  };
  for (const Case& c : cases)
    EXPECT_EQ(threads::shows(c.line, f, marks, NOW), c.shown) << c.line.from;
  // Separators alone leave no names, which must mean no station filter rather than a filter that
  // nothing can pass.
  f.station = " ,, ,\t";
  EXPECT_TRUE(threads::shows(line("VE3XYZ", "", "x", NOW), f, marks, NOW));
  f.station = "";
  f.text = "HELLO";
  EXPECT_TRUE(threads::shows(line("VE3XYZ", "", "well, hello there", NOW), f, marks, NOW));
  EXPECT_FALSE(threads::shows(line("VE3XYZ", "", "goodbye", NOW), f, marks, NOW));
}

TEST(Shows, MutesAndFavorites) {
  threads::Marks marks;
  // Both senders are muted in upper case while the lines carry lower case. Our own line stays
  // visible even so, because mutes don't apply to lines marked `mine`.
  marks.mute = {"N0CALL", "W1AW"};
  threads::Filter f;
  Line ours = line("n0call", "", "mine", NOW, true);
  Line heard = line("w1aw", "", "heard", NOW);
  EXPECT_TRUE(threads::shows(ours, f, marks, NOW));
  EXPECT_FALSE(threads::shows(heard, f, marks, NOW));
  // Favorites are keyed by the line's identity, and the presence of the key is what counts, so an
  // empty value will do. The mute still wins until it is cleared below.
  marks.fav[threads::ident(heard)] = {};
  f.favs_only = true;
  EXPECT_FALSE(threads::shows(heard, f, marks, NOW));
  marks.mute.clear();
  EXPECT_TRUE(threads::shows(heard, f, marks, NOW));
  // Being ours exempts a line from mutes but not from the favorites filter.
  EXPECT_FALSE(threads::shows(ours, f, marks, NOW));
}

TEST(FilterActive, AnyPartSet) {
  threads::Filter f;
  EXPECT_FALSE(threads::filter_active(f));
  f.range = 5;
  EXPECT_TRUE(threads::filter_active(f));
  // Resetting before each part makes sure that part alone turns the filter on.
  f = {};
  f.favs_only = true;
  EXPECT_TRUE(threads::filter_active(f));
  f = {};
  f.station = "x";
  EXPECT_TRUE(threads::filter_active(f));
}

namespace {

// Builds a list in which one line can feed two threads: the air line has both a room and a direct
// key, so its text is the last line of both. The mc record is reused, and its room is cleared
// before the second push so that each copy belongs to just one thread.
threads::ThreadList sample() {
  std::vector<Line> lines;
  Line mc;
  mc.link = "mc";
  mc.id = 1;
  mc.from = "Node";
  mc.text = "grid square FN42";
  mc.room = "mc:a1b2c3d4e5f6:#s1";
  lines.push_back(mc);
  mc.room.reset();
  mc.direct = "mc:a1b2c3d4e5f6:@ffeeddccbbaa";
  lines.push_back(mc);
  Line air = line("W1AW", "N0CALL", "qsl via bureau", 5000);
  air.id = 3;
  air.to_me = true;
  air.room = "air:0CQCQCQ";
  air.direct = "air:@W1AW";
  lines.push_back(air);
  // "inet:#cq" is passed as an open key with no line behind it, which gives a thread that can be
  // matched by its label but has no last line.
  return threads::threads(lines, {}, {"inet:#cq"}, {}, "N0CALL", {});
}

// The pointers lead into the thread list that was searched, so that list must outlive this call.
std::vector<std::string> keys(const std::vector<const Thread*>& list) {
  std::vector<std::string> out;
  for (const Thread* t : list) out.push_back(t->key);
  return out;
}

}  // namespace

TEST(Search, LabelAndLastLine) {
  auto tl = sample();
  // An empty query matches all threads; the size is compared with the list rather than a fixed
  // count.
  EXPECT_EQ(threads::search(tl.list, "", "").size(), tl.list.size());
  // None of the sample's texts contains this word, so the match comes from the threads' labels.
  EXPECT_EQ(keys(threads::search(tl.list, "MeshCore", "")),
            (std::vector<std::string>{"mc:a1b2c3d4e5f6:#s1", "mc:a1b2c3d4e5f6:@ffeeddccbbaa"}));
  EXPECT_EQ(keys(threads::search(tl.list, "Bureau", "")),
            (std::vector<std::string>{"air:0CQCQCQ", "air:@W1AW"}));
  // The last line is searched in its preview form, sender and colon included, without regard to
  // case.
  EXPECT_EQ(keys(threads::search(tl.list, "w1aw: qsl", "")),
            (std::vector<std::string>{"air:0CQCQCQ", "air:@W1AW"}));
  EXPECT_EQ(keys(threads::search(tl.list, "#cq", "")), (std::vector<std::string>{"inet:#cq"}));
  EXPECT_TRUE(threads::search(tl.list, "nothing like it", "").empty());
}

TEST(ArchiveSplit, NewerLineBringsItBack) {
  auto tl = sample();
  // The air line is at 5000. A direct thread returns when its last line is later than the archive
  // time, so an equal 5000 keeps it archived and 4999 below brings it back.
  threads::Archive archive = {{"air:@W1AW", 5000}, {"air:0CQCQCQ", 1e12}};
  auto split = threads::archive_split(tl.list, archive);
  ASSERT_EQ(split.archived.size(), 2u);
  EXPECT_EQ(split.archived[0].key, "air:0CQCQCQ");  // a room archived by hand stays hidden
  EXPECT_EQ(split.archived[1].key, "air:@W1AW");
  EXPECT_TRUE(split.back.empty());
  EXPECT_EQ(split.listed.size(), tl.list.size() - 2);

  archive["air:@W1AW"] = 4999;
  split = threads::archive_split(tl.list, archive);
  EXPECT_EQ(split.back, (std::vector<std::string>{"air:@W1AW"}));
  EXPECT_EQ(split.archived.size(), 1u);
  EXPECT_EQ(split.listed.size(), tl.list.size() - 1);

  EXPECT_TRUE(threads::archivable(*tl.find("air:@W1AW")));
  // Rooms are not offered for archiving, yet archive_split honors an entry for one, as the first
  // archived thread above shows.
  EXPECT_FALSE(threads::archivable(*tl.find("air:0CQCQCQ")));
  EXPECT_FALSE(threads::archivable(*tl.find("mc:a1b2c3d4e5f6:#s1")));
}

TEST(LineInk, ArchivedWinsOverKnown) {
  auto tl = sample();
  threads::Calls convs = threads::conversation_calls(tl.list);
  // The MeshCore direct thread adds nothing, since a contact prefix is not a callsign.
  EXPECT_EQ(convs, (threads::Calls{"W1AW"}));
  threads::Calls archived =
      threads::archived_calls({{"air:@k1abc", 1}, {"mc:a1b2c3d4e5f6:@ffeeddccbbaa", 1}});
  EXPECT_EQ(archived, (threads::Calls{"K1ABC"}));

  struct Case {
    Line line;
    std::string ink;
  } cases[] = {
      {line("w1aw", "", "x", 1), "known"},  {line("k1abc", "", "x", 1), "archived"},
      {line("VE3XYZ", "", "x", 1), ""},     {line("", "", "x", 1), ""},
      {line("W1AW", "", "x", 1, true), ""},
  };
  for (const Case& c : cases)
    EXPECT_EQ(threads::line_ink(&c.line, convs, archived), c.ink) << c.line.from;
  Line to_me = line("W1AW", "N0CALL", "x", 1);
  to_me.to_me = true;
  // A line addressed to us gets no ink even from a known station, just like the line sent by us in
  // the table.
  EXPECT_EQ(threads::line_ink(&to_me, convs, archived), "");
  // W1AW is now in both sets, which settles the order: archived is tested before known.
  archived.insert("W1AW");
  EXPECT_EQ(threads::line_ink(&cases[0].line, convs, archived), "archived");
  EXPECT_EQ(threads::line_ink(nullptr, convs, archived), "");
}

TEST(StationSets, OnlyOnAirDirectKeysWithACallsign) {
  struct Case {
    const char* key;
    const char* call;  // "" for none
  } cases[] = {
      {"air:@k1abc", "K1ABC"},
      {"air:@W1AW-7", "W1AW-7"},
      {"air:@", ""},  // no callsign follows
      {"air:0CQCQCQ", ""},
      {"air:0NET", ""},
      {"inet:#cq", ""},
      {"mc:a1b2c3d4e5f6:@ffeeddccbbaa", ""},
      {"seat", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.key);
    threads::Calls want;
    // Tests the first character, so the empty string in the table leaves the expected set empty.
    if (*c.call) want.insert(c.call);
    EXPECT_EQ(threads::archived_calls({{c.key, 1}}), want);
    // With no lines, the thread exists because its key is open. That runs conversation_calls over
    // the same keys as archived_calls, and both must agree.
    auto tl = threads::threads(std::vector<Line>{}, {}, {c.key}, {}, "N0CALL", {});
    EXPECT_EQ(threads::conversation_calls(tl.list), want);
  }
}
