// Tests that need a display start their own: a fresh Xvfb on a free display number, stopped
// when the test ends. Also a small helper to run a program and wait for it.
#pragma once

#include <fcntl.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

namespace pellix::test {

// Starts args[0] (looked up in PATH) with the environment plus env_extra; -1 on failure.
// The child gets SIGTERM when the test process dies, and with `quiet` writes nowhere, so a
// crashed test never leaves it running or holding the test's output open.
inline pid_t spawn(const std::vector<std::string>& args,
                   const std::vector<std::string>& env_extra = {}, bool quiet = false) {
  std::vector<char*> argv;
  for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  std::vector<std::string> env_store;
  for (char** e = environ; *e; ++e) env_store.emplace_back(*e);
  for (const auto& e : env_extra) env_store.push_back(e);
  std::vector<char*> envp;
  for (auto& e : env_store) envp.push_back(e.data());
  envp.push_back(nullptr);
  pid_t parent = getpid();
  pid_t pid = fork();
  if (pid != 0) return pid;
  prctl(PR_SET_PDEATHSIG, SIGTERM);
  if (getppid() != parent) _exit(127);
  if (quiet) {
    int null = open("/dev/null", O_RDWR);
    dup2(null, 1);
    dup2(null, 2);
  }
  execvpe(argv[0], argv.data(), envp.data());
  _exit(127);
}

// The exit code; -1 when it had to be killed after `seconds`, -2 when a signal ended it.
inline int wait_for(pid_t pid, double seconds) {
  auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
  while (std::chrono::steady_clock::now() < end) {
    int status = 0;
    if (waitpid(pid, &status, WNOHANG) == pid) return WIFEXITED(status) ? WEXITSTATUS(status) : -2;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  kill(pid, SIGKILL);
  waitpid(pid, nullptr, 0);
  return -1;
}

class Xvfb {
 public:
  // `first`: where to start looking for a free display number.
  explicit Xvfb(int first = 200, const char* screen = "1280x800x24") {
    namespace fs = std::filesystem;
    for (int n = first; n < first + 60 && pid_ <= 0; ++n) {
      std::string lock = "/tmp/.X" + std::to_string(n) + "-lock";
      std::string sock = "/tmp/.X11-unix/X" + std::to_string(n);
      if (fs::exists(lock) || fs::exists(sock)) continue;
      display_ = ":" + std::to_string(n);
      pid_ = spawn({"Xvfb", display_, "-screen", "0", screen, "-nolisten", "tcp"}, {}, true);
      // Ours once the socket is up and the lock names our process: two tests starting at
      // once may race for the same number, and the loser's server exits.
      for (int i = 0; i < 200 && pid_ > 0; ++i) {
        if (fs::exists(sock) && lock_owner(lock) == pid_) return;
        int status = 0;
        if (waitpid(pid_, &status, WNOHANG) == pid_) pid_ = -1;
        std::this_thread::sleep_for(std::chrono::milliseconds(25));
      }
      stop();
    }
  }
  ~Xvfb() { stop(); }
  Xvfb(const Xvfb&) = delete;
  Xvfb& operator=(const Xvfb&) = delete;

  bool ok() const { return pid_ > 0; }
  const std::string& display() const { return display_; }

 private:
  static pid_t lock_owner(const std::string& lock) {
    std::ifstream in(lock);
    long pid = 0;
    in >> pid;
    return static_cast<pid_t>(pid);
  }
  void stop() {
    if (pid_ > 0) {
      kill(pid_, SIGTERM);
      wait_for(pid_, 5);
    }
    pid_ = -1;
  }
  pid_t pid_ = -1;
  std::string display_;
};

}  // namespace pellix::test
