// The seventh tab: adverts, a restart, the log of what was sent to the radio, and the
// settings file.
#include "parts_view.h"
#include "views.h"

namespace pellix::meshcore {

using pellix::Column;
using pellix::Rect;
using pellix::Tone;
using pellix::Value;

namespace {

// Waiting has its own case instead of a default, so a compiler can warn when a new state is added
// without a tone.
Tone state_tone(ActionState s) {
  switch (s) {
    case ActionState::fail:
      return Tone::error;
    case ActionState::late:
      return Tone::warn;
    case ActionState::ok:
      return Tone::ok;
    case ActionState::waiting:
      break;
  }
  return Tone::muted;
}

// Both buttons send the same command straight from the press, with no question first. Only the
// flood flag and the label given for the log differ.
void adverts(Core& core, Column& c) {
  pellix::Ui& ui = core.ui();
  section(c, "Adverts");
  c.text(
      "An advert tells other MeshCore users that this node exists, with its name and (if shared) "
      "its position.");
  const char* near = "Send advert to neighbors (zero hop)";
  if (ui.button(button_row(c, {near})[0], near))
    core.act("send_meshcore_advert", Value{{"flood", false}}, "Advert to neighbors");
  c.hint("Only radios that hear this one directly receive it. Cheap on airtime.");
  c.space(ui.gap());
  const char* far = "Send advert across the whole mesh (flood)";
  if (ui.button(button_row(c, {far})[0], far))
    core.act("send_meshcore_advert", Value{{"flood", true}}, "Advert across the mesh");
  c.hint(
      "Every repeater on the mesh sends it on again, so it uses airtime on every repeater. Do it "
      "sparingly.");
}

void restart(Core& core, Column& c) {
  pellix::Ui& ui = core.ui();
  section(c, "Restart");
  c.text("Restarting the radio takes about 6 seconds; Pellix reconnects by itself.");
  // The press only stores a question. The command goes out from the function passed along, which
  // Manager::draw_confirm runs when the operator accepts, so core must live until then.
  if (ui.button(button_row(c, {"Restart the radio"})[0], "Restart the radio")) {
    core.ask_confirm(
        "Restart the MeshCore radio?",
        "The radio restarts and is off the air for a few seconds. Messages it was about to send "
        "may be lost.",
        "Restart", [&core] { core.act("reboot_meshcore", Value::object(), "Restart"); });
  }
}

void sent_log(Core& core, Column& c) {
  section(c, "What was sent to the radio");
  // Newest first and at most ten long. Quiet actions are missing here because the log never takes
  // them in.
  const auto& entries = core.log().entries();
  if (entries.empty()) {
    c.hint("Nothing yet. Each change shows here, first as sent, then with the radio's answer.");
    return;
  }
  // A row starts muted and changes tone when settle or expire moves its entry on: ok, error, or
  // warn for a late one.
  for (const EntryRef& e : entries) info_row(c, e->label, e->text, state_tone(e->state));
}

}  // namespace

// Each part draws at the column's current place, so the order of the calls is the order on the
// page. The height must be read after the last part: Manager::draw_page uses it to size the scroll
// area of the next frame.
float actions_page(Core& core, SettingsPage& settings, Rect area) {
  pellix::Ui& ui = core.ui();
  Column c(ui, area);
  adverts(core, c);
  restart(core, c);
  sent_log(core, c);
  section(c, "This window");
  if (ui.button(button_row(c, {"Refresh now"})[0], "Refresh now")) core.refresh();
  c.hint("The station reads the radio by itself now and then; this asks it to read now.");
  settings_section(core, settings, c);
  return c.used() + ui.gap();
}

}  // namespace pellix::meshcore
