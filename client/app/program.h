// The program pellix: one window with the menus, every applet in a window of its own, the
// Applets list, notifications, and the client's own small places.
#pragma once

#include <atomic>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/applet_ui.h"
#include "app/applet_window.h"
#include "app/applets_list.h"
#include "app/contact_log.h"
#include "app/desk.h"
#include "app/frame_stats.h"
#include "app/mail_forms.h"
#include "app/menu_bar.h"
#include "app/notices_view.h"
#include "app/options.h"
#include "app/places.h"
#include "app/questions.h"
#include "app/redraw.h"
#include "app/toasts.h"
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
  using Window = AppletWindow;

  // Start and the loop.
  void make_parts();
  void load_applets();
  void start_station();
  double clock() const;
  void service(double now);
  void frame(bool shot);
  double next_wake(double now) const;
  void write_stats();

  // Drawing.
  void draw_empty_desk();

  // Actions.
  Window* find(std::string_view name) { return desk_->find(name); }
  void open_window(Window& w, const Value& args, bool call_opened);
  void close_window(Window& w);
  void later(std::function<void()> fn) { deferred_.push_back(std::move(fn)); }
  void toast(std::string text, std::string tone = "normal");
  void save_windows();
  void place_client_window(const std::optional<Place>& kept);
  void log(const std::string& line);

  Options options_;
  std::filesystem::path data_dir_;
  std::filesystem::path applets_dir_;
  std::unique_ptr<Backend> backend_;
  std::unique_ptr<toolkit::CanvasCapture> capture_;  // the windows' canvases share it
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
  RedrawPolicy redraw_;
  double next_reload_check_ = 0;
  int frames_drawn_ = 0;
  double draw_spent_ = 0;  // in the applets' draw calls, this frame
  FrameStats stats_;       // for --stats
  Toasts toasts_;

  // The parts, made once the window and the settings are there.
  std::unique_ptr<Desk> desk_;
  std::unique_ptr<PermissionQuestions> questions_;
  std::unique_ptr<MenuBar> menu_bar_;
  std::unique_ptr<NoticesView> notices_view_;
  std::unique_ptr<AppletsList> applets_list_;
  std::unique_ptr<MailForms> mail_;
  std::unique_ptr<Places> places_;
};

}  // namespace pellix::client
