// What the pages show from the station's answers, without a window.
#include <gtest/gtest.h>

#include "formats.h"
#include "page_rules.h"

namespace pellix::meshcore {
namespace {

using pellix::Value;

// duration() picks its units by size: seconds alone below a minute, minutes and seconds below an
// hour, then hours and minutes, then days in front. Fractions are cut, not rounded, so 59.9 stays
// "59 s". An absent or negative time gives a dash, while 0 is a real time.
TEST(Formats, DurationsCodingRatesAndBattery) {
  struct Case {
    std::optional<double> secs;
    const char* words;
  };
  // From one hour up the seconds are dropped: 90061 is 86400 + 3600 + 60 + 1 and reads "1 d 1 h 1
  // min". The 1e12 row leaves 6400 s after 11574074 whole days, which is 1 h 46 min, and shows
  // that a huge count does not overflow.
  for (const Case& c : std::vector<Case>{{std::nullopt, "-"},
                                         {-1, "-"},
                                         {0, "0 s"},
                                         {59.9, "59 s"},
                                         {60, "1 min 0 s"},
                                         {3599, "59 min 59 s"},
                                         {3600, "1 h 0 min"},
                                         {86399, "23 h 59 min"},
                                         {86400, "1 d 0 h 0 min"},
                                         {90061, "1 d 1 h 1 min"},
                                         {1e12, "11574074 d 1 h 46 min"}})
    EXPECT_EQ(duration(c.secs), c.words) << (c.secs ? *c.secs : -99);
  EXPECT_EQ(coding_rate(5), "4/5");
  EXPECT_EQ(coding_rate(std::nullopt), "-");
  // The tested values fit a straight line from 3300 to 4200 mV: 3750 is halfway, and 3900 gives
  // 600 / 900, rounded to 67 %. Readings outside that span are held at 0 and 100 %.
  EXPECT_EQ(battery_words(3900),
            "3900 mV, about 67 % (a rough guess for a one-cell lithium-ion battery)");
  EXPECT_EQ(battery_words(5000),
            "5000 mV, about 100 % (a rough guess for a one-cell lithium-ion battery)");
  EXPECT_EQ(battery_words(3000),
            "3000 mV, about 0 % (a rough guess for a one-cell lithium-ion battery)");
  // Zero millivolts means no reading, so it must not come out as an empty battery the way 3000
  // does.
  EXPECT_EQ(battery_words(0), "unknown");
  EXPECT_EQ(battery_words(std::nullopt), "unknown");
  EXPECT_DOUBLE_EQ(battery_fraction(3750), 0.5);
  // Whole numbers are written out in full, with no exponent and no decimal point.
  EXPECT_EQ(num(1234567), "1234567");
  EXPECT_EQ(num(6.5), "6.5");
  EXPECT_EQ(num(std::nullopt), "-");
}

// The order of the checks matters: a link that is switched off reads "off" even while connected is
// still true. Next comes connected, where a port starting with "ble:" means Bluetooth. A missing
// connected key counts as not connected, and an empty error falls back to the waiting words.
TEST(ConnectionView, TheLinkInWords) {
  struct Case {
    Value st;
    const char* words;
  };
  for (const Case& c : std::vector<Case>{
           {{{"enabled", false}, {"connected", true}}, "off"},
           {{{"enabled", true}, {"connected", true}, {"port", "/dev/ttyACM0"}},
            "connected by USB cable"},
           {{{"enabled", true}, {"connected", true}, {"port", "ble:C0:FF:EE"}},
            "connected over Bluetooth"},
           {{{"enabled", true}, {"connected", false}, {"error", ""}},
            "on, but not connected: waiting for the radio"},
           {{{"enabled", true}, {"error", "no such port"}}, "on, but not connected: no such port"},
       })
    EXPECT_EQ(link_words(c.st), c.words);
}

// A port is offered unless its port_usage says "in_use" or "configured"; an empty or absent usage
// leaves it in. Entries whose path is not text, or that are no object at all, are passed over, so
// two of the six remain.
TEST(ConnectionView, SerialPortsLeaveOutTheRadiosOwn) {
  Value answer{
      {"serial_ports",
       {{{"port_path", "/dev/ttyUSB0"}, {"usb_product", "IC-7300"}, {"port_usage", "in_use"}},
        {{"port_path", "/dev/ttyUSB1"}, {"port_usage", "configured"}},
        {{"port_path", "/dev/ttyACM0"}, {"usb_product", "CP2102"}, {"port_usage", ""}},
        {{"port_path", "/dev/ttyS0"}},
        {{"port_path", 5}},
        "junk"}}};
  auto offers = serial_offers(answer);
  ASSERT_EQ(offers.size(), 2u);
  EXPECT_EQ(offers[0].label, "CP2102  (/dev/ttyACM0)");
  // Without a usb_product the label falls back to "serial port", and the path still tells the
  // ports apart.
  EXPECT_EQ(offers[1].label, "serial port  (/dev/ttyS0)");
  EXPECT_TRUE(serial_offers(Value("nonsense")).empty());
}

TEST(ConnectionView, BoardsToChooseAndOneNotSeenInTheLastLook) {
  Value answer{{"devices",
                {{{"name", "MeshCore-1a2b"},
                  {"address", "C0:FF:EE:12:34:56"},
                  {"rssi_dbm", -61},
                  {"paired", true},
                  {"connected", true},
                  {"port", "ble:C0:FF:EE:12:34:56"}},
                 {{"name", ""}, {"address", "AA:BB"}, {"port", "ble:AA:BB"}}}},
               {"age_s", 3}};
  // The starting 5 is neither a valid index nor the "nothing chosen" value, so the -1 below proves
  // that ble_choices() writes selected even when no port is configured.
  int selected = 5;
  auto choices = ble_choices(answer, std::nullopt, selected);
  ASSERT_EQ(choices.size(), 2u);
  EXPECT_EQ(selected, -1);
  EXPECT_EQ(choices[0].label, "MeshCore-1a2b (C0:FF:EE:12:34:56, -61 dBm, paired, connected now)");
  // An empty name gets a general one, and details the station did not send are left out of the
  // brackets.
  EXPECT_EQ(choices[1].label, "MeshCore board (AA:BB)");
  choices = ble_choices(answer, std::string("ble:AA:BB"), selected);
  EXPECT_EQ(selected, 1);
  // A configured board that is missing from the list is added at the end and selected, so the
  // present setting stays visible. Its label is the port without the "ble:" prefix.
  choices = ble_choices(answer, std::string("ble:11:22"), selected);
  ASSERT_EQ(choices.size(), 3u);
  EXPECT_EQ(selected, 2);
  EXPECT_EQ(choices[2].label, "11:22 (not seen in the last look)");
  EXPECT_EQ(choices[2].port, "ble:11:22");
  // No device at all: no choice, not even the one not seen.
  EXPECT_TRUE(
      ble_choices(Value{{"devices", Value::array()}}, std::string("ble:11:22"), selected).empty());
  // selected held 2 from the call before. It has to be reset, or it would point past the end of
  // the empty list.
  EXPECT_EQ(selected, -1);

  // An empty list alone is not enough for a message. The second argument silences it, the third
  // picks the wording for Windows, and a negative age_s, meaning no look has been made yet,
  // silences it too.
  Value none{{"devices", Value::array()}, {"age_s", 0}, {"error", ""}};
  EXPECT_EQ(no_board_words(none, false, true),
            "No paired MeshCore board. Pair it in Windows' Bluetooth settings first.");
  EXPECT_NE(no_board_words(none, false, false), "");
  EXPECT_EQ(no_board_words(none, true, false), "");
  none["age_s"] = -1;
  EXPECT_EQ(no_board_words(none, false, false), "");
}

// The PIN rule depends on the chosen port. For a "ble:" port the text must be empty or exactly six
// digits long; for a serial port, or none, it is not checked, so a leftover "12" does not block
// the form.
TEST(ConnectionView, ThePinIsEmptyOrSixDigitsForABluetoothBoard) {
  std::optional<std::string> ble = "ble:AA:BB", serial = "/dev/ttyACM0";
  EXPECT_TRUE(pin_acceptable(ble, ""));
  EXPECT_TRUE(pin_acceptable(ble, "907351"));
  for (const char* pin : {"1", "12345", "1234567"}) EXPECT_FALSE(pin_acceptable(ble, pin)) << pin;
  EXPECT_TRUE(pin_acceptable(serial, "12"));
  EXPECT_TRUE(pin_acceptable(std::nullopt, "12"));
}

TEST(ChannelsView, SlotCountsFreeSlotsAndPellixsOwn) {
  struct Case {
    Value max;
    int count;
  };
  // An integer is held within 1 to 64, so 200 becomes 64 and -3 becomes 1. Anything else,
  // including the floating point 8.0 and the text "8", counts as not given and yields 40.
  for (const Case& c :
       std::vector<Case>{{200, 64}, {nullptr, 40}, {0, 1}, {-3, 1}, {8, 8}, {8.0, 40}, {"8", 40}}) {
    Value st{{"max_channels", c.max}};
    EXPECT_EQ(slot_count(st), c.count) << pellix::dump(c.max);
  }
  // Five slots are numbered 0 to 4. Slots 0, 2, 3 and 4 are taken, which leaves 1 free. The entry
  // without a slot number neither takes a slot nor gets a row.
  Value st{{"max_channels", 5},
           {"pellix_channel", 4},
           {"pellixdata_channel", 3},
           {"channels",
            {{{"slot", 0}, {"name", "Public"}},
             {{"slot", 3}, {"name", "Data"}},
             {{"slot", 4}, {"name", "Chat"}},
             {{"slot", 2}, {"name", "#PellixData"}},
             {{"name", "no slot"}}}}};
  EXPECT_EQ(free_slots(st), (std::vector<int64_t>{1}));
  // Rows keep the order of the station's list and are not sorted by slot, so rows[3] is slot 2.
  // Slots 3 and 4 are Pellix's own by the configured numbers; slot 2 matches neither and is
  // recognised by its name.
  auto rows = channel_rows(st);
  ASSERT_EQ(rows.size(), 4u);
  EXPECT_FALSE(rows[0].own);
  EXPECT_TRUE(rows[1].own);
  EXPECT_TRUE(rows[2].own);
  EXPECT_TRUE(rows[3].own);
  auto cells = channel_cells(rows);
  EXPECT_EQ(cells[1], (std::vector<std::string>{"3", "Data", "used by Pellix, cannot be removed"}));
  EXPECT_EQ(cells[0][2], "");
}

TEST(ContactsView, CellsOfAContact) {
  // The clock is in milliseconds while last_advert_unix is in seconds. Both stand for the same
  // moment here, so taking off 7200 s gives exactly two hours.
  int64_t now_ms = 1767225600000;
  struct Case {
    Value contact;
    std::vector<std::string> cells;
  };
  // Absent and odd values each have a rule. Hops of -1 or none read "no path", but 0 is a real
  // count. A latitude and longitude that are both 0 mean no position, while 0 with 5 is shown. An
  // advert time of zero, far in the future or not a number reads "never".
  for (const Case& c : std::vector<Case>{
           {{{"name", "Alice"},
             {"kind", "chat"},
             {"hops", 2},
             {"last_advert_unix", 1767225600 - 7200},
             {"lat", 41.76},
             {"lon", -72.68}},
            {"Alice", "chat", "2", "2 hours ago", "41.7600, -72.6800"}},
           {{{"hops", -1}, {"last_advert_unix", 0}, {"lat", 0}, {"lon", 0}},
            {"", "unknown", "no path", "never", ""}},
           {{{"name", "B"}, {"last_advert_unix", 100000000000.0}, {"lat", 0}, {"lon", 5}},
            {"B", "unknown", "no path", "never", "0.0000, 5.0000"}},
           {{{"name", "C"}, {"hops", 0}, {"last_advert_unix", "soon"}},
            {"C", "unknown", "0", "never", ""}},
       })
    EXPECT_EQ(contact_cells(c.contact, now_ms), c.cells) << pellix::dump(c.contact);
}

// The table's fill: warn from 90 %, and at 100 % why direct lines to new nodes fail.
TEST(ContactsView, TableFill) {
  // Builds an answer with n named contacts. The limit is a Value and not an int, so the cases
  // further down can pass wrong types.
  auto answer = [](int n, Value max) {
    Value list = Value::array();
    for (int i = 0; i < n; ++i) list.push_back(Value{{"name", "n" + std::to_string(i)}});
    return Value{{"contacts", list}, {"contacts_max", std::move(max)}};
  };
  struct Case {
    int n;
    Value max;
    std::string words;
    pellix::Tone tone;
    std::string warning_start;
  };
  // The share decides, not the number of places left: 9 of 10 warns just as 90 of 100 does. A
  // count above the limit is shown as it is and still reads as full.
  const Case cases[] = {
      {0, 100, "Contact table: 0 of 100", pellix::Tone::normal, ""},
      {89, 100, "Contact table: 89 of 100", pellix::Tone::normal, ""},
      {90, 100, "Contact table: 90 of 100", pellix::Tone::warn, "Nearly full"},
      {9, 10, "Contact table: 9 of 10", pellix::Tone::warn, "Nearly full"},
      {99, 100, "Contact table: 99 of 100", pellix::Tone::warn, "Nearly full"},
      {100, 100, "Contact table: 100 of 100", pellix::Tone::warn, "Full: "},
      {120, 100, "Contact table: 120 of 100", pellix::Tone::warn, "Full: "},
  };
  for (const Case& c : cases) {
    Value a = answer(c.n, c.max);
    auto fill = contacts_fill(&a);
    // Stops the test here if no line came back, because the checks below dereference the optional.
    ASSERT_TRUE(fill) << c.words;
    EXPECT_EQ(fill->words, c.words);
    EXPECT_EQ(fill->tone, c.tone) << c.words;
    EXPECT_EQ(fill->warning.substr(0, c.warning_start.size()), c.warning_start) << c.words;
    // The prefix check above passes for any warning when warning_start is empty, so only this line
    // catches a warning shown in the normal tone.
    EXPECT_EQ(fill->warning.empty(), c.warning_start.empty()) << c.words;
  }
  Value full = answer(100, 100);
  EXPECT_NE(
      contacts_fill(&full)->warning.find("direct lines to nodes not in the table are refused"),
      std::string::npos);
  // No size given, or none that makes sense: no line at all.
  for (Value max : {Value(), Value(0), Value(-5), Value("100"), Value(99.5)}) {
    Value a = answer(3, max);
    EXPECT_FALSE(contacts_fill(&a)) << pellix::dump(max);
  }
  EXPECT_FALSE(contacts_fill(nullptr));
}

TEST(ContactsView, SortOrders) {
  std::vector<Value> list = {
      {{"name", "bob"}, {"hops", 2}, {"last_advert_unix", 100}},
      {{"name", "Alice"}, {"hops", -1}, {"last_advert_unix", 300}},
      {{"name", "Carol"}, {"last_advert_unix", 100}},
      {{"hops", 2}},
  };
  // Reduces a sorted list to its names, so an order can be compared at a glance; the contact
  // without a name shows up as "".
  auto names = [](const std::vector<Value>& l) {
    std::vector<std::string> out;
    for (const Value& c : l) out.push_back(pellix::text(c, "name"));
    return out;
  };
  // Key 1 puts the latest advert first and a contact without one last. Equal times do not keep the
  // list's order: Carol comes before bob, though both hold 100.
  EXPECT_EQ(names(sorted_contacts(list, 1)),
            (std::vector<std::string>{"Alice", "Carol", "bob", ""}));
  // Key 2 goes by name without regard to case, or "bob" would follow "Carol". The empty name comes
  // first.
  EXPECT_EQ(names(sorted_contacts(list, 2)),
            (std::vector<std::string>{"", "Alice", "bob", "Carol"}));
  // Key 3 puts the fewest hops first. An unknown path, whether -1 or absent, goes last, so Alice
  // does not lead with her -1.
  EXPECT_EQ(names(sorted_contacts(list, 3)),
            (std::vector<std::string>{"", "bob", "Alice", "Carol"}));
  EXPECT_EQ(contacts_words(nullptr), "Contacts not read yet");
  Value answer{{"contacts", list}, {"age_s", 75}};
  EXPECT_EQ(contacts_words(&answer), "4 contacts, read 1 min 15 s ago");
  // A negative age means the list was never read, and must not be worded as a length of time.
  answer["age_s"] = -1;
  EXPECT_EQ(contacts_words(&answer), "4 contacts, read not yet");
}

TEST(StatisticsView, RowsWithAbsentValuesAsDashes) {
  // Leaves out the direct count and all sent counts on purpose. Each absent value becomes its own
  // dash, even inside the brackets of a row that has other numbers.
  Value st{{"packets_recv", 12}, {"recv_flood", 8},   {"tx_air_s", 75}, {"noise_floor_dbm", -118},
           {"last_snr_db", 6.5}, {"stats_age_s", 12}, {"connects", 3}};
  auto packets = packet_rows(st);
  EXPECT_EQ(packets[0].value, "12  (flood 8, direct -)");
  EXPECT_EQ(packets[1].value, "-  (flood -, direct -)");
  // Rows are checked by position, so a row added in the middle of airtime_rows() shifts every
  // index after it.
  auto air = airtime_rows(st);
  EXPECT_EQ(air[0].value, "1 min 15 s");
  EXPECT_EQ(air[1].value, "-");
  EXPECT_EQ(air[2].value, "-118 dBm");
  EXPECT_EQ(air[3].value, "-");
  EXPECT_EQ(air[4].value, "6.5 dB");
  EXPECT_EQ(stats_age_words(st), "These numbers were read from the radio 12 s ago.");
  EXPECT_EQ(stats_age_words(Value::object()), "The radio's statistics have not been read yet.");
  EXPECT_EQ(own_link_rows(st)[0].value, "3");
  // Only three settings are given: the coding rate 8 is worded "4/8", and the missing power limit
  // leaves a dash inside the row instead of removing it.
  auto now = radio_now_rows(Value{{"freq_mhz", 869.618}, {"cr", 8}, {"tx_power_dbm", 14}});
  EXPECT_EQ(now[0].value, "869.618 MHz");
  EXPECT_EQ(now[1].value, "-");
  EXPECT_EQ(now[3].value, "4/8");
  EXPECT_EQ(now[4].value, "14 dBm (most this radio allows: -)");
}

}  // namespace
}  // namespace pellix::meshcore
