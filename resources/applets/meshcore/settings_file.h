// The radio's settings and channels as a file of the operator's own: what goes in it, and
// reading one back, where every field is checked as the forms check it before anything of
// it may go to the radio.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "forms.h"
#include "pellix/value.h"

namespace pellix::meshcore {

inline constexpr const char* kSettingsFormat = "pellix-meshcore-settings";
inline constexpr int64_t kSettingsVersion = 1;
// A settings file is a few kB; anything much larger is not one.
inline constexpr size_t kSettingsMaxBytes = 64 * 1024;
inline constexpr size_t kSettingsMaxChannels = 64;

struct ChannelSetting {
  int64_t slot = 0;
  std::string name;
  std::string key;   // 32 lower-case hex digits; "" when not known
  bool own = false;  // on the radio: carries Pellix's own traffic
};

// What a file holds, or what the radio has now. Absent: not given.
struct Settings {
  std::optional<RadioSettings> radio;  // all four or none
  std::optional<int64_t> power_dbm;
  std::optional<std::string> name;
  std::optional<double> lat, lon;  // both or neither
  std::optional<bool> share_position, manual_add_contacts, multi_acks;
  std::vector<ChannelSetting> channels;  // in slot order
};

// The three options of the Identity page: their field, the short name a preview or a
// refusal gives them, and where a Settings keeps them.
struct OptionName {
  const char* field;
  const char* label;
  std::optional<bool> Settings::*member;
};
const std::vector<OptionName>& option_names();

// The key of a "#name" channel: everyone who types the name has it.
std::string hashtag_key(std::string_view name);

// What the radio has now, from its status and the station's list of channel keys
// (`get_meshcore_channel_keys`); a slot whose key the list does not give has key "".
Settings settings_from_board(const pellix::Value& status, const pellix::Value& keys);

// The file's text: JSON with the format's name and version, the keys marked secret.
std::string write_settings(const Settings& s);

// What the radio can take, for the checks of a file.
struct BoardLimits {
  int slot_count = 40;
  std::optional<double> max_power_dbm;
};
BoardLimits board_limits(const pellix::Value& status);

struct SettingsRead {
  std::string error;  // the whole file refused, and why; "" when read
  Settings settings;
  std::vector<std::string> refused;  // each part left out, and why
};
// A file's text, untrusted: the format and version must be known; each part that fails
// its check is left out and said so.
SettingsRead read_settings(std::string_view text, const BoardLimits& limits);

}  // namespace pellix::meshcore
