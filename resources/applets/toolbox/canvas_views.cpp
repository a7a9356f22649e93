// The Drawing and 3D pages: raylib drawing inside the toolkit's canvas, in the canvas's own
// coordinates. Input goes through rl:: so a press outside the canvas never lands here.
#include <cmath>
#include <numbers>

#include "pellix/rl.h"
#include "pellix/util.h"
#include "views.h"

namespace pellix::toolbox {

namespace rl = pellix::rl;
using pellix::Rect;

namespace {

constexpr int kGridStep = 20;
constexpr float kDotRadius = 6;
// In radians, so a full turn takes about 10.5 s.
constexpr double kTurnPerSecond = 0.6;
constexpr float kCameraRadius = 8;
constexpr float kCameraHeight = 5;

void draw_dots(const pellix::CanvasArea& area, std::vector<Dot>& dots) {
  int w = static_cast<int>(area.w), h = static_cast<int>(area.h);
  rl::ClearBackground(WHITE);
  for (int x = 0; x <= w; x += kGridStep) rl::DrawLine(x, 0, x, h, LIGHTGRAY);
  for (int y = 0; y <= h; y += kGridStep) rl::DrawLine(0, y, w, y, LIGHTGRAY);

  // The press is taken before the dots are drawn, so a new dot shows in the same frame.
  if (rl::IsMouseButtonPressed(MOUSE_BUTTON_LEFT)) {
    rl::Vector2 p = rl::GetMousePosition();
    add_dot(dots, {p.x, p.y});
  }
  for (size_t i = 0; i < dots.size(); ++i) {
    // add_dot() appends and drops from the front, so the last entry is the newest and the only red
    // one.
    bool newest = i + 1 == dots.size();
    rl::DrawCircle(static_cast<int>(std::floor(dots[i].x)), static_cast<int>(std::floor(dots[i].y)),
                   kDotRadius, newest ? RED : DARKBLUE);
  }
  std::string count = pellix::util::format("%zu dots", dots.size());
  rl::DrawText(count.c_str(), 10, 10, 20, DARKGRAY);
}

void draw_scene(const pellix::CanvasArea& area, double& angle) {
  // The step follows the frame time, so the speed is the same at any frame rate. The fmod keeps
  // the angle below one turn, where it does not lose precision as the page stays open.
  angle = std::fmod(angle + rl::GetFrameTime() * kTurnPerSecond, 2 * std::numbers::pi);
  rl::Camera3D camera{};
  // The camera circles the vertical axis at a fixed height, looking at the origin: at angle 0 it
  // stands at (8, 5, 0), a quarter turn later at (0, 5, 8).
  camera.position = {kCameraRadius * static_cast<float>(std::cos(angle)), kCameraHeight,
                     kCameraRadius * static_cast<float>(std::sin(angle))};
  camera.target = {0, 0, 0};
  camera.up = {0, 1, 0};
  camera.fovy = 45;
  camera.projection = CAMERA_PERSPECTIVE;

  rl::ClearBackground(SKYBLUE);
  rl::BeginMode3D(camera);
  rl::DrawGrid(10, 1.0f);
  // The centre is given, not a corner: a cube 2 high centred at y = 1 rests on the grid at y = 0,
  // as does the sphere with its radius of 0.5.
  rl::DrawCube({0, 1, 0}, 2, 2, 2, MAROON);
  rl::DrawCubeWires({0, 1, 0}, 2, 2, 2, BLACK);
  rl::DrawSphere({3, 0.5f, 0}, 0.5f, GOLD);
  rl::EndMode3D();
  constexpr int kSize = 16;
  // Drawn after EndMode3D, so its position is in canvas pixels and not in the scene.
  rl::DrawText("BeginMode3D / EndMode3D inside ui.canvas", 10,
               static_cast<int>(area.h) - kSize - 10, kSize, DARKGRAY);
}

}  // namespace

void drawing_page(pellix::Ui& ui, Rect area, Held& held) {
  constexpr const char* kHint =
      "Click to drop a dot. The canvas is raw raylib: anything raylib draws, it draws.";
  float hint_h = ui.hint({area.x, area.y, area.w, ui.wrapped_height(kHint, area.w)}, kHint);
  float top = area.y + hint_h + ui.gap();
  Rect canvas{area.x, top, area.w, area.bottom() - top};
  // In a low window the wrapped hint can use up the whole area, which leaves the canvas a height
  // of zero or less.
  if (canvas.w < 1 || canvas.h < 1) return;
  ui.canvas(
      canvas, [&](const pellix::CanvasArea& c) { draw_dots(c, held.dots); }, "dots");
}

void scene_page(pellix::Ui& ui, Rect area, Held& held) {
  ui.redraw(30);
  if (area.w < 1 || area.h < 1) return;
  ui.canvas(
      area, [&](const pellix::CanvasArea& c) { draw_scene(c, held.angle); }, "scene");
}

}  // namespace pellix::toolbox
