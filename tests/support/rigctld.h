// Hamlib's rigctld for the tests: its dummy rig (model 1, keyed by command) on a free
// loopback port, started by the test and stopped at the end; it can be paused (a radio that
// stops answering), killed and started again on the same port.
#pragma once

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <string>
#include <thread>

#include "loopback.h"

namespace pellix::test {

class Rigctld {
 public:
  Rigctld() : port_(free_loopback_port()) { start(); }
  ~Rigctld() { stop(SIGKILL); }

  // True once it listens.
  bool start() {
    pid_ = fork();
    if (pid_ == 0) {
      std::string port = std::to_string(port_);
      int null = open("/dev/null", O_WRONLY);
      dup2(null, 1);
      dup2(null, 2);
      execlp("rigctld", "rigctld", "-m", "1", "-P", "RIG", "-T", "127.0.0.1", "-t", port.c_str(),
             static_cast<char*>(nullptr));
      _exit(127);
    }
    for (int i = 0; i < 200; ++i) {
      if (accepts(port_)) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
  }
  void stop(int sig = SIGTERM) {
    if (pid_ <= 0) return;
    kill(pid_, SIGCONT);
    kill(pid_, sig);
    waitpid(pid_, nullptr, 0);
    pid_ = 0;
  }
  void pause() { kill(pid_, SIGSTOP); }  // still connected, but it answers nothing
  void resume() { kill(pid_, SIGCONT); }

  // What the radio says about itself, asked over a connection of its own (rigctl).
  std::string ask(const std::string& command) const {
    std::string cmd =
        "rigctl -m 2 -r 127.0.0.1:" + std::to_string(port_) + " " + command + " 2>/dev/null";
    std::string out;
    if (FILE* p = popen(cmd.c_str(), "r")) {
      char buf[256];
      while (fgets(buf, sizeof buf, p)) out += buf;
      pclose(p);
    }
    while (!out.empty() && (out.back() == '\n' || out.back() == '\r')) out.pop_back();
    return out;
  }

  int port() const { return port_; }
  std::string where() const { return "127.0.0.1:" + std::to_string(port_); }

 private:
  int port_;
  pid_t pid_ = 0;
};

}  // namespace pellix::test
