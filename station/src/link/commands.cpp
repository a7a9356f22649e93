#include "pellix/station/commands.h"

#include <algorithm>
#include <array>

namespace pellix::station {

namespace {

const CommandInfo kCommands[] = {
    // The station and its facts.
    {"get_status", "", false},
    {"get_mailserver_status", "", false},
    {"get_net", "", false},
    // Chat on the air.
    {"get_messages", "", false},
    {"get_message", "", false},
    {"get_message_thread", "", false},
    // Every link's history.
    {"search_messages", "", false},
    // Internet rooms.
    {"chat_fetch", "", false},
    {"chat_post", "", false},
    // Operator seats.
    {"get_station_chat", "station_chat", false},
    {"send_station_chat", "station_chat", false},
    // Seen markers.
    {"get_markers", "", false},
    {"set_marker", "", false},
    {"clear_markers", "", false},
    // MeshCore.
    {"get_meshcore_status", "", false},
    {"get_meshcore_contacts", "", false},
    {"get_meshcore_channel_keys", "", false},
    {"get_meshcore_messages", "", false},
    {"send_meshcore_text", "", false},
    {"refresh_meshcore", "", false},
    {"list_serial_ports", "", false},
    {"get_meshcore_ble_devices", "", false},
    {"scan_meshcore_ble", "", false},
    {"set_meshcore", "", false},
    {"set_meshcore_radio", "", false},
    {"set_meshcore_tx_power", "", false},
    {"set_meshcore_name", "", false},
    {"set_meshcore_position", "", false},
    {"set_meshcore_options", "", false},
    {"set_meshcore_channel", "", false},
    {"send_meshcore_advert", "", false},
    {"reboot_meshcore", "", false},
    // The rig: readings for anyone; changes only by a press, with rig control granted.
    {"rig_status", "", false},
    {"get_rig_file", "", false},
    {"get_band_table", "", false},
    {"get_fpellix_config", "", false},
    {"get_rig_controls", "", false},
    {"set_rig_control", "rig_control", true},
    {"press_rig_control", "rig_control", true},
    {"stop_rig_control", "rig_control", true, true},
    {"set_rig_freq", "rig_control", true},
    {"set_rig_mode", "rig_control", true},
    {"set_rig_power", "rig_control", true},
    {"set_rig_stated_freq", "rig_control", true},
    {"set_fpellix_config", "rig_control", true},
    // The station's reports on its own working (Diagnostics).
    {"get_audio_health", "", false},
    {"get_diagnostics", "", false},
    {"get_relay_candidates", "", false},
    {"get_relay_routes", "", false},
    {"get_log", "", false},
    // Mail for the mailserver.
    {"send_mail", "", false},
    {"get_mail_outbox", "", false},
    // The room transport between stations (games).
    {"room_send", "", false},
    // Updates: the product's release and the rig files (the view of applets and map packs
    // comes with the `updates` event). Installing a rig file may open the radio again.
    {"get_release_status", "", false},
    {"update_restore", "", false},
    // Going back may open the radio again with the rig file before the update.
    {"update_back", "", true},
    {"release_check_now", "", false},
    {"list_rig_updates", "", false},
    {"rig_update", "", true},
    // The simulated station's switches (its faults are for tests alone: not here).
    {"sim_get", "", false},
    {"sim_set", "", false},
};

constexpr std::array<std::string_view, 13> kEvents = {
    "chat", "inet_chat", "station_chat", "marker", "meshcore", "net", "station", "meshcore_request",
    "link", "log",       "rig",          "room",   "updates"};

}  // namespace

const CommandInfo* find_command(std::string_view name) {
  for (const auto& c : kCommands) {
    if (c.name == name) return &c;
  }
  return nullptr;
}

bool known_event(std::string_view name) {
  return std::find(kEvents.begin(), kEvents.end(), name) != kEvents.end();
}

}  // namespace pellix::station
