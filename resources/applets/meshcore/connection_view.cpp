// The first tab: how the station reaches the board, the port or board to use, the PIN,
// the link on or off, and the board's identity and health.
#include <algorithm>

#include "formats.h"
#include "parts_view.h"
#include "pellix/util.h"
#include "views.h"

namespace pellix::meshcore {

using pellix::Column;
using pellix::Rect;
using pellix::Tone;
using pellix::Value;

namespace {

// Seconds after which the list of serial ports counts as old while the cable side is shown.
constexpr double kPortsEvery = 5;
// The shortest time in seconds between two questions for the boards found, which paces the polling
// during a look.
constexpr double kBoardsEvery = 1;

// Asks a source again when `due` says so, at most once per `least` seconds.
void read(Core& core, Source& src, std::string_view cmd, bool due, double least,
          std::function<void(const Value&)> took = {}) {
  // The time is stamped when the question is sent, not when it is answered, so a failed one also
  // has to wait out the interval. The waiting flag keeps a second question from leaving before the
  // first is answered.
  if (src.waiting || !due || core.now() - src.asked < least) return;
  src.asked = core.now();
  src.waiting = true;
  // The reply writes through a reference to src, so the page state holding it must outlive the
  // question.
  core.ask(cmd, Value::object(), [&src, took](const pellix::Reply& r) {
    src.waiting = false;
    if (!r.ok()) {
      src.error = r.error;  // the last list stays
      return;
    }
    src.answer = r.result;
    src.error.clear();
    if (took) took(r.result);
  });
}

void set_link(Core& core, ConnectionPage& p, bool on, const std::string& port,
              const std::string& pin) {
  // Set until the reply comes. It disables the link buttons meanwhile, so two changes cannot
  // cross.
  p.setting = true;
  core.ask("set_meshcore", Value{{"enabled", on}, {"port", port}, {"pin", pin}},
           [&core, &p, on](const pellix::Reply& r) {
             p.setting = false;
             // Called before the reply is looked at, so a refusal asks for a new status just as an
             // acceptance does.
             core.status_source().due();
             if (!r.ok()) {
               core.ui().toast("MeshCore: " + r.error, Tone::error);
             } else if (on) {
               core.ui().toast(
                   "The station is connecting to the MeshCore radio; this page shows when it is "
                   "connected.",
                   Tone::info);
               // Once the station has accepted, the port in its status takes over as the choice.
               // After a refusal the pick is kept for another try.
               p.pick.reset();
             } else {
               core.ui().toast("The MeshCore link is off.", Tone::info);
             }
           });
}

void ask_turn_on(Core& core, ConnectionPage& p, const std::string& port) {
  bool ble = is_ble(port);
  // Both port and PIN are copied now, so the question acts on what was chosen when it was asked.
  // For a cable port the PIN is sent empty.
  std::string pin = ble ? p.pin : "";
  core.ask_confirm("Turn the MeshCore link on?", turn_on_body(ble), "Turn it on",
                   [&core, &p, port, pin] {
                     // The typed PIN is wiped only when the operator accepts; cancelling leaves it
                     // in the field.
                     p.pin.clear();
                     set_link(core, p, true, port, pin);
                   });
}

// USB cable: the serial ports but the radio's own.
void serial_part(Core& core, ConnectionPage& p, Column& c, std::optional<std::string>& chosen) {
  pellix::Ui& ui = core.ui();
  // Due when there is no list yet or the last question is more than 5 seconds old. The least time
  // of 1 second matters only while there is no list, when it spaces out the tries after failures.
  read(core, p.ports, "list_serial_ports",
       !p.ports.answer || core.now() - p.ports.asked > kPortsEvery, 1);
  if (p.ports.answer) {
    std::vector<PortOffer> offers = serial_offers(*p.ports.answer);
    int index = -1;
    for (size_t i = 0; i < offers.size(); ++i)
      if (chosen && offers[i].path == *chosen) index = static_cast<int>(i);
    // Both copies have to go: the pick would bring the lost port back on the next frame, and
    // chosen would leave the link button enabled on this one. The port from the status can also
    // end here, since serial_offers leaves out ports in use.
    if (chosen && index < 0) {  // the board was pulled out
      p.pick.reset();
      chosen.reset();
    }
    if (offers.empty()) {
      c.hint("No serial ports apart from the radio's. Plug the board in.", Tone::warn);
    } else {
      std::vector<std::string> items;
      for (const PortOffer& o : offers) items.push_back(o.label);
      Rect r = field_row(c, "Port");
      r.w = std::min(r.w, 420.0f);
      // The pick lasts into later frames, while chosen carries the same port to link_buttons in
      // this one.
      if (ui.dropdown(r, items, index, {.key = "port"}).changed && index >= 0)
        p.pick = chosen = offers[index].path;
    }
  }
  c.hint(
      "The radio's own ports are left out. Not sure which port is the board? Settings > Radio > "
      "MeshCore radio finds it: unplug the board and plug it back in.");
}

// Bluetooth: the boards the last look found, and the PIN where the system needs one.
void ble_part(Core& core, ConnectionPage& p, Column& c, std::optional<std::string>& chosen,
              const Value& st) {
  pellix::Ui& ui = core.ui();
  std::string system = pellix::text(st, "bluetooth");
  bool windows = system == "Windows";
  // Asked once to get a first list, then about every second for as long as a look runs. The
  // scanning flag in the answer is what ends the polling.
  read(core, p.boards, "get_meshcore_ble_devices", !p.boards.answer || p.scanning, kBoardsEvery,
       [&p](const Value& answer) { p.scanning = pellix::flag(answer, "scanning"); });

  std::string look = p.scanning ? "Looking..."
                     : windows  ? "List the paired boards"
                                : "Look for boards";
  // The system name can be empty when this side is shown only because the configured port is a
  // Bluetooth one; no look can be started then.
  if (ui.button(button_row(c, {look})[0], look, {.enabled = !p.scanning && !system.empty()})) {
    // Set before the station replies, so the button is disabled and the polling may begin at once.
    // A refusal takes it back.
    p.scanning = true;
    core.ask("scan_meshcore_ble", Value{{"seconds", 8}}, [&core, &p](const pellix::Reply& r) {
      if (!r.ok()) {
        p.scanning = false;
        core.ui().toast("Bluetooth: " + r.error, Tone::error);
      }
      p.boards.due();
    });
  }
  if (windows)
    c.hint(
        "Windows lets Pellix use only a board paired in Windows' own Bluetooth settings "
        "(Settings > Bluetooth & devices > Add device; type the PIN the board's screen shows). "
        "Pair it there first.");
  else if (p.scanning)
    c.hint(
        "Looking for MeshCore boards nearby for about 8 seconds. Keep the board on and close by; "
        "a phone app connected to it keeps it hidden.");
  // A named empty value, because list is a reference and needs something that lives to the end of
  // the function when no answer has come.
  const Value none = Value::object();
  const Value& list = p.boards.answer ? *p.boards.answer : none;
  std::string error = pellix::text(list, "error");
  if (!error.empty()) c.hint(upper_first(error), Tone::warn);

  int selected = -1;
  std::vector<BleChoice> choices = ble_choices(list, chosen, selected);
  for (size_t i = 0; i < choices.size(); ++i) {
    // The boards' controls all use the key "board", so the scope with the position is what tells
    // them apart.
    ui.push_scope("board:" + std::to_string(i));
    // Each board is a choice with a single item: index 0 marks it as selected, -1 leaves it open.
    int index = static_cast<int>(i) == selected ? 0 : -1;
    if (ui.choice(c.next(), {choices[i].label}, index, {.key = "board"})) {
      p.pick = choices[i].port;
      // A PIN belongs to one board, so picking a board empties the field.
      p.pin.clear();
      selected = static_cast<int>(i);
    }
    ui.pop_scope();
  }
  if (choices.empty()) {
    std::string words = no_board_words(list, p.scanning, windows);
    if (!words.empty()) c.hint(words, Tone::warn);
  }
  // Without a board to point at, chosen is cleared so that link_buttons offers nothing to turn on.
  // The pick itself stays, and matches again if the board returns to the list.
  if (selected < 0) {
    chosen.reset();
    return;
  }
  chosen = choices[selected].port;
  // The board the station is connected to needs no PIN even if the list says it is not paired, as
  // happens with an entry kept from an earlier look.
  bool paired = choices[selected].paired ||
                (*chosen == pellix::text(st, "port") && pellix::flag(st, "connected"));
  if (paired) return;
  // Only here is the PIN typed into this page; on the other systems named below the system itself
  // asks for it.
  if (system == "BlueZ") {
    field(c, "PIN (first time only)", p.pin,
          {.placeholder = "6 digits", .max_bytes = 6, .chars = pellix::Chars::digits, .key = "pin"},
          160);
    c.hint(
        "The PIN the board's screen shows (a board without a screen uses 907351 unless it was "
        "changed). Leave it empty if this computer's own Bluetooth settings ask for it. Pellix "
        "does not keep it.");
  } else if (system == "Android" || system == "CoreBluetooth") {
    c.hint((system == "Android" ? std::string("Android") : std::string("macOS")) +
           " asks for the board's PIN the first time: type the one the board's screen shows "
           "(907351 on a board without a screen).");
  }
}

void link_buttons(Core& core, ConnectionPage& p, Column& c,
                  const std::optional<std::string>& chosen, const Value& st) {
  pellix::Ui& ui = core.ui();
  bool pin_ok = pin_acceptable(chosen, p.pin);
  if (!pin_ok) c.hint("The PIN is six digits.", Tone::warn);
  std::string in_use = pellix::text(st, "port");
  if (!pellix::flag(st, "enabled")) {
    Rect r = button_row(c, {"Turn the link on"})[0];
    // The PIN test and the setting flag both gate the press. ask_turn_on dereferences chosen,
    // which relies on the button being disabled when there is none.
    if (ui.button(r, "Turn the link on", {.enabled = chosen && !p.setting && pin_ok}))
      ask_turn_on(core, p, *chosen);
  } else {
    // The extra button appears only for a port other than the one in use, and goes through the
    // same question as turning the link on.
    bool move = chosen && *chosen != in_use;
    std::string use = chosen && is_ble(*chosen) ? "Use this board" : "Use this port";
    std::vector<std::string_view> labels;
    if (move) labels.push_back(use);
    labels.push_back("Turn the link off");
    std::vector<Rect> rs = button_row(c, labels);
    if (move && ui.button(rs[0], use, {.enabled = !p.setting && pin_ok}))
      ask_turn_on(core, p, *chosen);
    // The off button is last in the row, at index 0 or 1 depending on whether the other one is
    // shown, hence back().
    if (ui.button(rs.back(), "Turn the link off", {.enabled = !p.setting}))
      set_link(core, p, false, "", "");
  }
  if (p.setting) c.hint("Asking the station...");
}

void radio_part(Core& core, Column& c, const Value& st) {
  pellix::Ui& ui = core.ui();
  std::vector<Row> rows = identity_rows(st);
  section(c, "The radio");
  // The four rows come in the fixed order that identity_rows builds.
  info_row(c, rows[0].label, rows[0].value);
  c.hint(
      "The node name is how other MeshCore users see this radio. Using your callsign is the "
      "usual choice.");
  info_row(c, rows[1].label, rows[1].value);
  c.hint("The public key is this radio's address on the mesh. It is safe to share.");
  info_row(c, rows[2].label, rows[2].value);
  info_row(c, rows[3].label, rows[3].value);

  section(c, "Health");
  auto mv = maybe(st, "battery_mv");
  info_row(c, "Battery", battery_words(mv));
  // A missing or zero voltage gets no bar, only the words above.
  if (mv && *mv > 0) {
    Rect bar = field_row(c, "");
    bar.w = std::min(bar.w, 320.0f);
    ui.progress(bar, battery_fraction(*mv), "");
  }
  info_row(c, "Storage", storage_words(st));
  info_row(c, "Running for", duration(maybe(st, "uptime_s")));
  info_row(c, "Waiting to send", num(maybe(st, "queue_len")) + " packets");
}

}  // namespace

// The status must exist: it is dereferenced without a test, and Manager::draw calls this page only
// when it does.
float connection_page(Core& core, ConnectionPage& p, Rect area) {
  pellix::Ui& ui = core.ui();
  const Value& st = *core.status();
  Column c(ui, area);
  section(c, "Connection");
  bool on = pellix::flag(st, "enabled");
  info_row(c, "Link", link_words(st),
           !on                             ? Tone::muted
           : pellix::flag(st, "connected") ? Tone::ok
                                           : Tone::warn);
  std::string port = pellix::text(st, "port");
  if (on) {
    if (is_ble(port))
      info_row(c, "Bluetooth board", port.substr(4));
    else
      info_row(c, "USB port", port);
  }
  // Kind 0 means not decided yet. It is set once from the port in the status, 2 for Bluetooth and
  // 1 for the cable, and after that a new status does not move the operator's choice.
  if (p.kind == 0) p.kind = is_ble(port) ? 2 : 1;
  // A configured Bluetooth port keeps the choice on the page even when the station names no
  // Bluetooth system, so the operator can still switch to the cable.
  if (!pellix::text(st, "bluetooth").empty() || is_ble(port)) {
    int index = p.kind - 1;
    if (ui.choice(c.next(), {"USB cable", "Bluetooth"}, index, {.key = "kind"}) && index >= 0) {
      p.kind = index + 1;
      // A pick or PIN from one kind makes no sense for the other.
      p.pick.reset();
      p.pin.clear();
    }
    c.hint(
        "Which one depends on how the board was flashed: MeshCore's USB companion image talks "
        "only over the cable, its Bluetooth image only over Bluetooth.");
  } else {
    c.hint("Pellix has no Bluetooth support on this station's system: USB cable only.");
    p.kind = 1;
  }

  std::optional<std::string> chosen = p.pick;
  // The configured port is preselected only when it fits the kind shown: with a "ble:" port and
  // the cable side open, true does not equal false and nothing is chosen.
  if (!chosen && !port.empty() && is_ble(port) == (p.kind == 2)) chosen = port;
  if (p.kind == 1)
    serial_part(core, p, c, chosen);
  else
    ble_part(core, p, c, chosen, st);
  // Has to follow the part above, which may change or clear chosen through its reference.
  link_buttons(core, p, c, chosen, st);
  if (core.has_data()) radio_part(core, c, st);
  return c.used() + ui.gap();
}

}  // namespace pellix::meshcore
