// The built Toolbox plugin run by the client's applet host, its canvases drawn by raylib for
// real in a window on a fresh Xvfb: a rebuilt plugin reloads with the window open and keeps
// what the operator had.
#include <gtest/gtest.h>
#include <raylib.h>

#include <cstdlib>
#include <filesystem>
#include <map>
#include <memory>

#include "../support/program_services.h"
#include "../support/raylib_window.h"
#include "host/applet_host.h"
#include "pellix/rl.h"
#include "pellix/testing/fake_link.h"
#include "pellix/testing/recording_ui.h"

namespace pellix::client {
namespace {

namespace fs = std::filesystem;
using testing::RecordingUi;
using testing::Target;

// The recording toolkit, but canvases really draw: into a texture of their size, kept as a
// picture per canvas key. The pointer is never over them.
class CanvasUi : public RecordingUi {
 public:
  ~CanvasUi() override {
    for (auto& [key, img] : pictures_) UnloadImage(img);
  }
  void canvas(Rect r, const std::function<void(const CanvasArea&)>& draw,
              std::string_view key) override {
    RecordingUi::canvas(r, draw, key);
    int w = static_cast<int>(r.w), h = static_cast<int>(r.h);
    if (w < 1 || h < 1) return;
    RenderTexture2D target = LoadRenderTexture(w, h);
    rl::set_canvas_input({});
    BeginTextureMode(target);
    draw(CanvasArea{static_cast<float>(w), static_cast<float>(h), false});
    EndTextureMode();
    Image img = LoadImageFromTexture(target.texture);
    ImageFlipVertical(&img);  // render textures are stored bottom up
    UnloadRenderTexture(target);
    std::string k(key);
    if (auto it = pictures_.find(k); it != pictures_.end()) UnloadImage(it->second);
    pictures_[k] = img;
  }
  // The colour at (x, y) of the canvas's last picture.
  Color pixel(const std::string& key, int x, int y) const {
    const Image& img = pictures_.at(key);
    return GetImageColor(img, x, y);
  }
  bool has_picture(const std::string& key) const { return pictures_.count(key) != 0; }

 private:
  std::map<std::string, Image> pictures_;
};

bool same(Color a, Color b) { return a.r == b.r && a.g == b.g && a.b == b.b; }

class ToolboxReload : public ::testing::Test, protected test::ProgramServices {
 protected:
  // One display and one raylib window for the whole suite: raylib has one window a process.
  static void SetUpTestSuite() { window = new test::RaylibWindow(260, "toolbox reload test"); }
  static void TearDownTestSuite() {
    delete window;
    window = nullptr;
  }

  void SetUp() override {
    ASSERT_TRUE(window->display_up()) << "Xvfb did not start";
    ASSERT_TRUE(IsWindowReady());
    dir = test::case_dir("toolbox-reload");
    fs::create_directories(dir / "applets" / "toolbox");
    library = dir / "applets" / "toolbox" / "toolbox.so";
    build();
    wire(dir);
    services.make_link = [](const std::string&, std::function<bool(std::string_view)>,
                            const PressMark*) { return std::make_unique<testing::FakeLink>(); };
  }
  void TearDown() override {
    host.reset();
    fs::remove_all(dir);
  }

  // The build writes the plugin anew.
  void build() {
    std::error_code ec;
    fs::remove(library, ec);
    fs::copy_file(TOOLBOX_PLUGIN, library);
    fs::last_write_time(library, fs::file_time_type::clock::now() + std::chrono::seconds(++builds));
  }
  void frame() {
    BeginDrawing();
    ui.frame(640, 480, [&] { host->draw(640, 480); });
    EndDrawing();
  }

  static inline test::RaylibWindow* window = nullptr;
  fs::path dir, library;
  int builds = 0;
  CanvasUi ui;
  std::unique_ptr<AppletHost> host;
};

TEST_F(ToolboxReload, RebuiltPluginKeepsWhatTheOperatorHad) {
  host = std::make_unique<AppletHost>(AppletFolder{"toolbox", library}, services, ui);
  // As after an earlier edit: two dots, handed over once already.
  Value dots = Value::array({Value{{"x", 35.7}, {"y", 47.2}}, Value{{"x", 100}, {"y", 60}}});
  ASSERT_TRUE(host->start({{"dots", dots}, {"runs", 0}})) << host->load_error();
  host->set_open(true);
  EXPECT_EQ(host->info().title, "Toolbox");

  frame();
  ui.type("your name", "Ann");
  ui.slide("Level", 0.25);
  frame();
  ui.pick_item("Files");
  frame();
  EXPECT_TRUE(ui.shows("2"));  // runs since opened
  ui.pick_item("Drawing");
  frame();
  ASSERT_TRUE(ui.has_picture("dots"));
  EXPECT_TRUE(same(ui.pixel("dots", 35, 47), DARKBLUE));
  EXPECT_TRUE(same(ui.pixel("dots", 100, 60), RED));
  // The grid line x = 60 lies on a pixel edge: the driver fills the pixel on either side.
  EXPECT_TRUE(same(ui.pixel("dots", 59, 30), LIGHTGRAY) ||
              same(ui.pixel("dots", 60, 30), LIGHTGRAY));
  EXPECT_TRUE(same(ui.pixel("dots", 70, 150), WHITE));

  build();
  EXPECT_FALSE(host->reload_if_changed());  // it settles first
  now += 1;
  ASSERT_TRUE(host->reload_if_changed()) << host->load_error() << host->error();
  EXPECT_TRUE(host->open());

  frame();
  EXPECT_EQ(ui.at("tabs", Target::with_item("Drawing")).index, 1);
  EXPECT_TRUE(same(ui.pixel("dots", 35, 47), DARKBLUE));
  EXPECT_TRUE(same(ui.pixel("dots", 100, 60), RED));
  ui.pick_item("Widgets");
  frame();
  EXPECT_EQ(ui.at("input", "your name").text, "Ann");
  EXPECT_EQ(ui.at("slider", "Level").value, 0.25);
  EXPECT_EQ(ui.at("progress", Target::nth("progress", 0)).text, "25 %");
  ui.pick_item("Files");
  frame();
  EXPECT_TRUE(ui.shows("3"));
}

TEST_F(ToolboxReload, ScenePageDrawsTheCubeAndTurns) {
  host = std::make_unique<AppletHost>(AppletFolder{"toolbox", library}, services, ui);
  ASSERT_TRUE(host->start()) << host->load_error();
  host->set_open(true);
  host->opened({{"tab", 3}});
  frame();
  EXPECT_EQ(ui.redraw_rate(), 30);
  ASSERT_TRUE(ui.has_picture("scene"));
  int maroon = 0, sky = 0;
  const auto& canvas = ui.at("canvas", "scene");
  for (int y = 0; y < static_cast<int>(canvas.rect.h); y += 2) {
    for (int x = 0; x < static_cast<int>(canvas.rect.w); x += 2) {
      Color c = ui.pixel("scene", x, y);
      maroon += same(c, MAROON);
      sky += same(c, SKYBLUE);
    }
  }
  EXPECT_GT(maroon, 500) << "no cube";
  EXPECT_GT(sky, maroon) << "no sky";
}

}  // namespace
}  // namespace pellix::client
