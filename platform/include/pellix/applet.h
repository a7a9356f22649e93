// What an applet is to the client: its metadata, its callbacks and the plugin entry point.
#pragma once

#include <string>
#include <vector>

#include "pellix/value.h"

namespace pellix {

class Runtime;
class Link;
class Ui;

struct AppletInfo {
  std::string name;  // the folder name under resources/applets/
  std::string title;
  std::string icon;  // an icon text beginning "v1"
  std::string menu;  // "Communicate", "Radio", "Tools", "Tools/Games", "Station" or ""
  int width = 640;
  int height = 480;
  int needs = 0;                   // 2 to 5; 0 when not set
  std::vector<std::string> asks;   // "background", "station_chat", "rig_control"
  std::vector<std::string> rules;  // the rules modules
  bool status_line = true;
};

// Everything an applet is given; it outlives the applet.
struct Host {
  Runtime& runtime;
  Link& link;
  Ui& ui;
};

class Applet {
 public:
  virtual ~Applet() = default;
  // Once per start; `saved` is what save() returned before the code was reloaded, else null.
  virtual void load(const Value& saved) { (void)saved; }
  // Every frame while the window shows, with the content size.
  virtual void draw(float w, float h) { (void)w, (void)h; }
  // Regularly, window shown or not.
  virtual void tick() {}
  // Another window or a clicked notification opened the applet; args is a record or null.
  virtual void opened(const Value& args) { (void)args; }
  virtual void close() {}
  // What load() gets after the code was reloaded.
  virtual Value save() { return nullptr; }
};

inline constexpr int kPluginAbi = 1;

// What the plugin's one C entry point returns.
struct PluginEntry {
  int abi;
  const char* rules_version;
  AppletInfo (*info)();
  Applet* (*create)(Host& host);
  void (*destroy)(Applet* applet);
};

}  // namespace pellix

// Each applet plugin defines this one symbol (use PELLIX_APPLET).
extern "C" const pellix::PluginEntry* pellix_applet_entry();

// PELLIX_APPLET(MyApplet, my_info): MyApplet has a constructor taking Host&; my_info() gives
// the AppletInfo. Needs PELLIX_RULES_VERSION (from the generated rules_version.h).
#define PELLIX_APPLET(Class, info_fn)                                          \
  extern "C" __attribute__((visibility("default"))) const pellix::PluginEntry* \
  pellix_applet_entry() {                                                      \
    static const pellix::PluginEntry entry{                                    \
        pellix::kPluginAbi, PELLIX_RULES_VERSION, info_fn,                     \
        [](pellix::Host& host) -> pellix::Applet* { return new Class(host); }, \
        [](pellix::Applet* applet) { delete applet; }};                        \
    return &entry;                                                             \
  }
