// The Radio place: this station, its radio, and the simulated station's switches.
#include <imgui.h>

#include "app/places.h"
#include "app/rig_choices.h"

namespace pellix::client {

void Places::draw_radio() {
  own_place_note("Radio page");
  if (!desk_.own_link) {
    muted("There is no station.");
    return;
  }
  Radio r = desk_.own_link->radio();
  Me me = desk_.own_link->me();
  ImGui::Text("This station: %s", me.callsign.empty() ? "(no callsign yet)" : me.callsign.c_str());
  ImGui::Text("The radio is %s%s.", r.transmitting ? "transmitting" : "receiving",
              r.tx_inhibited ? "; transmit is turned off" : "");
  ImGui::Spacing();
  if (!sim_asked_) {
    // Set before the request goes out, so the frames drawn while it waits do not send it again. A
    // failed request leaves it set; the reply to a sim_set clears it, and the switches are then
    // read anew.
    sim_asked_ = true;
    desk_.own_link->request("sim_get", Value::object(),
                            [this](const Value& v, const std::string& e) {
                              if (e.empty()) {
                                sim_switches_ = v;
                                sim_status_.clear();
                              } else {
                                sim_status_ = e;
                              }
                            });
  }
  if (!is_record(sim_switches_)) {
    muted(sim_status_.empty() ? "Asking the station…"
                              : "This station offers no switches here: " + sim_status_);
    return;
  }
  ImGui::TextUnformatted("The simulated station's switches");
  ImGui::Separator();
  // The box works on a local copy. A click sends the new value but leaves sim_switches_ alone, so
  // the old state shows until a fresh sim_get reply replaces it.
  bool inhibit = flag(sim_switches_, "tx_inhibited");
  if (ImGui::Checkbox("Transmit inhibit", &inhibit))
    set_sim_switch(Value{{"tx_inhibited", inhibit}});
  int chosen = 0;
  std::vector<RigChoice> radios = rig_choices(sim_switches_, chosen);
  ImGui::SetNextItemWidth(260);
  // rig_choices returns at least the "No radio" entry and an index within the list, so this lookup
  // holds.
  if (ImGui::BeginCombo("Radio in use", radios[static_cast<size_t>(chosen)].label.c_str())) {
    for (size_t i = 0; i < radios.size(); ++i) {
      // Two rigs may have the same label; the index keeps their ids apart.
      ImGui::PushID(static_cast<int>(i));
      bool is_chosen = static_cast<int>(i) == chosen;
      if (ImGui::Selectable(radios[i].label.c_str(), is_chosen) && !is_chosen)
        set_sim_switch(Value{{"rig", radios[i].rig_file}});
      ImGui::PopID();
    }
    ImGui::EndCombo();
  }
  draw_test_switches();
}

// Sends one switch, such as {"traffic": true}. It needs own_link set: draw_radio returns before
// drawing the switches when there is none.
void Places::set_sim_switch(Value change) {
  own_press_.set = true;
  Sent s = desk_.own_link->request("sim_set", change, [this](const Value&, const std::string& e) {
    sim_status_ = e.empty() ? "Changed." : "Not changed: " + e;
    // Cleared after a refusal as well, so the next draw_radio asks for the state the station
    // really has.
    sim_asked_ = false;
  });
  own_press_.set = false;
  if (!s) sim_status_ = "Not sent: " + s.reason;
}

// The simulation's own switches, offered by a station that takes them (ours, or a daemon
// started for tests).
void Places::draw_test_switches() {
  if (!flag(sim_switches_, "test_switches")) {
    if (!sim_status_.empty()) muted(sim_status_);
    return;
  }
  bool registered = flag(sim_switches_, "registered");
  if (ImGui::Checkbox("Registered with the mailserver", &registered)) {
    set_sim_switch(Value{{"registered", registered}});
  }
  bool multi = flag(sim_switches_, "multi_operator");
  if (ImGui::Checkbox("Several operator seats", &multi))
    set_sim_switch(Value{{"multi_operator", multi}});
  bool traffic = flag(sim_switches_, "traffic");
  if (ImGui::Checkbox("Make traffic on the air", &traffic))
    set_sim_switch(Value{{"traffic", traffic}});
  // Whether the field is there decides if the box shows; a field holding false still gives an
  // unticked one.
  if (sim_switches_.contains("meshcore_connected")) {
    bool mc = flag(sim_switches_, "meshcore_connected");
    if (ImGui::Checkbox("MeshCore radio connected", &mc))
      set_sim_switch(Value{{"meshcore_connected", mc}});
  }
  if (!sim_status_.empty()) muted(sim_status_);
}

}  // namespace pellix::client
