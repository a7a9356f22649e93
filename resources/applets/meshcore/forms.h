// The settings the operator types: the fields as text, how they are filled from the radio,
// and the checks that decide whether they may go to it.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "pellix/value.h"

namespace pellix::meshcore {

struct Preset {
  const char* name;
  double freq_mhz;
  double bw_khz;
  int sf;
  int cr;
};

// The community presets, in the order of the dropdown after "Custom (type the values)".
const std::vector<Preset>& presets();
// The dropdown's entries: "Custom (type the values)", then the presets.
const std::vector<std::string>& preset_items();

struct Forms {
  // Radio page.
  int preset = 1;  // 1: custom
  std::string freq, bw, sf, cr, power;
  bool radio_loaded = false;
  // Identity page.
  std::string name;
  bool name_loaded = false;
  std::string lat, lon;
  bool position_loaded = false;
  // Channels page.
  std::string channel_name, channel_key;
  int free_choice = 1;                 // from 1, in the list of free slots
  std::optional<int64_t> chosen_slot;  // the slot selected in the table
  // Contacts page.
  int sort = 1;
};

// Each form not yet filled takes the radio's values from a status with data, once.
void fill_from_status(Forms& f, const pellix::Value& status);

// Choosing entry `choice` (from 1) of the preset dropdown: a preset fills the four fields.
void choose_preset(Forms& f, int choice);

struct RadioSettings {
  double freq_mhz = 0, bw_khz = 0;
  int64_t sf = 0, cr = 0;
};

// The radio settings as typed, or the first thing wrong with them.
struct RadioCheck {
  std::string problem;  // "" when they may be sent
  RadioSettings settings;
};
RadioCheck check_radio(const Forms& f);
// What the question before applying them says.
std::string apply_radio_body(const RadioSettings& s);

// Each radio setting's check on its number (none: not a number), "" when it may be sent.
std::string freq_problem(std::optional<double> mhz);
std::string bw_problem(std::optional<double> khz);
std::string sf_problem(std::optional<double> sf);
std::string cr_problem(std::optional<double> cr);

// The power's problem ("" when fine); max is the radio's maximum when it gives one.
std::string power_problem(std::string_view power, std::optional<double> max);
std::string power_problem(std::optional<double> dbm, std::optional<double> max);
// 1 to 31 bytes, no control character.
bool name_ok(std::string_view name);
// "" when both read as a position.
std::string position_problem(std::string_view lat, std::string_view lon);
std::string position_problem(std::optional<double> lat, std::optional<double> lon);

// A channel name beginning with "#" takes its key from the name.
bool is_hashtag(std::string_view name);
bool key_acceptable(std::string_view name, std::string_view key);
// 2 to 31 bytes, no control character.
bool channel_name_ok(std::string_view name);
bool channel_addable(std::string_view name, std::string_view key, bool slot_free);

}  // namespace pellix::meshcore
