// The simulated station's rig files and band table: what each radio it can drive is able to
// do, how it is keyed, and its own controls.
#pragma once

#include <string>
#include <vector>

#include "pellix/value.h"

namespace pellix::station {

struct RigCaps {
  bool read_freq = false, set_freq = false;
  bool read_mode = false, set_mode = false;
  bool read_power = false, set_power = false;
  bool read_swr = false, read_alc = false, read_po = false;
  bool ptt_read = false;
  std::string key_tier = "vox";  // "cat-validated", "cat-writeonly", "line" or "vox"
  std::string backend = "none";  // how the station talks to it; "none" without CAT
  bool sides = false;            // an A and a B side
  double power_min_w = 0, power_max_w = 0, power_max_vhf_w = 0;
};

struct RigFile {
  std::string ini;   // the rig file's name
  std::string name;  // the radio's
  RigCaps caps;
  Value record;    // the answer to get_rig_file
  Value controls;  // the radio's own controls: {id, kind, label, about, transmits, values}
  Value initial;   // the controls' settings when the station first meets the radio
  std::vector<std::string> unread;  // controls the rig file can set but never read
};

// The rig files the station has; the first is the radio it starts with.
const std::vector<RigFile>& rig_files();
// By the rig file's name or the radio's (any case); none for another name.
const RigFile* find_rig_file(const std::string& name);

// The station's band table: rows {band, lo_hz, hi_hz, mode} in frequency order.
const Value& band_rows();
// The mode of the band part holding hz ("usb", "fm"), or "" outside every band.
std::string band_part_mode(double hz);

}  // namespace pellix::station
