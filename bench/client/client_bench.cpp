// What the client costs, side by side in one run under a fresh Xvfb at 1280 by 800, with
// the eight applets of the tree open on the simulated station:
//   (a) idle with the station's default traffic;
//   (b) idle with --quiet;
//   (c) the pointer moving at 60 events a second over Chat, then over Checkers;
//   (d) a key held down in a text field (Chat's search), repeated by the window system;
//   (e) a bare raylib program, paced with a real sleep, drawing a menu bar and as many windows
//       with as much text as the client's frames held in (a), at 2 and at 60 frames a second.
// Per case: frames drawn and presented a second, CPU share of one core (all threads), CPU per
// presented frame, the 99th percentile of the time between frames, the X server's CPU share
// and the resident memory (the highest of readings every quarter second through the span);
// then the client's figures over the bare program's. Every program shares one Mesa shader
// cache of the bench's own, filled by a run of each before any is measured: a program that
// compiles its shaders maps more of LLVM than one that finds them cached.
// Input comes through XTest from this process. Usage: client_bench [seconds scale, 1 = full]
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <numeric>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "xvfb.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;

const char* const kApplets = "chat,checkers,diagnostics,meshcore,ridgeburst,rig,toolbox,updates";
constexpr int kWindows = 8;

pid_t spawn(const std::vector<std::string>& args, const std::string& display,
            const std::string& out = "/dev/null") {
  std::vector<char*> argv;
  for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  std::vector<std::string> env;
  for (char** e = environ; *e; ++e) {
    if (std::string(*e).rfind("DISPLAY=", 0) != 0) env.emplace_back(*e);
  }
  if (!display.empty()) env.push_back("DISPLAY=" + display);
  std::vector<char*> envp;
  for (auto& e : env) envp.push_back(e.data());
  envp.push_back(nullptr);
  posix_spawn_file_actions_t fa;
  posix_spawn_file_actions_init(&fa);
  posix_spawn_file_actions_addopen(&fa, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  posix_spawn_file_actions_addopen(&fa, 2, "/dev/null", O_WRONLY, 0);
  pid_t pid = -1;
  if (posix_spawnp(&pid, argv[0], &fa, nullptr, argv.data(), envp.data()) != 0) pid = -1;
  posix_spawn_file_actions_destroy(&fa);
  return pid;
}

void stop(pid_t pid) {
  if (pid <= 0) return;
  kill(pid, SIGTERM);
  for (int i = 0; i < 100; ++i) {
    if (waitpid(pid, nullptr, WNOHANG) == pid) return;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  kill(pid, SIGKILL);
  waitpid(pid, nullptr, 0);
}

// CPU seconds the process has used, all its threads.
double cpu_seconds(pid_t pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
  std::string line;
  std::getline(in, line);
  size_t close = line.rfind(')');
  if (close == std::string::npos) return 0;
  std::istringstream rest(line.substr(close + 2));
  std::string field;
  unsigned long long utime = 0, stime = 0;
  for (int i = 3; i <= 15 && rest >> field; ++i) {
    if (i == 14) utime = std::stoull(field);
    if (i == 15) stime = std::stoull(field);
  }
  return static_cast<double>(utime + stime) / static_cast<double>(sysconf(_SC_CLK_TCK));
}

double rss_mib(pid_t pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/status");
  std::string key;
  while (in >> key) {
    if (key == "VmRSS:") {
      double kb = 0;
      in >> kb;
      return kb / 1024;
    }
    in.ignore(1 << 12, '\n');
  }
  return 0;
}

// The X server of a display, from its lock file.
pid_t server_pid(const std::string& display) {
  std::ifstream in("/tmp/.X" + display.substr(1) + "-lock");
  long pid = 0;
  in >> pid;
  return static_cast<pid_t>(pid);
}

void sleep_s(double s) { std::this_thread::sleep_for(std::chrono::duration<double>(s)); }

double steady_now() {
  using namespace std::chrono;
  return duration<double>(steady_clock::now().time_since_epoch()).count();
}

// The client's --stats: when each frame was drawn and presented (steady clock), the applets'
// draw time of each drawn frame and the vertices of each presented one.
struct Stats {
  std::vector<double> drawn, presented, draw_ms, vertices;
};

Stats read_stats(const fs::path& p) {
  Stats s;
  std::ifstream in(p);
  auto v = nlohmann::json::parse(in, nullptr, false);
  if (!v.is_object()) return s;
  auto read = [&](const char* key, std::vector<double>& out) {
    if (!v.contains(key) || !v[key].is_array()) return;
    for (auto& d : v[key]) out.push_back(d.get<double>());
  };
  read("frame_at", s.drawn);
  read("presented_at", s.presented);
  read("draw_ms", s.draw_ms);
  read("vertices", s.vertices);
  return s;
}

double percentile(std::vector<double> v, double q) {
  if (v.empty()) return 0;
  std::sort(v.begin(), v.end());
  size_t i = static_cast<size_t>(q * static_cast<double>(v.size() - 1) + 0.5);
  return v[std::min(i, v.size() - 1)];
}

std::vector<double> within(const std::vector<double>& at, double t0, double t1) {
  std::vector<double> out;
  for (double t : at) {
    if (t >= t0 && t < t1) out.push_back(t);
  }
  return out;
}

// The 99th percentile of the gaps between frames in [t0, t1), counting the span from the
// last frame to t1 as one: a case that stops drawing shows that wait. 0 with no frames.
double p99_gap_ms(const std::vector<double>& at, double t0, double t1) {
  std::vector<double> in = within(at, t0, t1), gaps;
  if (in.empty()) return 0;
  for (size_t i = 1; i < in.size(); ++i) gaps.push_back(in[i] - in[i - 1]);
  gaps.push_back(t1 - in.back());
  return 1e3 * percentile(gaps, 0.99);
}

struct Row {
  std::string name;
  double seconds = 0;
  double drawn = 0, presented = 0;  // frames in the span
  double cpu = 0, server_cpu = 0;   // seconds in the span
  double p99_drawn = 0, p99_presented = 0;
  double rss = 0;
  bool client = true;  // false: the bare program, which presents every frame it draws
};

// A measured span of a running process.
class Span {
 public:
  Span(pid_t pid, pid_t server)
      : pid_(pid),
        server_(server),
        cpu0_(cpu_seconds(pid)),
        server0_(cpu_seconds(server)),
        t0_(steady_now()),
        rss_(rss_mib(pid)),
        sampler_([this] {
          while (!stop_) {
            std::this_thread::sleep_for(std::chrono::milliseconds(250));
            rss_ = std::max(rss_.load(), rss_mib(pid_));
          }
        }) {}
  ~Span() { stop_sampling(); }
  Row end(std::string name) {
    Row r;
    r.name = std::move(name);
    t1_ = steady_now();
    r.seconds = t1_ - t0_;
    r.cpu = cpu_seconds(pid_) - cpu0_;
    r.server_cpu = cpu_seconds(server_) - server0_;
    stop_sampling();
    r.rss = std::max(rss_.load(), rss_mib(pid_));
    return r;
  }
  double t0() const { return t0_; }
  double t1() const { return t1_; }

 private:
  void stop_sampling() {
    stop_ = true;
    if (sampler_.joinable()) sampler_.join();
  }
  pid_t pid_, server_;
  double cpu0_, server0_, t0_, t1_ = 0;
  std::atomic<double> rss_;
  std::atomic<bool> stop_{false};
  std::thread sampler_;  // last: it reads the members above
};

void add_frames(Row& r, const Stats& s, double t0, double t1) {
  auto drawn = within(s.drawn, t0, t1), shown = within(s.presented, t0, t1);
  r.drawn = static_cast<double>(drawn.size());
  r.presented = static_cast<double>(shown.size());
  r.p99_drawn = p99_gap_ms(s.drawn, t0, t1);
  r.p99_presented = p99_gap_ms(s.presented, t0, t1);
}

// Input through XTest, as the window system would deliver an operator's.
class Operator {
 public:
  explicit Operator(const std::string& display) : d_(XOpenDisplay(display.c_str())) {}
  ~Operator() {
    if (d_) XCloseDisplay(d_);
  }
  bool ok() const {
    int ev, err, major, minor;
    return d_ && XTestQueryExtension(d_, &ev, &err, &major, &minor);
  }
  void move(int x, int y) {
    XTestFakeMotionEvent(d_, -1, x, y, CurrentTime);
    XFlush(d_);
  }
  void click(int x, int y) {
    move(x, y);
    sleep_s(0.05);
    XTestFakeButtonEvent(d_, 1, True, CurrentTime);
    XFlush(d_);
    sleep_s(0.05);
    XTestFakeButtonEvent(d_, 1, False, CurrentTime);
    XFlush(d_);
  }
  void key(KeySym sym, bool down) {
    XTestFakeKeyEvent(d_, XKeysymToKeycode(d_, sym), down ? True : False, CurrentTime);
    XFlush(d_);
  }
  // The pointer along a figure of eight inside the rectangle, `rate` moves a second.
  void wander(int x0, int y0, int x1, int y1, double seconds, double rate) {
    using clock = std::chrono::steady_clock;
    auto period =
        std::chrono::duration_cast<clock::duration>(std::chrono::duration<double>(1 / rate));
    auto next = clock::now();
    int n = static_cast<int>(seconds * rate);
    for (int i = 0; i < n; ++i) {
      double t = i / rate;
      double cx = (x0 + x1) / 2.0, cy = (y0 + y1) / 2.0;
      int x = static_cast<int>(cx + (x1 - x0) / 2.0 * std::sin(t * 0.9));
      int y = static_cast<int>(cy + (y1 - y0) / 2.0 * std::sin(t * 1.8));
      move(x, y);
      next += period;
      std::this_thread::sleep_until(next);
    }
  }

 private:
  Display* d_;
};

// The cascade the client places first windows in: the n-th (in folder order) at 24 + 28 n,
// 20 + 28 n, with its title bar 25 pixels high.
struct Place {
  int x, y;
};
Place title_of(int n) { return {24 + 28 * n + 60, 20 + 28 * n + 12}; }

std::string fixed(double v, int digits) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%.*f", digits, v);
  return buf;
}

void print_table(const std::vector<Row>& rows) {
  std::printf("%-34s %8s %8s %8s %9s %9s %9s %7s %7s\n", "case", "drawn/s", "shown/s", "CPU %",
              "ms/shown", "p99 drawn", "p99 shown", "X %", "RSS MiB");
  for (const Row& r : rows) {
    double per_shown = r.presented > 0 ? 1e3 * r.cpu / r.presented : 0;
    std::printf("%-34s %8s %8s %8s %9s %9s %9s %7s %7s\n", r.name.c_str(),
                fixed(r.drawn / r.seconds, 2).c_str(), fixed(r.presented / r.seconds, 2).c_str(),
                fixed(100 * r.cpu / r.seconds, 1).c_str(),
                r.presented > 0 ? fixed(per_shown, 1).c_str() : "-",
                r.client ? fixed(r.p99_drawn, 0).c_str() : "-", fixed(r.p99_presented, 0).c_str(),
                fixed(100 * r.server_cpu / r.seconds, 1).c_str(), fixed(r.rss, 0).c_str());
  }
}

double per_frame(const Row& r) { return r.presented > 0 ? r.cpu / r.presented : 0; }

}  // namespace

int main(int argc, char** argv) {
  double scale = argc > 1 ? std::atof(argv[1]) : 1;
  if (!(scale > 0)) scale = 1;
  const double idle_s = 30 * scale, input_s = 10 * scale, warm_s = 6;
  pellix::test::Xvfb x;
  if (!x.ok()) {
    std::fprintf(stderr, "client_bench: Xvfb did not start\n");
    return 1;
  }
  pid_t server = server_pid(x.display());
  Operator op(x.display());
  if (!op.ok()) {
    std::fprintf(stderr, "client_bench: no XTest on %s\n", x.display().c_str());
    return 1;
  }
  fs::path dir = fs::temp_directory_path() / ("pellix-bench-" + std::to_string(getpid()));
  fs::remove_all(dir);
  int runs = 0;
  // The client with every applet open and its asks granted, so no question covers the desk.
  auto run_client = [&](bool quiet, fs::path& stats) {
    fs::path data = dir / ("data-" + std::to_string(++runs));
    fs::create_directories(data);
    std::ofstream(data / "settings.json")
        << R"({"permissions":{"chat":{"background":true,"station_chat":true},)"
        << R"("rig":{"rig_control":true}}})"
        << "\n";
    stats = dir / ("stats-" + std::to_string(runs) + ".json");
    std::vector<std::string> args = {PELLIX_PROGRAM, "--open",  kApplets,      "--data",
                                     data.string(),  "--stats", stats.string()};
    if (quiet) args.push_back("--quiet");
    return spawn(args, x.display());
  };
  std::vector<Row> rows;
  double vertices = 0;

  // Both programs' shaders compiled once into the bench's own cache, unmeasured.
  fs::create_directories(dir / "shader-cache");
  setenv("MESA_SHADER_CACHE_DIR", (dir / "shader-cache").c_str(), 1);
  {
    fs::path stats;
    pid_t pid = run_client(false, stats);
    sleep_s(warm_s);
    stop(pid);
    pid =
        spawn({BARE_RAYLIB, "2", fixed(warm_s, 1), std::to_string(kWindows), "8000"}, x.display());
    sleep_s(warm_s / 2);
    stop(pid);
  }

  // (a) and (b): nothing happens at the desk.
  for (bool quiet : {false, true}) {
    fs::path stats;
    pid_t pid = run_client(quiet, stats);
    op.move(1270, 790);  // out of every window
    sleep_s(warm_s);
    Span span(pid, server);
    sleep_s(idle_s);
    Row r = span.end(quiet ? "(b) eight open, --quiet" : "(a) eight open, default traffic");
    stop(pid);
    Stats s = read_stats(stats);
    add_frames(r, s, span.t0(), span.t1());
    rows.push_back(r);
    if (!quiet && !s.vertices.empty()) {
      vertices = std::accumulate(s.vertices.begin(), s.vertices.end(), 0.0) /
                 static_cast<double>(s.vertices.size());
      std::printf(
          "(a) the applets' draw calls: median %.2f ms, p99 %.2f ms a frame; %.0f "
          "vertices a presented frame\n",
          percentile(s.draw_ms, 0.5), percentile(s.draw_ms, 0.99), vertices);
    }
  }

  // (c) and (d): the operator at the desk, default traffic.
  {
    fs::path stats;
    pid_t pid = run_client(false, stats);
    op.move(1270, 790);
    sleep_s(warm_s);
    std::vector<std::pair<Row, std::pair<double, double>>> spans;
    auto measure = [&](const std::string& name, const std::function<void()>& act) {
      Span span(pid, server);
      act();
      Row r = span.end(name);
      spans.push_back({r, {span.t0(), span.t1()}});
    };
    // Chat is the first window, Checkers the second: a click on its title brings it forward.
    // Checkers first, while its title still shows under Chat's.
    Place chat = title_of(0), checkers = title_of(1);
    op.click(checkers.x, checkers.y);
    sleep_s(1);
    measure("(c) pointer 60/s over Checkers", [&] { op.wander(70, 90, 790, 620, input_s, 60); });
    op.click(chat.x, chat.y);
    sleep_s(1);
    measure("(c) pointer 60/s over Chat", [&] { op.wander(40, 60, 760, 540, input_s, 60); });
    // Chat's search field takes the key: the window system repeats it, each repeat types.
    op.click(chat.x + 60, chat.y + 30);
    sleep_s(1);
    measure("(d) key held in Chat's search", [&] {
      op.key(XK_j, true);
      sleep_s(input_s);
      op.key(XK_j, false);
    });
    stop(pid);
    Stats s = read_stats(stats);
    for (auto& [r, t] : spans) {
      add_frames(r, s, t.first, t.second);
      rows.push_back(r);
    }
  }

  // (e) the yardstick at 2 and at 60 frames a second.
  long glyphs = static_cast<long>(vertices / 4);
  if (glyphs <= 0) glyphs = 8000;
  for (double rate : {2.0, 60.0}) {
    double seconds = rate < 10 ? idle_s : input_s;
    fs::path out = dir / "bare.txt";
    pid_t pid = spawn({BARE_RAYLIB, fixed(rate, 0), fixed(seconds + warm_s / 2 + 2, 1),
                       std::to_string(kWindows), std::to_string(glyphs)},
                      x.display(), out.string());
    sleep_s(warm_s / 2);
    Span span(pid, server);
    sleep_s(seconds);
    Row r = span.end("(e) bare raylib, 8 windows, " + fixed(rate, 0) + "/s");
    stop(pid);
    r.client = false;
    r.drawn = r.presented = rate * r.seconds;
    r.p99_presented = 1e3 / rate;
    rows.push_back(r);
  }

  std::printf("client bench under Xvfb %s, 1280x800, %d windows, %ld glyphs a bare frame\n",
              x.display().c_str(), kWindows, glyphs);
  print_table(rows);
  auto find = [&](const std::string& prefix) -> const Row& {
    for (const Row& r : rows) {
      if (r.name.rfind(prefix, 0) == 0) return r;
    }
    return rows.front();
  };
  const Row &a = find("(a)"), &chat = find("(c) pointer 60/s over Chat"),
            &bare2 = find("(e) bare raylib, 8 windows, 2/s"),
            &bare60 = find("(e) bare raylib, 8 windows, 60/s");
  auto ratio = [](double num, double den) {
    return den > 0 && num > 0 ? fixed(num / den, 2) : "-";
  };
  // Idle, the client presents next to nothing, so its CPU per presented frame says little:
  // its CPU share is set against the bare program's drawing the same windows at 2/s.
  std::printf(
      "client/bare: CPU idle (a) vs 2/s %s; CPU per presented frame, pointer over Chat vs "
      "60/s %s\n",
      ratio(a.cpu / a.seconds, bare2.cpu / bare2.seconds).c_str(),
      ratio(per_frame(chat), per_frame(bare60)).c_str());
  std::printf("RSS, client (a)/bare: %s\n", ratio(a.rss, bare2.rss).c_str());
  fs::remove_all(dir);
  return 0;
}
