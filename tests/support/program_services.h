// A program's worth of services around applet hosts, for tests of the client's host:
// settings, permissions, notices, sounds and the client's log in a folder of the test's
// own, on a clock the test sets. The fixture adds how applets get their link.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <memory>
#include <string>

#include "host/applet_host.h"

namespace pellix::test {

// A fresh, empty folder for this test case: kPrefix-PID-CASE in the temporary folder.
inline std::filesystem::path case_dir(const std::string& prefix) {
  namespace fs = std::filesystem;
  fs::path dir =
      fs::temp_directory_path() / (prefix + "-" + std::to_string(getpid()) + "-" +
                                   ::testing::UnitTest::GetInstance()->current_test_info()->name());
  fs::remove_all(dir);
  return dir;
}

struct ProgramServices {
  // The settings and the applets' data and scratch copies under `dir`.
  void wire(const std::filesystem::path& dir) {
    settings = std::make_unique<client::Settings>(dir / "data" / "settings.json");
    permissions = std::make_unique<client::Permissions>(*settings);
    services.clock = [this] { return now; };
    services.data_dir = dir / "data";
    services.scratch = dir / "scratch";
    services.permissions = permissions.get();
    services.notices = &notices;
    services.sfx = &sfx;
    services.client_log = &client_log;
  }

  double now = 1000;
  std::unique_ptr<client::Settings> settings;
  std::unique_ptr<client::Permissions> permissions;
  client::Notices notices;
  client::LogLines client_log;
  client::SfxPlayer sfx{nullptr};
  client::HostServices services;
};

}  // namespace pellix::test
