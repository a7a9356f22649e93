// What the Connection page shows: the link, the ports and boards to choose from, the PIN,
// the radio's identity and health.
#include "formats.h"
#include "page_rules.h"
#include "pellix/util.h"

namespace pellix::meshcore {

using pellix::Value;
using pellix::util::format;

// The four characters of this prefix are what substr(4) cuts off wherever a board's address is
// shown alone.
bool is_ble(std::string_view port) { return pellix::util::starts_with(port, "ble:"); }

// Being off wins over everything else, and the error is read only when the link is on but not
// connected. With no error text the result is "on, but not connected: waiting for the radio".
std::string link_words(const Value& st) {
  if (!pellix::flag(st, "enabled")) return "off";
  if (pellix::flag(st, "connected"))
    return std::string("connected ") +
           (is_ble(pellix::text(st, "port")) ? "over Bluetooth" : "by USB cable");
  std::string error = pellix::text(st, "error");
  return "on, but not connected: " + (error.empty() ? "waiting for the radio" : error);
}

std::vector<PortOffer> serial_offers(const Value& answer) {
  std::vector<PortOffer> out;
  for (const Value& p : pellix::records(answer, "serial_ports")) {
    std::string path = pellix::text(p, "port_path"), usage = pellix::text(p, "port_usage");
    // Ports in use or configured are not offered, so the port the link already uses may be missing
    // from the list too. A port without a path could not be opened and is skipped.
    if (path.empty() || usage == "in_use" || usage == "configured") continue;
    std::string product = pellix::text(p, "usb_product");
    out.push_back({path, (product.empty() ? "serial port" : product) + "  (" + path + ")"});
  }
  return out;
}

std::vector<BleChoice> ble_choices(const Value& answer, const std::optional<std::string>& chosen,
                                   int& selected) {
  std::vector<BleChoice> out;
  // Reset on each call; the first board with the chosen port then wins, and a later duplicate does
  // not move it.
  selected = -1;
  for (const Value& d : pellix::records(answer, "devices")) {
    std::string name = pellix::text(d, "name");
    // The bracket opened here is closed after the optional parts. A paired board named Hill at
    // address C0:11 with no signal reading becomes "Hill (C0:11, paired)".
    std::string label =
        (name.empty() ? "MeshCore board" : name) + " (" + pellix::text(d, "address");
    if (auto rssi = maybe(d, "rssi_dbm")) label += ", " + num(rssi) + " dBm";
    bool paired = pellix::flag(d, "paired");
    if (paired) label += ", paired";
    if (pellix::flag(d, "connected")) label += ", connected now";
    label += ")";
    std::string port = pellix::text(d, "port");
    if (chosen && selected < 0 && port == *chosen) selected = static_cast<int>(out.size());
    out.push_back({port, label, paired});
  }
  // A chosen board that dropped out of the list is added at its end, as not paired, so the choice
  // stays visible. With an empty list nothing is added and selected stays -1, which makes ble_part
  // drop the choice for that frame.
  if (!out.empty() && chosen && is_ble(*chosen) && selected < 0) {
    selected = static_cast<int>(out.size());
    out.push_back({*chosen, chosen->substr(4) + " (not seen in the last look)", false});
  }
  return out;
}

std::string no_board_words(const Value& answer, bool scanning, bool windows) {
  // Silence while boards are listed or a look is running. The next test also keeps quiet when the
  // age is missing or negative, or when there is an error, which ble_part shows by itself.
  if (!pellix::records(answer, "devices").empty() || scanning) return "";
  auto age = maybe(answer, "age_s");
  if (!age || *age < 0 || !pellix::text(answer, "error").empty()) return "";
  return windows ? "No paired MeshCore board. Pair it in Windows' Bluetooth settings first."
                 : "No MeshCore board found. Is it on, flashed with a Bluetooth companion image, "
                   "and free of other phones?";
}

bool pin_acceptable(const std::optional<std::string>& chosen, std::string_view pin) {
  // Only the length is tested; the input field limits the characters to digits. An empty PIN
  // passes because the system may ask for it, six characters pass, and four do not. Cable ports
  // and a missing choice always pass.
  return !chosen || !is_ble(*chosen) || pin.empty() || pin.size() == 6;
}

std::string turn_on_body(bool bluetooth) {
  if (bluetooth)
    return "Pellix has been tried over Bluetooth with one MeshCore board so far: a copy of the "
           "Heltec V3 running MeshCore's Bluetooth companion firmware 1.18, from Linux and from "
           "an Android tablet.\n\nThe board takes one Bluetooth connection at a time: while the "
           "station holds it, a phone app cannot use it. Turning the link off lets it go.";
  return "Pellix has been tried with one MeshCore board so far: a copy of the Heltec V3 running "
         "MeshCore's USB companion firmware 1.18.\n\nMake sure this is the board's port: on "
         "another port the station opens whatever device is there. Not sure? Settings > Radio > "
         "MeshCore radio finds it by unplugging the board.";
}

std::vector<Row> identity_rows(const Value& st) {
  std::vector<Row> out;
  // radio_part takes these rows by position, 0 to 3, so a change of order or count here must be
  // made there as well.
  for (auto [label, name] : {std::pair{"Node name", "name"},
                             {"Public key", "public_key"},
                             {"Firmware", "firmware"},
                             {"Maker / model", "manufacturer"}}) {
    auto t = pellix::as_text(pellix::field(st, name));
    out.push_back({label, t ? *t : "-"});
  }
  return out;
}

std::string storage_words(const Value& st) {
  auto used = maybe(st, "storage_used_kb"), total = maybe(st, "storage_total_kb");
  // A missing figure or a total of 0 gives "-". With 120 used and a total of 1400 the text is "120
  // of 1400 kB used".
  if (!used || !total || *total <= 0) return "-";
  return format("%.0f of %.0f kB used", *used, *total);
}

}  // namespace pellix::meshcore
