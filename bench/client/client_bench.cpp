// The client's frame policy under a fresh Xvfb at 1280 by 800, side by side in one run:
//   (a) idle for 30 s with windows open that ask for no redraws: CPU share of one core;
//   (b) a window asking 2 redraws a second: frames a second and CPU per frame, against a bare
//       raylib program drawing a frame of the same size and text at the same rate;
//   (c) the applets' draw calls per frame, apart from rendering: median and 99th percentile.
// Usage: client_bench [idle_seconds] [paced_seconds]
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "xvfb.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;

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

void sleep_s(double s) { std::this_thread::sleep_for(std::chrono::duration<double>(s)); }

double steady_now() {
  using namespace std::chrono;
  return duration<double>(steady_clock::now().time_since_epoch()).count();
}

// The client's --stats: when each frame was drawn (steady clock) and its applets' draw time.
struct Stats {
  std::vector<double> at, draw_ms;
  long frames_between(double t0, double t1) const {
    return std::count_if(at.begin(), at.end(), [&](double t) { return t >= t0 && t < t1; });
  }
};

Stats read_stats(const fs::path& p) {
  Stats s;
  std::ifstream in(p);
  auto v = nlohmann::json::parse(in, nullptr, false);
  if (!v.is_object()) return s;
  for (auto& d : v["frame_at"]) s.at.push_back(d.get<double>());
  for (auto& d : v["draw_ms"]) s.draw_ms.push_back(d.get<double>());
  return s;
}

double percentile(std::vector<double> v, double q) {
  if (v.empty()) return 0;
  std::sort(v.begin(), v.end());
  size_t i = static_cast<size_t>(q * static_cast<double>(v.size() - 1) + 0.5);
  return v[std::min(i, v.size() - 1)];
}

}  // namespace

int main(int argc, char** argv) {
  double idle_s = argc > 1 ? std::atof(argv[1]) : 30;
  double paced_s = argc > 2 ? std::atof(argv[2]) : 20;
  pellix::test::Xvfb x;
  if (!x.ok()) {
    std::fprintf(stderr, "client_bench: Xvfb did not start\n");
    return 1;
  }
  fs::path dir = fs::temp_directory_path() / ("pellix-bench-" + std::to_string(getpid()));
  fs::remove_all(dir);
  auto applets = [&](const std::string& set, const std::vector<std::string>& names) {
    for (const auto& n : names) {
      fs::create_directories(dir / set / n);
      fs::copy_file(fs::path(BENCH_APPLETS) / n / (n + ".so"), dir / set / n / (n + ".so"));
    }
    return (dir / set).string();
  };
  auto run_client = [&](const std::string& set, const std::string& open, const std::string& data,
                        const std::string& stats) {
    fs::create_directories(data);
    return spawn({PELLIX_PROGRAM, "--applets", set, "--open", open, "--data", data, "--quiet",
                  "--stats", stats},
                 x.display());
  };

  // (a) Idle: two windows that ask for no redraws.
  std::string still = applets("still", {"still", "still2"});
  pid_t a = run_client(still, "still,still2", (dir / "data-a").string(), (dir / "a.json").string());
  sleep_s(3);
  double a0 = cpu_seconds(a), ta0 = steady_now();
  sleep_s(idle_s);
  double a_cpu = cpu_seconds(a) - a0, ta1 = steady_now();
  stop(a);
  long a_frames = read_stats(dir / "a.json").frames_between(ta0, ta1);

  // (b) Paced: one window asking 2 redraws a second beside one asking none.
  std::string paced = applets("paced", {"pulse", "still"});
  pid_t b = run_client(paced, "pulse,still", (dir / "data-b").string(), (dir / "b.json").string());
  sleep_s(3);
  double b0 = cpu_seconds(b), tb0 = steady_now();
  sleep_s(paced_s);
  double b_cpu = cpu_seconds(b) - b0, tb1 = steady_now();
  stop(b);
  Stats b_stats = read_stats(dir / "b.json");
  long b_frames = b_stats.frames_between(tb0, tb1);

  // The yardstick at the same rate.
  pid_t r = spawn({BARE_RAYLIB, "2", std::to_string(paced_s + 3), "2"}, x.display(),
                  (dir / "bare.txt").string());
  sleep_s(3);
  double r0 = cpu_seconds(r);
  sleep_s(paced_s);
  double r_cpu = cpu_seconds(r) - r0;
  stop(r);
  double r_frames = 2 * paced_s;

  // (c) The applets' draw calls per frame, from run (b).
  const std::vector<double>& draw_ms = b_stats.draw_ms;

  double b_fps = static_cast<double>(b_frames) / paced_s;
  double b_per = b_frames > 0 ? b_cpu / static_cast<double>(b_frames) * 1e3 : 0;
  double r_per = r_cpu / r_frames * 1e3;
  std::printf("client bench under Xvfb %s, 1280x800\n", x.display().c_str());
  std::printf("(a) idle %.0f s, 2 windows asking no redraws: CPU %.2f %% of one core, %ld frames\n",
              idle_s, 100 * a_cpu / idle_s, a_frames);
  std::printf("(b) a window asking 2 redraws/s for %.0f s: %.2f frames/s, %.1f ms CPU per frame\n",
              paced_s, b_fps, b_per);
  std::printf(
      "    bare raylib, same size and text at 2 frames/s: %.1f ms CPU per frame "
      "(client/bare %.2f)\n",
      r_per, r_per > 0 ? b_per / r_per : 0);
  std::printf("(c) applets' draw calls per frame (%zu frames): median %.3f ms, p99 %.3f ms\n",
              draw_ms.size(), percentile(draw_ms, 0.5), percentile(draw_ms, 0.99));
  fs::remove_all(dir);
  return 0;
}
