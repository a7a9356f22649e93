/*
 * Runs one applet from loading its plugin to destroying it. start() opens the plugin if needed,
 * then make_instance() builds the runtime, gate and link and creates the applet on top of them.
 * Once it exists, its methods, timers and link callbacks are called through guard(), which turns
 * an exception into stop(). stop() only marks the applet, since its code may still be on the
 * stack; teardown(), often through reap(), destroys it later. The plugin is unloaded only after
 * teardown().
 */
#include "host/applet_host.h"

#include <algorithm>

#include "host/gated_link.h"
#include "pellix/room/air_room.h"

namespace pellix::client {

namespace {

bool has(const std::vector<std::string>& list, std::string_view s) {
  return std::find(list.begin(), list.end(), s) != list.end();
}

// A plugin file that was just written settles for this long before it is loaded.
constexpr double kSettle = 0.5;

}  // namespace

// The runtime an applet is given.
class AppletHost::Services final : public Runtime {
 public:
  // The sound player must be set, as it is dereferenced here; permissions, notices and changed may
  // be empty and are tested before use.
  explicit Services(AppletHost& host) : host_(host), sfx_(*host.services_.sfx) {}

  // The first call reads the file and fixes the version; later calls return the same value and
  // ignore their arguments. The reference holds until teardown() drops state_.
  Value& state(const Value& defaults, int version) override {
    if (!host_.state_) {
      LoadedState loaded = host_.state_file_.load(defaults, version);
      host_.state_ = std::move(loaded.value);
      host_.state_version_ = version;
      host_.state_problem_ = loaded.problem;
      if (!loaded.problem.empty()) host_.note("state: " + loaded.problem + "; using defaults");
    }
    return *host_.state_;
  }
  void save_state() override {
    // Before the first state() call there is nothing to save.
    if (!host_.state_) return;
    Done done = host_.state_file_.save(*host_.state_, host_.state_version_);
    if (!done) host_.note("state not saved: " + done.reason);
  }
  Handle every(double secs, std::function<void()> fn) override {
    return host_.timers_.every(secs, std::move(fn));
  }
  Handle after(double secs, std::function<void()> fn) override {
    return host_.timers_.after(secs, std::move(fn));
  }
  bool in_view() override { return host_.in_view_; }
  bool allowed(std::string_view name) override {
    // The applet must have listed the name in its asks and the answer must be yes; no answer yet
    // counts as no.
    if (!has(host_.info_.asks, name) || !host_.services_.permissions) return false;
    return host_.services_.permissions->answer(host_.name(), name).value_or(false);
  }
  void notify(const Notification& n) override {
    if (!host_.services_.notices) return;
    host_.services_.notices->post(host_.name(), n, host_.services_.clock(), wall_ms());
    if (host_.services_.changed) host_.services_.changed();
  }
  void attention(int n) override {
    // A negative count is taken as 0, so -3 after 0 changes nothing and asks for no frame.
    int v = std::max(0, n);
    if (v != host_.attention_ && host_.services_.changed) host_.services_.changed();
    host_.attention_ = v;
  }
  void log(std::string_view line) override { host_.log_.add(line, wall_ms()); }
  Files& fs() override { return host_.files_; }
  Sfx& sfx() override { return sfx_; }
  // The room over the station's room transport, on the applet's own link, timers and log.
  std::unique_ptr<Room> room(const RoomOptions& options, const Value& data) override {
    // The link is made before create() runs, so an applet can ask for a room from there on.
    if (!host_.link_) return nullptr;
    room::RoomHost rh{*host_.link_, host_.name(), host_.rules_version(),
                      [this](double secs, std::function<void()> fn) {
                        return host_.timers_.every(secs, std::move(fn));
                      },
                      [this](const std::string& line) { host_.log_.add(line, wall_ms()); }};
    return room::make_air_room(std::move(rh), options, data);
  }

 private:
  AppletHost& host_;
  AppletSfx sfx_;
};

AppletHost::AppletHost(AppletFolder folder, HostServices& services, Ui& ui)
    : folder_(std::move(folder)),
      services_(services),
      ui_(ui),
      timers_(services.clock),
      files_(services.data_dir / "files" / folder_.name),
      state_file_(services.data_dir / "state" / (folder_.name + ".json")) {
  // The folder's name serves as name and title until the plugin has been opened and its own info
  // read.
  info_.name = folder_.name;
  info_.title = folder_.name;
  ui_.attach_press_mark(&press_);
}

AppletHost::~AppletHost() {
  // The applet and the functions it handed over have their code in the plugin, so they must go
  // before it is unloaded.
  teardown();
  plugin_.reset();
}

void AppletHost::note(const std::string& line) {
  log_.add("[client] " + line, wall_ms());
  if (services_.client_log) services_.client_log->add(name() + ": " + line, wall_ms());
}

std::string AppletHost::rules_version() const {
  return plugin_ ? plugin_->rules_version() : std::string();
}

bool AppletHost::background() const {
  return has(info_.asks, "background") && services_.permissions &&
         services_.permissions->answer(name(), "background").value_or(false);
}

bool AppletHost::running() const { return applet_ && !stopping_ && (open_ || background()); }

std::optional<double> AppletHost::next_timer() const {
  // No due time is given while run_timers() would do nothing, so a caller does not wake up for it.
  if (!running()) return std::nullopt;
  return timers_.next_due();
}

void AppletHost::guard(const char* what, const std::function<void()>& fn) {
  // applet_ is set only after create() returns and cleared before destroy(), so callbacks that
  // arrive during either are dropped.
  if (!applet_ || stopping_) return;
  try {
    fn();
  } catch (...) {
    stop(std::string(what) + " threw: " + what_of(std::current_exception()));
  }
}

void AppletHost::stop(const std::string& why) {
  // Guarded calls can nest, a callback inside draw() for example; the first failure's reason is
  // the one kept.
  if (stopping_) return;
  error_ = why;
  stopping_ = true;
  if (gate_) gate_->alive = false;
  timers_.clear();
  note("stopped: " + why);
  if (services_.changed) services_.changed();
}

// Call this only when none of the applet's code is on the stack, since the instance is destroyed
// here. error_ survives for the window to show.
void AppletHost::reap() {
  if (stopping_ && applet_) teardown();
}

// Destroys the instance, then what holds its code (timers, link handlers), before any
// unload of the plugin.
void AppletHost::teardown() {
  if (gate_) gate_->alive = false;
  if (applet_ && plugin_) {
    Applet* a = applet_;
    applet_ = nullptr;
    try {
      plugin_->entry().destroy(a);
    } catch (...) {
      note("destroy threw: " + what_of(std::current_exception()));
    }
  }
  applet_ = nullptr;
  timers_.clear();
  host_.reset();
  link_.reset();
  runtime_.reset();
  gate_.reset();
  // The state is dropped without saving; the next instance's first state() call reads the file
  // again.
  state_.reset();
  attention_ = 0;
  stopping_ = false;
}

bool AppletHost::make_instance(const Value& saved) {
  error_.clear();
  runtime_ = std::make_unique<Services>(*this);
  gate_ = std::make_shared<Gate>();
  // The gate starts from the present window state and permission, so an applet made while closed
  // gets no events unless it may run in the background.
  gate_->running = open_ || background();
  gate_->guard = [this](const std::function<void()>& fn) { guard("a station callback", fn); };
  std::unique_ptr<Link> inner;
  if (services_.make_link) {
    inner = services_.make_link(
        name(), [this](std::string_view entry) { return runtime_ && runtime_->allowed(entry); },
        &press_);
  }
  if (!inner) {
    error_ = "no station link for this applet";
    return false;
  }
  link_ = std::make_unique<GatedLink>(std::move(inner), gate_);
  host_ = std::make_unique<pellix::Host>(pellix::Host{*runtime_, *link_, ui_});
  Applet* made = nullptr;
  try {
    made = plugin_->entry().create(*host_);
  } catch (...) {
    error_ = "create threw: " + what_of(std::current_exception());
  }
  if (!made) {
    // A message from a create() that threw says more than this one and is kept.
    if (error_.empty()) error_ = "create gave no applet";
    note(error_);
    teardown();
    error_ = error_.empty() ? "create failed" : error_;
    return false;
  }
  applet_ = made;
  // create() may already have set timers; they must not run for a closed applet.
  if (!gate_->running) timers_.pause();
  guard("load", [&] { applet_->load(saved); });
  // When load() threw, the applet is marked as stopping but still exists until teardown().
  return !stopping_;
}

bool AppletHost::start(const Value& saved) {
  // An instance that already exists is left alone and `saved` is not used.
  if (applet_) return true;
  if (!plugin_) {
    if (folder_.library.empty()) {
      load_error_ = "not built: the folder has no " + name() + ".so";
      note(load_error_);
      return false;
    }
    std::string why;
    plugin_ = Plugin::open(folder_.library, services_.scratch, why);
    if (!plugin_) {
      load_error_ = why;
      note("not loaded: " + why);
      return false;
    }
    load_error_.clear();
    info_ = plugin_->info();
    // The folder's name wins over the plugin's own, because the state file, the files folder,
    // permissions and logs all go by it.
    if (info_.name != name()) {
      if (!info_.name.empty()) note("calls itself \"" + info_.name + "\"; known by its folder");
      info_.name = name();
    }
    if (info_.title.empty()) info_.title = name();
    // Sizes from the plugin are held within limits: a width of 50 becomes 200, a height of 9000
    // becomes 4000.
    info_.width = std::clamp(info_.width, 200, 4000);
    info_.height = std::clamp(info_.height, 120, 4000);
  }
  std::string kept = error_;
  bool ok = make_instance(saved);
  if (!ok && error_.empty()) error_ = kept;
  return ok;
}

bool AppletHost::restart() {
  teardown();
  error_.clear();
  return start();
}

bool AppletHost::reload() {
  Value saved;
  if (applet_ && !stopping_) guard("save", [&] { saved = applet_->save(); });
  // An applet that had stopped, or whose save() just threw, hands nothing on; the new instance
  // starts with null.
  if (stopping_) saved = nullptr;
  teardown();
  plugin_.reset();
  error_.clear();
  bool ok = start(saved);
  note(ok ? "reloaded" : "reload failed: " + (load_error_.empty() ? error_ : load_error_));
  return ok;
}

bool AppletHost::reload_if_changed() {
  if (folder_.library.empty()) return false;
  auto now_stamp = stamp_of(folder_.library);
  if (!now_stamp) return false;
  // Without a plugin, only an earlier failed load makes the file worth trying; an applet that was
  // never started is not loaded from here.
  bool differs = plugin_ ? !(*now_stamp == plugin_->stamp()) : !load_error_.empty();
  if (!differs) {
    pending_stamp_.reset();
    return false;
  }
  double now = services_.clock();
  // Each new stamp restarts the wait: changes seen at 10 and 10.25 seconds are loaded by the first
  // call at 10.75 or later.
  if (!pending_stamp_ || !(*pending_stamp_ == *now_stamp)) {
    pending_stamp_ = now_stamp;
    pending_since_ = now;
    return false;
  }
  if (now - pending_since_ < kSettle) return false;
  pending_stamp_.reset();
  if (!plugin_) {
    // It never loaded: try the new file once.
    load_error_.clear();
    return start();
  }
  return reload();
}

void AppletHost::draw(float w, float h) {
  if (!applet_ || stopping_) return;
  guard("draw", [&] { applet_->draw(w, h); });
  // Reached even when draw() threw, as guard() catches it, so the mark does not carry over into
  // the next frame.
  press_.set = false;
}

void AppletHost::tick() {
  if (!running()) return;
  guard("tick", [&] { applet_->tick(); });
}

void AppletHost::run_timers() {
  if (!running()) return;
  timers_.run_due([this](const std::function<void()>& fn) { guard("a timer", fn); });
}

void AppletHost::opened(const Value& args) {
  // Unlike tick(), opened() and close() do not ask for running(), so close() still reaches the
  // applet after set_open(false).
  if (!applet_ || stopping_) return;
  guard("opened", [&] { applet_->opened(args); });
}

void AppletHost::close() {
  if (!applet_ || stopping_) return;
  guard("close", [&] { applet_->close(); });
}

void AppletHost::set_open(bool open) {
  open_ = open;
  // Gate and timers follow the same answer, so events and timers halt and resume together while
  // the instance stays alive.
  bool run = open_ || background();
  if (gate_) gate_->running = run;
  if (run) {
    timers_.resume();
  } else {
    timers_.pause();
  }
  // Opening does not set in_view_ back; that is left to set_in_view().
  if (!open_) in_view_ = false;
}

}  // namespace pellix::client
