// The simulated air shared by the stations of one air name on this computer, run by one
// user. Each station binds a UDP socket on loopback and lists its port in the air's folder
// (`$XDG_RUNTIME_DIR/pellix-air-NAME`, else `/tmp/pellix-UID/pellix-air-NAME`; ours alone,
// mode 0700, checked): the file PORT holds its process id, and a frame goes to every other
// port listed there. Members whose process is gone are struck off. Every frame carries an
// HMAC-SHA-256 under the folder's `key` (made by the first station, mode 0600); one without
// the right tag is dropped and counted.
#pragma once

#include <cstddef>
#include <string>

#include "pellix/station/sim.h"

namespace pellix::station {

inline constexpr size_t kAirFramesPerPump = 64;  // so a flood never holds up the seats

class UdpAir : public Air {
 public:
  // Throws std::runtime_error when the air cannot be joined.
  UdpAir(const std::string& name, SimStation& station);
  ~UdpAir() override;
  UdpAir(const UdpAir&) = delete;
  UdpAir& operator=(const UdpAir&) = delete;

  void transmit(const Value& frame) override;
  int64_t refused() const override { return refused_; }
  // Hands the station up to kAirFramesPerPump frames waiting on the socket; how many it
  // read. The rest wait for the next call.
  size_t pump();
  int fd() const { return fd_; }
  int port() const { return port_; }
  const std::string& folder() const { return dir_; }

 private:
  void join();
  void refuse(const char* why);

  SimStation& station_;
  std::string name_;
  std::string dir_;
  std::string entry_;
  std::string key_;
  int fd_ = -1;
  int port_ = 0;
  int64_t refused_ = 0;
};

// The folder of an air, made when missing; throws when it is not ours alone.
std::string air_folder(const std::string& name);

}  // namespace pellix::station
