#include "udp_air.h"

#include <arpa/inet.h>
#include <dirent.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <fstream>
#include <stdexcept>
#include <vector>

#include "pellix/util.h"

namespace pellix::station {

namespace {

constexpr size_t kFrameMax = 60000;

std::string air_dir(const std::string& name) {
  std::string clean;
  for (char c : name) {
    bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
              c == '-' || c == '_';
    clean += ok ? c : '_';
  }
  if (clean.empty() || clean.size() > 48)
    throw std::runtime_error("an air name is 1 to 48 characters");
  return "/tmp/pellix-air-" + clean;
}

bool alive(pid_t pid) { return pid > 0 && (kill(pid, 0) == 0 || errno == EPERM); }

}  // namespace

UdpAir::UdpAir(const std::string& name, SimStation& station) : station_(station) {
  dir_ = air_dir(name);
  mkdir(dir_.c_str(), 0777);
  fd_ = socket(AF_INET, SOCK_DGRAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
  if (fd_ < 0) throw std::runtime_error("no socket for the air");
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t len = sizeof addr;
  if (bind(fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 ||
      getsockname(fd_, reinterpret_cast<sockaddr*>(&addr), &len) != 0) {
    close(fd_);
    throw std::runtime_error("cannot bind the air's socket");
  }
  port_ = ntohs(addr.sin_port);
  entry_ = dir_ + "/" + std::to_string(port_);
  std::ofstream(entry_) << getpid() << "\n";
  station_.set_air(this);
}

UdpAir::~UdpAir() {
  station_.set_air(nullptr);
  unlink(entry_.c_str());
  rmdir(dir_.c_str());  // only once the last member has gone
  close(fd_);
}

void UdpAir::transmit(const Value& frame) {
  std::string data = dump(frame);
  if (data.size() > kFrameMax) {
    station_.log("air: a frame of " + std::to_string(data.size()) + " bytes does not fit");
    return;
  }
  DIR* d = opendir(dir_.c_str());
  if (!d) return;
  std::vector<std::pair<int, std::string>> members;
  while (dirent* e = readdir(d)) {
    std::string n = e->d_name;
    if (n.empty() || n.find_first_not_of("0123456789") != std::string::npos || n.size() > 5)
      continue;
    int port = std::stoi(n);
    if (port != port_ && port > 0 && port < 65536) members.emplace_back(port, dir_ + "/" + n);
  }
  closedir(d);
  for (auto& [port, path] : members) {
    pid_t pid = 0;
    std::ifstream(path) >> pid;
    if (!alive(pid)) {
      unlink(path.c_str());
      continue;
    }
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    to.sin_port = htons(static_cast<uint16_t>(port));
    sendto(fd_, data.data(), data.size(), 0, reinterpret_cast<sockaddr*>(&to), sizeof to);
  }
}

void UdpAir::pump() {
  std::vector<char> buf(65536);
  for (;;) {
    ssize_t n = recv(fd_, buf.data(), buf.size(), 0);
    if (n <= 0) return;
    auto frame = parse(std::string_view(buf.data(), static_cast<size_t>(n)));
    if (!frame || !is_record(*frame) || !field(*frame, "type").is_string()) {
      station_.log("air: dropped a frame that is not a record with a type");
      continue;
    }
    station_.heard(*frame);
  }
}

}  // namespace pellix::station
