#include "app/program.h"

#include <imgui.h>
#include <imgui_internal.h>
#include <raylib.h>
#include <unistd.h>

#include <csignal>
#include <fstream>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <ctime>

#include "air_player.h"
#include "bot.h"
#include "pellix/station/secrets.h"
#include "pellix/util.h"

namespace pellix::client {

namespace {

constexpr double kTickPeriod = 0.24;  // a little under a quarter second
constexpr double kReloadCheck = 1.0;  // how often plugin files are looked at
constexpr double kToastSeconds = 5;

volatile sig_atomic_t quit_asked = 0;
Backend* running_backend = nullptr;

std::filesystem::path exe_dir() {
  std::error_code ec;
  auto p = std::filesystem::read_symlink("/proc/self/exe", ec);
  return ec ? std::filesystem::current_path() : p.parent_path();
}

// resources/applets of the build tree (beside the program) or of an installed tree.
std::filesystem::path find_applets_dir() {
  std::filesystem::path dir = exe_dir();
  std::error_code ec;
  for (auto candidate :
       {dir / "resources" / "applets", dir / ".." / "share" / "pellix" / "resources" / "applets"}) {
    if (std::filesystem::is_directory(candidate, ec)) return candidate.lexically_normal();
  }
  return (dir / "resources" / "applets").lexically_normal();
}

const char* const kGroups[][2] = {
    {"Communicate", "Communicate"}, {"Radio", "Radio"}, {"Tools", "Tools"}, {"Station", "Station"}};

ImU32 tone_colour(std::string_view tone) {
  if (tone == "ok") return IM_COL32(96, 196, 120, 255);
  if (tone == "warn") return IM_COL32(232, 178, 72, 255);
  if (tone == "alert" || tone == "error") return IM_COL32(236, 98, 86, 255);
  if (tone == "info" || tone == "link") return IM_COL32(108, 170, 244, 255);
  if (tone == "muted") return IM_COL32(140, 148, 160, 255);
  return ImGui::GetColorU32(ImGuiCol_Text);
}

void text_in(std::string_view tone, const std::string& s) {
  ImGui::PushStyleColor(ImGuiCol_Text, tone_colour(tone));
  ImGui::TextWrapped("%s", s.c_str());
  ImGui::PopStyleColor();
}

}  // namespace

Program::Program(const Options& options) : options_(options) {
  data_dir_ = options.data_dir.empty() ? default_data_dir() : options.data_dir;
  applets_dir_ =
      options.applets_dir.empty() ? find_applets_dir() : std::filesystem::path(options.applets_dir);
  std::error_code ec;
  std::filesystem::create_directories(data_dir_, ec);
  client_log_.echo = [](const LogLine& line) {
    std::fprintf(stderr, "pellix: %s\n", line.text.c_str());
  };
  settings_ = std::make_unique<Settings>(data_dir_ / "settings.json");
  if (!settings_->problem().empty()) {
    log(settings_->problem());
    std::string body = settings_->problem();
    body[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(body[0])));
    notices_.post("", Notification{"alert", "Settings started afresh", body, ""}, clock());
  }
  permissions_ = std::make_unique<Permissions>(*settings_);
  contact_log_ = std::make_unique<ContactLog>(data_dir_ / "contact_log.jsonl");
  sfx_ = std::make_unique<SfxPlayer>([this](std::string_view line) { log(std::string(line)); });

  BackendOptions bo;
  bo.scale = options.scale;
  bo.font = options.font;
  std::optional<Place> kept = read_place(settings_->part("client_window"));
  if (kept) {
    bo.width = static_cast<int>(std::min(kept->w, 16384.0f));
    bo.height = static_cast<int>(std::min(kept->h, 16384.0f));
  }
  backend_ = std::make_unique<Backend>(bo);
  redraw_.set_display_rate(backend_->refresh_rate());
  place_client_window(kept);
  apply_toolkit_theme(backend_->scale());

  started_ = clock();
  services_.clock = [this] { return clock(); };
  services_.data_dir = data_dir_;
  const char* tmp = std::getenv("TMPDIR");
  services_.scratch = std::filesystem::path(tmp && *tmp ? tmp : "/tmp") /
                      ("pellix-plugins-" + std::to_string(getpid()));
  services_.permissions = permissions_.get();
  services_.notices = &notices_;
  services_.sfx = sfx_.get();
  services_.client_log = &client_log_;
  services_.changed = [this] { redraw_.news(clock()); };
  start_station();
  load_applets();
}

Program::~Program() {
  save_windows();
  windows_.clear();  // applets go before the station and the window
  own_link_.reset();
  station_.reset();
  std::error_code ec;
  std::filesystem::remove_all(services_.scratch, ec);
}

double Program::clock() const {
  using namespace std::chrono;
  return duration<double>(steady_clock::now().time_since_epoch()).count();
}

void Program::log(const std::string& line) { client_log_.add(line, wall_ms()); }

void Program::start_station() {
  try {
    if (options_.station_host.empty()) {
      station::SimOptions sim;
      sim.data_dir = (data_dir_ / "station").string();
      sim.traffic = !options_.quiet;
      sim.inet = options_.inet;
      sim.inet_insecure = options_.inet_insecure;
      sim.inet_password_file = options_.inet_password_file;
      sim.inet_nickserv_file = options_.inet_nickserv_file;
      sim.test_switches = true;  // the Radio page's switches of the simulation itself
      std::string why;
      if (auto rig = station::parse_rig_option(options_.rig, why)) sim.rig = *rig;
      sim.log = [this](const std::string& line) { log("station: " + line); };
      sim.bots.push_back(checkers::bot_factory());    // a checkers player on the air, N0CKRS
      sim.bots.push_back(ridgeburst::bot_factory());  // a ridgeburst player, N0RIDGE
      std::error_code ec;
      std::filesystem::create_directories(sim.data_dir, ec);
      station_ = station::in_process(sim);
    } else {
      station::TcpOptions tcp;
      tcp.log = [this](const std::string& line) { log("station: " + line); };
      std::string error;
      if (auto token = station::read_secret(options_.token_file, error))
        tcp.token = *token;
      else
        log("the station's seat token: " + error);  // the station will refuse us, and says so
      // Our own markers and lines at the station, kept under one name from run to run.
      if (auto seat = station::keep_secret((data_dir_ / "station-seat").string(), error))
        tcp.seat = *seat;
      else
        log("no seat name of our own (" + error + "): our markers last one connection");
      station_ = station::tcp(options_.station_host, options_.station_port, tcp);
    }
  } catch (const std::exception& e) {
    log(std::string("the station did not start: ") + e.what());
  }
  if (!station_) return;
  station_->set_wake([this] {
    woke_ = true;
    backend_->wake();
  });
  station::AppletAccess access;
  access.name = "pellix";
  access.granted = [](std::string_view) { return true; };
  access.press = &own_press_;
  own_link_ = station_->link_for(access, *this);
  services_.make_link = [this](const std::string& name,
                               std::function<bool(std::string_view)> granted,
                               const PressMark* press) -> std::unique_ptr<Link> {
    station::AppletAccess a;
    a.name = name;
    a.granted = std::move(granted);
    a.press = press;
    a.bundled = true;  // every applet of this tree comes with Pellix
    return station_->link_for(a, *this);
  };
}

void Program::load_applets() {
  std::vector<AppletFolder> folders = find_applets(applets_dir_);
  if (folders.empty()) log("no applets in " + applets_dir_.string());
  const Value& places = settings_->part("windows");
  int cascade = 0;
  for (AppletFolder& f : folders) {
    auto w = std::make_unique<Window>();
    UiServices us;
    us.backend = backend_.get();
    us.draw_icon = [this](ImDrawList* dl, ImVec2 min, ImVec2 max, std::string_view icon) {
      float size = std::min(max.x - min.x, max.y - min.y);
      ImVec2 at(min.x + (max.x - min.x - size) / 2, min.y + (max.y - min.y - size) / 2);
      return icons_.draw(dl, icon, at, size);
    };
    Window* self = w.get();
    us.share = [this, self](std::string_view text) {
      Done d = compose_mail("", self->host->info().title, text);
      return d.ok;
    };
    w->ui = make_applet_ui(us);
    w->host = std::make_unique<AppletHost>(f, services_, w->ui->ui());
    w->next_tick = clock() + 0.01 * cascade++;
    w->host->start();
    bool was_open = flag(field(places, f.name), "open");
    auto args = options_.open_args.find(f.name);
    bool with_args = args != options_.open_args.end();
    bool asked = with_args || std::find(options_.open.begin(), options_.open.end(), f.name) !=
                                  options_.open.end();
    w->place = read_place(field(places, f.name));
    windows_.push_back(std::move(w));
    if (asked || (options_.open.empty() && options_.open_args.empty() && was_open)) {
      open_window(*windows_.back(), with_args ? args->second : Value(nullptr), with_args);
    }
  }
  for (const std::string& name : options_.open) {
    if (!find(name)) log("--open: no applet named \"" + name + "\"");
  }
  for (const auto& [name, args] : options_.open_args) {
    if (!find(name)) log("--args: no applet named \"" + name + "\"");
  }
}

Program::Window* Program::find(std::string_view name) {
  for (auto& w : windows_) {
    if (w->host->name() == name) return w.get();
  }
  return nullptr;
}

void Program::ask_permissions(Window& w) {
  for (const std::string& entry : permissions_->unanswered(w.host->name(), w.host->info().asks)) {
    bool queued = std::any_of(questions_.begin(), questions_.end(), [&](const Question& q) {
      return q.applet == w.host->name() && q.entry == entry;
    });
    if (!queued) questions_.push_back({w.host->name(), entry});
  }
}

void Program::open_window(Window& w, const Value& args, bool call_opened) {
  if (!w.host->loaded() && w.host->error().empty() && w.host->load_error().empty()) {
    w.host->start();
  }
  w.host->set_open(true);
  // An applet's questions wait until its window first opens, so the operator is asked
  // only about what is in front of them.
  if (w.host->loaded()) ask_permissions(w);
  w.focus = true;
  if (call_opened) w.host->opened(args);
  redraw_.news(clock());
}

void Program::close_window(Window& w) {
  w.host->close();
  w.host->set_open(false);
  save_windows();
}

void Program::save_windows() {
  Value& part = settings_->part("windows");
  for (auto& w : windows_) {
    Value& rec = part[w->host->name()];
    if (!rec.is_object()) rec = Value::object();
    rec["open"] = w->host->open();
    if (w->place) write_place(rec, *w->place);
  }
  if (backend_ && !backend_->minimized()) {
    Vector2 at = GetWindowPosition();
    write_place(settings_->part("client_window"),
                Place{at.x, at.y, static_cast<float>(backend_->width()),
                      static_cast<float>(backend_->height())});
  }
  settings_->save();
}

// The client's own window where it was, within the monitor it opens on.
void Program::place_client_window(const std::optional<Place>& kept) {
  if (!kept) return;
  int m = GetCurrentMonitor();
  Vector2 origin = GetMonitorPosition(m);
  Place screen{origin.x, origin.y, static_cast<float>(GetMonitorWidth(m)),
               static_cast<float>(GetMonitorHeight(m))};
  if (screen.w <= 0 || screen.h <= 0) return;
  Place p = clamp_place(*kept, screen, 640, 400);
  if (p.w != backend_->width() || p.h != backend_->height())
    SetWindowSize(static_cast<int>(p.w), static_cast<int>(p.h));
  SetWindowPosition(static_cast<int>(p.x), static_cast<int>(p.y));
}

void Program::toast(std::string text, std::string tone) {
  toasts_.push_back({std::move(text), std::move(tone)});
  toast_times_.push_back(clock());
  while (toasts_.size() > 5) {
    toasts_.erase(toasts_.begin());
    toast_times_.erase(toast_times_.begin());
  }
  redraw_.news(clock());
}

// Everything but drawing: the station's news, timers, ticks, reloads, deferred actions.
void Program::service(double now) {
  if (station_) {
    if (woke_.exchange(false)) redraw_.news(now);
    try {
      station_->poll();
    } catch (const std::exception& e) {
      log(std::string("station: ") + e.what());
    }
  }
  bool minimised = backend_->minimized();
  for (auto& w : windows_) {
    AppletHost& h = *w->host;
    if (minimised) h.set_in_view(false);  // no frames come while minimised to say so
    h.run_timers();
    if (now >= w->next_tick) {
      h.tick();
      w->next_tick = std::max(w->next_tick + kTickPeriod, now);
    }
    h.reap();
  }
  if (now >= next_reload_check_) {
    next_reload_check_ = now + kReloadCheck;
    for (auto& w : windows_) {
      if (w->host->reload_if_changed()) {
        toast(w->host->info().title + " was reloaded.", "info");
        if (w->host->open()) ask_permissions(*w);
        if (w->host->open()) w->host->set_open(true);
      }
    }
  }
  auto actions = std::move(deferred_);
  deferred_.clear();
  for (auto& fn : actions) fn();
  if (!actions.empty()) redraw_.news(now);  // a window opened or closed, a choice was made
  while (!toast_times_.empty() && now - toast_times_.front() > kToastSeconds) {
    toasts_.erase(toasts_.begin());
    toast_times_.erase(toast_times_.begin());
    redraw_.news(now);
  }
}

double Program::next_wake(double now) const {
  double at = redraw_.next(now);
  for (const auto& w : windows_) {
    if (w->host->running()) at = std::min(at, w->next_tick);
    if (auto t = w->host->next_timer()) at = std::min(at, *t);
  }
  at = std::min(at, next_reload_check_);
  at = std::min(at, notices_.next_change(now));
  if (!toast_times_.empty()) at = std::min(at, toast_times_.front() + kToastSeconds);
  return at;
}

void Program::request_quit() {
  quit_asked = 1;
  if (running_backend) running_backend->wake();
}

void Program::write_stats() {
  if (options_.stats.empty()) return;
  Value v{{"frames", frames_drawn_},
          {"frame_at", frame_at_},
          {"draw_ms", draw_ms_},
          {"presented_at", presented_at_},
          {"vertices", frame_vertices_}};
  std::ofstream(options_.stats) << dump(v) << "\n";
}

int Program::run() {
  const bool shooting = !options_.screenshot.empty();
  int code = 0;
  running_backend = backend_.get();
  while (!backend_->should_close() && !quit_asked) {
    double now = clock();
    service(now);
    if (backend_->input_pending()) redraw_.input(now);
    redraw_.held(backend_->input_held());
    bool minimised = backend_->minimized();
    if (shooting || (!minimised && redraw_.due(now))) {
      bool last = shooting && frames_drawn_ + 1 >= options_.frames;
      frame(last);
      if (last) break;
      continue;
    }
    if (shooting) continue;
    double wait = std::clamp(next_wake(clock()) - clock(), 0.0, 1.0);
    if (wait > 0) backend_->wait(wait);  // input and the station's news are seen above
  }
  running_backend = nullptr;
  write_stats();
  return code;
}

void Program::frame(bool shot) {
  double now = clock();
  bool routine = !shot && redraw_.routine(now);
  for (auto& w : windows_) {
    bool due = canvases_due(routine, now, w->rate, w->canvases_at);
    if (due) w->canvases_at = now;
    w->ui->keep_canvases(!due);
  }
  backend_->begin_frame();
  draw_menu_bar();
  draw_empty_desk();
  double rate = 0;
  draw_spent_ = 0;
  for (auto& w : windows_) {
    if (!w->host->open()) continue;
    draw_applet(*w);
    if (w->host->in_view()) rate = std::max(rate, w->rate);
  }
  if (!options_.stats.empty() && draw_ms_.size() < 100000) {
    draw_ms_.push_back(draw_spent_ * 1e3);
    frame_at_.push_back(now);
  }
  draw_places();
  if (show_applets_) draw_applets_list();
  if (show_log_) draw_client_log();
  if (show_notifications_) draw_notifications();
  draw_toasts();
  draw_question();
  bool minimised = backend_->minimized();
  Backend::FrameEnd end = backend_->end_frame(shot ? options_.screenshot : std::string());
  if (shot && !end.saved) log("the screenshot could not be written to " + options_.screenshot);
  if (end.presented && !options_.stats.empty() && presented_at_.size() < 100000) {
    presented_at_.push_back(now);
    frame_vertices_.push_back(ImGui::GetDrawData()->TotalVtxCount);
  }
  ++frames_drawn_;
  redraw_.drew(now, minimised ? 0 : rate, end.presented || end.settling);
  for (auto& w : windows_) w->host->reap();
}

// --- The menu bar ---------------------------------------------------------------------

void Program::draw_icon(const std::string& icon, ImVec2 at, float size) {
  if (!icons_.draw(ImGui::GetWindowDrawList(), icon, at, size)) {
    ImGui::GetWindowDrawList()->AddRectFilled(at, ImVec2(at.x + size, at.y + size),
                                              IM_COL32(90, 100, 115, 255), size * 0.2f);
  }
}

void Program::draw_badge(ImVec2 right_centre, int count, bool alert) {
  if (count <= 0) return;
  std::string text = count > 99 ? "99+" : std::to_string(count);
  ImFont* font = backend_->fonts().bold;
  float fs = font->FontSize * 0.85f;
  ImVec2 ts = font->CalcTextSizeA(fs, FLT_MAX, 0, text.c_str());
  float h = fs + 4, w = std::max(h, ts.x + 10);
  ImVec2 a(right_centre.x - w, right_centre.y - h / 2), b(right_centre.x, right_centre.y + h / 2);
  ImDrawList* dl = ImGui::GetWindowDrawList();
  dl->AddRectFilled(a, b, alert ? IM_COL32(214, 72, 60, 255) : IM_COL32(47, 111, 179, 255), h / 2);
  dl->AddText(font, fs, ImVec2(a.x + (w - ts.x) / 2, a.y + (h - ts.y) / 2),
              IM_COL32(255, 255, 255, 255), text.c_str());
}

// One applet in a menu: its icon, its title and its badge.
bool Program::applet_item(Window& w) {
  const AppletInfo& info = w.host->info();
  if (!w.host->load_error().empty() && info.icon.empty()) return false;  // never loaded
  float icon = ImGui::GetTextLineHeight() * 1.15f;
  ImVec2 at = ImGui::GetCursorScreenPos();
  std::string label = "      " + info.title + "        ##" + w.host->name();
  bool failed = !w.host->load_error().empty();
  ImGui::BeginDisabled(failed);
  bool hit = ImGui::MenuItem(label.c_str(), nullptr, w.host->open());
  ImGui::EndDisabled();
  float h = ImGui::GetItemRectSize().y;
  draw_icon(info.icon, ImVec2(at.x + 2, at.y + (h - icon) / 2), icon);
  ImVec2 max = ImGui::GetItemRectMax();
  draw_badge(ImVec2(max.x - 4, at.y + h / 2), w.host->attention(), false);
  if (failed && ImGui::IsItemHovered(ImGuiHoveredFlags_AllowWhenDisabled)) {
    ImGui::SetTooltip("Not loaded: %s", w.host->load_error().c_str());
  }
  return hit;
}

void Program::draw_group(const std::string& group, const std::string& label) {
  int count = 0;
  for (auto& w : windows_) {
    const std::string& m = w->host->info().menu;
    if (m == group || (group == "Tools" && m == "Tools/Games")) count += w->host->attention();
  }
  bool open = ImGui::BeginMenu((label + "##menu").c_str());
  if (count > 0) {
    // Inside the menu's own rectangle, so the bar's clip never cuts the dot.
    ImVec2 max = ImGui::GetItemRectMax(), min = ImGui::GetItemRectMin();
    float r = 3.5f * backend_->scale();
    ImGui::GetWindowDrawList()->AddCircleFilled(ImVec2(max.x - r - 1, min.y + r + 2), r,
                                                IM_COL32(236, 98, 86, 255));
  }
  if (!open) return;
  int shown = 0;
  for (auto& w : windows_) {
    if (w->host->info().menu != group) continue;
    if (applet_item(*w)) later([this, p = w.get()] { open_window(*p, nullptr, false); });
    ++shown;
  }
  if (group == "Tools") {
    bool any_game = std::any_of(windows_.begin(), windows_.end(),
                                [](auto& w) { return w->host->info().menu == "Tools/Games"; });
    if (any_game) {
      if (shown) ImGui::Separator();
      if (ImGui::BeginMenu("Games")) {
        for (auto& w : windows_) {
          if (w->host->info().menu != "Tools/Games") continue;
          if (applet_item(*w)) later([this, p = w.get()] { open_window(*p, nullptr, false); });
        }
        ImGui::EndMenu();
      }
      ++shown;
    }
  }
  if (group == "Station") {
    if (shown) ImGui::Separator();
    if (ImGui::MenuItem("Radio")) navigate("radio");
    if (ImGui::MenuItem("Nets")) navigate("nets");
    if (ImGui::MenuItem("Mailbox")) navigate("mailbox");
    if (ImGui::MenuItem("Waiting to go out")) navigate("waiting");
    if (ImGui::MenuItem("Sound devices")) navigate("sound_devices");
    ++shown;
  }
  if (!shown) ImGui::TextDisabled("No applets here");
  ImGui::EndMenu();
}

void Program::draw_menu_bar() {
  if (!ImGui::BeginMainMenuBar()) return;
  for (const auto& g : kGroups) draw_group(g[0], g[1]);
  if (ImGui::BeginMenu("Applets")) {
    if (ImGui::MenuItem("Applets list", nullptr, show_applets_)) show_applets_ = !show_applets_;
    ImGui::Separator();
    for (auto& w : windows_) {
      if (!w->host->info().menu.empty()) continue;
      if (applet_item(*w)) later([this, p = w.get()] { open_window(*p, nullptr, false); });
    }
    ImGui::EndMenu();
  }
  if (ImGui::BeginMenu("Help")) {
    if (ImGui::MenuItem("Notifications", nullptr, show_notifications_)) {
      show_notifications_ = !show_notifications_;
    }
    if (ImGui::MenuItem("Client log", nullptr, show_log_)) show_log_ = !show_log_;
    ImGui::Separator();
    if (ImGui::MenuItem("About Pellix")) navigate("about");
    ImGui::EndMenu();
  }

  // At the right: the station and the notifications.
  std::string who = "no station";
  bool up = station_ && station_->connected();
  if (station_) {
    who = station_->describe();
    if (own_link_ && station_->ready()) {
      try {
        Me me = own_link_->me();
        if (!me.callsign.empty()) who = me.callsign + " · " + who;
      } catch (const std::exception&) {
      }
    }
  }
  int unread = notices_.unread();
  std::string bell = unread ? "Notifications (" + std::to_string(unread) + ")" : "Notifications";
  float right = ImGui::GetWindowWidth() - ImGui::GetStyle().ItemSpacing.x;
  float bell_w = ImGui::CalcTextSize(bell.c_str()).x + ImGui::GetStyle().FramePadding.x * 2;
  float who_w = ImGui::CalcTextSize(who.c_str()).x + 22;
  ImGui::SetCursorPosX(right - bell_w - who_w - 12);
  ImVec2 dot = ImGui::GetCursorScreenPos();
  float mid = dot.y + ImGui::GetFrameHeight() / 2;
  ImGui::GetWindowDrawList()->AddCircleFilled(
      ImVec2(dot.x + 6, mid), 4.5f, up ? IM_COL32(96, 196, 120, 255) : IM_COL32(236, 98, 86, 255));
  ImGui::SetCursorPosX(ImGui::GetCursorPosX() + 16);
  ImGui::TextDisabled("%s", who.c_str());
  if (ImGui::IsItemHovered()) {
    ImGui::SetTooltip(up ? "The station link is up." : "The station link is down.");
  }
  ImGui::SetCursorPosX(right - bell_w);
  if (ImGui::MenuItem(bell.c_str(), nullptr, show_notifications_)) {
    show_notifications_ = !show_notifications_;
  }
  ImGui::EndMainMenuBar();
}

void Program::draw_empty_desk() {
  bool any = std::any_of(windows_.begin(), windows_.end(), [](auto& w) { return w->host->open(); });
  if (any || !places_open_.empty() || show_applets_) return;
  ImGuiViewport* vp = ImGui::GetMainViewport();
  ImDrawList* dl = ImGui::GetBackgroundDrawList();
  ImFont* heading = backend_->fonts().heading;
  const char* title = "Pellix";
  const char* hint = "Open an applet from the menus above, or see them all under Applets.";
  ImVec2 centre(vp->Pos.x + vp->Size.x / 2, vp->Pos.y + vp->Size.y / 2);
  float big = heading->FontSize * 2.2f;
  ImVec2 ts = heading->CalcTextSizeA(big, FLT_MAX, 0, title);
  dl->AddText(heading, big, ImVec2(centre.x - ts.x / 2, centre.y - ts.y),
              IM_COL32(90, 100, 115, 255), title);
  ImVec2 hs = ImGui::CalcTextSize(hint);
  dl->AddText(ImVec2(centre.x - hs.x / 2, centre.y + 8), IM_COL32(120, 130, 142, 255), hint);
}

// --- Applet windows -----------------------------------------------------------------------

void Program::draw_applet(Window& w) {
  AppletHost& h = *w.host;
  const AppletInfo& info = h.info();
  float scale = backend_->scale();
  float status_h = info.status_line ? ImGui::GetFrameHeight() : 0;
  if (!w.placed) {
    // Where it was last time, else its first size cascaded from the top left; either way
    // wholly on the screen.
    ImGuiViewport* vp = ImGui::GetMainViewport();
    Place p;
    if (w.place) {
      p = *w.place;
    } else {
      float title_h = ImGui::GetFrameHeight();
      int n = 0;
      for (auto& other : windows_) n += other->placed;
      p = {vp->WorkPos.x + 24 + 28.0f * (n % 8), vp->WorkPos.y + 20 + 28.0f * (n % 8),
           info.width * scale, info.height * scale + title_h + status_h};
    }
    p = clamp_place(p, {vp->WorkPos.x, vp->WorkPos.y, vp->WorkSize.x, vp->WorkSize.y});
    ImGui::SetNextWindowPos(ImVec2(p.x, p.y), ImGuiCond_Always);
    ImGui::SetNextWindowSize(ImVec2(p.w, p.h), ImGuiCond_Always);
    w.placed = true;
  }
  if (w.focus) {
    ImGui::SetNextWindowFocus();
    ImGui::SetNextWindowCollapsed(false);
    w.focus = false;
  }
  bool open = true;
  std::string title = info.title + "###applet:" + h.name();
  ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, ImVec2(0, 0));
  bool shown = ImGui::Begin(title.c_str(), &open,
                            ImGuiWindowFlags_NoScrollbar | ImGuiWindowFlags_NoScrollWithMouse);
  ImGui::PopStyleVar();
  bool collapsed = ImGui::IsWindowCollapsed();
  if (!collapsed) {
    ImVec2 at = ImGui::GetWindowPos(), size = ImGui::GetWindowSize();
    w.place = Place{at.x, at.y, size.x, size.y};
  }
  h.set_in_view(shown && !collapsed && !backend_->minimized());
  w.rate = 0;
  if (shown && !collapsed) {
    ImVec2 min = ImGui::GetCursorScreenPos();
    ImVec2 avail = ImGui::GetContentRegionAvail();
    ImVec2 area(avail.x, std::max(0.0f, avail.y - status_h));
    if (!h.error().empty() || !h.load_error().empty()) {
      draw_stopped(w, area);
    } else if (h.loaded()) {
      ImGuiWindow* window = ImGui::GetCurrentWindow();
      ImVec2 size = w.ui->begin(min, area);
      double t0 = clock();
      h.draw(size.x, size.y);
      draw_spent_ += clock() - t0;
      w.ui->end();
      if (!h.error().empty()) {
        // The applet threw halfway through its widgets: unwind what it left open.
        for (int guard = 0; guard < 64 && ImGui::GetCurrentWindow() != window; ++guard) {
          ImGuiWindow* inner = ImGui::GetCurrentWindow();
          ImGui::ErrorCheckEndWindowRecover(nullptr);
          if (inner->Flags & ImGuiWindowFlags_ChildWindow) {
            ImGui::EndChild();
          } else if (inner->Flags & ImGuiWindowFlags_Popup) {
            ImGui::EndPopup();
          } else {
            ImGui::End();
          }
        }
        ImGui::ErrorCheckEndWindowRecover(nullptr);
      }
      w.rate = w.ui->redraw_rate();
      for (UiToast& t : w.ui->take_toasts()) toast(info.title + ": " + t.text, t.tone);
    }
    if (status_h > 0) draw_status_line(w, ImVec2(min.x, min.y + area.y), avail.x, status_h);
  }
  ImGui::End();
  if (!open) later([this, p = &w] { close_window(*p); });
}

void Program::draw_stopped(Window& w, ImVec2 size) {
  AppletHost& h = *w.host;
  ImGui::SetCursorPos(ImVec2(ImGui::GetCursorPos().x + 16, ImGui::GetCursorPos().y + 14));
  ImGui::BeginChild("##stopped", ImVec2(size.x - 32, size.y - 24), false);
  bool load = !h.load_error().empty();
  ImGui::PushFont(backend_->fonts().heading);
  text_in("error", load ? h.info().title + " did not load" : h.info().title + " stopped");
  ImGui::PopFont();
  ImGui::Spacing();
  text_in("normal", load ? h.load_error() : h.error());
  ImGui::Spacing();
  text_in("muted", load ? "The client goes on without it. It loads again when its file changes."
                        : "The client caught the fault and goes on; the applet's other windows "
                          "and the station are not touched.");
  ImGui::Spacing();
  if (!load && ImGui::Button("Restart it")) later([p = &h] { p->restart(); });
  if (!load) ImGui::SameLine();
  if (ImGui::Button("Show its log")) {
    show_applets_ = true;
    selected_applet_ = h.name();
  }
  ImGui::EndChild();
}

void Program::draw_status_line(Window& w, ImVec2 min, float width, float height) {
  ImDrawList* dl = ImGui::GetWindowDrawList();
  dl->AddRectFilled(min, ImVec2(min.x + width, min.y + height),
                    ImGui::GetColorU32(ImGuiCol_MenuBarBg));
  dl->AddLine(min, ImVec2(min.x + width, min.y), ImGui::GetColorU32(ImGuiCol_Border));
  bool up = station_ && station_->connected();
  float pad = ImGui::GetStyle().FramePadding.x;
  float mid = min.y + height / 2;
  dl->AddCircleFilled(ImVec2(min.x + pad + 4, mid), 4,
                      up ? IM_COL32(96, 196, 120, 255) : IM_COL32(236, 98, 86, 255));
  std::string left = up ? "Connected · " + station_->describe() : "Not connected to the station";
  std::string right;
  const auto& lines = w.host->log().lines();
  if (!w.host->error().empty()) {
    right = "Stopped";
  } else {
    for (auto it = lines.rbegin(); it != lines.rend(); ++it) {
      if (util::starts_with(it->text, "[client]")) continue;  // the applet's own words only
      right = it->text;
      break;
    }
  }
  ImFont* font = ImGui::GetFont();
  float fs = ImGui::GetFontSize() * 0.92f;
  float ty = mid - fs / 2;
  dl->AddText(font, fs, ImVec2(min.x + pad + 14, ty), tone_colour("muted"), left.c_str());
  if (!right.empty()) {
    float lw = font->CalcTextSizeA(fs, FLT_MAX, 0, left.c_str()).x + pad + 40;
    float room = width - lw - pad;
    std::string shown = right;
    while (!shown.empty() && font->CalcTextSizeA(fs, FLT_MAX, 0, (shown + "…").c_str()).x > room) {
      shown = util::cut_utf8(shown, shown.size() - 1);
    }
    if (shown != right) shown += "…";
    float rw = font->CalcTextSizeA(fs, FLT_MAX, 0, shown.c_str()).x;
    if (room > 40) {
      dl->AddText(font, fs, ImVec2(min.x + width - pad - rw, ty), tone_colour("muted"),
                  shown.c_str());
    }
  }
}

// --- Notifications and toasts -----------------------------------------------------------

// After this frame: the notice is read, and its applet's window opens at what it names.
void Program::open_notice(uint64_t id, const std::string& applet, const std::string& key) {
  later([this, id, key, applet] {
    notices_.mark_read(id);
    if (Window* target = find(applet)) {
      Value args = Value::object();
      if (!key.empty()) args["notify_key"] = key;
      open_window(*target, args, true);
    }
  });
}

void Program::draw_toasts() {
  double now = clock();
  ImGuiViewport* vp = ImGui::GetMainViewport();
  float pad = 16;
  float y = vp->WorkPos.y + vp->WorkSize.y - pad;
  float width = std::min(360.0f * backend_->scale(), vp->WorkSize.x - 2 * pad);
  int n = 0;
  auto place = [&](const std::string& id, std::function<void()> body) {
    ImGui::SetNextWindowPos(ImVec2(vp->WorkPos.x + vp->WorkSize.x - pad, y), ImGuiCond_Always,
                            ImVec2(1, 1));
    ImGui::SetNextWindowSize(ImVec2(width, 0));
    ImGui::SetNextWindowBgAlpha(0.97f);
    ImGuiWindowFlags flags = ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoSavedSettings |
                             ImGuiWindowFlags_NoFocusOnAppearing | ImGuiWindowFlags_NoNav |
                             ImGuiWindowFlags_AlwaysAutoResize;
    if (ImGui::Begin(id.c_str(), nullptr, flags)) {
      body();
      y -= ImGui::GetWindowHeight() + 8;
    }
    ImGui::End();
    ++n;
  };
  for (const Notice* notice : notices_.toasts(now)) {
    Window* w = find(notice->applet);
    uint64_t id = notice->id;
    place("##notice" + std::to_string(id), [&] {
      ImVec2 at = ImGui::GetCursorScreenPos();
      float icon = ImGui::GetTextLineHeight() * 1.6f;
      if (w) draw_icon(w->host->info().icon, at, icon);
      ImGui::SetCursorScreenPos(ImVec2(at.x + icon + 10, at.y));
      ImGui::BeginGroup();
      ImGui::PushFont(backend_->fonts().bold);
      ImGui::TextUnformatted(notice->n.title.empty() ? (w ? w->host->info().title.c_str() : "")
                                                     : notice->n.title.c_str());
      ImGui::PopFont();
      if (!notice->n.body.empty()) {
        ImGui::PushTextWrapPos(width - 20);
        ImGui::TextUnformatted(notice->n.body.c_str());
        ImGui::PopTextWrapPos();
      }
      ImGui::EndGroup();
      if (ImGui::IsWindowHovered() && ImGui::IsMouseClicked(0)) {
        open_notice(id, notice->applet, notice->n.key);
      }
    });
  }
  for (size_t i = 0; i < toasts_.size(); ++i) {
    const UiToast& t = toasts_[i];
    place("##toast" + std::to_string(i), [&] {
      ImGui::PushTextWrapPos(width - 20);
      text_in(t.tone.empty() ? "normal" : t.tone, t.text);
      ImGui::PopTextWrapPos();
      if (ImGui::IsWindowHovered() && ImGui::IsMouseClicked(0)) {
        later([this, i] {
          if (i < toasts_.size()) {
            toasts_.erase(toasts_.begin() + static_cast<long>(i));
            toast_times_.erase(toast_times_.begin() + static_cast<long>(i));
          }
        });
      }
    });
  }
  (void)n;
}

void Program::draw_notifications() {
  ImGui::SetNextWindowSize(ImVec2(420, 420), ImGuiCond_FirstUseEver);
  ImGui::SetNextWindowPos(ImVec2(ImGui::GetMainViewport()->WorkSize.x - 440, 40),
                          ImGuiCond_FirstUseEver);
  if (!ImGui::Begin("Notifications", &show_notifications_)) {
    ImGui::End();
    return;
  }
  if (notices_.all().empty()) ImGui::TextDisabled("Nothing has come in.");
  // Seen: the count on the menu bar goes back to zero (a new notice counts again).
  if (notices_.unread() > 0 && !ImGui::IsWindowCollapsed())
    later([this] { notices_.mark_all_read(); });
  int64_t now_ms = wall_ms();
  std::time_t now_s = static_cast<std::time_t>(now_ms / 1000);
  std::tm local{};
  localtime_r(&now_s, &local);
  int64_t offset_ms = static_cast<int64_t>(local.tm_gmtoff) * 1000;
  for (auto it = notices_.all().rbegin(); it != notices_.all().rend(); ++it) {
    const Notice& n = *it;
    Window* w = find(n.applet);
    ImGui::PushID(static_cast<int>(n.id));
    ImVec2 at = ImGui::GetCursorScreenPos();
    float icon = ImGui::GetTextLineHeight() * 1.5f;
    std::string title = n.n.title.empty() ? n.applet : n.n.title;
    if (ImGui::Selectable("##row", false, 0, ImVec2(0, icon + 22))) {
      open_notice(n.id, n.applet, n.n.key);
    }
    if (w) draw_icon(w->host->info().icon, ImVec2(at.x, at.y + 2), icon);
    ImGui::SetCursorScreenPos(ImVec2(at.x + icon + 8, at.y));
    ImGui::BeginGroup();
    std::string when = notice_time(n.posted_ms, now_ms, offset_ms);
    float when_w = when.empty() ? 0 : ImGui::CalcTextSize(when.c_str()).x;
    float right = ImGui::GetWindowContentRegionMax().x + ImGui::GetWindowPos().x;
    ImGui::PushTextWrapPos(ImGui::GetWindowContentRegionMax().x - when_w - 12);
    ImGui::PushFont(backend_->fonts().bold);
    text_in(n.read ? "muted" : "normal", title);
    ImGui::PopFont();
    ImGui::PopTextWrapPos();
    if (!when.empty()) {
      ImGui::GetWindowDrawList()->AddText(ImVec2(right - when_w, at.y),
                                          ImGui::GetColorU32(ImGuiCol_TextDisabled), when.c_str());
    }
    text_in("muted", n.n.body);
    ImGui::EndGroup();
    ImGui::SetCursorScreenPos(ImVec2(at.x, at.y + icon + 26));
    ImGui::PopID();
  }
  if (!notices_.all().empty() && ImGui::Button("Clear all")) later([this] { notices_.clear(); });
  ImGui::End();
}

void Program::draw_question() {
  if (questions_.empty()) return;
  const Question q = questions_.front();
  Window* w = find(q.applet);
  const AskInfo* ask = ask_info(q.entry);
  if (!w || !ask) {
    questions_.erase(questions_.begin());
    return;
  }
  const char* id = "Allow this?###permission";
  if (!ImGui::IsPopupOpen(id)) ImGui::OpenPopup(id);
  ImGui::SetNextWindowSize(ImVec2(460 * backend_->scale(), 0));
  ImGuiViewport* vp = ImGui::GetMainViewport();
  ImGui::SetNextWindowPos(ImVec2(vp->Pos.x + vp->Size.x / 2, vp->Pos.y + vp->Size.y / 2),
                          ImGuiCond_Appearing, ImVec2(0.5f, 0.5f));
  if (ImGui::BeginPopupModal(id, nullptr, ImGuiWindowFlags_NoResize)) {
    ImVec2 at = ImGui::GetCursorScreenPos();
    float icon = ImGui::GetTextLineHeight() * 2.4f;
    draw_icon(w->host->info().icon, at, icon);
    ImGui::SetCursorScreenPos(ImVec2(at.x + icon + 12, at.y));
    ImGui::BeginGroup();
    ImGui::PushFont(backend_->fonts().heading);
    ImGui::TextWrapped("%s asks: %.*s", w->host->info().title.c_str(),
                       static_cast<int>(ask->what.size()), ask->what.data());
    ImGui::PopFont();
    ImGui::PushTextWrapPos(ImGui::GetWindowContentRegionMax().x);
    ImGui::TextUnformatted(ask->why.data(), ask->why.data() + ask->why.size());
    ImGui::Spacing();
    ImGui::TextDisabled("You can change this later in the Applets list.");
    ImGui::PopTextWrapPos();
    ImGui::EndGroup();
    ImGui::Spacing();
    ImGui::Separator();
    ImGui::Spacing();
    float bw = 110 * backend_->scale();
    ImGui::SetCursorPosX(ImGui::GetWindowContentRegionMax().x - 2 * bw - 8);
    bool answer = false, granted = false;
    if (ImGui::Button("Refuse", ImVec2(bw, 0))) answer = true;
    ImGui::SameLine();
    if (ImGui::Button("Allow", ImVec2(bw, 0))) answer = granted = true;
    if (answer) {
      ImGui::CloseCurrentPopup();
      later([this, q, granted] {
        permissions_->set(q.applet, q.entry, granted);
        log(q.applet + ": \"" + q.entry + "\" " + (granted ? "allowed" : "refused"));
        if (!questions_.empty()) questions_.erase(questions_.begin());
        if (Window* target = find(q.applet)) target->host->set_open(target->host->open());
      });
    }
    ImGui::EndPopup();
  }
}

}  // namespace pellix::client
