// Daemons and TCP clients for the tests: each daemon on a free loopback port, stopped at
// the end; a client pumped until what the test waits for has happened.
#pragma once

#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "harness.h"
#include "pellix/station/secrets.h"

namespace pellix::station::testing {

class Daemon {
 public:
  // Starts pellix-station with these arguments (and --port 0 unless a port is given). Its
  // seat token is kept in a folder of the test's own unless the arguments name --data or
  // --token-file.
  // With `max_files`, it may have at most that many descriptors open.
  explicit Daemon(std::vector<std::string> args, int port = 0, int max_files = 0)
      : max_files_(max_files) {
    token_file_ = option(args, "--token-file");
    if (token_file_.empty() && !option(args, "--data").empty())
      token_file_ = option(args, "--data") + "/" + kSeatTokenFile;
    if (token_file_.empty()) {
      char dir[] = "/tmp/pellix-daemon-XXXXXX";
      if (mkdtemp(dir)) own_dir_ = dir;
      token_file_ = own_dir_ + "/" + kSeatTokenFile;
      args.insert(args.end(), {"--token-file", token_file_});
    }
    start(std::move(args), port);
  }
  ~Daemon() {
    stop();
    if (!own_dir_.empty()) std::filesystem::remove_all(own_dir_);
  }

  // The station's seat token, for the clients' TcpOptions.
  const std::string& token() const { return token_; }
  TcpOptions seat(TcpOptions o = {}) const {
    o.token = token_;
    return o;
  }

  void start(std::vector<std::string> args, int port) {
    args_ = args;
    int out[2];
    if (pipe(out) != 0) return;
    pid_ = fork();
    if (pid_ == 0) {
      dup2(out[1], 1);
      close(out[0]);
      close(out[1]);
      if (max_files_ > 0) {
        rlimit r{static_cast<rlim_t>(max_files_), static_cast<rlim_t>(max_files_)};
        setrlimit(RLIMIT_NOFILE, &r);
      }
      std::vector<std::string> all = {PELLIX_STATION_BIN, "--port", std::to_string(port)};
      all.insert(all.end(), args.begin(), args.end());
      std::vector<char*> argv;
      for (auto& a : all) argv.push_back(a.data());
      argv.push_back(nullptr);
      execv(argv[0], argv.data());
      _exit(127);
    }
    close(out[1]);
    FILE* f = fdopen(out[0], "r");
    char line[256] = {0};
    if (f && fgets(line, sizeof line, f)) {
      std::string s = line;
      auto colon = s.rfind(':');
      if (colon != std::string::npos) port_ = std::atoi(s.c_str() + colon + 1);
    }
    if (f) fclose(f);
    std::string error;
    token_ = read_secret(token_file_, error).value_or("");
  }

  // SIGTERM lets it close its stores; SIGKILL is a crash.
  void stop(int sig = SIGTERM) {
    if (pid_ <= 0) return;
    kill(pid_, sig);
    int status = 0;
    waitpid(pid_, &status, 0);
    pid_ = 0;
  }
  void restart() { start(args_, port_); }

  int port() const { return port_; }
  // Seconds of processor time the daemon has used so far.
  double cpu_seconds() const {
    FILE* f = std::fopen(("/proc/" + std::to_string(pid_) + "/stat").c_str(), "r");
    if (!f) return -1;
    char buf[1024] = {0};
    size_t n = std::fread(buf, 1, sizeof buf - 1, f);
    std::fclose(f);
    std::string s(buf, n);
    auto close = s.rfind(')');  // the name may hold spaces
    if (close == std::string::npos) return -1;
    unsigned long utime = 0, stime = 0;
    // After the name: state, then fields 4 to 13, then utime (14) and stime (15).
    if (std::sscanf(s.c_str() + close + 2, "%*c %*d %*d %*d %*d %*d %*u %*u %*u %*u %*u %lu %lu",
                    &utime, &stime) != 2)
      return -1;
    return static_cast<double>(utime + stime) / static_cast<double>(sysconf(_SC_CLK_TCK));
  }

 private:
  static std::string option(const std::vector<std::string>& args, const std::string& name) {
    for (size_t i = 0; i + 1 < args.size(); ++i)
      if (args[i] == name) return args[i + 1];
    return "";
  }

  std::vector<std::string> args_;
  std::string own_dir_, token_file_, token_;
  int max_files_ = 0;
  pid_t pid_ = 0;
  int port_ = 0;
};

// A client of the test's own on a daemon's port: raw lines, for what the link never sends
// (no token, a wrong one, the test-only `sim_fault`).
class RawSeat {
 public:
  // `receive_buffer`: the socket's receive buffer in bytes when given (a seat that reads
  // nothing then holds little of what the daemon sends it).
  explicit RawSeat(int port, int receive_buffer = 0) {
    fd_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (receive_buffer > 0)
      setsockopt(fd_, SOL_SOCKET, SO_RCVBUF, &receive_buffer, sizeof receive_buffer);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    a.sin_port = htons(static_cast<uint16_t>(port));
    if (connect(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
      close(fd_);
      fd_ = -1;
    }
  }
  ~RawSeat() {
    if (fd_ >= 0) close(fd_);
  }
  bool ok() const { return fd_ >= 0; }
  bool closed() const { return closed_; }  // the station closed it (not just silent)
  // Reads and drops what comes until `seconds` of silence; true once the station closed it.
  bool gone(double seconds) {
    while (next(seconds)) {
    }
    return closed_;
  }
  void hang_up() {
    if (fd_ >= 0) close(fd_);
    fd_ = -1;
  }

  // False when the station did not take it all (it closed the connection).
  bool say(const std::string& line, bool end_line = true) {
    std::string bytes = end_line ? line + "\n" : line;
    size_t off = 0;
    while (off < bytes.size()) {
      ssize_t n = ::send(fd_, bytes.data() + off, bytes.size() - off, MSG_NOSIGNAL);
      if (n <= 0) return false;
      off += static_cast<size_t>(n);
    }
    return true;
  }
  // The next line from the station; none once it closed or after `seconds` of silence.
  std::optional<Value> next(double seconds = 5) {
    for (;;) {
      size_t nl = buf_.find('\n');
      if (nl != std::string::npos) {
        std::string line = buf_.substr(0, nl);
        buf_.erase(0, nl + 1);
        return parse(line).value_or(Value());
      }
      pollfd p{fd_, POLLIN, 0};
      if (poll(&p, 1, static_cast<int>(seconds * 1000)) != 1) return std::nullopt;
      char chunk[65536];
      ssize_t n = recv(fd_, chunk, sizeof chunk, 0);
      if (n <= 0) {
        closed_ = true;
        return std::nullopt;
      }
      buf_.append(chunk, static_cast<size_t>(n));
    }
  }
  // The answer to a command (events before it are passed over).
  Value command(int64_t id, const std::string& cmd, const Value& params = Value::object()) {
    say(dump(Value{{"id", id}, {"cmd", cmd}, {"params", params}}));
    return answer(id);
  }
  // The answer to `id` when it comes; null when none came.
  Value answer(int64_t id, double seconds = 5) {
    while (auto line = next(seconds))
      if (line->contains("id") && whole(*line, "id") == id) return *line;
    return nullptr;
  }

 private:
  int fd_ = -1;
  std::string buf_;
  bool closed_ = false;
};

// Polls the client until `done` or the time runs out; true when done.
inline bool pump_until(StationClient& client, const std::function<bool()>& done,
                       double seconds = 10) {
  auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
  while (std::chrono::steady_clock::now() < end) {
    client.poll();
    if (done()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  client.poll();
  return done();
}

// A request whose answer the test waits for; the result, or the error in `error`.
inline Value ask(StationClient& client, Link& link, const std::string& cmd,
                 const Value& params = Value::object(), std::string* error = nullptr) {
  bool done = false;
  Value result;
  std::string err;
  Sent sent = link.request(cmd, params, [&](const Value& r, const std::string& e) {
    result = r;
    err = e;
    done = true;
  });
  if (!sent.ok) {
    if (error) *error = "refused: " + sent.reason;
    return nullptr;
  }
  pump_until(client, [&] { return done; });
  if (error) *error = done ? err : "no answer";
  return result;
}

// An air name no other test shares.
inline std::string fresh_air() {
  std::random_device rd;
  return "test" + std::to_string(getpid()) + "_" + std::to_string(rd() % 100000);
}

// Polls every client (every 5 ms) until all are connected or `seconds` passed; how many are.
inline size_t all_connected(std::vector<std::unique_ptr<StationClient>>& clients, double seconds) {
  size_t up = 0;
  auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
  do {
    up = 0;
    for (auto& c : clients) {
      c->poll();
      up += c->connected();
    }
    if (up == clients.size()) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  } while (std::chrono::steady_clock::now() < end);
  return up;
}

}  // namespace pellix::station::testing
