// What the station link tells of this station, its radio and the stations heard.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace pellix {

struct Me {
  std::string callsign;  // "" while none
  int64_t session = 0;   // this client's seat
  std::string grid;
  bool has_position = false;
  double lat = 0;
  double lon = 0;
};

struct Radio {
  bool transmitting = false;
  std::string mac_state;
  bool tx_inhibited = false;
};

struct Heard {
  std::string callsign;
  std::string grid;
  std::optional<double> snr;
  int64_t heard_ms = 0;
};

}  // namespace pellix
