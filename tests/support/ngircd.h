// An IRC server of the test's own: ngircd on a free loopback port with a generated
// configuration, stopped at the end. The room "#closed" takes invited stations only.
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

#include "loopback.h"
#include "xvfb.h"

namespace pellix::test {

class IrcServer {
 public:
  // With `tls`, it also speaks TLS on tls_port() with a certificate of its own making,
  // which no system trusts.
  explicit IrcServer(bool tls = false)
      : port_(free_loopback_port()), tls_port_(tls ? free_loopback_port() : 0) {
    namespace fs = std::filesystem;
    dir_ = fs::temp_directory_path() /
           ("ngircd-" + std::to_string(getpid()) + "-" + std::to_string(port_));
    fs::create_directories(dir_);
    std::ofstream(dir_ / "ngircd.conf") << "[Global]\n"
                                        << "Name = irc.pellix.test\n"
                                        << "Info = Pellix test server\n"
                                        << "Listen = 127.0.0.1\n"
                                        << "Ports = " << port_ << "\n"
                                        << "MotdPhrase = Pellix test server\n"
                                        << "[Limits]\n"
                                        << "MaxNickLength = 16\n"
                                        << "MaxConnectionsIP = 0\n"
                                        << "[Options]\n"
                                        << "Ident = no\nPAM = no\nDNS = no\n"
                                        << "[Channel]\n"
                                        << "Name = #closed\n"
                                        << "Modes = +i\n";
    if (tls) {
      std::string key = (dir_ / "key.pem").string(), cert = (dir_ / "cert.pem").string();
      std::string make =
          "openssl req -x509 -newkey rsa:2048 -nodes -days 2 -subj /CN=127.0.0.1 "
          "-keyout " +
          key + " -out " + cert + " >/dev/null 2>&1";
      if (std::system(make.c_str()) != 0) return;
      std::filesystem::permissions(key, std::filesystem::perms::others_read,
                                   std::filesystem::perm_options::add);
      std::ofstream(dir_ / "ngircd.conf", std::ios::app)
          << "[SSL]\nCertFile = " << cert << "\nKeyFile = " << key << "\nPorts = " << tls_port_
          << "\n";
    }
    start();
  }
  ~IrcServer() {
    stop();
    std::error_code ec;
    std::filesystem::remove_all(dir_, ec);
  }

  // Starts it (again) on the same port; true once it takes connections.
  bool start() {
    pid_ = spawn({"ngircd", "-n", "-f", (dir_ / "ngircd.conf").string()}, {}, true);
    for (int i = 0; i < 200 && pid_ > 0; ++i) {
      if (accepts(port_)) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(25));
    }
    return false;
  }
  void stop() {
    if (pid_ <= 0) return;
    kill(pid_, SIGKILL);
    wait_for(pid_, 5);
    pid_ = -1;
  }
  bool ok() const { return pid_ > 0; }
  int port() const { return port_; }
  std::string url() const { return "irc://127.0.0.1:" + std::to_string(port_); }
  std::string tls_url() const { return "ircs://127.0.0.1:" + std::to_string(tls_port_); }

 private:
  int port_, tls_port_;
  std::filesystem::path dir_;
  pid_t pid_ = -1;
};

}  // namespace pellix::test
