// The program under a fresh Xvfb of its own: it starts, draws and saves its window.
#include <gtest/gtest.h>
#include <raylib.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

namespace {

namespace fs = std::filesystem;

pid_t spawn(const std::vector<std::string>& args, const std::vector<std::string>& env_extra) {
  std::vector<char*> argv;
  for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  std::vector<std::string> env_store;
  for (char** e = environ; *e; ++e) env_store.emplace_back(*e);
  for (const auto& e : env_extra) env_store.push_back(e);
  std::vector<char*> envp;
  for (auto& e : env_store) envp.push_back(e.data());
  envp.push_back(nullptr);
  pid_t pid = 0;
  if (posix_spawnp(&pid, argv[0], nullptr, nullptr, argv.data(), envp.data()) != 0) return -1;
  return pid;
}

// Waits for the process; -1 when it had to be killed after `seconds`.
int wait_for(pid_t pid, double seconds) {
  auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
  while (std::chrono::steady_clock::now() < end) {
    int status = 0;
    if (waitpid(pid, &status, WNOHANG) == pid) return WIFEXITED(status) ? WEXITSTATUS(status) : -2;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  kill(pid, SIGKILL);
  waitpid(pid, nullptr, 0);
  return -1;
}

class Xvfb {
 public:
  Xvfb() {
    for (int n = 140; n < 200 && pid_ <= 0; ++n) {
      if (fs::exists("/tmp/.X" + std::to_string(n) + "-lock") ||
          fs::exists("/tmp/.X11-unix/X" + std::to_string(n))) {
        continue;
      }
      display_ = ":" + std::to_string(n);
      pid_ = spawn({"Xvfb", display_, "-screen", "0", "1280x800x24", "-nolisten", "tcp"}, {});
      for (int i = 0; i < 100 && pid_ > 0; ++i) {
        if (fs::exists("/tmp/.X11-unix/X" + std::to_string(n))) return;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
      }
      stop();
    }
  }
  ~Xvfb() { stop(); }
  bool ok() const { return pid_ > 0; }
  const std::string& display() const { return display_; }

 private:
  void stop() {
    if (pid_ > 0) {
      kill(pid_, SIGTERM);
      wait_for(pid_, 5);
    }
    pid_ = -1;
  }
  pid_t pid_ = -1;
  std::string display_;
};

TEST(Screenshot, ProgramDrawsMenusAndAnAppletWindow) {
  Xvfb x;
  ASSERT_TRUE(x.ok()) << "Xvfb did not start";
  fs::path dir = fs::temp_directory_path() / ("pellix-shot-" + std::to_string(getpid()));
  fs::remove_all(dir);
  fs::create_directories(dir / "data");

  // The Toolbox when it is built, else the test applet.
  std::vector<std::string> args = {PELLIX_PROGRAM};
  fs::path tree = fs::path(PELLIX_PROGRAM).parent_path() / "resources" / "applets";
  std::string open = "toolbox";
  if (!fs::exists(tree / "toolbox" / "toolbox.so")) {
    fs::create_directories(dir / "applets" / "counter");
    fs::copy_file(fs::path(TEST_APPLETS) / "good" / "counter.so",
                  dir / "applets" / "counter" / "counter.so");
    tree = dir / "applets";
    args.insert(args.end(), {"--applets", tree.string()});
    open = "counter";
  }
  // Answered before, so no question covers the picture.
  std::string perms = "{\"permissions\":{";
  for (const auto& e : fs::directory_iterator(tree)) {
    std::string name = e.path().filename().string();
    perms += "\"" + name + "\":{\"background\":true,\"station_chat\":true,\"rig_control\":true},";
  }
  perms.back() = '}';
  std::ofstream(dir / "data" / "settings.json") << perms << "}";

  fs::path shot = dir / "out.png";
  args.insert(args.end(), {"--data", (dir / "data").string(), "--open", open, "--screenshot",
                           shot.string(), "--frames", "30", "--quiet"});
  pid_t pid = spawn(args, {"DISPLAY=" + x.display()});
  ASSERT_GT(pid, 0);
  ASSERT_EQ(wait_for(pid, 120), 0);
  ASSERT_TRUE(fs::exists(shot));

  SetTraceLogLevel(LOG_NONE);
  Image img = LoadImage(shot.string().c_str());
  ASSERT_NE(img.data, nullptr);
  EXPECT_EQ(img.width, 1280);
  EXPECT_EQ(img.height, 800);
  ImageFormat(&img, PIXELFORMAT_UNCOMPRESSED_R8G8B8A8);
  auto px = [&](int x, int y) {
    const unsigned char* p = static_cast<unsigned char*>(img.data) + 4 * (y * img.width + x);
    return (p[0] << 16) | (p[1] << 8) | p[2];
  };
  std::set<int> colours;
  for (int y = 0; y < img.height; y += 3) {
    for (int x = 0; x < img.width; x += 3) colours.insert(px(x, y));
  }
  EXPECT_GT(colours.size(), 50u) << "the picture is nearly blank";
  // The menu bar runs along the top in its own colour, with text on it.
  int bar = px(640, 4), desk = px(1200, 700);
  EXPECT_NE(bar, desk);
  std::set<int> in_bar;
  for (int x = 0; x < 400; ++x) in_bar.insert(px(x, 12));
  EXPECT_GT(in_bar.size(), 5u) << "no menu titles";
  // Bright text pixels inside the applet window (top left quarter, below the bar).
  int bright = 0;
  for (int y = 60; y < 300; ++y) {
    for (int x = 30; x < 600; ++x) {
      int c = px(x, y);
      if (((c >> 16) & 255) > 180 && ((c >> 8) & 255) > 180 && (c & 255) > 180) ++bright;
    }
  }
  EXPECT_GT(bright, 200) << "no readable text in the applet window";
  UnloadImage(img);
  fs::remove_all(dir);
}

}  // namespace
