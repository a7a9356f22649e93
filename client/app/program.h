// The program pellix: one window with the menus, every applet in a window of its own, the
// Applets list, notifications, and the client's own small places.
#pragma once

#include <atomic>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "app/applet_ui.h"
#include "app/contact_log.h"
#include "app/options.h"
#include "app/redraw.h"
#include "app/window_places.h"
#include "backend/backend.h"
#include "host/applet_host.h"
#include "icons/icon_draw.h"
#include "pellix/station/client.h"
#include "runtime/log_lines.h"
#include "runtime/notices.h"
#include "runtime/settings.h"
#include "runtime/sfx_player.h"

namespace pellix::client {

class Program final : public station::ClientActions {
 public:
  explicit Program(const Options& options);
  ~Program() override;
  int run();
  // Ends run() at the next turn; safe from a signal handler.
  static void request_quit();

  // station::ClientActions: what applets' links hand on to the client.
  Done navigate(std::string_view place) override;
  Done open_applet(std::string_view name, const Value& args) override;
  Done open_station(std::string_view call) override;
  Done show_on_map(std::string_view call) override;
  Done compose_mail(std::string_view to, std::string_view subject, std::string_view body) override;
  Done friend_(std::string_view call) override;
  bool is_friend(std::string_view call) override;
  Done offer_contact_log(std::string_view call) override;
  Done open_external(std::string_view target) override;

 private:
  struct Window {
    std::unique_ptr<AppletUi> ui;
    std::unique_ptr<AppletHost> host;
    bool focus = false;           // bring to the front on the next frame
    bool placed = false;          // its first place and size were set
    std::optional<Place> place;   // kept from the last run, then where it is now
    double rate = 0;              // redraws a second it asked on its last frame
    double canvases_at = -1e300;  // when its canvases were last drawn anew
    double next_tick = 0;
    std::string shown_error;
  };
  struct Mail {
    std::string to, subject, body, status;
    bool sending = false;
    bool open = true;
    int id = 0;
  };
  struct Question {
    std::string applet, entry;
  };

  // Start and the loop.
  void load_applets();
  void start_station();
  double clock() const;
  void service(double now);
  void frame(bool shot);
  double next_wake(double now) const;

  // Drawing.
  void draw_menu_bar();
  void draw_group(const std::string& group, const std::string& label);
  bool applet_item(Window& w);
  void draw_applet(Window& w);
  void draw_stopped(Window& w, ImVec2 size);
  void draw_status_line(Window& w, ImVec2 min, float width, float height);
  void draw_applets_list();
  void draw_applet_details(Window& w);
  void draw_client_log();
  void draw_notifications();
  void draw_toasts();
  void draw_question();
  void draw_empty_desk();
  void draw_places();
  void draw_about_versions();
  void draw_radio_place();
  void draw_mail(Mail& m);
  void draw_icon(const std::string& icon, ImVec2 at, float size);
  void draw_badge(ImVec2 right_centre, int count, bool alert);

  // Actions.
  Window* find(std::string_view name);
  void open_window(Window& w, const Value& args, bool call_opened);
  void close_window(Window& w);
  void open_notice(uint64_t id, const std::string& applet, const std::string& key);
  void ask_permissions(Window& w);
  void later(std::function<void()> fn) { deferred_.push_back(std::move(fn)); }
  void toast(std::string text, std::string tone = "normal");
  void save_windows();
  void place_client_window(const std::optional<Place>& kept);
  void log(const std::string& line);

  Options options_;
  std::filesystem::path data_dir_;
  std::filesystem::path applets_dir_;
  std::unique_ptr<Backend> backend_;
  LogLines client_log_{2000};
  std::unique_ptr<Settings> settings_;
  std::unique_ptr<ContactLog> contact_log_;
  std::unique_ptr<Permissions> permissions_;
  Notices notices_;
  std::unique_ptr<SfxPlayer> sfx_;
  HostServices services_;
  std::unique_ptr<station::StationClient> station_;
  std::unique_ptr<Link> own_link_;
  PressMark own_press_;
  std::atomic<bool> woke_{false};
  icons::IconCache icons_;
  std::vector<std::unique_ptr<Window>> windows_;
  std::vector<std::function<void()>> deferred_;
  std::vector<Question> questions_;
  std::vector<UiToast> toasts_;  // the client's own and applets' toasts
  std::vector<double> toast_times_;
  RedrawPolicy redraw_;
  double next_reload_check_ = 0;
  double started_ = 0;
  bool show_applets_ = false;
  bool show_log_ = false;
  bool show_notifications_ = false;
  std::string selected_applet_;

  // The client's places.
  std::set<std::string> places_open_;
  Value sim_switches_;
  bool sim_asked_ = false;
  std::string sim_status_;
  Value net_;
  // The About place: the station's release record, when it was asked, and why it failed.
  Value release_;
  double release_asked_ = -1e9;
  std::string release_error_;
  std::vector<std::string> stations_open_;
  std::vector<std::string> maps_open_;
  std::vector<Mail> mails_;
  int next_mail_ = 1;
  int frames_drawn_ = 0;
  std::vector<double> draw_ms_;  // the applets' draw calls, per frame, for --stats
  double draw_spent_ = 0;
  std::vector<double> frame_at_;      // on the steady clock, for --stats
  std::vector<double> presented_at_;  // frames that reached the screen
  std::vector<int> frame_vertices_;   // the vertices of each of those
  void write_stats();
};

}  // namespace pellix::client
