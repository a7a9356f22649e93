/*
 * Brings the client up, turns its main loop and shuts it down. The constructor reads the settings,
 * opens the window, starts the station and loads the applets last, since each step uses what the
 * earlier ones made. run() then alternates service(), which polls the station, ticks the applets
 * and carries out queued actions, with frame(), which draws; in between it sleeps until
 * next_wake() or a wake from outside. Work asked for during drawing or inside an applet's call
 * goes to deferred_ and runs from service(), so windows do not change under the code that is using
 * them.
 */
#include "app/program.h"

#include <imgui.h>
#include <raylib.h>
#include <unistd.h>

#include <csignal>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cmath>
#include <cstdio>

#include "air_player.h"
#include "bot.h"
#include "pellix/station/secrets.h"
#include "pellix/toolkit/canvas_capture.h"
#include "pellix/util.h"

namespace pellix::client {

namespace {

constexpr double kTickPeriod = 0.24;  // a little under a quarter second
// Also bounds an idle sleep: next_wake() counts the next check in, so the loop turns about once a
// second even with nothing to draw.
constexpr double kReloadCheck = 1.0;  // how often plugin files are looked at

// A signal handler may write little else than a volatile sig_atomic_t, hence the type; run() reads
// it at the head of each turn.
volatile sig_atomic_t quit_asked = 0;
// Set only while run() loops; before and after that, request_quit() raises the flag and has
// nothing to wake.
Backend* running_backend = nullptr;

// Follows Linux's /proc/self/exe link, so the answer does not depend on how the program was
// called. The working directory stands in if the link cannot be read.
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
  // With neither folder there, the build tree's path is still returned, so load_applets() has a
  // folder to name in its log line.
  return (dir / "resources" / "applets").lexically_normal();
}

}  // namespace

Program::Program(const Options& options) : options_(options) {
  data_dir_ = options.data_dir.empty() ? default_data_dir() : options.data_dir;
  applets_dir_ =
      options.applets_dir.empty() ? find_applets_dir() : std::filesystem::path(options.applets_dir);
  std::error_code ec;
  std::filesystem::create_directories(data_dir_, ec);
  // Set before the first log() call below, so a problem with the settings reaches stderr as well.
  client_log_.echo = [](const LogLine& line) {
    std::fprintf(stderr, "pellix: %s\n", line.text.c_str());
  };
  settings_ = std::make_unique<Settings>(data_dir_ / "settings.json");
  if (!settings_->problem().empty()) {
    log(settings_->problem());
    std::string body = settings_->problem();
    // The test above makes sure there is a first character. The cast matters because toupper is
    // undefined for a negative char.
    body[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(body[0])));
    notices_.post("", Notification{"alert", "Settings started afresh", body, ""}, clock());
  }
  permissions_ = std::make_unique<Permissions>(*settings_);
  contact_log_ = std::make_unique<ContactLog>(data_dir_ / "contact_log.jsonl");
  sfx_ = std::make_unique<SfxPlayer>([this](std::string_view line) { log(std::string(line)); });

  BackendOptions bo;
  bo.scale = options.scale;
  bo.font = options.font;
  // The saved size is used when the window is made, but its position waits for
  // place_client_window(), as raylib can tell about monitors only once a window exists. The cap of
  // 16384 keeps an absurd saved number out of the conversion to int.
  std::optional<Place> kept = read_place(settings_->part("client_window"));
  if (kept) {
    bo.width = static_cast<int>(std::min(kept->w, 16384.0f));
    bo.height = static_cast<int>(std::min(kept->h, 16384.0f));
  }
  backend_ = std::make_unique<Backend>(bo);
  capture_ = std::make_unique<toolkit::CanvasCapture>();
  redraw_.set_display_rate(backend_->refresh_rate());
  place_client_window(kept);
  apply_toolkit_theme(backend_->scale());
  // The parts are made while station_ and own_link_ are still null. That works because Desk can
  // only refer to these unique_ptrs, not copy them, and so sees what start_station() puts there
  // later.
  make_parts();

  services_.clock = [this] { return clock(); };
  services_.data_dir = data_dir_;
  const char* tmp = std::getenv("TMPDIR");
  // The process id keeps clients running side by side apart: process 4321 without TMPDIR gets
  // /tmp/pellix-plugins-4321. The destructor removes the whole folder.
  services_.scratch = std::filesystem::path(tmp && *tmp ? tmp : "/tmp") /
                      ("pellix-plugins-" + std::to_string(getpid()));
  services_.permissions = permissions_.get();
  services_.notices = &notices_;
  services_.sfx = sfx_.get();
  services_.client_log = &client_log_;
  services_.changed = [this] { redraw_.news(clock()); };
  // Has to come before load_applets(): it sets services_.make_link, and services_ is then handed
  // to every AppletHost.
  start_station();
  load_applets();
}

void Program::make_parts() {
  desk_ = std::make_unique<Desk>(Desk{
      .backend = *backend_,
      .icons = icons_,
      .windows = windows_,
      .deferred = deferred_,
      .station = station_,
      .own_link = own_link_,
      .clock = [this] { return clock(); },
      .toast = [this](std::string text,
                      std::string tone) { toast(std::move(text), std::move(tone)); },
      .open_window = [this](Window& w, const Value& args,
                            bool call_opened) { open_window(w, args, call_opened); },
      .close_window = [this](Window& w) { close_window(w); },
      .shown = {},
  });
  // The order counts from here on: the Applets list is given questions_ and the places are given
  // mail_, so those two must exist first.
  questions_ = std::make_unique<PermissionQuestions>(
      *desk_, *permissions_, [this](const std::string& line) { log(line); });
  menu_bar_ = std::make_unique<MenuBar>(*desk_, *this, notices_);
  notices_view_ = std::make_unique<NoticesView>(*desk_, notices_, toasts_);
  applets_list_ =
      std::make_unique<AppletsList>(*desk_, *permissions_, *questions_, client_log_, applets_dir_);
  mail_ = std::make_unique<MailForms>(*desk_);
  places_ = std::make_unique<Places>(*desk_, *this, *mail_, *sfx_, own_press_,
                                     ClientPaths{data_dir_, applets_dir_});
}

Program::~Program() {
  // Comes first, while the windows can still say whether they are open and where they stand.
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

// A station that throws while starting is logged and the client carries on without it. own_link_
// then stays null, which is why its users test it before each request.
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
      sim.bots.push_back(pellix::checkers::bot_factory());  // a checkers player on the air, N0CKRS
      sim.bots.push_back(pellix::ridgeburst::bot_factory());  // a ridgeburst player, N0RIDGE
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
    // The flag goes up before the wake, so the turn that the wake brings about finds it set. It is
    // atomic so that this may be called off the main thread.
    woke_ = true;
    backend_->wake();
  });
  station::AppletAccess access;
  access.name = "pellix";
  // The client's own link is granted whatever it asks, while the links made below follow the
  // granted function passed in for their applet.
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
    us.capture = capture_.get();
    us.draw_icon = [this](ImDrawList* dl, ImVec2 min, ImVec2 max, std::string_view icon) {
      // Fits the largest square into the given area and centres it: in an area of 40 by 24 the
      // icon is 24 wide and starts 8 from the left.
      float size = std::min(max.x - min.x, max.y - min.y);
      ImVec2 at(min.x + (max.x - min.x - size) / 2, min.y + (max.y - min.y - size) / 2);
      return icons_.draw(dl, icon, at, size);
    };
    // Stays valid while windows_ grows, because the vector holds pointers and the Window itself
    // does not move.
    Window* self = w.get();
    us.share = [this, self](std::string_view text) {
      Done d = compose_mail("", self->host->info().title, text);
      return d.ok;
    };
    w->ui = make_applet_ui(us);
    w->host = std::make_unique<AppletHost>(f, services_, w->ui->ui());
    // Spreads the applets' ticks by 10 ms each, the third starting 0.02 s late, so they do not all
    // fall into one turn.
    w->next_tick = clock() + 0.01 * cascade++;
    w->host->start();
    bool was_open = flag(field(places, f.name), "open");
    auto args = options_.open_args.find(f.name);
    bool with_args = args != options_.open_args.end();
    bool asked = with_args || std::find(options_.open.begin(), options_.open.end(), f.name) !=
                                  options_.open.end();
    w->place = read_place(field(places, f.name));
    windows_.push_back(std::move(w));
    // Naming any applet with --open or --args replaces the remembered set: one that was open last
    // time then stays closed unless it is named too. Only --args leads to a call of opened().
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

void Program::open_window(Window& w, const Value& args, bool call_opened) {
  // Starts an applet that is neither loaded nor failed. One with an error is left as it is, so
  // opening its window does not run it again.
  if (!w.host->loaded() && w.host->error().empty() && w.host->load_error().empty()) {
    w.host->start();
  }
  w.host->set_open(true);
  // An applet's questions wait until its window first opens, so the operator is asked
  // only about what is in front of them.
  if (w.host->loaded()) questions_->ask(w);
  w.focus = true;
  // Comes after set_open(), so the applet already counts as open when it gets its arguments.
  // Merely showing a window passes false and skips this.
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
    // A new applet has no record yet and a damaged file may hold something else; both become an
    // object before fields are written.
    if (!rec.is_object()) rec = Value::object();
    rec["open"] = w->host->open();
    if (w->place) write_place(rec, *w->place);
  }
  // A minimised window's position and size are not taken, so the record from the last save stands.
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
  // Without a usable monitor size there is nothing to clamp to, and the window stays where the
  // system put it.
  if (screen.w <= 0 || screen.h <= 0) return;
  Place p = clamp_place(*kept, screen, 640, 400);
  if (p.w != backend_->width() || p.h != backend_->height())
    SetWindowSize(static_cast<int>(p.w), static_cast<int>(p.h));
  SetWindowPosition(static_cast<int>(p.x), static_cast<int>(p.y));
}

void Program::toast(std::string text, std::string tone) {
  toasts_.add(std::move(text), std::move(tone), clock());
  redraw_.news(clock());
}

// Everything but drawing: the station's news, timers, ticks, reloads, deferred actions.
void Program::service(double now) {
  if (station_) {
    // Cleared before the poll: news that comes in during it raises the flag again and gets a
    // redraw on the next turn.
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
      // Keeps the beat after a short delay and drops missed ticks after a long one. Due at 10.0
      // and run at 10.1, the next is 10.24; run at 11.0, it is 11.0, one tick at once instead of
      // four to catch up.
      w->next_tick = std::max(w->next_tick + kTickPeriod, now);
    }
    h.reap();
  }
  if (now >= next_reload_check_) {
    next_reload_check_ = now + kReloadCheck;
    for (auto& w : windows_) {
      if (w->host->reload_if_changed()) {
        toast(w->host->info().title + " was reloaded.", "info");
        // The new build may ask for other permissions than the old one, so an open applet's
        // questions are gone through again.
        if (w->host->open()) questions_->ask(*w);
        if (w->host->open()) w->host->set_open(true);
      }
    }
  }
  // Taken out of the member before running, because an action may call later() and so append to
  // deferred_. What is added that way waits for the next turn.
  auto actions = std::move(deferred_);
  deferred_.clear();
  for (auto& fn : actions) fn();
  if (!actions.empty()) redraw_.news(now);  // a window opened or closed, a choice was made
  if (toasts_.expire(now)) redraw_.news(now);
}

// The earliest moment at which anything needs the loop. Ticks of applets that are not running are
// left out, so they do not keep the client awake.
double Program::next_wake(double now) const {
  double at = redraw_.next(now);
  for (const auto& w : windows_) {
    if (w->host->running()) at = std::min(at, w->next_tick);
    if (auto t = w->host->next_timer()) at = std::min(at, *t);
  }
  at = std::min(at, next_reload_check_);
  at = std::min(at, notices_.next_change(now));
  at = std::min(at, toasts_.next_change());
  return at;
}

void Program::request_quit() {
  quit_asked = 1;
  if (running_backend) running_backend->wake();
}

void Program::write_stats() {
  if (options_.stats.empty()) return;
  stats_.write(options_.stats, frames_drawn_);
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
    // A screenshot run draws on every turn, whatever the redraw policy says. With frames at 3, the
    // turn that finds frames_drawn_ at 2 saves the picture and ends the loop.
    if (shooting || (!minimised && redraw_.due(now))) {
      bool last = shooting && frames_drawn_ + 1 >= options_.frames;
      frame(last);
      if (last) break;
      continue;
    }
    if (shooting) continue;
    // The clock is read again because service() took time. A moment already past gives 0, and the
    // loop turns without waiting.
    double wait = std::clamp(next_wake(clock()) - clock(), 0.0, 1.0);
    if (wait > 0) backend_->wait(wait);  // input and the station's news are seen above
  }
  running_backend = nullptr;
  write_stats();
  return code;
}

void Program::frame(bool shot) {
  double now = clock();
  // On a routine redraw each window's canvases are renewed only at that window's own rate;
  // otherwise the last ones are kept. This is settled before any window draws.
  bool routine = !shot && redraw_.routine(now);
  for (auto& w : windows_) {
    bool due = canvases_due(routine, now, w->rate, w->canvases_at);
    if (due) w->canvases_at = now;
    w->ui->keep_canvases(!due);
  }
  backend_->begin_frame();
  menu_bar_->draw();
  draw_empty_desk();
  // The fastest rate among windows in view sets the pace handed to the redraw policy; with none in
  // view it is 0.
  double rate = 0;
  draw_spent_ = 0;
  for (auto& w : windows_) {
    if (!w->host->open()) continue;
    draw_spent_ += draw_applet_window(*desk_, *w);
    if (w->host->in_view()) rate = std::max(rate, w->rate);
  }
  if (!options_.stats.empty()) stats_.drew(now, draw_spent_);
  places_->draw();
  mail_->draw();
  if (desk_->shown.applets) applets_list_->draw_list();
  if (desk_->shown.log) applets_list_->draw_client_log();
  if (desk_->shown.notifications) notices_view_->draw_list();
  notices_view_->draw_toasts();
  questions_->draw();
  bool minimised = backend_->minimized();
  Backend::FrameEnd end = backend_->end_frame(shot ? options_.screenshot : std::string());
  if (shot && !end.saved) log("the screenshot could not be written to " + options_.screenshot);
  if (end.presented && !options_.stats.empty())
    stats_.presented(now, ImGui::GetDrawData()->TotalVtxCount);
  ++frames_drawn_;
  redraw_.drew(now, minimised ? 0 : rate, end.presented || end.settling);
  for (auto& w : windows_) w->host->reap();
}

void Program::draw_empty_desk() {
  bool any = std::any_of(windows_.begin(), windows_.end(), [](auto& w) { return w->host->open(); });
  if (any || places_->any_open() || desk_->shown.applets) return;
  ImGuiViewport* vp = ImGui::GetMainViewport();
  ImDrawList* dl = ImGui::GetBackgroundDrawList();
  ImFont* heading = backend_->fonts().heading;
  const char* title = "Pellix";
  const char* hint = "Open an applet from the menus above, or see them all under Applets.";
  ImVec2 centre(vp->Pos.x + vp->Size.x / 2, vp->Pos.y + vp->Size.y / 2);
  float big = heading->FontSize * 2.2f;
  ImVec2 ts = heading->CalcTextSizeA(big, FLT_MAX, 0, title);
  // The title's lower edge lies on the centre line and the hint starts 8 pixels under it, so the
  // pair stays centred at any font size.
  dl->AddText(heading, big, ImVec2(centre.x - ts.x / 2, centre.y - ts.y),
              IM_COL32(90, 100, 115, 255), title);
  ImVec2 hs = ImGui::CalcTextSize(hint);
  dl->AddText(ImVec2(centre.x - hs.x / 2, centre.y + 8), IM_COL32(120, 130, 142, 255), hint);
}

}  // namespace pellix::client
