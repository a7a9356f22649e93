// The toolkit's demo under an X display of its own: the picture it saves has the window's
// size and is not blank.
#include <gtest/gtest.h>
#include <raylib.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>

namespace {

// Owns a virtual X server process for as long as the object lives. The constructor returns once
// the server's socket exists, or with up() false when no display number worked.
class Xvfb {
 public:
  Xvfb() {
    // Starting from the process id makes test processes running side by side likely to begin at
    // different numbers.
    for (int n = 90 + getpid() % 300; n < 1000; ++n) {
      // Either a socket or a lock file marks the number as taken.
      if (std::filesystem::exists("/tmp/.X11-unix/X" + std::to_string(n)) ||
          std::filesystem::exists("/tmp/.X" + std::to_string(n) + "-lock"))
        continue;
      display_ = ":" + std::to_string(n);
      pid_ = fork();
      if (pid_ == 0) {
        execlp("Xvfb", "Xvfb", display_.c_str(), "-screen", "0", "1280x800x24", "-nolisten", "tcp",
               static_cast<char*>(nullptr));
        // Reached only if the exec failed. _exit ends the child at once, so it neither carries on
        // with the tests nor runs the parent's exit handlers.
        _exit(127);
      }
      // Waits up to 100 times 50 ms, about 5 seconds, for the socket to appear.
      for (int i = 0; i < 100; ++i) {
        if (std::filesystem::exists("/tmp/.X11-unix/X" + std::to_string(n))) return;
        usleep(50000);
      }
      // Ends and reaps this attempt before the next number is tried.
      stop();
    }
  }
  ~Xvfb() { stop(); }
  bool up() const { return pid_ > 0; }
  const std::string& display() const { return display_; }

 private:
  void stop() {
    // The check matters: kill with -1 would signal every process this user may signal.
    if (pid_ > 0) {
      kill(pid_, SIGTERM);
      waitpid(pid_, nullptr, 0);
    }
    pid_ = -1;
  }
  std::string display_;
  pid_t pid_ = -1;
};

struct Picture {
  int w = 0, h = 0;
  size_t colours = 0;
  double commonest = 0;  // the share of the pixels that have the commonest colour
};

Picture look(const std::string& path) {
  Picture p;
  Image img = LoadImage(path.c_str());
  // An unreadable file leaves the size at 0 by 0, which fails the caller's size checks.
  if (!img.data) return p;
  p.w = img.width;
  p.h = img.height;
  Color* px = LoadImageColors(img);
  std::map<uint32_t, size_t> seen;
  size_t n = 0;
  // Samples every third pixel, 341334 of the 1024000 in a 1280x800 picture, so both colour figures
  // describe the sample.
  for (int i = 0; i < img.width * img.height; i += 3, ++n) {
    Color c = px[i];
    ++seen[(c.r << 16) | (c.g << 8) | c.b];
  }
  size_t top = 0;
  for (auto& [colour, count] : seen) top = std::max(top, count);
  p.colours = seen.size();
  p.commonest = n ? static_cast<double>(top) / n : 1;
  UnloadImageColors(px);
  UnloadImage(img);
  return p;
}

// TOOLKIT_DEMO must be a string literal, since it is joined to its neighbours at compile time. The
// result is the raw status from system, 0 when the demo succeeded.
int run_demo(const Xvfb& x, const std::string& out, const std::string& extra) {
  std::string cmd = "DISPLAY=" + x.display() + " " TOOLKIT_DEMO " --screenshot " + out +
                    " --frames 4 " + extra + " >/dev/null 2>&1";
  return std::system(cmd.c_str());
}

TEST(ToolkitScreenshot, DemoDrawsEveryWidget) {
  Xvfb x;
  ASSERT_TRUE(x.up()) << "no Xvfb";
  SetTraceLogLevel(LOG_WARNING);
  struct Case {
    std::string name, extra;
  } cases[] = {{"plain", ""}, {"modal", "--modal"}, {"menu", "--menu"}};
  for (const auto& c : cases) {
    std::string out = testing::TempDir() + "toolkit_" + c.name + ".png";
    // A picture left by an earlier run must not pass for this one's.
    std::filesystem::remove(out);
    ASSERT_EQ(run_demo(x, out, c.extra), 0) << c.name;
    Picture p = look(out);
    EXPECT_EQ(p.w, 1280) << c.name;
    EXPECT_EQ(p.h, 800) << c.name;
    // Text, icons, tones and a canvas make thousands of colours; a blank or single-colour
    // frame has a handful.
    EXPECT_GT(p.colours, 500u) << c.name;
    EXPECT_LT(p.commonest, 0.8) << c.name;
  }
}

}  // namespace
