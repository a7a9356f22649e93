// The program under a fresh Xvfb of its own: it starts, draws and saves its window.
#include <gtest/gtest.h>
#include <raylib.h>
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "../support/xvfb.h"
#include "pellix/value.h"

namespace {

namespace fs = std::filesystem;

using pellix::test::spawn;
using pellix::test::wait_for;
using pellix::test::Xvfb;

TEST(Screenshot, ProgramDrawsMenusAndAnAppletWindow) {
  Xvfb x(140);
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

// Frames drawn and presented in 4 s of an applet asking ten draws a second, from --stats.
struct Counts {
  size_t drawn = 0, presented = 0;
};
Counts run_for_frames(const Xvfb& x, const std::string& variant) {
  fs::path dir =
      fs::temp_directory_path() / ("pellix-frames-" + variant + "-" + std::to_string(getpid()));
  fs::remove_all(dir);
  fs::create_directories(dir / "data");
  fs::create_directories(dir / "applets" / "counter");
  fs::copy_file(fs::path(TEST_APPLETS) / variant / "counter.so",
                dir / "applets" / "counter" / "counter.so");
  std::ofstream(dir / "data" / "settings.json")
      << R"({"permissions":{"counter":{"background":true}}})";
  fs::path stats = dir / "stats.json";
  pid_t pid =
      spawn({PELLIX_PROGRAM, "--applets", (dir / "applets").string(), "--data",
             (dir / "data").string(), "--open", "counter", "--quiet", "--stats", stats.string()},
            {"DISPLAY=" + x.display()}, true);
  Counts c;
  if (pid <= 0) return c;
  std::this_thread::sleep_for(std::chrono::seconds(4));  // a slow start, a loaded machine
  kill(pid, SIGTERM);
  if (wait_for(pid, 20) != 0) return c;
  std::ifstream in(stats);
  std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  auto v = pellix::parse(text);
  if (v && v->is_object()) {
    c.drawn = pellix::field(*v, "frame_at").size();
    c.presented = pellix::field(*v, "presented_at").size();
  }
  fs::remove_all(dir);
  return c;
}

TEST(Frames, AnUnchangedFrameIsNotPresentedAndAChangedCanvasIs) {
  Xvfb x(170);
  ASSERT_TRUE(x.ok()) << "Xvfb did not start";
  // A page that never changes: drawn at its rate, presented only while it first settles.
  Counts steady = run_for_frames(x, "steady");
  EXPECT_GE(steady.drawn, 10u);
  EXPECT_LE(steady.presented, 6u) << steady.drawn << " drawn";
  // The same page with a canvas that changes colour on every draw: every frame shows it.
  Counts pulse = run_for_frames(x, "pulse");
  EXPECT_GE(pulse.drawn, 10u);
  EXPECT_GE(pulse.presented, pulse.drawn - 5) << pulse.drawn << " drawn";
}

}  // namespace
