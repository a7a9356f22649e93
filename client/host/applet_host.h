// One applet as the client runs it: its plugin, its instance, its runtime services and
// link, and the guard around every call into it. Nothing an applet throws gets past here:
// the applet is stopped and its error kept for its window.
#pragma once

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "loader/plugin.h"
#include "pellix/applet.h"
#include "pellix/link.h"
#include "pellix/runtime.h"
#include "pellix/ui.h"
#include "runtime/applet_files.h"
#include "runtime/log_lines.h"
#include "runtime/notices.h"
#include "runtime/settings.h"
#include "runtime/sfx_player.h"
#include "runtime/state_file.h"
#include "runtime/timers.h"

namespace pellix::client {

struct Gate;

// What the program lends every applet.
struct HostServices {
  Clock clock;                     // monotonic seconds, for timers and notices
  std::filesystem::path data_dir;  // state/NAME.json and files/NAME/ live here
  std::filesystem::path scratch;   // private copies of plugin files
  Permissions* permissions = nullptr;
  Notices* notices = nullptr;
  SfxPlayer* sfx = nullptr;
  LogLines* client_log = nullptr;
  // The applet's link to the station; `granted` tells which `asks` entries it has now.
  std::function<std::unique_ptr<Link>(const std::string& name,
                                      std::function<bool(std::string_view)> granted,
                                      const PressMark* press)>
      make_link;
  std::function<void()> changed;  // something new to show: draw a frame soon
};

class AppletHost {
 public:
  AppletHost(AppletFolder folder, HostServices& services, Ui& ui);
  ~AppletHost();
  AppletHost(const AppletHost&) = delete;
  AppletHost& operator=(const AppletHost&) = delete;

  // Loads the plugin (when not loaded), makes the applet and calls load(saved).
  bool start(const Value& saved = nullptr);
  // A stopped applet starts again from the same plugin.
  bool restart();
  // save() on the old instance, unload, load, load(saved) on the new one.
  bool reload();
  // Reloads once the plugin file changed and has stayed the same for a moment.
  bool reload_if_changed();

  // Calls into the applet, each guarded; nothing happens unless it runs.
  void draw(float w, float h);
  void tick();
  void run_timers();
  void opened(const Value& args);
  void close();

  // The window is open: the applet runs. Closed, it runs on only with "background".
  void set_open(bool open);
  bool open() const { return open_; }
  void set_in_view(bool v) { in_view_ = v; }
  bool in_view() const { return in_view_; }
  // It runs now: ticks, timers and events reach it.
  bool running() const;
  bool background() const;
  // Finishes stopping an applet whose callback threw; the program calls it between calls.
  void reap();

  const std::string& name() const { return folder_.name; }
  const AppletInfo& info() const { return info_; }
  std::string rules_version() const;
  const std::string& load_error() const { return load_error_; }
  const std::string& error() const { return error_; }
  bool loaded() const { return applet_ != nullptr; }
  LogLines& log() { return log_; }
  int attention() const { return attention_; }
  PressMark& press() { return press_; }
  Ui& ui() { return ui_; }
  std::optional<double> next_timer() const;
  const std::filesystem::path& library() const { return folder_.library; }

  // What the applet's calls to state() found (for the Applets list).
  const std::string& state_problem() const { return state_problem_; }

 private:
  class Services;
  friend class Services;

  void guard(const char* what, const std::function<void()>& fn);
  void stop(const std::string& why);
  void teardown();
  bool make_instance(const Value& saved);
  void note(const std::string& line);

  AppletFolder folder_;
  HostServices& services_;
  Ui& ui_;
  std::unique_ptr<Plugin> plugin_;
  AppletInfo info_;
  std::string load_error_;
  std::string error_;
  bool stopping_ = false;

  std::unique_ptr<Services> runtime_;
  std::shared_ptr<Gate> gate_;
  std::unique_ptr<Link> link_;
  std::unique_ptr<pellix::Host> host_;
  Applet* applet_ = nullptr;
  Timers timers_;
  LogLines log_{1000};
  AppletFiles files_;
  StateFile state_file_;
  std::optional<Value> state_;
  int state_version_ = 0;
  std::string state_problem_;
  int attention_ = 0;
  bool open_ = false;
  bool in_view_ = false;
  PressMark press_;
  std::optional<FileStamp> pending_stamp_;
  double pending_since_ = 0;
};

}  // namespace pellix::client
