// Each page's texts and enabled buttons from representative answers, and what its
// controls send.
#include <gtest/gtest.h>

#include "fixture.h"

namespace pellix::meshcore::testing {
namespace {

// The button is found by the label it has at that moment: during a scan a test must ask for
// "Looking..." and not for "Look for boards".
bool enabled(Fixture& fx, const std::string& button) { return fx.ui.at("button", button).enabled; }

// Only the link's own state changes; the name, channels and radio values stay as last reported. An
// empty port stands for a station where none has been set.
Value link_off(std::string port = "/dev/ttyACM0") {
  Value st = board_status();
  st["enabled"] = false;
  st["connected"] = false;
  st["port"] = std::move(port);
  return st;
}

Value ports(std::vector<Value> rows) { return Value{{"serial_ports", rows}}; }
// These rows cover the cases of the port list: kRig is in use by the radio and is left out, kBoard
// is on the port board_status() names, and kOther has no product name, so its label falls back to
// "serial port".
const Value kRig{
    {"port_path", "/dev/ttyUSB0"}, {"usb_product", "IC-7300"}, {"port_usage", "in_use"}};
const Value kBoard{{"port_path", "/dev/ttyACM0"}, {"usb_product", "CP2102"}, {"port_usage", ""}};
const Value kOther{{"port_path", "/dev/ttyACM1"}, {"usb_product", ""}, {"port_usage", ""}};

// --- Every page ---

// A notice coming or going sits under the page: nothing the operator may be about to press
// moves.
TEST(Pages, ANoticeComingMovesNoControlOfThePage) {
  Fixture fx(board_status(), kRadio);
  fx.settle();
  // Takes just the widgets inside the page's scroll area, in drawing order. The notice lies
  // outside it and so does not shift the numbering used in the comparison below.
  auto page = [&] {
    std::vector<pellix::Rect> out;
    for (const auto& w : fx.ui.widgets())
      if (w.area == "scroll:Radio") out.push_back(w.abs);
    return out;
  };
  std::vector<pellix::Rect> before = page();
  ASSERT_FALSE(before.empty());
  Value gone = board_status();
  gone["connected"] = false;
  fx.status(gone);
  // The changed status is read when the interval has passed; one second more makes sure the next
  // frame is beyond it.
  fx.link.advance(Core::kStatusEvery + 1);
  fx.settle();
  ASSERT_TRUE(fx.ui.shows("The radio is not connected right now"));
  std::vector<pellix::Rect> after = page();
  // Losing the connection may add or remove widgets, so the lists are compared over their common
  // length. The lower limit keeps the test from passing on a page that has become almost empty.
  ASSERT_GE(after.size(), before.size() / 2);
  for (size_t i = 0; i < std::min(before.size(), after.size()); ++i)
    EXPECT_EQ(after[i].y, before[i].y) << "widget " << i;
}

// --- Connection ---

TEST(ConnectionPage, OnlyTheRadiosOwnPortsLeaveNothingToTurnOn) {
  Fixture fx(link_off());
  // Replaces the fixture's two ports before the first frame, leaving the one the radio uses. The
  // status still names /dev/ttyACM0, but a port that is not listed cannot be chosen.
  fx.link.answer("list_serial_ports", ports({kRig}));
  fx.settle();
  EXPECT_TRUE(fx.ui.shows("off"));
  const auto* hint = fx.ui.with_text("No serial ports apart from the radio's. Plug the board in.");
  ASSERT_NE(hint, nullptr);
  EXPECT_EQ(hint->tone, "warn");
  EXPECT_FALSE(enabled(fx, "Turn the link on"));
  EXPECT_FALSE(fx.ui.has("USB port"));  // shown only while the link is on
}

TEST(ConnectionPage, APickedPortThatIsUnpluggedIsDropped) {
  // With no port in the status and two free ones in the list, nothing is preselected: the index is
  // -1 and the operator has to pick.
  Fixture fx(link_off(""));
  fx.link.answer("list_serial_ports", ports({kRig, kBoard, kOther}));
  fx.settle();
  const auto& list = fx.ui.at("dropdown", "port");
  EXPECT_EQ(list.items,
            (std::vector<std::string>{"CP2102  (/dev/ttyACM0)", "serial port  (/dev/ttyACM1)"}));
  EXPECT_EQ(list.index, -1);
  EXPECT_FALSE(enabled(fx, "Turn the link on"));
  fx.ui.pick(Target("port"), "serial port  (/dev/ttyACM1)");
  // The first frame takes the pick; the second draws the button with the new choice.
  fx.frame();
  fx.frame();
  EXPECT_TRUE(enabled(fx, "Turn the link on"));
  fx.link.answer("list_serial_ports", ports({kRig, kBoard}));
  // 5.5 seconds is long enough for the page to read the port list again.
  fx.link.advance(5.5);
  fx.frame();
  fx.frame();
  EXPECT_EQ(fx.ui.at("dropdown", "port").index, -1);
  EXPECT_FALSE(enabled(fx, "Turn the link on"));
  // Plugging the board back in tells a forgotten pick from a hidden one: had the page kept the
  // path, the button would come back on here without the operator choosing again.
  fx.link.answer("list_serial_ports", ports({kRig, kBoard, kOther}));
  fx.link.advance(5.5);
  fx.frame();
  fx.frame();
  EXPECT_FALSE(enabled(fx, "Turn the link on"));  // the pick is gone, not just hidden
}

TEST(ConnectionPage, TurningTheLinkOnAsksFirstThenSendsThePort) {
  Fixture fx(link_off());
  // The last argument holds the answer back for a second of simulated time. That leaves a frame in
  // which the request is under way and the waiting text and the disabled button can be seen.
  fx.link.answer("set_meshcore", Value::object(), 1);
  fx.settle();
  EXPECT_EQ(fx.ui.at("dropdown", "port").index, 0);  // the port in use is preselected
  ASSERT_TRUE(enabled(fx, "Turn the link on"));
  fx.ui.press("Turn the link on");
  fx.frame();
  fx.frame();
  ASSERT_TRUE(fx.ui.has("modal", "Turn the MeshCore link on?"));
  EXPECT_TRUE(fx.ui.shows_part("USB companion firmware 1.18."));
  // The first press may only open the question. A count of 0 shows that nothing reaches the
  // station before the operator confirms.
  EXPECT_EQ(fx.link.count("set_meshcore"), 0);
  fx.ui.press("Turn it on");
  fx.frame();
  // The pin goes along empty for a USB port, so the request has the same three keys as over
  // Bluetooth.
  EXPECT_EQ(fx.link.last_params("set_meshcore"),
            (Value{{"enabled", true}, {"port", "/dev/ttyACM0"}, {"pin", ""}}));
  fx.frame();  // while on its way
  EXPECT_TRUE(fx.ui.shows("Asking the station..."));
  EXPECT_FALSE(enabled(fx, "Turn the link on"));
  // The delayed answer is now due, but it is handed over at the end of a frame.
  fx.link.advance(1);
  fx.frame();
  EXPECT_TRUE(fx.toasted(
      "The station is connecting to the MeshCore radio; this page shows when it is connected.",
      "info"));
  EXPECT_FALSE(fx.ui.shows("Asking the station..."));
}

TEST(ConnectionPage, TurningTheLinkOffGoesWithoutAQuestion) {
  Fixture fx;
  // The first attempt is refused and the second accepted, which shows that a failed request leaves
  // the button usable.
  fx.link.fail("set_meshcore", "the station is busy with the board");
  fx.settle();
  EXPECT_TRUE(fx.ui.shows("connected by USB cable"));
  EXPECT_TRUE(fx.ui.shows("/dev/ttyACM0"));
  EXPECT_FALSE(fx.ui.has("button", "Use this port"));  // the port in use is the chosen one
  fx.ui.press("Turn the link off");
  fx.frame();
  // Turning off names no port, although the page shows one in use.
  EXPECT_EQ(fx.link.last_params("set_meshcore"),
            (Value{{"enabled", false}, {"port", ""}, {"pin", ""}}));
  fx.frame();
  EXPECT_TRUE(fx.toasted("MeshCore: the station is busy with the board", "error"));
  fx.link.answer("set_meshcore", Value::object());
  fx.ui.press("Turn the link off");
  fx.frame();
  fx.frame();
  EXPECT_TRUE(fx.toasted("The MeshCore link is off.", "info"));
}

// The part after "ble:" is the board's address, which the page shows without the prefix. An empty
// system name stands for a station without Bluetooth support.
Value on_bluetooth(std::string system = "BlueZ") {
  Value st = board_status();
  st["port"] = "ble:AA:BB:CC";
  st["connected"] = false;
  st["bluetooth"] = std::move(system);
  return st;
}

// The answer of a finished look that found one board. Its address differs from the one in
// on_bluetooth(), so the board in use is missing from the list unless the page adds it.
Value boards(bool paired = false) {
  return Value{{"scanning", false},
               {"error", ""},
               {"age_s", 4},
               {"devices",
                {{{"name", "MeshCore-1a2b"},
                  {"address", "C0:FF:EE:12:34:56"},
                  {"rssi_dbm", -61},
                  {"paired", paired},
                  {"connected", false},
                  {"port", "ble:C0:FF:EE:12:34:56"}}}}};
}

TEST(ConnectionPage, ABoardInUseButNotInTheLastLookStillShows) {
  Fixture fx(on_bluetooth());
  fx.link.answer("get_meshcore_ble_devices", boards());
  fx.settle();
  // The port in use starts with "ble:", so the page opens on the second kind, Bluetooth, without a
  // click.
  EXPECT_EQ(fx.ui.at("choice", "kind").index, 1);
  EXPECT_TRUE(fx.ui.shows("AA:BB:CC"));
  // Each board is a choice of its own next to the one for the kinds: index 0 means picked and -1
  // not picked. One board found plus the one in use makes three choices in all.
  auto choices = fx.ui.find("choice");
  ASSERT_EQ(choices.size(), 3u);
  EXPECT_EQ(choices[1]->items[0], "MeshCore-1a2b (C0:FF:EE:12:34:56, -61 dBm)");
  EXPECT_EQ(choices[1]->index, -1);
  EXPECT_EQ(choices[2]->items[0], "AA:BB:CC (not seen in the last look)");
  EXPECT_EQ(choices[2]->index, 0);
  EXPECT_TRUE(fx.ui.has("input", "pin"));  // BlueZ, not paired, not connected
}

TEST(ConnectionPage, APinOfOneToFiveDigitsHoldsTheButtons) {
  Fixture fx(on_bluetooth());
  fx.link.answer("get_meshcore_ble_devices", boards());
  fx.link.answer("set_meshcore", Value::object());
  fx.settle();
  // Picking a board other than the one in use is what brings up "Use this board". With the PIN
  // still empty the button is enabled, since a PIN is not required.
  fx.ui.pick(Target::with_item("MeshCore-1a2b (C0:FF:EE:12:34:56, -61 dBm)"), 0);
  fx.frame();
  fx.frame();
  EXPECT_TRUE(enabled(fx, "Use this board"));
  // The letter is dropped while typing, which leaves the five digits 12345: one too few, so the
  // hint appears.
  fx.ui.type("pin", "123a45");
  fx.frame();
  fx.frame();
  EXPECT_EQ(fx.ui.at("input", "pin").text, "12345");
  EXPECT_TRUE(fx.ui.shows("The PIN is six digits."));
  EXPECT_FALSE(enabled(fx, "Use this board"));
  // Turning off sends no PIN, so a half-typed one must not hold this button.
  EXPECT_TRUE(enabled(fx, "Turn the link off"));
  fx.ui.type("pin", "907351");
  fx.frame();
  fx.frame();
  EXPECT_FALSE(fx.ui.shows("The PIN is six digits."));
  fx.ui.press("Use this board");
  fx.frame();
  fx.frame();
  EXPECT_TRUE(fx.ui.shows_part("tried over Bluetooth"));
  fx.ui.press("Turn it on");
  fx.frame();
  EXPECT_EQ(fx.link.last_params("set_meshcore"),
            (Value{{"enabled", true}, {"port", "ble:C0:FF:EE:12:34:56"}, {"pin", "907351"}}));
  fx.frame();
  // After the station has accepted the request the PIN is cleared from the field.
  EXPECT_EQ(fx.ui.at("input", "pin").text, "");
}

TEST(ConnectionPage, LookingForBoards) {
  // With CoreBluetooth the system asks for the PIN itself, so this test also covers the page
  // without a PIN field.
  Fixture fx(on_bluetooth("CoreBluetooth"));
  Value empty = boards();
  empty["devices"] = Value::array();
  fx.link.answer("get_meshcore_ble_devices", empty);
  fx.link.answer("scan_meshcore_ble", Value::object());
  fx.settle();
  EXPECT_TRUE(fx.ui.shows(
      "No MeshCore board found. Is it on, flashed with a Bluetooth companion image, and free of "
      "other phones?"));
  EXPECT_EQ(fx.ui.find("choice").size(), 1u);  // the kinds only
  // The list is scripted as still scanning before the press, so the read that follows the scan
  // request finds a look under way.
  Value looking = empty;
  looking["scanning"] = true;
  fx.link.answer("get_meshcore_ble_devices", looking);
  fx.ui.press("Look for boards");
  fx.frame();
  EXPECT_EQ(fx.link.last_params("scan_meshcore_ble"), (Value{{"seconds", 8}}));
  fx.frame();
  fx.frame();
  EXPECT_FALSE(enabled(fx, "Looking..."));
  EXPECT_TRUE(fx.ui.shows_part("Looking for MeshCore boards nearby for about 8 seconds."));
  // The reads are counted from here to show that the page keeps asking while a look runs: one
  // second later there is exactly one more read, and it brings the finished list.
  int reads = fx.link.count("get_meshcore_ble_devices");
  fx.link.answer("get_meshcore_ble_devices", boards());
  fx.link.advance(1);
  fx.frame();
  fx.frame();
  EXPECT_EQ(fx.link.count("get_meshcore_ble_devices"), reads + 1);
  EXPECT_TRUE(enabled(fx, "Look for boards"));
  fx.ui.pick(Target::with_item("MeshCore-1a2b (C0:FF:EE:12:34:56, -61 dBm)"), 0);
  fx.frame();
  EXPECT_FALSE(fx.ui.has("input", "pin"));
  EXPECT_TRUE(fx.ui.shows(
      "macOS asks for the board's PIN the first time: type the one the board's screen shows "
      "(907351 on a board without a screen)."));

  // A refused scan must not leave the button stuck on "Looking...": the error is shown and the
  // operator can try again at once.
  fx.link.fail("scan_meshcore_ble", "bluetooth is off");
  fx.ui.press("Look for boards");
  fx.frame();
  fx.frame();
  EXPECT_TRUE(fx.toasted("Bluetooth: bluetooth is off", "error"));
  EXPECT_TRUE(enabled(fx, "Look for boards"));
}

TEST(ConnectionPage, WithoutBluetoothButOnABluetoothPortTheKindsStayOffered) {
  // The station has no Bluetooth but its port is still a Bluetooth one. The kinds stay so that the
  // operator can see this and change to USB, while looking for boards is disabled.
  Fixture fx(on_bluetooth(""));
  fx.link.answer("get_meshcore_ble_devices", boards());
  fx.settle();
  EXPECT_TRUE(fx.ui.has("choice", "kind"));
  EXPECT_FALSE(enabled(fx, "Look for boards"));
  // The lambda is called on the spot to edit the status before the fixture is built, since the
  // constructor takes it finished. Here the port is USB, so there is nothing to choose and a
  // sentence replaces the kinds.
  Fixture usb_only([] {
    Value st = board_status();
    st["bluetooth"] = "";
    return st;
  }());
  usb_only.settle();
  EXPECT_FALSE(usb_only.ui.has("choice", "kind"));
  EXPECT_TRUE(usb_only.ui.shows(
      "Pellix has no Bluetooth support on this station's system: USB cable only."));
}

TEST(ConnectionPage, TheRadioAndItsHealth) {
  Fixture fx;
  fx.settle();
  // Uptime drops the seconds: 3725 s is 1 h 2 min and 5 s. A queue length of 0 is a real reading
  // and shows as "0 packets".
  for (const char* t : {"N0CALL mesh", "ab12cd34", "v1.18.0", "Heltec V3",
                        "3900 mV, about 67 % (a rough guess for a one-cell lithium-ion battery)",
                        "412 of 1408 kB used", "1 h 2 min", "0 packets"})
    EXPECT_TRUE(fx.ui.shows(t)) << t;
  EXPECT_NEAR(fx.ui.find("progress").at(0)->fraction, 0.6667, 1e-3);
  // A value the radio has not reported must not look like a zero: the queue shows "-" in place of
  // a number, and without a battery reading there is no bar.
  Value bare = board_status();
  for (const char* k : {"battery_mv", "storage_total_kb", "uptime_s", "queue_len", "firmware"})
    bare.erase(k);
  Fixture without(bare);
  without.settle();
  EXPECT_TRUE(without.ui.shows("unknown"));
  EXPECT_TRUE(without.ui.shows("- packets"));
  EXPECT_TRUE(without.ui.find("progress").empty());
}

// --- Radio ---

TEST(RadioPage, ShowsTheRadioAndFillsTheFormOnce) {
  Fixture fx(board_status(), kRadio);
  fx.settle();
  // The status holds coding rate 5, which the page shows as 4/5; the form below keeps the plain 5.
  for (const char* t :
       {"910.525 MHz", "62.5 kHz", "7", "4/5", "20 dBm (most this radio allows: 22)"})
    EXPECT_TRUE(fx.ui.shows(t)) << t;
  EXPECT_EQ(fx.ui.at("input", "Frequency (MHz)").text, "910.525");
  EXPECT_EQ(fx.ui.at("input", "Coding rate (5-8 = 4/5 to 4/8)").text, "5");
  EXPECT_EQ(fx.ui.at("input", "Power (dBm)").text, "20");
  EXPECT_TRUE(enabled(fx, "Apply radio settings"));
  Value st = board_status();
  st["freq_mhz"] = 869.618;
  fx.status(st);
  // The radio's values change behind the filled form. The line showing the radio follows the new
  // status, while the form keeps 910.525 so that an edit in progress is not lost.
  fx.link.advance(5);
  fx.frame();
  fx.frame();
  EXPECT_TRUE(fx.ui.shows("869.618 MHz"));
  EXPECT_EQ(fx.ui.at("input", "Frequency (MHz)").text, "910.525");
  // The button is the way to fill the form again after that first time; it takes the frequency the
  // radio has now.
  fx.ui.press("Use the radio's values");
  fx.frame();
  fx.frame();
  fx.frame();
  EXPECT_EQ(fx.ui.at("input", "Frequency (MHz)").text, "869.618");
}

TEST(RadioPage, APresetThenApplyAsksAndSendsWholeNumbers) {
  Fixture fx(board_status(), kRadio);
  fx.answer_action("set_meshcore_radio", 12);
  fx.settle();
  // The bad value serves twice: it disables the button, and it shows below that choosing Custom
  // changes nothing, while Brazil replaces it along with the other fields.
  fx.ui.type("Frequency (MHz)", "2500.1");
  fx.frame();
  fx.frame();
  EXPECT_EQ(fx.ui.with_text("The radio chip takes 150 to 2500 MHz.")->tone, "warn");
  EXPECT_FALSE(enabled(fx, "Apply radio settings"));
  fx.ui.pick(Target("preset"), "Custom (type the values)");
  fx.frame();
  fx.frame();
  EXPECT_EQ(fx.ui.at("input", "Frequency (MHz)").text, "2500.1");
  fx.ui.pick(Target("preset"), "Brazil");
  fx.frame();
  fx.frame();
  EXPECT_EQ(fx.ui.at("input", "Frequency (MHz)").text, "923.125");
  EXPECT_EQ(fx.ui.at("input", "Spreading factor (5-12)").text, "8");
  fx.ui.press("Apply radio settings");
  fx.frame();
  fx.frame();
  EXPECT_TRUE(fx.ui.shows_part(
      "The radio will change to 923.125 MHz, 62.5 kHz bandwidth, spreading factor 8, coding "
      "rate 4/8."));
  fx.ui.press("Apply");
  fx.frame();
  const Value& p = fx.link.last_params("set_meshcore_radio");
  EXPECT_EQ(p, (Value{{"freq_mhz", 923.125}, {"bw_khz", 62.5}, {"sf", 8}, {"cr", 8}}));
  // The type is checked apart from the value: spreading factor must be sent as the whole number 8,
  // not as 8.0.
  EXPECT_TRUE(p["sf"].is_number_integer());
  fx.frame();
  EXPECT_TRUE(fx.toasted("Radio settings: sent to the radio...", "info"));
  // The preset stays selected after sending, so the form still tells where its values came from.
  EXPECT_EQ(fx.ui.at("dropdown", "preset").text, "Brazil");
}

TEST(RadioPage, PowerWithinTheRadiosMaximum) {
  Value st = board_status();
  // Without a reported maximum, 30 dBm passes; with the usual 22 it would be refused. The lower
  // limit of -9 still holds further down.
  st.erase("max_tx_power_dbm");
  Fixture fx(st, kRadio);
  fx.answer_action("set_meshcore_tx_power", 4);
  fx.settle();
  fx.ui.type("Power (dBm)", "30.7");
  fx.frame();
  fx.frame();
  EXPECT_TRUE(enabled(fx, "Set power"));
  fx.ui.press("Set power");
  fx.frame();
  // The fraction is cut off, not rounded: 30.7 is sent as 30.
  EXPECT_EQ(fx.link.last_params("set_meshcore_tx_power"), (Value{{"dbm", 30}}));
  fx.ui.type("Power (dBm)", "-10");
  fx.frame();
  fx.frame();
  EXPECT_TRUE(fx.ui.shows("Power is a whole number from -9 to the radio's maximum dBm."));
  EXPECT_FALSE(enabled(fx, "Set power"));
}

// --- Identity ---

TEST(IdentityPage, PositionAsTypedOrFromTheStation) {
  Fixture fx(board_status(), kIdentity);
  fx.answer_action("set_meshcore_position", 6);
  fx.settle();
  EXPECT_EQ(fx.ui.at("input", "Latitude").text, "41.5");
  // 0, 0 is a valid position and must be sent as typed, not taken for an empty form.
  fx.ui.type("Latitude", "0");
  fx.ui.type("Longitude", "0");
  fx.frame();
  fx.frame();
  fx.ui.press("Set position");
  fx.frame();
  EXPECT_EQ(fx.link.last_params("set_meshcore_position"), (Value{{"lat", 0.0}, {"lon", 0.0}}));
  // Both places are noted while the position is still valid, to be compared once the hint has
  // appeared.
  pellix::Rect set = fx.ui.at("button", "Set position").abs;
  pellix::Rect use = fx.ui.at("button", "Use this station's position").abs;
  fx.ui.type("Latitude", "90.5");
  fx.frame();
  fx.frame();
  EXPECT_FALSE(enabled(fx, "Set position"));
  EXPECT_TRUE(fx.ui.shows("Latitude is -90 to 90 and longitude -180 to 180 degrees."));
  // The hint comes under the buttons: they stay where the pointer is.
  EXPECT_EQ(fx.ui.at("button", "Set position").abs, set);
  EXPECT_EQ(fx.ui.at("button", "Use this station's position").abs, use);

  // The station has no position at this point, so the press gives a warning and has nothing to
  // copy into the fields.
  fx.ui.press("Use this station's position");
  fx.frame();
  EXPECT_TRUE(fx.toasted("This station has no position yet.", "warn"));
  pellix::Me me;
  me.has_position = true;
  me.lat = 41.714775;
  me.lon = -72.727260;
  fx.link.set_me(me);
  fx.ui.press("Use this station's position");
  fx.frame();
  fx.frame();
  // The station's values are rounded to five decimals and trailing zeros are dropped: 41.714775
  // becomes 41.71478 and -72.727260 becomes -72.72726.
  EXPECT_EQ(fx.ui.at("input", "Latitude").text, "41.71478");
  EXPECT_EQ(fx.ui.at("input", "Longitude").text, "-72.72726");
}

TEST(IdentityPage, NameAndOptions) {
  Fixture fx(board_status(), kIdentity);
  fx.answer_action("set_meshcore_options", 8);
  fx.settle();
  // An empty name and one with a tab are refused, while a single space is accepted: the page
  // follows name_ok and does not trim.
  fx.ui.type("Node name", "");
  fx.frame();
  fx.frame();
  EXPECT_FALSE(enabled(fx, "Set name"));
  fx.ui.type("Node name", "a\tb");
  fx.frame();
  fx.frame();
  EXPECT_FALSE(enabled(fx, "Set name"));
  fx.ui.type("Node name", " ");
  fx.frame();
  fx.frame();
  EXPECT_TRUE(enabled(fx, "Set name"));

  const char* share = "Share my position in adverts";
  EXPECT_TRUE(fx.ui.at("checkbox", share).checked());
  fx.ui.tick(share);
  fx.frame();
  // Just the option that was ticked is sent, so the others on the radio are not touched.
  EXPECT_EQ(fx.link.last_params("set_meshcore_options"), (Value{{"share_position", false}}));
  fx.frame();
  EXPECT_TRUE(fx.ui.at("checkbox", share).checked());  // until the radio says otherwise
  // The new status is scripted before the radio's answer because that answer makes the page read
  // the status again. No clock is advanced here: the box changes as a result of the accepted
  // request.
  Value st = board_status();
  st["share_position"] = false;
  fx.status(st);
  fx.radio_says(8, true);
  fx.frame();
  fx.frame();
  EXPECT_FALSE(fx.ui.at("checkbox", share).checked());
}

// --- Channels ---

TEST(ChannelsPage, AddingAPrivateChannelSendsTheKeyInLowerCase) {
  Fixture fx(board_status(), kChannels);
  fx.answer_action("set_meshcore_channel", 20);
  fx.settle();
  // Of the slots 0 to 7 the board uses 0, 1 and 3; the five left are offered.
  EXPECT_EQ(fx.ui.at("dropdown", "slot").items,
            (std::vector<std::string>{"Slot 2", "Slot 4", "Slot 5", "Slot 6", "Slot 7"}));
  fx.ui.type("channel name", "Club");
  fx.frame();
  fx.frame();
  // The key field appears once the name does not start with #, so it has to be drawn before a key
  // can be typed.
  ASSERT_TRUE(fx.ui.has("input", "channel key"));
  // The key mixes both cases, 16 and 16 characters, to reach the 32 needed. Slot 5 is picked
  // because the first free one, 2, would also be sent without a pick.
  fx.ui.type("channel key", std::string(16, 'A') + std::string(16, 'b'));
  fx.ui.pick(Target("slot"), "Slot 5");
  fx.frame();
  fx.frame();
  ASSERT_TRUE(enabled(fx, "Add channel"));
  fx.ui.press("Add channel");
  fx.frame();
  EXPECT_EQ(
      fx.link.last_params("set_meshcore_channel"),
      (Value{{"slot", 5}, {"name", "Club"}, {"key", std::string(16, 'a') + std::string(16, 'b')}}));
  // The number matches the one scripted above. After the radio has accepted, the form is emptied
  // for the next channel.
  fx.radio_says(20, true);
  fx.frame();
  EXPECT_EQ(fx.ui.at("input", "channel name").text, "");
  // With the name gone the key field may be hidden or shown; both are fine as long as no key is
  // left in it.
  EXPECT_FALSE(fx.ui.has("input", "channel key") && !fx.ui.at("input", "channel key").text.empty());
}

TEST(ChannelsPage, AHashtagChannelSendsNoKey) {
  Fixture fx(board_status(), kChannels);
  fx.answer_action("set_meshcore_channel", 21);
  fx.settle();
  // A lone # already hides the key field, but it is not yet a name that can be added.
  fx.ui.type("channel name", "#");
  fx.frame();
  fx.frame();
  EXPECT_FALSE(fx.ui.has("input", "channel key"));
  EXPECT_FALSE(enabled(fx, "Add channel"));
  fx.ui.type("channel name", "#emcomm");
  fx.frame();
  fx.ui.press("Add channel");
  fx.frame();
  // No slot was picked, so the first free one is used, and the key is left out altogether rather
  // than sent empty.
  EXPECT_EQ(fx.link.last_params("set_meshcore_channel"), (Value{{"slot", 2}, {"name", "#emcomm"}}));
}

TEST(ChannelsPage, AllSlotsUsedLeavesNoSlotRow) {
  Value st = board_status();
  // Three slots, all taken. The name typed below is valid, so the missing slot is what disables
  // the button.
  st["max_channels"] = 3;
  st["channels"] = {{{"slot", 0}, {"name", "Public"}},
                    {{"slot", 1}, {"name", "#a1"}},
                    {{"slot", 2}, {"name", "#b2"}}};
  Fixture fx(st, kChannels);
  fx.settle();
  fx.ui.type("channel name", "#c3");
  fx.frame();
  fx.frame();
  EXPECT_FALSE(fx.ui.has("dropdown", "slot"));
  EXPECT_FALSE(enabled(fx, "Add channel"));
}

TEST(ChannelsPage, PellixsOwnChannelCannotBeRemovedOthersAfterAQuestion) {
  Fixture fx(board_status(), kChannels);
  fx.answer_action("set_meshcore_channel", 30);
  fx.settle();
  const auto& table = fx.ui.at("sheet", "channels");
  ASSERT_EQ(table.cells.size(), 3u);
  // Row and slot are different numbers: row 2 of the table holds slot 3, because slot 2 is empty
  // and not listed. The remark comes from pellixdata_channel being 3.
  EXPECT_EQ(table.cells[2],
            (std::vector<std::string>{"3", "#pellixdata", "used by Pellix, cannot be removed"}));
  EXPECT_FALSE(enabled(fx, "Remove selected"));
  fx.ui.click_row("channels", 2);
  fx.frame();
  fx.frame();
  // The row can be selected like the others; it is the button that refuses it.
  EXPECT_EQ(fx.ui.at("sheet", "channels").index, 2);
  EXPECT_FALSE(enabled(fx, "Remove selected"));
  fx.ui.click_row("channels", 1);
  fx.frame();
  fx.frame();
  ASSERT_TRUE(enabled(fx, "Remove selected"));
  fx.ui.press("Remove selected");
  fx.frame();
  fx.frame();
  EXPECT_TRUE(fx.ui.shows("Channel \"#hamradio\" (slot 1) will be emptied on the radio."));
  fx.ui.press("Remove");
  fx.frame();
  // The slot is emptied by a remove flag, and no name or key is sent.
  EXPECT_EQ(fx.link.last_params("set_meshcore_channel"), (Value{{"slot", 1}, {"remove", true}}));
  fx.radio_says(30, true);
  fx.frame();
  // The selection is a row number, so it is dropped after a removal; otherwise it could point to
  // the channel that moves up into that row.
  EXPECT_EQ(fx.ui.at("sheet", "channels").index, -1);
}

TEST(ChannelsPage, TheTableFillsWhatIsLeftOrScrollsWithFourRows) {
  Fixture fx(board_status(), kChannels);
  fx.settle();
  const auto& big = fx.ui.at("sheet", "channels");
  // At 600 high the table is in no scroll area and stretches down to 6 above the window's lower
  // edge.
  EXPECT_EQ(big.area, "");
  EXPECT_GT(big.rect.h, 4 * 24);
  EXPECT_NEAR(big.abs.bottom(), 600 - 6, 0.5);
  // At 300 high there is no room for that, so the whole page scrolls and the table keeps its
  // minimum of four rows at 24, which is 96.
  fx.frame(780, 300);
  fx.frame(780, 300);
  const auto& small = fx.ui.at("sheet", "channels");
  EXPECT_EQ(small.area, "scroll:channels page");
  EXPECT_EQ(small.rect.h, 4 * 24);
}

// --- Contacts ---

TEST(ContactsPage, TheLineTheSortAndAFailedRead) {
  Fixture fx(board_status(), kContacts);
  // The two contacts lack different keys to show each fallback: no kind is "unknown", no hops is
  // "no path" and an advert time of 0 is "never". The simulated clock stands about ten minutes
  // after bob's advert.
  fx.link.answer("get_meshcore_contacts",
                 Value{{"contacts",
                        {{{"name", "bob"}, {"hops", 1}, {"last_advert_unix", 1767225000}},
                         {{"name", "Alice"}, {"kind", "repeater"}, {"last_advert_unix", 0}}}},
                       {"age_s", 30}});
  fx.settle();
  EXPECT_TRUE(fx.ui.shows("2 contacts, read 30 s ago"));
  auto cells = fx.ui.at("sheet", "contacts").cells;
  ASSERT_EQ(cells.size(), 2u);
  // Before a sort is picked, the contact heard most recently comes first; by name, Alice moves
  // ahead of bob.
  EXPECT_EQ(cells[0], (std::vector<std::string>{"bob", "unknown", "1", "10 minutes ago", ""}));
  EXPECT_EQ(cells[1], (std::vector<std::string>{"Alice", "repeater", "no path", "never", ""}));
  fx.ui.pick(Target("sort"), "Name");
  fx.frame();
  EXPECT_EQ(fx.ui.at("sheet", "contacts").cells[0][0], "Alice");

  fx.link.fail("get_meshcore_contacts", "the radio did not list its contacts");
  // After 30 seconds the contacts are read again, and this time the read fails. The old list is
  // cleared rather than left standing as if it were current.
  fx.link.advance(30);
  fx.frame();
  fx.frame();
  const auto& n = fx.ui.at("notice", Target::nth("notice", 0));
  EXPECT_EQ(n.title, "Could not read the contacts");
  EXPECT_EQ(n.text, "the radio did not list its contacts");
  EXPECT_TRUE(fx.ui.shows("Contacts not read yet"));
  EXPECT_TRUE(fx.ui.at("sheet", "contacts").cells.empty());
}

TEST(ContactsPage, TheTableFillWarnsFromNinetyPercent) {
  Fixture fx(board_status(), kContacts);
  Value list = Value::array();
  // A contact with nothing but a name is enough here, since just the number of rows counts: 95 of
  // 100 is above the 90 percent where the warning starts.
  for (int i = 0; i < 95; ++i) list.push_back(Value{{"name", "node " + std::to_string(i)}});
  fx.link.answer("get_meshcore_contacts",
                 Value{{"contacts", list}, {"contacts_max", 100}, {"age_s", 30}});
  fx.settle();
  EXPECT_EQ(fx.ui.with_text("Contact table: 95 of 100")->tone, "warn");
  const auto* warning = fx.ui.with_text(
      "Nearly full: once it is full, new nodes heard in adverts are not added and direct lines "
      "to them are refused.");
  ASSERT_NE(warning, nullptr);
  EXPECT_EQ(warning->tone, "warn");
  EXPECT_EQ(fx.ui.at("sheet", "contacts").cells.size(), 95u);
}

// --- Statistics and actions ---

TEST(StatisticsPage, ShowsTheCounters) {
  Fixture fx(board_status(), kStatistics);
  fx.settle();
  // Air time is given in seconds and split into minutes where it reaches one: 75 becomes 1 min 15
  // s, while 3 stays 3 s.
  for (const char* t :
       {"12  (flood 8, direct 4)", "5  (flood 3, direct 2)", "1 min 15 s", "3 s", "-118 dBm",
        "-92 dBm", "6.5 dB", "These numbers were read from the radio 12 s ago.", "9", "7"})
    EXPECT_TRUE(fx.ui.shows(t)) << t;
}

TEST(ActionsPage, TheLogInTheToneOfEachState) {
  Fixture fx(board_status(), kActions);
  fx.settle();
  EXPECT_TRUE(fx.ui.shows(
      "Nothing yet. Each change shows here, first as sent, then with the radio's answer."));
  fx.answer_action("send_meshcore_advert", 1);
  fx.ui.press("Send advert across the whole mesh (flood)");
  fx.frame();
  EXPECT_EQ(fx.link.last_params("send_meshcore_advert"), (Value{{"flood", true}}));
  fx.link.fail("reboot_meshcore", "the MeshCore link is off");
  // Calls the core directly instead of pressing a button, which puts a second action in the log
  // without going through the page.
  fx.app.core().act("reboot_meshcore", Value::object(), "Restart");
  fx.frame();
  fx.frame();
  // The two entries show different stages: the restart was refused by the station and has no
  // request number, while the advert has number 1 and still waits for the radio.
  EXPECT_EQ(fx.ui.with_text("not sent: the MeshCore link is off")->tone, "error");
  EXPECT_EQ(fx.ui.with_text("sent to the radio, waiting for its answer...")->tone, "muted");
  // Number 1 belongs to the advert, so its entry turns from waiting to done and keeps its title.
  fx.radio_says(1, true);
  fx.frame();
  EXPECT_EQ(fx.ui.with_text("done: the radio accepted it")->tone, "ok");
  EXPECT_TRUE(fx.ui.shows("Advert across the mesh"));
}

}  // namespace
}  // namespace pellix::meshcore::testing
