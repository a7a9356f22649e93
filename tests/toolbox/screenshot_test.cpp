// The program under a fresh Xvfb: the Toolbox's Drawing and 3D pages as the operator sees
// them, through the client's window, toolkit and canvases.
#include <gtest/gtest.h>
#include <raylib.h>

#include <cstdlib>
#include <filesystem>
#include <set>
#include <string>

#include "../support/xvfb.h"

namespace {

namespace fs = std::filesystem;

struct Rgb {
  int r, g, b;
};

class Picture {
 public:
  // A file that cannot be loaded leaves the data null, so a test must assert ok() before it reads
  // pixels.
  explicit Picture(const fs::path& file) {
    SetTraceLogLevel(LOG_NONE);
    img_ = LoadImage(file.string().c_str());
    // Four bytes a pixel, whatever the file held: at() computes its offsets from that.
    if (img_.data) ImageFormat(&img_, PIXELFORMAT_UNCOMPRESSED_R8G8B8A8);
  }
  ~Picture() { UnloadImage(img_); }
  bool ok() const { return img_.data != nullptr; }
  int width() const { return img_.width; }
  int height() const { return img_.height; }
  Rgb at(int x, int y) const {
    // Rows follow one another without gaps: at width 640, pixel (10, 2) starts at byte 4 * (2 *
    // 640 + 10) = 5160.
    const auto* p = static_cast<const unsigned char*>(img_.data) + 4 * (y * img_.width + x);
    return {p[0], p[1], p[2]};
  }
  // Pixels within a few steps of the colour.
  int count(Color c, int slack = 12) const {
    int n = 0;
    for (int y = 0; y < img_.height; ++y) {
      for (int x = 0; x < img_.width; ++x) {
        Rgb p = at(x, y);
        // Each channel must be near on its own: with slack 12, a channel of 200 matches 188 to
        // 212.
        if (std::abs(p.r - c.r) <= slack && std::abs(p.g - c.g) <= slack &&
            std::abs(p.b - c.b) <= slack)
          ++n;
      }
    }
    return n;
  }
  // Looks at every second pixel of every second row, which is enough to tell a drawn page from a
  // blank one; the result may be below the true number of colours.
  int colours() const {
    std::set<int> seen;
    for (int y = 0; y < img_.height; y += 2)
      for (int x = 0; x < img_.width; x += 2) {
        Rgb p = at(x, y);
        seen.insert(p.r << 16 | p.g << 8 | p.b);
      }
    return static_cast<int>(seen.size());
  }

 private:
  Image img_{};
};

class ToolboxScreenshot : public testing::Test {
 protected:
  void SetUp() override {
    // The process id and test name keep parallel runs and the two tests out of each other's
    // folders.
    dir =
        fs::temp_directory_path() / ("toolbox-shot-" + std::to_string(getpid()) + "-" +
                                     testing::UnitTest::GetInstance()->current_test_info()->name());
    // copy_file fails on an existing target, so leftovers under the same name must go first.
    fs::remove_all(dir);
    fs::create_directories(dir / "applets" / "toolbox");
    fs::create_directories(dir / "data");
    fs::copy_file(TOOLBOX_PLUGIN, dir / "applets" / "toolbox" / "toolbox.so");
  }
  void TearDown() override {
    // After a failure the folder stays, with any picture taken, to be looked at.
    if (!HasFailure()) fs::remove_all(dir);
  }

  // The window with the Toolbox opened at this tab, after 30 frames.
  fs::path shoot(int tab) {
    fs::path shot = dir / ("tab" + std::to_string(tab) + ".png");
    pid_t pid = pellix::test::spawn(
        {PELLIX_PROGRAM, "--data", (dir / "data").string(), "--applets", (dir / "applets").string(),
         "--args", "toolbox={\"tab\":" + std::to_string(tab) + "}", "--screenshot", shot.string(),
         "--frames", "30", "--quiet"},
        {"DISPLAY=" + x.display()});
    // ASSERT cannot be used in a function that returns a value, so a failed run is noted here and
    // the test goes on to check the picture.
    EXPECT_GT(pid, 0);
    EXPECT_EQ(pellix::test::wait_for(pid, 120), 0);
    return shot;
  }

  pellix::test::Xvfb x{230};
  fs::path dir;
};

TEST_F(ToolboxScreenshot, DrawingPageShowsTheCanvasGrid) {
  ASSERT_TRUE(x.ok()) << "Xvfb did not start";
  Picture pic(shoot(2));
  ASSERT_TRUE(pic.ok());
  EXPECT_GT(pic.colours(), 50) << "the picture is nearly blank";
  // A white canvas ruled in light gray, and no scene.
  EXPECT_GT(pic.count(WHITE, 4), 100 * 100);
  EXPECT_GT(pic.count(LIGHTGRAY, 8), 2000);
  // A few chance matches are allowed; the cube on the 3D page covers more than 3000 pixels.
  EXPECT_LT(pic.count(MAROON), 50);
}

TEST_F(ToolboxScreenshot, ScenePageShowsTheCube) {
  ASSERT_TRUE(x.ok()) << "Xvfb did not start";
  Picture pic(shoot(3));
  ASSERT_TRUE(pic.ok());
  EXPECT_GT(pic.colours(), 50) << "the picture is nearly blank";
  EXPECT_GT(pic.count(SKYBLUE), 100 * 100);
  EXPECT_GT(pic.count(MAROON), 3000) << "no cube";
  EXPECT_GT(pic.count(GOLD), 500) << "no sphere";
}

}  // namespace
