// The program's command line.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "pellix/value.h"

namespace pellix::client {

struct Options {
  std::string station_host;  // empty: the simulated station in this process
  int station_port = 0;
  std::string token_file;  // the station's seat token (--token-file, or in --station-data)
  std::string data_dir;    // empty: the default
  std::vector<std::string> open;
  // --args NAME=RECORD: opens that applet's window at the start with opened(RECORD).
  std::map<std::string, Value> open_args;
  std::string screenshot;
  int frames = 0;   // with a screenshot: draw this many frames first
  float scale = 0;  // 0: from the screen
  std::string font;
  std::string applets_dir;  // empty: the build's or installed tree's resources/applets
  std::string stats;        // at exit, write frame counts and applet draw times here
  bool quiet = false;       // the simulated station makes no traffic of its own
  // The built-in station's internet rooms on an IRC server (see pellix-station --inet).
  std::string inet;
  bool inet_insecure = false;
  std::string inet_password_file, inet_nickserv_file;
  std::string rig;  // the built-in station's radio (--rig); "" the simulated ones
  bool help = false;
};

// The options, or none with `error` set (a message for the operator).
std::optional<Options> parse_options(const std::vector<std::string>& args, std::string& error);
std::string usage();

// $XDG_DATA_HOME/pellix, else ~/.local/share/pellix.
std::string default_data_dir();

}  // namespace pellix::client
