// Threads, names, unread counts, news, the divider and what the store keeps.
#include <gtest/gtest.h>

#include "threads.h"

namespace threads = pellix::chat::threads;
using threads::Line;
using threads::Thread;

namespace {

const std::string MC = "mc:a1b2c3d4e5f6";
const std::string PUBLIC_ROOM = MC + ":#8b3387e9c5cdea6ac9e5edbaa115cd72";

Line air(int64_t id, double t, const char* from, const char* to, bool mine = false,
         const char* me = "N0CALL") {
  pellix::Value row = {{"id", id},       {"arrived_ms", t},
                       {"sender", from}, {"receiver", to},
                       {"mine", mine},   {"text", "words " + std::to_string(id)}};
  return threads::from_air(row, me, t);
}

Line in_room(const std::string& room, int64_t id, double t, const char* from = "W1AW") {
  Line l;
  l.link = room.rfind("mc:", 0) == 0 ? "mc" : room.rfind("inet:", 0) == 0 ? "inet" : "air";
  l.id = id;
  l.time_ms = t;
  l.from = from;
  l.room = room;
  return l;
}

std::vector<std::string> keys(const threads::ThreadList& tl) {
  std::vector<std::string> out;
  for (const Thread& t : tl.list) out.push_back(t.key);
  return out;
}

threads::ThreadList make(std::vector<Line> lines, threads::Seen seen = {},
                         threads::Keys pinned = {}, threads::Names names = {},
                         threads::Calls mute = {}) {
  return threads::threads(std::move(lines), seen, pinned, names, "N0CALL", mute);
}

}  // namespace

TEST(Threads, ALineToUsCountsInTheDirectThreadOnly) {
  auto tl = make({air(1, 1000, "W1AW", "N0CALL")});
  ASSERT_EQ(keys(tl), (std::vector<std::string>{"air:0CQCQCQ", "air:@W1AW"}));
  EXPECT_EQ(tl.find("air:0CQCQCQ")->lines.size(), 1u);
  EXPECT_EQ(tl.find("air:0CQCQCQ")->unread, 0);
  EXPECT_EQ(tl.find("air:@W1AW")->unread, 1);
  EXPECT_EQ(threads::unread_total(tl.list), 1);
}

TEST(Threads, MutedAndOwnLinesNeverCount) {
  auto tl =
      make({air(1, 1000, "k1abc", ""), air(2, 2000, "N0CALL", "", true), air(3, 3000, "W1AW", "")},
           {}, {}, {}, {"K1ABC"});
  const Thread* room = tl.find("air:0CQCQCQ");
  EXPECT_EQ(room->lines.size(), 3u);
  EXPECT_EQ(room->unread, 1);
  EXPECT_EQ(room->top_id, 3);
  // and the seen marker
  tl = make({air(1, 1000, "W1AW", ""), air(2, 2000, "W1AW", "")}, {{"air:0CQCQCQ", 1}});
  EXPECT_EQ(tl.find("air:0CQCQCQ")->unread, 1);
  EXPECT_EQ(tl.find("air:0CQCQCQ")->seen, 1);
}

// Mutes are callsigns in upper case; the sender is compared in upper case with each of
// them, for a short list of mutes and a long one alike.
TEST(Threads, MutesCompareTheSameForEveryNumberOfMutes) {
  struct Case {
    const char* from;
    const char* mute;
    bool muted;
  } cases[] = {
      {"k1abc", "K1ABC", true},
      {"K1ABC", "K1ABC", true},
      {"K1ABC", "k1abc", false},  // not a mute as the applet keeps them
      {"K1ABC-2", "K1ABC", false},
  };
  for (const Case& c : cases) {
    for (size_t others : {size_t{0}, size_t{8}, size_t{20}}) {
      SCOPED_TRACE(std::string(c.from) + " / " + c.mute + " with " + std::to_string(others));
      threads::Calls mute = {c.mute};
      for (size_t i = 0; i < others; ++i) mute.insert("W" + std::to_string(i) + "ZZ");
      auto tl = make({air(1, 1000, c.from, "")}, {}, {}, {}, mute);
      EXPECT_EQ(tl.find("air:0CQCQCQ")->unread, c.muted ? 0 : 1);
      EXPECT_EQ(threads::counts("room", *tl.find("air:0CQCQCQ")->lines[0], 0, mute), !c.muted);
    }
  }
}

TEST(Threads, ListOrder) {
  std::vector<Line> lines = {
      air(1, 5000, "W1AW", "N0CALL"),     // direct W1AW, newest
      air(2, 1000, "K1ABC", "N0CALL"),    // direct K1ABC
      in_room("inet:#cq", 3, 100),        //
      in_room(MC + ":#s2", 4, 100),       // slot 2
      in_room(MC + ":#s9", 5, 100, "x"),  // no order
      in_room(PUBLIC_ROOM, 6, 100),       // slot 0
  };
  threads::Names names;
  names.order = {{MC + ":#s2", 2}, {PUBLIC_ROOM, 0}};
  names.channels = {
      {"s2", "Alpha"}, {"s9", "Aardvark"}, {"8b3387e9c5cdea6ac9e5edbaa115cd72", "Zulu"}};
  auto tl = make(lines, {}, {"seat", "air:0ARES", "air:@ZZ1ZZ", "air:@AA1AA"}, names);
  EXPECT_EQ(keys(tl), (std::vector<std::string>{"air:0CQCQCQ", "air:0ARES", "inet:#cq", PUBLIC_ROOM,
                                                MC + ":#s2", MC + ":#s9", "seat", "air:@W1AW",
                                                "air:@K1ABC", "air:@AA1AA", "air:@ZZ1ZZ"}));
  const Thread* net = tl.find("air:0ARES");
  EXPECT_EQ(net->last_ms, 0);
  EXPECT_TRUE(net->lines.empty());
  EXPECT_EQ(net->title, "Net ARES");
  EXPECT_EQ(net->icon, "net");
  EXPECT_EQ(tl.find(PUBLIC_ROOM)->order, 0);
  EXPECT_EQ(tl.index.at("seat"), 6u);
}

TEST(Threads, RoomsThatTieEndWithTheKey) {
  // Two channels of the same name without slots: only the key orders them.
  threads::Names names;
  names.channels = {{"s3", "Ops"}, {"s4", "ops"}};
  std::vector<Line> lines = {in_room(MC + ":#s4", 1, 10), in_room(MC + ":#s3", 2, 20)};
  auto a = make(lines, {}, {}, names);
  std::swap(lines[0], lines[1]);
  auto b = make(lines, {}, {}, names);
  EXPECT_EQ(keys(a), (std::vector<std::string>{MC + ":#s3", MC + ":#s4"}));
  EXPECT_EQ(keys(a), keys(b));
}

TEST(Threads, LinesByTimeThenId) {
  auto tl = make({air(9, 2000, "W1AW", ""), air(7, 1000, "W1AW", ""), air(8, 1000, "W1AW", "")});
  const Thread* t = tl.find("air:0CQCQCQ");
  EXPECT_EQ(t->lines[0]->id, 7);
  EXPECT_EQ(t->lines[1]->id, 8);
  EXPECT_EQ(t->last->id, 9);
  EXPECT_EQ(t->last_ms, 2000);
  // the thread keeps its lines alive by itself
  Thread copy = *t;
  tl = {};
  EXPECT_EQ(copy.last->id, 9);
}

TEST(Threads, TitlesAndLabels) {
  Line named = in_room(MC + ":@ffeeddccbbaa", 1, 10, "Ann's radio");
  named.direct = named.room;
  named.room.reset();
  Line bare = named;
  bare.direct = MC + ":@112233445566";
  bare.from = "112233445566";
  Line channel = in_room(MC + ":#s5", 3, 10);
  channel.channel_name = "Backroom";

  auto tl = make({named, bare, channel, in_room("inet:#cq", 4, 10)}, {},
                 {"seat", MC + ":#s7", "air:0CQCQCQ"});
  struct Case {
    std::string key, title, label, icon;
  } cases[] = {
      {MC + ":@ffeeddccbbaa", "Ann's radio", "MeshCore \xc2\xb7 Ann's radio", "mesh"},
      {MC + ":@112233445566", "112233445566", "MeshCore \xc2\xb7 112233445566", "mesh"},
      {MC + ":#s5", "Backroom", "MeshCore \xc2\xb7 Backroom", "mesh"},
      {MC + ":#s7", "MeshCore channel", "MeshCore \xc2\xb7 MeshCore channel", "mesh"},
      {"inet:#cq", "#cq", "Internet \xc2\xb7 #cq", "internet"},
      {"seat", "Seats", "Seats", "people"},
      {"air:0CQCQCQ", "Everyone", "Radio \xc2\xb7 Everyone", "radio"},
  };
  for (const Case& c : cases) {
    const Thread* t = tl.find(c.key);
    ASSERT_TRUE(t) << c.key;
    EXPECT_EQ(t->title, c.title);
    EXPECT_EQ(t->label, c.label);
    EXPECT_EQ(t->icon, c.icon) << c.key;
  }
  threads::Names names;
  names.contacts = {{"ffeeddccbbaa", "Ann"}};
  names.channels = {{"s5", "Board name"}};
  tl = make({named, channel}, {}, {}, names);
  EXPECT_EQ(tl.find(MC + ":@ffeeddccbbaa")->title, "Ann");
  EXPECT_EQ(tl.find(MC + ":#s5")->title, "Board name");

  EXPECT_EQ(threads::label(threads::describe("air:@W1AW")), "Radio \xc2\xb7 W1AW");
  EXPECT_EQ(threads::label(threads::describe("odd")), "odd");
  EXPECT_EQ(threads::icon_of(threads::describe("odd")), "chat");
  EXPECT_EQ(threads::link_name(threads::describe("odd")), "");
}

TEST(News, PrimedOnceThenOneItemPerThread) {
  threads::Told told;
  auto tl = make({air(1, 1000, "W1AW", ""), air(2, 2000, "W1AW", "N0CALL")});
  EXPECT_TRUE(threads::news(tl.list, told, false, {}).empty());
  EXPECT_EQ(told["air:0CQCQCQ"], 2);
  EXPECT_EQ(told["air:@W1AW"], 2);

  // a newer line in the room, and a new thread with an unread line
  tl = make({air(1, 1000, "W1AW", ""), air(2, 2000, "W1AW", "N0CALL"), air(3, 3000, "K1ABC", ""),
             air(4, 3500, "K1ABC", ""), air(5, 4000, "VE3XYZ", "N0CALL")});
  auto items = threads::news(tl.list, told, true, {});
  ASSERT_EQ(items.size(), 2u);
  EXPECT_EQ(items[0].key, "air:0CQCQCQ");
  EXPECT_EQ(items[0].title, "Radio \xc2\xb7 Everyone");
  EXPECT_EQ(items[0].line.id, 4);
  EXPECT_EQ(items[1].key, "air:@VE3XYZ");
  EXPECT_EQ(items[1].line.id, 5);
  EXPECT_EQ(told["air:0CQCQCQ"], 5);
  EXPECT_TRUE(threads::news(tl.list, told, true, {}).empty());
}

TEST(News, NewestByIdNotByTime) {
  threads::Told told = {{"air:0CQCQCQ", 10}};
  // id 12 was placed at its writing time, above id 11
  auto tl = make({air(12, 1000, "W1AW", ""), air(11, 2000, "K1ABC", "")});
  auto items = threads::news(tl.list, told, true, {});
  ASSERT_EQ(items.size(), 1u);
  EXPECT_EQ(items[0].line.id, 12);
  // a muted sender makes no news
  told = {{"air:0CQCQCQ", 10}};
  EXPECT_TRUE(threads::news(tl.list, told, true, {"W1AW", "K1ABC"}).empty());
}

TEST(FirstUnread, DividerWalk) {
  struct Case {
    std::vector<std::pair<int64_t, double>> lines;  // id, time
    int64_t seen;
    std::optional<size_t> at;
  } cases[] = {
      {{{50, 1}, {40, 2}, {41, 3}}, 41, std::nullopt},  // read lines below the late one
      {{{40, 1}, {41, 2}, {50, 3}}, 41, 2},
      {{{40, 1}, {41, 2}}, 0, 0},
      {{{40, 1}, {41, 2}}, 41, std::nullopt},
      {{}, 0, std::nullopt},
  };
  for (const Case& c : cases) {
    std::vector<Line> lines;
    for (auto [id, t] : c.lines) lines.push_back(air(id, t, "W1AW", ""));
    auto tl = make(lines, {}, {"air:0CQCQCQ"});
    EXPECT_EQ(threads::first_unread(*tl.find("air:0CQCQCQ"), c.seen), c.at);
  }
  // our own line and a line to us (in the room) leave the divider where it is
  auto tl =
      make({air(40, 1, "W1AW", ""), air(41, 2, "N0CALL", "", true), air(30, 3, "K1ABC", "N0CALL")});
  EXPECT_EQ(threads::first_unread(*tl.find("air:0CQCQCQ"), 35), 0u);
}

TEST(OwnLines, NeedsMeAndRowMark) {
  Line failed = air(1, 1000, "N0CALL", "W1AW", true);
  failed.mark = "failed";
  Line sending = air(2, 2000, "N0CALL", "W1AW", true);
  sending.mark = "queued";
  Line to_room = air(3, 3000, "N0CALL", "", true);
  to_room.mark = "gave_up";
  auto tl = make({failed, sending, to_room});
  const Thread& direct = *tl.find("air:@W1AW");
  const Thread& room = *tl.find("air:0CQCQCQ");
  threads::Ended seen;
  EXPECT_EQ(threads::needs_me(direct, seen), 1);
  EXPECT_EQ(threads::needs_me(room, seen), 1);  // only its own line to the room
  EXPECT_EQ(threads::ends_to_see(direct, seen), (std::vector<std::string>{"air:1"}));
  EXPECT_EQ(threads::still_sending(direct), 1);
  EXPECT_EQ(threads::still_sending(room), 0);
  EXPECT_EQ(threads::needs_me_total(tl.list, seen), 2);
  EXPECT_EQ(threads::needs_me_total(tl.list, seen, std::string_view("air:@W1AW")), 1);

  auto m = threads::row_mark(direct, seen, std::nullopt, {});
  ASSERT_TRUE(m);
  EXPECT_EQ(m->label, "not sent");
  EXPECT_EQ(tone_name(m->tone), "alert");
  // once seen: the newest own line, which is still working
  seen["air:1"] = 5;
  m = threads::row_mark(direct, seen, std::nullopt, {});
  ASSERT_TRUE(m);
  EXPECT_EQ(m->label, "waiting");
  EXPECT_EQ(tone_name(m->tone), "muted");
  EXPECT_EQ(threads::needs_me(direct, seen), 0);
}

TEST(OwnLines, RowMarkOfAnEndedLineOnlyWhenLast) {
  Line acked = air(1, 1000, "N0CALL", "W1AW", true);
  acked.mark = "acked";
  auto tl = make({acked});
  EXPECT_EQ(threads::row_mark(*tl.find("air:@W1AW"), {}, std::nullopt, {})->label, "delivered");
  tl = make({acked, air(2, 2000, "W1AW", "N0CALL")});
  EXPECT_FALSE(threads::row_mark(*tl.find("air:@W1AW"), {}, std::nullopt, {}));
}

TEST(TrimList, UnreadLinesStay) {
  std::vector<Line> room;
  for (int i = 1; i <= 250; ++i) room.push_back(in_room("inet:#cq", i, i));
  auto kept = threads::trim_list(room, {{"inet:#cq", 30}}, 200);
  ASSERT_EQ(kept.size(), 220u);
  EXPECT_EQ(kept.front().id, 31);
  EXPECT_EQ(kept.back().id, 250);

  // everything read: the 200 newest; nothing read: all of them
  threads::Seen all_read = {{"inet:#cq", 250}};
  EXPECT_EQ(threads::trim_list(room, all_read, 200).front().id, 51);
  EXPECT_EQ(threads::trim_list(room, {}, 200).size(), 250u);
  // a line without a thread always stays; a line kept by its direct thread stays
  room[0].room.reset();
  room[1].direct = "air:@W1AW";
  kept = threads::trim_list(room, all_read, 200);
  ASSERT_EQ(kept.size(), 202u);
  EXPECT_EQ(kept[0].id, 1);
  EXPECT_EQ(kept[1].id, 2);
  EXPECT_EQ(kept[2].id, 51);
}

TEST(MarkerDue, AtMostOnceInFiveSeconds) {
  threads::Written last{10, 100};
  struct Case {
    std::optional<threads::Written> sent;
    int64_t value;
    double now;
    bool due;
  } cases[] = {
      {std::nullopt, 1, 0, true}, {last, 12, 104, false}, {last, 12, 105, true},
      {last, 10, 1000, false},    {last, 9, 1000, false},
  };
  for (const Case& c : cases)
    EXPECT_EQ(threads::marker_due(c.sent, c.value, c.now), c.due) << c.value << "@" << c.now;
}
