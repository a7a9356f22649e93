// The MeshCore Manager on a fake station: a link with scripted answers, a runtime and the
// recording toolkit on one simulated clock, and a board's status to start from.
#pragma once

#include <string>

#include "applet.h"
#include "pellix/testing/fakes.h"

namespace pellix::meshcore::testing {

using pellix::Value;
using pellix::testing::FakeLink;
using pellix::testing::FakeRuntime;
using pellix::testing::RecordingUi;
using pellix::testing::Target;

// A board connected by USB that has reported everything once.
inline Value board_status() {
  // The values agree with the fixture's other answers: /dev/ttyACM0 is also in its serial port
  // list. Slots 0, 1 and 3 of 8 are taken, which makes slot 2 the first free one, and slot 3 is
  // the pellixdata_channel. Tests edit or erase single keys of the returned value to make their
  // case.
  return Value{{"enabled", true},
               {"connected", true},
               {"error", ""},
               {"port", "/dev/ttyACM0"},
               {"bluetooth", "BlueZ"},
               {"connects", 2},
               {"requests", Value::array()},
               {"name", "N0CALL mesh"},
               {"public_key", "ab12cd34"},
               {"firmware", "v1.18.0"},
               {"manufacturer", "Heltec V3"},
               {"battery_mv", 3900},
               {"storage_used_kb", 412},
               {"storage_total_kb", 1408},
               {"uptime_s", 3725},
               {"queue_len", 0},
               {"freq_mhz", 910.525},
               {"bw_khz", 62.5},
               {"sf", 7},
               {"cr", 5},
               {"tx_power_dbm", 20},
               {"max_tx_power_dbm", 22},
               {"lat", 41.5},
               {"lon", -72.25},
               {"share_position", true},
               {"manual_add_contacts", false},
               {"multi_acks", false},
               {"channels",
                {{{"slot", 0}, {"name", "Public"}},
                 {{"slot", 1}, {"name", "#hamradio"}},
                 {{"slot", 3}, {"name", "#pellixdata"}}}},
               {"max_channels", 8},
               {"pellixdata_channel", 3},
               {"packets_recv", 12},
               {"recv_flood", 8},
               {"recv_direct", 4},
               {"packets_sent", 5},
               {"sent_flood", 3},
               {"sent_direct", 2},
               {"recv_errors", 1},
               {"tx_air_s", 75},
               {"rx_air_s", 3},
               {"noise_floor_dbm", -118},
               {"last_rssi_dbm", -92},
               {"last_snr_db", 6.5},
               {"stats_age_s", 12},
               {"rx_channel_text", 9},
               {"rx_channel_data", 2},
               {"rx_direct_text", 4},
               {"rx_adverts", 7},
               {"bad_frames", 0},
               {"junk_bytes", 3}};
}

struct Fixture {
  explicit Fixture(Value status = board_status(), int tab = kConnection) {
    // The reads are scripted before load() so that a page has an answer waiting for each of them.
    // A test that needs other ports or contacts replaces them before its first frame.
    link.answer("get_meshcore_status", std::move(status));
    link.answer("get_meshcore_contacts", Value{{"contacts", Value::array()}, {"age_s", 30}});
    link.answer(
        "list_serial_ports",
        Value{
            {"serial_ports",
             {{{"port_path", "/dev/ttyUSB0"}, {"usb_product", "IC-7300"}, {"port_usage", "in_use"}},
              {{"port_path", "/dev/ttyACM0"},
               {"usb_product", "CP2102 USB to UART"},
               {"port_usage", ""}}}}});
    app.load(Value{{"tab", tab}});
  }

  // One frame, then the answers it asked for arrive.
  void frame(float w = 780, float h = 600) {
    // Drawing comes first because requests go out while the page is drawn; deliver() then hands
    // over the answers that are due. What an answer changes is therefore seen one frame later,
    // which is why many tests draw two frames after an action.
    ui.draw(app, w, h);
    link.deliver();
  }
  // Frames until the first status is held and its answers are in.
  void settle(int frames = 3) {
    for (int i = 0; i < frames; ++i) frame();
  }
  // Replaces the scripted answer but sends nothing: the page shows the new status once the Manager
  // asks again, so tests also advance the clock or let the radio answer an action.
  void status(Value st) { link.answer("get_meshcore_status", std::move(st)); }
  // The action's answer: its request number.
  void answer_action(const std::string& cmd, int64_t id) { link.answer(cmd, Value{{"id", id}}); }
  // The id must be the one given to answer_action(), since it ties the radio's later verdict to
  // the action that was sent.
  void radio_says(int64_t id, bool ok, const std::string& reason = "") {
    link.emit("meshcore_request", Value{{"id", id}, {"ok", ok}, {"reason", reason}});
  }
  bool toasted(const std::string& text, const std::string& tone) const {
    for (const auto& t : ui.toasts())
      if (t.text == text && t.tone == tone) return true;
    return false;
  }

  // The order of these members matters: C++ builds them from top to bottom and destroys them in
  // reverse. runtime takes link's clock, host takes the three above it and app takes host, so each
  // must stand below what it uses.
  FakeLink link;
  FakeRuntime runtime{link.clock()};
  RecordingUi ui;
  pellix::Host host{runtime, link, ui};
  Manager app{host};
};

}  // namespace pellix::meshcore::testing
