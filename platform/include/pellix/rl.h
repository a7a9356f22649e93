// raylib inside a canvas. Drawing is raylib's own (call it as rl::DrawCircle or plainly);
// the input functions of rl:: see the pointer in the canvas's own coordinates and report
// nothing while the pointer is outside the canvas or a popup covers it.
//
// A drawing that starts with ClearBackground and then draws shapes and text in 2D costs no
// pixels in a frame where it comes out as it did in the last: the client tells from the
// drawing itself. Anything else (no clear, a 3D mode, a texture of its own) is drawn and
// its pixels are compared. Draw meshes and models between BeginMode3D and EndMode3D.
#pragma once

#include <raylib.h>

namespace pellix::rl {

using ::Camera3D;
using ::ClearBackground;
using ::Color;
using ::DrawCircle;
using ::DrawCircleLines;
using ::DrawCircleV;
using ::DrawCube;
using ::DrawCubeWires;
using ::DrawGrid;
using ::DrawLine;
using ::DrawLineEx;
using ::DrawLineV;
using ::DrawPixel;
using ::DrawPoly;
using ::DrawRectangle;
using ::DrawRectangleLines;
using ::DrawRectangleLinesEx;
using ::DrawRectangleRec;
using ::DrawRectangleRounded;
using ::DrawSphere;
using ::DrawSphereWires;
using ::DrawText;
using ::DrawTriangle;
using ::DrawTriangleFan;
using ::EndMode3D;
using ::Fade;
using ::GetFrameTime;
using ::GetTime;
using ::MeasureText;
using ::Rectangle;
using ::Vector2;
using ::Vector3;

// raylib's own; the canvas draws with a depth buffer from then on (a canvas drawn only in
// 2D has none). The client's canvases see a plain ::BeginMode3D too, a frame later.
void BeginMode3D(Camera3D camera);

// A render texture with no depth buffer, for pictures drawn in 2D (LoadRenderTexture gives
// one as large as the picture); id 0 when it cannot be made. Unload it as raylib's own.
RenderTexture2D LoadRenderTextureNoDepth(int width, int height);

bool IsMouseButtonPressed(int button);
bool IsMouseButtonDown(int button);
bool IsMouseButtonReleased(int button);
Vector2 GetMousePosition();
float GetMouseWheelMove();
bool IsKeyPressed(int key);
// Pressed again by the keyboard's own repeat while held.
bool IsKeyPressedRepeat(int key);
bool IsKeyDown(int key);

// Set by the client around each canvas's drawing.
struct CanvasInput {
  float origin_x = 0, origin_y = 0;  // the canvas's top left on the screen
  float scale = 1;                   // screen pixels per canvas unit
  bool pointer = false;              // the pointer is over the canvas, nothing covering it
  bool keys = false;                 // the canvas's window has the keyboard
  // The buttons (left, right, middle) as the client's input saw them this frame: a press
  // and release quicker than a frame still counts as a press.
  bool pressed[3] = {}, down[3] = {}, released[3] = {};
  bool buttons_given = false;  // unset: raylib's own state
  // The keys by raylib key code as the client's input saw them this frame: pressed (also
  // when let go again before the frame), and pressed again by the repeat of a held key. A
  // raylib repeat lasts one poll of the window, and the client polls more often than it
  // draws, so most of them never reach a canvas.
  static constexpr int kKeys = 512;
  bool key_pressed[kKeys] = {}, key_repeated[kKeys] = {};
  bool keys_given = false;  // unset: raylib's own state
};
void set_canvas_input(const CanvasInput& input);
// Whether the drawing began 3D (rl::BeginMode3D) since the last set_canvas_input.
bool canvas_asked_depth();

}  // namespace pellix::rl
