// What the link knows of the station's commands and events: which exist, which need an
// `asks` entry granted, and which change the radio (sent only while an operator's press is
// handled). Add a row here when a station command is added.
#pragma once

#include <string_view>

namespace pellix::station {

struct CommandInfo {
  std::string_view name;
  std::string_view asks;  // the `asks` entry it needs, "" for none
  bool radio = false;     // changes the radio: only on an operator's press
  bool stops = false;     // ends a transmission: never held back by the link's own limits
};

// The command's row, or none for a command the link does not know.
const CommandInfo* find_command(std::string_view name);
bool known_event(std::string_view name);

}  // namespace pellix::station
