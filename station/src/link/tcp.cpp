// A station daemon over TCP: newline-delimited JSON on a network thread of its own, which
// connects and reconnects by itself and hands every answer and event to the client thread
// through a queue. Lines from the station are untrusted: a malformed or oversized one is
// dropped and logged.
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <deque>
#include <mutex>
#include <thread>

#include "json_lines.h"
#include "pellix/station/transport.h"
#include "pellix/util.h"

namespace pellix::station {

namespace {

class TcpTransport : public Transport {
 public:
  TcpTransport(std::string host, int port, TcpOptions options)
      : host_(std::move(host)), port_(port), options_(std::move(options)) {
    int fds[2];
    if (pipe2(fds, O_NONBLOCK | O_CLOEXEC) == 0) {
      wake_read_ = fds[0];
      wake_write_ = fds[1];
    }
    thread_ = std::thread([this] { run(); });
  }

  ~TcpTransport() override {
    stop_ = true;
    poke();
    thread_.join();
    if (wake_read_ >= 0) close(wake_read_);
    if (wake_write_ >= 0) close(wake_write_);
  }

  void set_wake(std::function<void()> wake) override {
    std::lock_guard lock(mutex_);
    wake_ = std::move(wake);
  }

  bool send(int64_t id, const std::string& cmd, const Value& params) override {
    if (!connected_) return false;
    std::string line = dump(Value{{"id", id}, {"cmd", cmd}, {"params", params}}) + "\n";
    {
      std::lock_guard lock(mutex_);
      out_.push_back(std::move(line));
    }
    poke();
    return true;
  }

  std::vector<Inbound> take() override {
    std::lock_guard lock(mutex_);
    std::vector<Inbound> out;
    out.swap(inbox_);
    return out;
  }

  bool connected() override { return connected_; }
  std::string describe() override { return "station at " + host_ + ":" + std::to_string(port_); }

 private:
  void poke() {
    if (wake_write_ >= 0) {
      char b = 1;
      (void)!write(wake_write_, &b, 1);
    }
  }

  void drain_pokes() {
    char buf[64];
    while (read(wake_read_, buf, sizeof buf) > 0) {
    }
  }

  // Called on the reader thread: the line is logged on the client's thread, in poll(), so
  // the log callback never runs on two threads at once.
  void log(const std::string& line) {
    Inbound in;
    in.kind = Inbound::Kind::log;
    in.error = line;
    deliver(std::move(in));
  }

  void deliver(Inbound in) {
    std::function<void()> wake;
    {
      std::lock_guard lock(mutex_);
      inbox_.push_back(std::move(in));
      wake = wake_;
    }
    if (wake) wake();
  }

  void set_link(bool up) {
    connected_ = up;
    Inbound in;
    in.kind = Inbound::Kind::link;
    in.up = up;
    deliver(std::move(in));
  }

  // Waits for a poke or the time; false when stopping.
  bool pause(double seconds) {
    pollfd p{wake_read_, POLLIN, 0};
    poll(&p, 1, static_cast<int>(seconds * 1000));
    drain_pokes();
    return !stop_;
  }

  static void set_options(int fd) {
    int one = 1;
    setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    // A station that went away without a word (power, cable) is noticed within about a
    // minute and dialed again, as after a drop.
    int idle = 30, interval = 10, count = 3;
    setsockopt(fd, SOL_SOCKET, SO_KEEPALIVE, &one, sizeof one);
    setsockopt(fd, IPPROTO_TCP, TCP_KEEPIDLE, &idle, sizeof idle);
    setsockopt(fd, IPPROTO_TCP, TCP_KEEPINTVL, &interval, sizeof interval);
    setsockopt(fd, IPPROTO_TCP, TCP_KEEPCNT, &count, sizeof count);
  }

  int dial() {
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* found = nullptr;
    if (getaddrinfo(host_.c_str(), std::to_string(port_).c_str(), &hints, &found) != 0) return -1;
    int fd = -1;
    for (addrinfo* a = found; a && fd < 0; a = a->ai_next) {
      fd = socket(a->ai_family, a->ai_socktype | SOCK_CLOEXEC | SOCK_NONBLOCK, a->ai_protocol);
      if (fd < 0) continue;
      set_options(fd);
      if (connect(fd, a->ai_addr, a->ai_addrlen) != 0 && errno != EINPROGRESS) {
        close(fd);
        fd = -1;
        continue;
      }
      pollfd p{fd, POLLOUT, 0};
      int err = 0;
      socklen_t len = sizeof err;
      if (poll(&p, 1, 3000) != 1 || getsockopt(fd, SOL_SOCKET, SO_ERROR, &err, &len) != 0 ||
          err != 0) {
        close(fd);
        fd = -1;
      }
    }
    freeaddrinfo(found);
    return fd;
  }

  void run() {
    double backoff = options_.backoff_min_s;
    bool told_down = false;
    while (!stop_) {
      int fd = dial();
      if (fd < 0) {
        if (!told_down) log("cannot reach " + describe() + "; trying again");
        told_down = true;
        if (!pause(backoff)) break;
        backoff = std::min(backoff * 2, options_.backoff_max_s);
        continue;
      }
      told_down = false;
      backoff = options_.backoff_min_s;
      {
        std::lock_guard lock(mutex_);
        out_.clear();  // refused while down; nothing of before goes out now
      }
      // The link is up once the station speaks: a station that takes the connection and
      // drops it at once (down for a while) never counts as connected.
      announced_ = false;
      talk(fd);
      close(fd);
      if (announced_) {
        set_link(false);
        if (!stop_) log("lost " + describe() + "; connecting again");
      } else if (!stop_ && !pause(backoff)) {
        break;
      } else {
        backoff = std::min(backoff * 2, options_.backoff_max_s);
      }
    }
  }

  // Reads and writes until the connection ends or the transport stops.
  void talk(int fd) {
    LineReader reader(options_.max_line);
    std::string pending = hello_line(options_.token, options_.seat);  // before anything else
    char buf[16384];
    auto silent_until = std::chrono::steady_clock::now() +
                        std::chrono::duration<double>(options_.first_line_timeout_s);
    while (!stop_) {
      if (!announced_ && std::chrono::steady_clock::now() >= silent_until) {
        log(util::format("%s said nothing for %g s; connecting again", describe().c_str(),
                         options_.first_line_timeout_s));
        return;
      }
      {
        std::lock_guard lock(mutex_);
        while (!out_.empty()) {
          pending += out_.front();
          out_.pop_front();
        }
      }
      pollfd p[2] = {{fd, static_cast<short>(POLLIN | (pending.empty() ? 0 : POLLOUT)), 0},
                     {wake_read_, POLLIN, 0}};
      if (poll(p, 2, announced_ ? 1000 : 100) < 0 && errno != EINTR) return;
      if (p[1].revents) drain_pokes();
      if (p[0].revents & POLLOUT) {
        ssize_t n = ::send(fd, pending.data(), pending.size(), MSG_NOSIGNAL);
        if (n < 0 && errno != EAGAIN && errno != EINTR) return;
        if (n > 0) pending.erase(0, static_cast<size_t>(n));
      }
      if (p[0].revents & (POLLIN | POLLHUP | POLLERR)) {
        ssize_t n = recv(fd, buf, sizeof buf, 0);
        if (n == 0) return;
        if (n < 0) {
          if (errno == EAGAIN || errno == EINTR) continue;
          return;
        }
        reader.feed(
            std::string_view(buf, static_cast<size_t>(n)),
            [this](std::string_view line) { take_line(line); },
            [this](const std::string& why) { log(why); });
      }
    }
  }

  void take_line(std::string_view line) {
    if (!announced_) {
      if (auto refused = read_refusal_line(line)) {
        if (*refused != told_refused_) log("the station refused this client: " + *refused);
        told_refused_ = *refused;  // said once, not at every try
        return;
      }
    }
    std::string why;
    auto in = read_station_line(line, why);
    if (!in) {
      log("dropped a line from the station: " + why);
      return;
    }
    if (!announced_) {
      announced_ = true;
      told_refused_.clear();
      set_link(true);
    }
    deliver(std::move(*in));
  }

  std::string host_;
  int port_;
  TcpOptions options_;
  std::thread thread_;
  std::atomic<bool> stop_{false};
  std::atomic<bool> connected_{false};
  bool announced_ = false;    // network thread only
  std::string told_refused_;  // network thread only
  int wake_read_ = -1, wake_write_ = -1;
  std::mutex mutex_;
  std::vector<Inbound> inbox_;
  std::deque<std::string> out_;
  std::function<void()> wake_;
};

}  // namespace

std::unique_ptr<Transport> tcp_transport(const std::string& host, int port,
                                         const TcpOptions& options) {
  return std::make_unique<TcpTransport>(host, port, options);
}

std::unique_ptr<StationClient> tcp(const std::string& host, int port, const TcpOptions& options) {
  CoreOptions core;
  core.clock = system_clock();
  core.log = options.log;
  core.answer_timeout_ms = static_cast<int64_t>(options.answer_timeout_s * 1000);
  return make_client(tcp_transport(host, port, options), std::move(core));
}

std::unique_ptr<StationClient> tcp(const std::string& host, int port) {
  return tcp(host, port, TcpOptions{});
}

}  // namespace pellix::station
