// Availability, where lines go, what "+ New" takes, quoting replies and the To control.
#include <gtest/gtest.h>

#include "threads.h"

namespace threads = pellix::chat::threads;
using threads::Facts;
using threads::Line;
using threads::Thread;

namespace {

// The 12 hex digits are the first 12 of BOARD_KEY in lower case. Rows that expect this board's
// conversations to be available therefore also check that a board is matched by that prefix and
// without regard to case.
const std::string MC = "mc:a1b2c3d4e5f6";
const char* BOARD_KEY = "A1B2C3D4E5F60718293A4B5C6D7E8F90";

// A thread without lines, as the list would make it.
Thread thread(const std::string& key, const threads::Names& names = {}) {
  // The key goes in as a pinned one, which gives a thread even with no lines to build it from.
  // at(0) throws on an empty list, so a key that made no thread fails the test instead of reading
  // past the end.
  auto tl = threads::threads(std::vector<Line>{}, {}, {key}, names, "N0CALL", {});
  return tl.list.at(0);
}

// The starting point of the tables below: a station where the radio, the internet and MeshCore can
// all be used. A case copies it and spoils one or two facts, so the sentence it gets comes from
// those. Facts not set here keep their defaults.
Facts all_up() {
  Facts f;
  f.connected = true;
  // Lower case here, while the thread key has 0ARES. The row without a change expects no reason,
  // so the two have to match without regard to case.
  f.net = "ares";
  f.net_member = true;
  f.inet_registered = true;
  f.mc_enabled = true;
  f.mc_connected = true;
  f.mc_board = BOARD_KEY;
  f.multi_operator = true;
  return f;
}

// An available thread gives an empty string, so one string comparison covers both outcomes.
std::string reason(const std::string& key, const Facts& f) {
  auto u = threads::unavailable(thread(key), f);
  return u ? u->reason : "";
}

}  // namespace

// An empty reason means the thread can be used, an empty fix that none is attached. A direct
// thread such as air:@W1AW does not depend on the net, and a MeshCore contact does not depend on
// the channel list, so spoiling those facts leaves both available.
TEST(Unavailable, FirstRuleThatApplies) {
  const std::string room = MC + ":#s1";
  struct Case {
    std::string key;
    // A plain function pointer is enough because the lambdas in the table capture nothing.
    void (*change)(Facts&);
    std::string reason, fix;
  } cases[] = {
      {"air:0CQCQCQ", [](Facts& f) { f.tx_inhibited = true; },
       "Transmit is turned off at this station, so nothing can go on the air.", "radio"},
      {"air:@W1AW", [](Facts& f) { f.net = ""; }, "", ""},
      {"air:0ARES", [](Facts& f) { f.net = "SKYWARN"; }, "You are not in net ARES now.", "nets"},
      {"air:0ARES", [](Facts& f) { f.net_member = false; }, "You are not in net ARES now.", "nets"},
      {"air:0ARES", [](Facts&) {}, "", ""},
      {"inet:#cq", [](Facts& f) { f.inet_registered = false; },
       "Internet chat needs this station registered with the mailserver.", "mailbox"},
      {"inet:#cq",
       [](Facts& f) {
         // Both facts hold in this row, and the lost connection wins over the missing
         // registration. Its reason comes without a fix, since the station connects again by
         // itself.
         f.inet_registered = false;
         f.inet_lost = "the server closed the connection";
       },
       "The internet rooms' server is not connected (the server closed the connection); the "
       "station connects again by itself.",
       ""},
      {room, [](Facts& f) { f.mc_connected = false; }, "The MeshCore radio is not connected.",
       "meshcore"},
      {room, [](Facts& f) { f.mc_board = "ffffffffffff0000"; },
       "This conversation went through another MeshCore radio, which is not connected.",
       "meshcore"},
      {room, [](Facts& f) { f.mc_rooms = threads::Keys{MC + ":#s2"}; },
       "This channel is no longer on the MeshCore radio. Add it again with + New, or in the "
       "MeshCore Manager.",
       "meshcore"},
      {room, [](Facts& f) { f.mc_rooms = threads::Keys{MC + ":#s1"}; }, "", ""},
      {MC + ":@ffeeddccbbaa", [](Facts& f) { f.mc_rooms = threads::Keys{}; }, "", ""},
      {"seat", [](Facts& f) { f.station_chat_ok = false; },
       "The operator has not allowed this applet to use the station chat.", ""},
      {"seat", [](Facts& f) { f.multi_operator = false; },
       "This station has only one operator seat.", ""},
  };
  for (const Case& c : cases) {
    // A fresh copy for each row keeps one row's change out of the next.
    Facts f = all_up();
    c.change(f);
    auto u = threads::unavailable(thread(c.key), f);
    EXPECT_EQ(u ? u->reason : "", c.reason) << c.key;
    EXPECT_EQ(u && u->fix ? u->fix->action : "", c.fix) << c.key;
  }
}

// No other fact is spoiled, so the sentence must come from the connection alone. It has to be the
// same for every kind of thread and for every new-chat link.
TEST(Unavailable, NotConnectedEverywhere) {
  Facts f = all_up();
  f.connected = false;
  for (const std::string& key : {std::string("air:0CQCQCQ"), std::string("air:@W1AW"),
                                 std::string("inet:#cq"), MC + ":#s1", std::string("seat")})
    EXPECT_EQ(reason(key, f), "The client is not connected to the station.") << key;
  for (const threads::NewLink& l : threads::new_chat_links(f)) {
    EXPECT_FALSE(l.ok) << l.link;
    EXPECT_EQ(l.reason, "The client is not connected to the station.") << l.link;
  }
}

// The links are read by position: 0 is the radio, 1 the internet and 2 MeshCore. A change of order
// breaks the checks here even if the links themselves are right.
TEST(NewChatLinks, ThreeLinksInOrder) {
  Facts f = all_up();
  auto links = threads::new_chat_links(f);
  // Stops the test on a wrong size, because the indexing below would run past the vector.
  ASSERT_EQ(links.size(), 3u);
  EXPECT_EQ(links[0].link, "air");
  EXPECT_EQ(links[0].name, "Radio");
  EXPECT_EQ(links[1].icon, "internet");
  EXPECT_EQ(links[2].what, "A channel or a contact, through the MeshCore radio.");
  for (const auto& l : links) EXPECT_TRUE(l.ok) << l.link;

  struct Case {
    void (*change)(Facts&);
    std::string reason;
  } cases[] = {
      {[](Facts& f) { f.mc_enabled = false; }, "No MeshCore radio is set up at this station."},
      {[](Facts& f) { f.mc_connected = false; }, "The MeshCore radio is not connected."},
      {[](Facts& f) {
         f.mc_connected = false;
         f.mc_error = "port busy";
       },
       "The MeshCore radio is not connected: port busy."},
      // not known whether it is set up: only the connection counts
      {[](Facts& f) {
         // mc_enabled can be true, false or unknown. Only a known false gives the sentence that no
         // radio is set up; once the value is reset, the missing connection is the reason.
         f.mc_enabled.reset();
         f.mc_connected = false;
       },
       "The MeshCore radio is not connected."},
  };
  for (const Case& c : cases) {
    // The change goes to a copy, because f must still describe a fully working station for the
    // last check of the test.
    Facts g = all_up();
    c.change(g);
    auto mc = threads::new_chat_links(g)[2];
    EXPECT_FALSE(mc.ok);
    EXPECT_EQ(mc.reason, c.reason);
    // The next line dereferences fix, so a missing one has to end the test here.
    ASSERT_TRUE(mc.fix);
    EXPECT_EQ(mc.fix->label, "MeshCore Manager");
  }
  f.tx_inhibited = true;
  EXPECT_EQ(threads::new_chat_links(f)[0].fix->label, "Radio settings");
}

// Through is filled by position. Missing details shorten the sentence step by step: Bluetooth
// shows T1000 from the fourth field, else AA:BB from the third, else just the board. USB without a
// port and a client without a name have general wordings too. A kind with no wording of its own,
// here wifi, becomes "the MeshCore radio", and a key of no known link gives an empty string.
TEST(GoesOut, WhereLinesGo) {
  Facts f = all_up();
  struct Case {
    std::string key;
    threads::Through through;
    std::string text;
  } cases[] = {
      {"air:0ARES", {}, "Radio: on the air to net ARES"},
      {"air:@W1AW", {}, "Radio: on the air to W1AW; everyone on the frequency hears it"},
      {"air:0CQCQCQ", {}, "Radio: on the air to everyone"},
      {"inet:#cq", {}, "Internet: through the mailserver"},
      {"seat", {}, "To this station's other operators; never transmitted"},
      {MC + ":@ffeeddccbbaa",
       {"usb", "/dev/ttyACM0"},
       "MeshCore: direct message, through the board on /dev/ttyACM0"},
      {MC + ":#s1", {"usb"}, "MeshCore: channel, through the board on USB"},
      {MC + ":#s1",
       {"bluetooth", "", "AA:BB", "T1000"},
       "MeshCore: channel, through the board T1000 by Bluetooth"},
      {MC + ":#s1",
       {"bluetooth", "", "AA:BB"},
       "MeshCore: channel, through the board AA:BB by Bluetooth"},
      {MC + ":#s1", {"bluetooth"}, "MeshCore: channel, through the board by Bluetooth"},
      {MC + ":#s1",
       {"client", "", "", "", "Ann"},
       "MeshCore: channel, through the board on Ann's device"},
      {MC + ":#s1", {"client"}, "MeshCore: channel, through the board on another client's device"},
      {MC + ":#s1", {"wifi"}, "MeshCore: channel, through the MeshCore radio"},
      {"odd", {}, ""},
  };
  for (const Case& c : cases) {
    // Set for every row, also with an empty Through, so that one row's board does not carry over
    // to the next.
    f.mc_through = c.through;
    EXPECT_EQ(threads::goes_out(thread(c.key), f), c.text);
  }
}

// One target is worked out per row and handed to all three functions, which is what keeps the
// hint, the placeholder and the button on the same receiver. A To station changes the wording in
// the room to everyone: W1AW there gives "Send to W1AW", while the same station in net ARES leaves
// the net's texts as they are.
TEST(Compose, HintPlaceholderAndSendLabelAgree) {
  threads::Names names;
  // Channels are looked up by what follows # in the key and contacts by what follows @, so the
  // entry s1 names the thread whose key ends in :#s1.
  names.channels = {{"s1", "Backroom"}};
  names.contacts = {{"ffeeddccbbaa", "Ann"}};
  struct Case {
    std::string key;
    std::optional<std::string> to_call;
    std::string hint, placeholder, send;
  } cases[] = {
      {"air:0CQCQCQ", "W1AW", "Radio: on the air to W1AW only; everyone on the frequency hears it.",
       "Message to W1AW only", "Send to W1AW"},
      {"air:0CQCQCQ", std::nullopt, "Radio: on the air to everyone. Long messages go as mail.",
       "Message to Radio \xc2\xb7 Everyone", "Send by radio"},
      {"air:@W1AW", std::nullopt, "Radio: on the air to W1AW; everyone on the frequency hears it.",
       "Message to Radio \xc2\xb7 W1AW", "Send by radio"},
      // the To station is read only in the room to everyone
      {"air:0ARES", "W1AW", "Radio: on the air to net ARES. Long messages go as mail.",
       "Message to Radio \xc2\xb7 Net ARES", "Send by radio"},
      {"inet:#cq", std::nullopt, "Internet: to room #cq at the mailserver; never transmitted.",
       "Message to Internet \xc2\xb7 #cq", "Send to internet"},
      {MC + ":@ffeeddccbbaa", std::nullopt,
       "MeshCore: a direct message to Ann, confirmed when it arrives.",
       "Message to MeshCore \xc2\xb7 Ann", "Send by MeshCore"},
      {MC + ":#s1", std::nullopt,
       "MeshCore: to everyone on channel Backroom; channel messages are not confirmed.",
       "Message to MeshCore \xc2\xb7 Backroom", "Send by MeshCore"},
      {"seat", std::nullopt, "Seats: between the operators at this station; never transmitted.",
       "Message to Seats", "Send to seats"},
  };
  for (const Case& c : cases) {
    Thread t = thread(c.key, names);
    auto target = threads::send_target(t, c.to_call);
    EXPECT_EQ(threads::compose_hint(t, target), c.hint);
    EXPECT_EQ(threads::placeholder(t, target), c.placeholder);
    EXPECT_EQ(threads::send_label(t, target), c.send);
  }
  // A key of no known link has no target. The functions below must accept the empty target and
  // fall back to an empty hint and the plain word Send.
  Thread odd = thread("odd");
  EXPECT_FALSE(threads::send_target(odd, std::nullopt));
  EXPECT_EQ(threads::compose_hint(odd, std::nullopt), "");
  EXPECT_EQ(threads::send_label(odd, std::nullopt), "Send");
}

// The kind of thread decides which fields are filled: to for the radio, channel for a MeshCore
// channel, contact for a direct message. Optional fields that do not apply stay unset, so a caller
// can tell the cases apart.
TEST(SendTarget, ByThread) {
  threads::Names names;
  names.channels = {{"s3", "Private"}, {"8b3387e9c5cdea6ac9e5edbaa115cd72", "Public"}};
  // The To station is ignored in a net's room: the line still goes to the whole net.
  auto net = threads::send_target(thread("air:0ARES"), "W1AW");
  EXPECT_EQ(net->to, "0ARES");
  EXPECT_EQ(net->label, "Net ARES");
  // A To value that is itself a room, or is empty, names no station, so the line goes to everyone
  // as if nothing had been chosen.
  EXPECT_EQ(threads::send_target(thread("air:0CQCQCQ"), "0ARES")->to, "0CQCQCQ");
  EXPECT_EQ(threads::send_target(thread("air:0CQCQCQ"), "")->to, "0CQCQCQ");
  EXPECT_EQ(threads::send_target(thread("inet:#cq"), std::nullopt)->label, "#cq");
  EXPECT_EQ(threads::send_target(thread("seat"), std::nullopt)->label, "seats");

  // The s in the key marks a channel addressed by slot: s3 gives channel "3" as text and slot 3 as
  // a number, while the names table is looked up with the full s3.
  auto slot = threads::send_target(thread(MC + ":#s3", names), std::nullopt);
  EXPECT_EQ(slot->channel, "3");
  EXPECT_EQ(slot->slot, 3);
  EXPECT_EQ(slot->slot_name, "Private");
  EXPECT_EQ(slot->board, "a1b2c3d4e5f6");
  // A channel addressed by its 32 hex digits keeps them as the channel and has no slot. The slot
  // must be unset and not 0, because 0 is a number like any other slot's.
  auto keyed = threads::send_target(thread(MC + ":#8b3387e9c5cdea6ac9e5edbaa115cd72", names), {});
  EXPECT_EQ(keyed->channel, "8b3387e9c5cdea6ac9e5edbaa115cd72");
  EXPECT_FALSE(keyed->slot);
  EXPECT_EQ(keyed->label, "Public");
  auto direct = threads::send_target(thread(MC + ":@ffeeddccbbaa"), std::nullopt);
  EXPECT_EQ(direct->contact, "ffeeddccbbaa");
  EXPECT_FALSE(direct->channel);
}

// Of the two MeshCore threads, only the channel is shortened by the second argument. Its ten
// characters bring 160 down to 148, which is the ten and two bytes more. With 200 characters
// nothing would be left, and the cap stops at 1. A key of no known link gives 0.
TEST(Cap, BytesPerLine) {
  EXPECT_EQ(threads::cap(thread("air:0CQCQCQ"), ""), 160);
  EXPECT_EQ(threads::cap(thread("inet:#cq"), ""), 160);
  EXPECT_EQ(threads::cap(thread("seat"), ""), 256);
  EXPECT_EQ(threads::cap(thread(MC + ":@ffeeddccbbaa"), std::string(200, 'x')), 160);
  EXPECT_EQ(threads::cap(thread(MC + ":#s1"), "0123456789"), 148);
  EXPECT_EQ(threads::cap(thread(MC + ":#s1"), std::string(200, 'x')), 1);
  EXPECT_EQ(threads::cap(thread("odd"), ""), 0);
}

// Blanks are removed, also inside the text, and letters raised, so "  n0 call\t" becomes N0CALL. A
// refusal leaves value unset and fills reason. AB1CDEFGHI has 10 characters, one too many. WAW
// lacks a digit and 123 a letter, so they share the sentence of W1, which is too short. 0cq has
// letters, a digit and three characters; its leading 0 alone makes it a room.
TEST(ParseCallsign, Refusals) {
  struct Case {
    const char* text;
    std::optional<std::string> call;
    std::string reason;
  } cases[] = {
      {"  n0 call\t", "N0CALL", ""},
      {"dl1abc/p", "DL1ABC/P", ""},
      {"   ", {}, "Type the station's callsign first."},
      {"w1aw!", {}, "A callsign has letters, digits, / and - only."},
      {"w1\xc3\xa4w", {}, "A callsign has letters, digits, / and - only."},
      {"AB1CDEFGHI", {}, "A callsign is at most 9 characters."},
      {"W1",
       {},
       "That does not look like a callsign (letters and a digit, at least 3 characters)."},
      {"WAW",
       {},
       "That does not look like a callsign (letters and a digit, at least 3 characters)."},
      {"123",
       {},
       "That does not look like a callsign (letters and a digit, at least 3 characters)."},
      {"0cq", {}, "A name starting with 0 is a room, not a station."},
      {"k1abc", {}, "That is this station."},
  };
  for (const Case& c : cases) {
    auto p = threads::parse_callsign(c.text, "K1ABC");
    EXPECT_EQ(p.value, c.call) << c.text;
    EXPECT_EQ(p.reason, c.reason) << c.text;
  }
  // Without a call of our own there is nothing to compare with, so the call refused in the table
  // is accepted.
  EXPECT_EQ(threads::parse_callsign("k1abc", "").value, "K1ABC");
}

// One leading # is dropped, blanks go and letters become lower case, so "#CQ" and "c q" are the
// same room. A lone # leaves nothing. In "##cq" the second # stays and is refused as a character.
// The rows of 32 and 33 letters fix the limit as inclusive.
TEST(ParseRoom, Refusals) {
  struct Case {
    std::string text;
    std::optional<std::string> room;
    std::string reason;
  } cases[] = {
      {"#CQ", "cq", ""},
      {"c q", "cq", ""},
      {"dx.club_2-x", "dx.club_2-x", ""},
      {"#", {}, "Type the room's name first."},
      {std::string(32, 'a'), std::string(32, 'a'), ""},
      {std::string(33, 'a'), {}, "A room name is at most 32 characters."},
      {"no/slash", {}, "A room name has letters, digits, . _ and - only."},
      {"##cq", {}, "A room name has letters, digits, . _ and - only."},
  };
  for (const Case& c : cases) {
    auto p = threads::parse_room(c.text);
    EXPECT_EQ(p.value, c.room) << c.text;
    EXPECT_EQ(p.reason, c.reason) << c.text;
  }
}

// A line gives its sender and receiver where they can be stations. Rooms such as 0ARES and #cq,
// our own call in either case, a name with a blank and one of 16 characters drop out, and w1aw
// beside W1AW counts once. MeshCore and seat lines give nothing, even when the sender looks like a
// callsign.
TEST(LineStations, CallsignLikeOnly) {
  auto make = [](const char* link, const char* from, const char* to, bool mine) {
    Line l;
    l.link = link;
    l.from = from;
    // A null to leaves the optional unset, which is not the same as an empty receiver.
    if (to) l.to = to;
    l.mine = mine;
    return l;
  };
  struct Case {
    Line line;
    std::vector<std::string> stations;
  } cases[] = {
      {make("air", "W1AW", "K1ABC", false), {"W1AW", "K1ABC"}},
      {make("air", "W1AW", "", false), {"W1AW"}},
      {make("air", "W1AW", "0ARES", false), {"W1AW"}},
      {make("air", "N0CALL", "K1ABC", true), {"K1ABC"}},
      {make("air", "W1AW", "n0call", false), {"W1AW"}},
      {make("air", "W1AW", "w1aw", false), {"W1AW"}},
      {make("air", "bad name", "K1ABC", false), {"K1ABC"}},
      {make("air", "A234567890123456", "", false), {}},
      {make("inet", "W1AW", "#cq", false), {"W1AW"}},
      {make("inet", "N0CALL", "#cq", true), {}},
      {make("mc", "W1AW", nullptr, false), {}},
      {make("seat", "W1AW", "", false), {}},
  };
  for (const Case& c : cases)
    EXPECT_EQ(threads::line_stations(c.line, "N0CALL"), c.stations) << c.line.from;
}

// The budget for the quoted text is cap less room less the frame around the quote, and at most 60
// bytes. For N0CALL the frame takes 11 bytes before the text and 3 after it, so a cap of 58 leaves
// 58 - 40 - 14 = 4. A cap of 160 would leave 106, so the 60 applies, and body100 is cut to 57
// bytes and the dots. When no quote fits, the name remains, or nothing if there is no name.
TEST(ReplyPrefix, QuotesWithinTheBudget) {
  std::string body100(100, 'b');
  std::string umlauts;
  // Two bytes each, 120 in all. A cut at exactly 57 bytes would split the 29th character.
  for (int i = 0; i < 60; ++i) umlauts += "\xc3\xa4";
  struct Case {
    std::string who, body;
    int64_t cap, room;
    std::string out;
  } cases[] = {
      {"N0CALL", "hello", 160, 40, "Re N0CALL \"hello\": "},
      {"N0CALL", body100, 160, 40, "Re N0CALL \"" + std::string(57, 'b') + "...\": "},
      {"N0CALL", "hello", 40, 40, "N0CALL: "},
      {"N0CALL", "", 160, 40, "N0CALL: "},
      {"?", "hello", 160, 40, "Re \"hello\": "},
      {"", "hello", 40, 40, ""},
      // 60 bytes of budget, 57 after the dots: 28 whole characters of two bytes
      {"N0CALL", umlauts, 160, 40, "Re N0CALL \"" + umlauts.substr(0, 56) + "...\": "},
      // budget of 4: one byte and the dots
      {"N0CALL", "hello", 58, 40, "Re N0CALL \"h...\": "},
      // budget of 3: nothing fits beside the dots
      {"N0CALL", "hello", 57, 40, "N0CALL: "},
  };
  for (const Case& c : cases)
    EXPECT_EQ(threads::reply_prefix(c.who, c.body, c.cap, c.room), c.out) << c.who << c.cap;
}

namespace {

// Milliseconds, a little under 28 hours, so that taking two hours off still gives a positive time
// and cannot be mistaken for the 0 that stands for no time.
const double NOW = 100'000'000;

Line heard_line(const char* from, const char* to, double t, bool mine = false) {
  Line l;
  l.link = "air";
  l.from = from;
  l.to = to;
  l.time_ms = t;
  l.mine = mine;
  return l;
}

// The choice for everyone has no station; the dash gives it a visible place in the expected lists.
std::vector<std::string> tos(const threads::Choices& c) {
  std::vector<std::string> out;
  for (const auto& ch : c.list) out.push_back(ch.to.value_or("-"));
  return out;
}

}  // namespace

// The order follows the newest line from or to a station: VE3XYZ 300 ms ago, K1ABC 500, W1AW 1000,
// then DL1ABC, whose thread has no lines. K1ABC gets its place from a line of ours, which is no
// proof that we heard it, hence the note in its label. 0ARES is a room, MUTED1 is in the set
// passed to leave out and N0CALL is us, so none of them is offered.
TEST(ToChoices, StationsByActivity) {
  Thread everyone = thread("air:0CQCQCQ");
  std::vector<Line> lines = {
      heard_line("w1aw", "", NOW - 1000),
      heard_line("N0CALL", "K1ABC", NOW - 500, true),  // ours: no hearing of K1ABC
      heard_line("VE3XYZ", "0ARES", NOW - 300),
      heard_line("MUTED1", "", NOW - 200),
      heard_line("n0call", "", NOW - 100),  // us, heard back
  };
  std::vector<const Line*> ptrs;
  // The pointers refer into lines, so that vector must not grow or go away while ptrs is in use.
  for (const Line& l : lines) ptrs.push_back(&l);
  auto directs = threads::threads(std::vector<Line>{}, {}, {"air:@DL1ABC"}, {}, "", {}).list;
  std::vector<threads::HeardStation> heard = {
      {"G4XYZ", NOW - 60000},         // heard lately
      {"JA1ZZZ", NOW - 2 * 3600000},  // long ago, no lines: not offered
      {"K1ABC", NOW - 2 * 3600000},   // long ago, but in the lines
      {"W1AW", 0},                    // no time
  };
  auto c = threads::to_choices(everyone, ptrs, directs, heard, "N0CALL", {"MUTED1"}, NOW);
  // G4XYZ has no activity of its own, only a hearing: after the lines, in callsign order.
  EXPECT_EQ(tos(c), (std::vector<std::string>{"-", "VE3XYZ", "K1ABC", "W1AW", "DL1ABC", "G4XYZ"}));
  EXPECT_EQ(threads::to_labels(c),
            (std::vector<std::string>{"Everyone", "VE3XYZ", "K1ABC  (not heard lately)", "W1AW",
                                      "DL1ABC  (not heard lately)", "G4XYZ"}));
  // W1AW is here because of its line, although its entry in the heard list has no time. The two
  // entries from two hours ago do not count.
  EXPECT_EQ(c.lately, (threads::Calls{"G4XYZ", "VE3XYZ", "W1AW"}));

  // only the room to everyone has the control
  EXPECT_EQ(tos(threads::to_choices(thread("air:0ARES"), ptrs, directs, heard, "N0CALL", {}, NOW)),
            (std::vector<std::string>{"-"}));
}

// A line is activity (and a hearing of its sender), a direct thread activity alone, an
// entry of the heard list a hearing alone; the order is by activity, ties by callsign.
TEST(ToChoices, ActivityAndHearingApart) {
  // W0AA is the newest, W24AA the oldest, 24 seconds back. As text, digits sort before letters, so
  // W10AA to W19AA stand before W1AA. The first 20 end at W4AA, and W5AA to W9AA fall off although
  // they were heard more recently than W10AA.
  std::vector<threads::HeardStation> twenty_five;
  for (int i = 0; i < 25; ++i)
    twenty_five.push_back({"W" + std::to_string(i) + "AA", NOW - i * 1000});
  struct Case {
    const char* name;
    std::vector<Line> lines;
    std::vector<std::string> directs;  // on-air direct keys, pinned without lines
    std::vector<threads::HeardStation> heard;
    std::vector<std::string> want;
  } cases[] = {
      {"heard-list entries alone: callsign order, not the latest heard first",
       {},
       {},
       {{"W1AW", NOW - 10}, {"K1ABC", NOW - 1000}, {"AA1AA", NOW - 50000}},
       {"-", "AA1AA", "K1ABC", "W1AW"}},
      {"a line's time is activity, a later hearing is not",
       {heard_line("W1AW", "", NOW - 5000)},
       {},
       {{"K1ABC", NOW - 10}},
       {"-", "W1AW", "K1ABC"}},
      {"a direct thread counts as activity",
       {},
       {"air:@DL1ABC"},
       {{"K1ABC", NOW - 10}},
       {"-", "DL1ABC", "K1ABC"}},
      {"25 stations heard within the hour: the first 20 by callsign",
       {},
       {},
       twenty_five,
       {"-",     "W0AA",  "W10AA", "W11AA", "W12AA", "W13AA", "W14AA",
        "W15AA", "W16AA", "W17AA", "W18AA", "W19AA", "W1AA",  "W20AA",
        "W21AA", "W22AA", "W23AA", "W24AA", "W2AA",  "W3AA",  "W4AA"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<const Line*> ptrs;
    for (const Line& l : c.lines) ptrs.push_back(&l);
    // A direct thread pinned without lines has no time to sort by, yet it must still come before a
    // station that was merely heard.
    threads::Keys pinned(c.directs.begin(), c.directs.end());
    auto directs = threads::threads(std::vector<Line>{}, {}, pinned, {}, "", {}).list;
    auto got =
        threads::to_choices(thread("air:0CQCQCQ"), ptrs, directs, c.heard, "N0CALL", {}, NOW);
    EXPECT_EQ(tos(got), c.want);
  }
}

// The list holds everyone and 20 stations, while lately keeps all 25. to_index needs the full set
// to say whether a station outside the list was heard.
TEST(ToChoices, CappedAtTwentyWithAllHeardLately) {
  std::vector<threads::HeardStation> heard;
  for (int i = 0; i < 25; ++i) heard.push_back({"W" + std::to_string(i) + "AA", NOW - i * 1000});
  auto c = threads::to_choices(thread("air:0CQCQCQ"), {}, {}, heard, "N0CALL", {}, NOW);
  ASSERT_EQ(c.list.size(), 21u);
  EXPECT_EQ(c.lately.size(), 25u);

  // Positions count from 1, and 1 is everyone, the answer both for no station and for an empty
  // one.
  EXPECT_EQ(threads::to_index(c, std::nullopt), 1);
  EXPECT_EQ(threads::to_index(c, ""), 1);
  // Everyone is 1, W0AA 2, W10AA to W19AA 3 to 12, W1AA 13, W20AA to W24AA 14 to 18, W2AA 19 and
  // so W3AA 20. The case of the argument does not matter.
  EXPECT_EQ(threads::to_index(c, "w3aa"), 20);
  // beyond the twenty: a row of its own, second
  EXPECT_EQ(threads::to_index(c, "w9aa"), 2);
  // to_index changes the list it is given: looking up w9aa put in a row, so positions read earlier
  // for the stations are no longer right.
  ASSERT_EQ(c.list.size(), 22u);
  EXPECT_EQ(c.list[1].label, "W9AA");
  EXPECT_TRUE(c.list[1].heard);
  // ZZ9ZZ is not in lately, so its row carries the note that W9AA's row lacks.
  EXPECT_EQ(threads::to_index(c, "zz9zz"), 2);
  EXPECT_EQ(c.list[1].label, "ZZ9ZZ  (not heard lately)");
}
