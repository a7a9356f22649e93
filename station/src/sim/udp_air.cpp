#include "udp_air.h"

#include <arpa/inet.h>
#include <dirent.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <nettle/hmac.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <stdexcept>
#include <vector>

#include "pellix/station/secrets.h"
#include "pellix/util.h"

namespace pellix::station {

namespace {

constexpr size_t kFrameMax = 60000;
constexpr size_t kTagBytes = 32;  // HMAC-SHA-256 before the frame's JSON
constexpr int kJoinTries = 3;     // the folder may go with its last member as we join

std::string clean_name(const std::string& name) {
  std::string clean;
  for (char c : name) {
    bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
              c == '-' || c == '_';
    clean += ok ? c : '_';
  }
  if (clean.empty() || clean.size() > 48)
    throw std::runtime_error("an air name is 1 to 48 characters");
  return clean;
}

// Whether `st` is a folder of ours that nobody else may enter.
std::string not_ours(const std::string& path, const struct stat& st) {
  if (!S_ISDIR(st.st_mode)) return path + " is not a folder";
  if (st.st_uid != geteuid()) return path + " belongs to another user";
  if (st.st_mode & 077) return path + " is open to other users (it must be mode 0700)";
  return "";
}

// A folder of ours alone at `path`, made when missing.
void private_folder(const std::string& path) {
  if (mkdir(path.c_str(), 0700) != 0 && errno != EEXIST)
    throw std::runtime_error("cannot make " + path + ": " + std::strerror(errno));
  struct stat st {};
  if (lstat(path.c_str(), &st) != 0)
    throw std::runtime_error("cannot look at " + path + ": " + std::strerror(errno));
  if (auto why = not_ours(path, st); !why.empty()) throw std::runtime_error(why);
}

// The user's runtime folder when it is a proper one, else a folder of our own in /tmp.
std::string runtime_folder() {
  const char* xdg = std::getenv("XDG_RUNTIME_DIR");
  struct stat st {};
  if (xdg && xdg[0] == '/' && lstat(xdg, &st) == 0 && not_ours(xdg, st).empty()) return xdg;
  std::string own = "/tmp/pellix-" + std::to_string(geteuid());
  private_folder(own);
  return own;
}

bool alive(pid_t pid) { return pid > 0 && (kill(pid, 0) == 0 || errno == EPERM); }

// The process id in a member's entry; 0 for anything that is not a small plain file.
pid_t member_pid(const std::string& path) {
  int fd = open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return 0;
  struct stat st {};
  char buf[24] = {0};
  ssize_t n = 0;
  if (fstat(fd, &st) == 0 && S_ISREG(st.st_mode)) n = read(fd, buf, sizeof buf - 1);
  close(fd);
  if (n <= 0) return 0;
  return static_cast<pid_t>(std::strtol(buf, nullptr, 10));
}

// Our entry, as a new plain file: whatever had our port's name (a stale entry of a process
// that had the port before, or anything planted) goes first and is never written through.
bool write_entry(const std::string& path) {
  for (int attempt = 0; attempt < 2; ++attempt) {
    int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) {
      if (errno != EEXIST) return false;
      unlink(path.c_str());
      continue;
    }
    std::string pid = std::to_string(getpid()) + "\n";
    bool ok = write(fd, pid.data(), pid.size()) == static_cast<ssize_t>(pid.size());
    close(fd);
    return ok;
  }
  return false;
}

bool port_name(const std::string& n) {
  return !n.empty() && n.size() <= 5 && n.find_first_not_of("0123456789") == std::string::npos;
}

// The other ports listed in the folder.
std::vector<int> member_ports(const std::string& dir, int own) {
  std::vector<int> ports;
  DIR* d = opendir(dir.c_str());
  if (!d) return ports;
  while (dirent* e = readdir(d)) {
    std::string n = e->d_name;
    if (!port_name(n)) continue;
    int port = std::stoi(n);
    if (port != own && port > 0 && port < 65536) ports.push_back(port);
  }
  closedir(d);
  return ports;
}

std::string tag(const std::string& key, std::string_view data) {
  unsigned char out[SHA256_DIGEST_SIZE];
  hmac_sha256_ctx ctx;
  hmac_sha256_set_key(&ctx, key.size(), reinterpret_cast<const uint8_t*>(key.data()));
  hmac_sha256_update(&ctx, data.size(), reinterpret_cast<const uint8_t*>(data.data()));
  hmac_sha256_digest(&ctx, sizeof out, out);
  return std::string(reinterpret_cast<char*>(out), sizeof out);
}

// Holds the air folder's lock, so joining and the last member's leaving never interleave.
class FolderLock {
 public:
  explicit FolderLock(const std::string& dir) {
    fd_ = open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd_ >= 0) flock(fd_, LOCK_EX);
  }
  ~FolderLock() {
    if (fd_ >= 0) close(fd_);
  }
  // Still the folder at `dir`: not removed by its last member while we waited.
  bool holds(const std::string& dir) const {
    struct stat mine {
    }, now{};
    return fd_ >= 0 && fstat(fd_, &mine) == 0 && lstat(dir.c_str(), &now) == 0 &&
           mine.st_dev == now.st_dev && mine.st_ino == now.st_ino;
  }

 private:
  int fd_ = -1;
};

}  // namespace

std::string air_folder(const std::string& name) {
  std::string dir = runtime_folder() + "/pellix-air-" + clean_name(name);
  private_folder(dir);
  return dir;
}

UdpAir::UdpAir(const std::string& name, SimStation& station) : station_(station), name_(name) {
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
  try {
    join();
  } catch (...) {
    close(fd_);
    throw;
  }
  station_.set_air(this);
}

void UdpAir::join() {
  std::string why;
  for (int attempt = 0; attempt < kJoinTries; ++attempt) {
    dir_ = air_folder(name_);
    FolderLock lock(dir_);
    if (!lock.holds(dir_)) continue;
    auto key = keep_secret(dir_ + "/key", why);
    if (!key) throw std::runtime_error("the air's key: " + why);
    key_ = *key;
    entry_ = dir_ + "/" + std::to_string(port_);
    if (write_entry(entry_)) return;
    why = "cannot list ourselves in " + dir_ + ": " + std::strerror(errno);
  }
  throw std::runtime_error(why.empty() ? "the air's folder kept going away" : why);
}

UdpAir::~UdpAir() {
  station_.set_air(nullptr);
  {
    FolderLock lock(dir_);
    unlink(entry_.c_str());
    // The last member takes the folder and its key with it.
    if (lock.holds(dir_) && member_ports(dir_, port_).empty()) {
      unlink((dir_ + "/key").c_str());
      rmdir(dir_.c_str());
    }
  }
  close(fd_);
}

void UdpAir::transmit(const Value& frame) {
  std::string data = dump(frame);
  if (data.size() > kFrameMax) {
    station_.log("air: a frame of " + std::to_string(data.size()) + " bytes does not fit");
    return;
  }
  std::string signed_frame = tag(key_, data) + data;
  for (int port : member_ports(dir_, port_)) {
    std::string path = dir_ + "/" + std::to_string(port);
    if (!alive(member_pid(path))) {
      unlink(path.c_str());  // gone, or never a member's entry
      continue;
    }
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    to.sin_port = htons(static_cast<uint16_t>(port));
    sendto(fd_, signed_frame.data(), signed_frame.size(), 0, reinterpret_cast<sockaddr*>(&to),
           sizeof to);
  }
}

void UdpAir::refuse(const char* why) {
  ++refused_;
  // 1, 10, 100...: a flood of forgeries must not become a flood of log lines.
  int64_t n = refused_;
  while (n % 10 == 0) n /= 10;
  if (n == 1) station_.log(util::format("air: dropped %s (%lld so far)", why, (long long)refused_));
}

size_t UdpAir::pump() {
  std::vector<char> buf(65536);
  size_t taken = 0;
  while (taken < kAirFramesPerPump) {
    ssize_t n = recv(fd_, buf.data(), buf.size(), 0);
    if (n < 0) break;
    ++taken;
    std::string_view got(buf.data(), static_cast<size_t>(n));
    if (got.size() < kTagBytes ||
        !same_secret(got.substr(0, kTagBytes), tag(key_, got.substr(kTagBytes)))) {
      refuse("a frame that is not signed with the air's key");
      continue;
    }
    auto frame = parse(got.substr(kTagBytes));
    if (!frame || !is_record(*frame) || !field(*frame, "type").is_string()) {
      station_.log("air: dropped a frame that is not a record with a type");
      continue;
    }
    station_.heard(*frame);
  }
  return taken;
}

}  // namespace pellix::station
