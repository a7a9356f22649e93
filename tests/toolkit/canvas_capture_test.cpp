// A canvas's drawing held back until it differs from the last, with raylib's real batch and
// OpenGL (Mesa) in a hidden window on a fresh Xvfb. What a drawing left in its texture is
// read back; a texture painted over behind the capture's back shows what was not redrawn.
#include "pellix/toolkit/canvas_capture.h"

#include <imgui.h>

#include <gtest/gtest.h>
#include <raylib.h>

#include <functional>
#include <stdexcept>

#include "../support/raylib_window.h"
#include "pellix/toolkit/imgui_ui.h"

namespace pellix::toolkit {
namespace {

using Result = CanvasCapture::Result;
constexpr int kSize = 64;

bool same(Color a, Color b) { return a.r == b.r && a.g == b.g && a.b == b.b && a.a == b.a; }

class CanvasCaptureTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { window = new test::RaylibWindow(340, "canvas capture test"); }
  static void TearDownTestSuite() {
    delete window;
    window = nullptr;
  }
  void SetUp() override {
    ASSERT_TRUE(window->display_up()) << "Xvfb did not start";
    ASSERT_TRUE(IsWindowReady());
    capture = std::make_unique<CanvasCapture>();
    ASSERT_TRUE(capture->usable());
    target = LoadRenderTexture(kSize, kSize);
  }
  void TearDown() override {
    capture.reset();
    UnloadRenderTexture(target);
  }

  CanvasCapture::Outcome run(const std::function<void()>& drawing, uint64_t last) {
    capture->begin(target);
    drawing();
    return capture->end(last);
  }
  // Paints the whole texture, as no capture would.
  void paint(Color c) {
    BeginTextureMode(target);
    ClearBackground(c);
    EndTextureMode();
  }
  // The texture's pixel at canvas coordinates (render textures are stored bottom up).
  Color at(int px, int py) {
    Image img = LoadImageFromTexture(target.texture);
    Color c = GetImageColor(img, px, kSize - 1 - py);
    UnloadImage(img);
    return c;
  }

  static inline test::RaylibWindow* window = nullptr;
  std::unique_ptr<CanvasCapture> capture;
  RenderTexture2D target{};
};

auto dot_at(int px, int py, Color back = WHITE) {
  return [=] {
    ClearBackground(back);
    DrawRectangle(px - 4, py - 4, 8, 8, RED);
  };
}

TEST_F(CanvasCaptureTest, ADrawingLikeTheLastLeavesTheTextureAndAnotherDrawsIt) {
  CanvasCapture::Outcome first = run(dot_at(10, 10), 0);
  EXPECT_EQ(first.result, Result::drawn);
  ASSERT_NE(first.fingerprint, 0u);
  EXPECT_TRUE(same(at(10, 10), RED));
  EXPECT_TRUE(same(at(40, 40), WHITE));

  paint(BLUE);  // whatever the texture holds now, a same drawing does not touch it
  CanvasCapture::Outcome again = run(dot_at(10, 10), first.fingerprint);
  EXPECT_EQ(again.result, Result::same);
  EXPECT_EQ(again.fingerprint, first.fingerprint);
  EXPECT_TRUE(same(at(10, 10), BLUE));

  CanvasCapture::Outcome moved = run(dot_at(40, 40), first.fingerprint);
  EXPECT_EQ(moved.result, Result::drawn);
  EXPECT_NE(moved.fingerprint, first.fingerprint);
  EXPECT_TRUE(same(at(40, 40), RED));
  EXPECT_TRUE(same(at(10, 10), WHITE));

  // Only the clear colour differs.
  CanvasCapture::Outcome dark = run(dot_at(40, 40, BLACK), moved.fingerprint);
  EXPECT_EQ(dark.result, Result::drawn);
  EXPECT_NE(dark.fingerprint, moved.fingerprint);
  EXPECT_TRUE(same(at(10, 10), BLACK));
}

TEST_F(CanvasCaptureTest, DrawingsTheBatchCannotTellApart) {
  Image img = GenImageColor(4, 4, GREEN);
  Texture2D own = LoadTextureFromImage(img);
  UnloadImage(img);
  Camera3D cam{{4, 4, 4}, {0, 0, 0}, {0, 1, 0}, 45, CAMERA_PERSPECTIVE};
  struct Case {
    const char* name;
    std::function<void()> drawing;
    Result result;
    Color at_centre;  // the texture painted blue first
  };
  const Case cases[] = {
      // Drawn over what was there: the old picture is part of the new.
      {"no clear", [] { DrawRectangle(28, 28, 8, 8, RED); }, Result::drawn, RED},
      // Its own texture's pixels may change where the drawing cannot see.
      {"own texture",
       [&] {
         ClearBackground(WHITE);
         DrawTexture(own, 30, 30, WHITE);
       },
       Result::drawn, GREEN},
      // A 3D mode flushes the batch before the end, while the rasterizer discards.
      {"3D mode",
       [&] {
         ClearBackground(WHITE);
         BeginMode3D(cam);
         DrawCube({0, 0, 0}, 2, 2, 2, RED);
         EndMode3D();
       },
       Result::spilled, BLUE},
      // More than a batch holds: the first part was flushed.
      {"full batch",
       [] {
         ClearBackground(WHITE);
         for (int i = 0; i < 5000; ++i) DrawRectangle(i % kSize, (i / kSize) % kSize, 1, 1, RED);
       },
       Result::spilled, BLUE},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    paint(BLUE);
    CanvasCapture::Outcome out = run(c.drawing, 0);
    EXPECT_EQ(out.result, c.result);
    EXPECT_EQ(out.fingerprint, 0u);
    EXPECT_TRUE(same(at(32, 32), c.at_centre));
    // Told twice, still not the same: nothing is kept on a guess.
    EXPECT_NE(run(c.drawing, out.fingerprint).result, Result::same);
  }
  UnloadTexture(own);
}

TEST_F(CanvasCaptureTest, ADrawingThatFailsLeavesTheTextureAndTheNextWorks) {
  paint(BLUE);
  capture->begin(target);
  try {
    dot_at(10, 10)();
    throw std::runtime_error("applet failed");
  } catch (const std::exception&) {
    capture->abandon();
  }
  EXPECT_TRUE(same(at(10, 10), BLUE));
  EXPECT_EQ(run(dot_at(10, 10), 0).result, Result::drawn);
  EXPECT_TRUE(same(at(10, 10), RED));
}

// Through the toolkit: a scene begun with raylib's plain BeginMode3D flushes the held-back
// batch, so the canvas is drawn straight from the next frame on, with a depth buffer: the
// near red cube hides the far blue one drawn after it.
TEST_F(CanvasCaptureTest, APlain3DSceneInACanvasIsDrawnWithDepth) {
  ImGui::CreateContext();
  ImGuiIO& io = ImGui::GetIO();
  io.IniFilename = nullptr;
  io.DisplaySize = {200, 200};
  io.DeltaTime = 1.0f / 60;
  io.Fonts->AddFontDefault();
  unsigned char* px = nullptr;
  int fw = 0, fh = 0;
  io.Fonts->GetTexDataAsAlpha8(&px, &fw, &fh);
  Services sv;
  sv.capture = capture.get();
  auto ui = std::make_unique<ImGuiUi>(sv);
  Camera3D cam{{0, 0, 6}, {0, 0, 0}, {0, 1, 0}, 45, CAMERA_PERSPECTIVE};
  auto scene = [&](const CanvasArea&) {
    ClearBackground(WHITE);
    ::BeginMode3D(cam);
    DrawCube({0, 0, 1}, 1, 1, 1, RED);
    DrawCube({0, 0, -1}, 3, 3, 0.5f, BLUE);
    ::EndMode3D();
  };
  ImTextureID shown{};
  bool asked_again = false;
  for (int n = 0; n < 3; ++n) {
    ImGui::NewFrame();
    ImGui::SetNextWindowPos({0, 0});
    ImGui::SetNextWindowSize({200, 200});
    ImGui::Begin("applet", nullptr, ImGuiWindowFlags_NoTitleBar);
    ui->begin_frame();
    ui->canvas({0, 0, kSize, kSize}, scene, "scene");
    ui->end_frame();
    asked_again = asked_again || ui->redraw_rate() > 0;
    ImGui::End();
    ImGui::Render();
    ImDrawData* data = ImGui::GetDrawData();
    for (int l = 0; l < data->CmdListsCount; ++l)
      for (const ImDrawCmd& c : data->CmdLists[l]->CmdBuffer)
        if (c.TextureId != io.Fonts->TexID) shown = c.TextureId;
  }
  EXPECT_TRUE(asked_again) << "the frame after the spill must come soon";
  ASSERT_NE(shown, ImTextureID{});
  unsigned id = static_cast<unsigned>(reinterpret_cast<uintptr_t>(shown));
  auto* pixels =
      static_cast<Color*>(rlReadTexturePixels(id, kSize, kSize, PIXELFORMAT_UNCOMPRESSED_R8G8B8A8));
  ASSERT_NE(pixels, nullptr);
  Color centre = pixels[(kSize / 2) * kSize + kSize / 2];
  EXPECT_TRUE(same(centre, RED)) << int(centre.r) << "," << int(centre.g) << "," << int(centre.b);
  MemFree(pixels);
  ui.reset();
  ImGui::DestroyContext();
}

}  // namespace
}  // namespace pellix::toolkit
