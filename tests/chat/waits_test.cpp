// Lines that cannot go out: the contact table read from the station, the warning of a
// direct MeshCore thread with no room on the board, and why a waiting line waits.
#include <gtest/gtest.h>

#include "waits.h"

namespace {

using pellix::Value;
namespace threads = pellix::chat::threads;
namespace waits = pellix::chat::waits;

// A full key of 64 hex digits. Its first 12 are what a direct thread's key has after the @, so
// ALICE goes with @00ff00ff00ff and BOB with @11ee11ee11ee.
const std::string ALICE = "00ff00ff00ff" + std::string(52, '1');
const std::string BOB = "11ee11ee11ee" + std::string(52, '2');

// Alice is always in the answer, so contacts(4, 5) holds 1 + 4 = 5 rows for a table of 5. Bob is
// never in it. Without max the field is left out altogether.
Value contacts(int64_t n_other, std::optional<int64_t> max) {
  Value list = Value::array();
  list.push_back({{"public_key", ALICE}, {"kind", "chat"}});
  for (int64_t i = 0; i < n_other; ++i)
    list.push_back({{"public_key", "abcdef" + std::to_string(100000 + i)}, {"kind", "repeater"}});
  Value a{{"contacts", list}};
  if (max) a["contacts_max"] = *max;
  return a;
}

// A table is full when its rows reach a size that the station gave as a positive whole number. The
// string "5", a 0 and a missing field leave the size unknown, and an unknown size must not count
// as full.
TEST(Waits, TheContactTableIsFullOnlyWhenTheStationSaysHowLargeItIs) {
  struct Case {
    Value answer;
    bool full;
  } cases[] = {
      {contacts(4, 5), true},
      {contacts(5, 5), true},  // more than the table: a board may say less than it holds
      {contacts(3, 5), false},
      {contacts(4, std::nullopt), false},  // an older station
      {Value{{"contacts", contacts(4, 5)["contacts"]}, {"contacts_max", "5"}}, false},
      {Value{{"contacts", contacts(4, 5)["contacts"]}, {"contacts_max", 0}}, false},
      {Value::object(), false},
  };
  for (const Case& c : cases)
    EXPECT_EQ(waits::full(waits::contact_table(c.answer)), c.full) << c.answer.dump();
  waits::ContactTable t = waits::contact_table(contacts(4, 5));
  // Contacts of any kind take up a row, so the repeaters count along with Alice.
  EXPECT_EQ(t.used, 5);
  EXPECT_TRUE(t.prefixes.count("00ff00ff00ff"));
}

// The warning needs a direct thread, a connected radio, a full table and a contact that is not in
// it, all at once. Bob with the full table meets all four; every other row lacks exactly one.
TEST(Waits, ADirectThreadWarnsWhenTheFullTableHasNoRoomForItsContact) {
  threads::Facts up;
  up.connected = true;
  up.mc_connected = true;
  threads::Facts down = up;
  down.mc_connected = false;
  threads::Descriptor alice = threads::describe("mc:a1b2c3d4e5f6:@00ff00ff00ff");
  threads::Descriptor bob = threads::describe("mc:a1b2c3d4e5f6:@11ee11ee11ee");
  threads::Descriptor channel = threads::describe("mc:a1b2c3d4e5f6:#s1");
  waits::ContactTable full = waits::contact_table(contacts(4, 5));
  waits::ContactTable room = waits::contact_table(contacts(3, 5));
  // The members are references to the locals above, which therefore have to outlive the table.
  struct Case {
    const threads::Descriptor& d;
    const threads::Facts& f;
    const waits::ContactTable& t;
    bool warns;
  } cases[] = {
      {bob, up, full, true},    {alice, up, full, false},  // Alice holds a row
      {bob, up, room, false},   {channel, up, full, false},
      {bob, down, full, false},  // the thread is unavailable: that notice says why
  };
  for (const Case& c : cases)
    EXPECT_EQ(waits::warning(c.d, c.f, c.t).has_value(), c.warns) << c.d.key;
  auto w = waits::warning(bob, up, full);
  // Ends the test before w or its fix is dereferenced below.
  ASSERT_TRUE(w && w->fix);
  EXPECT_EQ(w->fix->action, "meshcore");
  EXPECT_NE(w->reason.find("full (5 of 5)"), std::string::npos) << w->reason;
}

// A line that is not ours gets no reason. On the air, a queued line waits while transmit is off,
// but one already sending does not. For MeshCore, waiting_link is enough by itself even when the
// radio is reported connected, while queued also needs the facts to show the radio gone.
TEST(Waits, AWaitingLineSaysWhatItWaitsFor) {
  threads::Facts f;
  f.connected = true;
  f.mc_connected = true;
  threads::Facts off = f;
  off.tx_inhibited = true;
  threads::Facts no_radio = f;
  no_radio.mc_connected = false;
  no_radio.mc_error = "nothing answers on /dev/ttyUSB3";
  auto line = [](std::string link, bool mine, std::optional<std::string> mark,
                 std::optional<std::string> state) {
    threads::Line l;
    l.link = std::move(link);
    l.mine = mine;
    l.mark = std::move(mark);
    l.state = std::move(state);
    return l;
  };
  struct Case {
    threads::Line l;
    const threads::Facts& f;
    std::string label;  // "" none
  } cases[] = {
      {line("air", true, "queued", "queued"), off, "waiting: transmit is off"},
      {line("air", true, "queued", "queued"), f, ""},
      {line("air", true, "on_air", "sending"), off, ""},
      {line("air", false, "queued", "queued"), off, ""},
      {line("mc", true, std::nullopt, "waiting_link"), f, "waiting: radio not connected"},
      {line("mc", true, std::nullopt, "queued"), no_radio, "waiting: radio not connected"},
      {line("mc", true, std::nullopt, "queued"), f, ""},
      {line("mc", true, std::nullopt, "acked"), no_radio, ""},
  };
  for (const Case& c : cases) {
    auto why = waits::waits_because(c.l, c.f);
    EXPECT_EQ(why ? why->label : "", c.label) << c.l.link << " " << c.l.state.value_or("");
  }
  // The label stays the same with or without an error; the tip is where mc_error appears, in
  // brackets.
  auto why = waits::waits_because(line("mc", true, std::nullopt, "queued"), no_radio);
  ASSERT_TRUE(why);
  EXPECT_EQ(why->tip,
            "Waiting: the MeshCore radio is not connected (nothing answers on /dev/ttyUSB3). The "
            "message goes out when it is back.");
}

}  // namespace
