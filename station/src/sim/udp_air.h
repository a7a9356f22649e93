// The simulated air shared by the stations of one air name on this computer. Each station
// binds a UDP socket on loopback and lists its port in a folder named for the air
// (/tmp/pellix-air-NAME/PORT holds its process id); a frame goes to every other port
// listed there. Members whose process is gone are struck off.
#pragma once

#include <string>

#include "pellix/station/sim.h"

namespace pellix::station {

class UdpAir : public Air {
 public:
  // Throws std::runtime_error when the air cannot be joined.
  UdpAir(const std::string& name, SimStation& station);
  ~UdpAir() override;
  UdpAir(const UdpAir&) = delete;
  UdpAir& operator=(const UdpAir&) = delete;

  void transmit(const Value& frame) override;
  // Hands every frame waiting on the socket to the station.
  void pump();
  int fd() const { return fd_; }

 private:
  SimStation& station_;
  std::string dir_;
  std::string entry_;
  int fd_ = -1;
  int port_ = 0;
};

}  // namespace pellix::station
