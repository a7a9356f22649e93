// Daemons and TCP clients for the tests: each daemon on a free loopback port, stopped at
// the end; a client pumped until what the test waits for has happened.
#pragma once

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <functional>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "harness.h"

namespace pellix::station::testing {

class Daemon {
 public:
  // Starts pellix-station with these arguments (and --port 0 unless a port is given).
  explicit Daemon(std::vector<std::string> args, int port = 0) { start(std::move(args), port); }
  ~Daemon() { stop(); }

  void start(std::vector<std::string> args, int port) {
    args_ = args;
    int out[2];
    if (pipe(out) != 0) return;
    pid_ = fork();
    if (pid_ == 0) {
      dup2(out[1], 1);
      close(out[0]);
      close(out[1]);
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

 private:
  std::vector<std::string> args_;
  pid_t pid_ = 0;
  int port_ = 0;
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

}  // namespace pellix::station::testing
