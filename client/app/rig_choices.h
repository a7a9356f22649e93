// The Radio place's list of radios: no radio, then each rig file the station has, and the
// radio in use kept in the list even when the station lists no file of that name.
#pragma once

#include <string>
#include <vector>

#include "pellix/value.h"

namespace pellix::client {

struct RigChoice {
  std::string label;
  std::string rig_file;  // what sim_set's "rig" takes; "" for no radio
};

// `switches` is the answer to sim_get. `chosen` is the index of the radio in use.
std::vector<RigChoice> rig_choices(const Value& switches, int& chosen);

}  // namespace pellix::client
