/*
 * Stands between canvas code and raylib's input calls. set_canvas_input stores one CanvasInput in
 * `current`, and the input functions answer from it, or from raylib where it brings no button or
 * key states of its own. This state is shared by all callers, so it must be set before drawing
 * code asks. BeginMode3D records that depth was wanted, until the next set_canvas_input clears the
 * mark.
 */
#include "pellix/rl.h"

#include <rlgl.h>

namespace pellix::rl {

namespace {
CanvasInput current;
bool depth_asked = false;
}  // namespace

void set_canvas_input(const CanvasInput& input) {
  current = input;
  depth_asked = false;
}

bool canvas_asked_depth() { return depth_asked; }

void BeginMode3D(Camera3D camera) {
  depth_asked = true;
  ::BeginMode3D(camera);
}

namespace {
// The arrays are read for buttons 0 to 2; higher ones still go to raylib.
bool given(int button) { return current.buttons_given && button >= 0 && button < 3; }
}  // namespace

bool IsMouseButtonPressed(int button) {
  if (given(button)) return current.pointer && current.pressed[button];
  return current.pointer && ::IsMouseButtonPressed(button);
}
bool IsMouseButtonDown(int button) {
  if (given(button)) return current.pointer && current.down[button];
  return current.pointer && ::IsMouseButtonDown(button);
}
bool IsMouseButtonReleased(int button) {
  if (given(button)) return current.pointer && current.released[button];
  return current.pointer && ::IsMouseButtonReleased(button);
}

Vector2 GetMousePosition() {
  Vector2 p = ::GetMousePosition();
  float s = current.scale > 0 ? current.scale : 1;
  // With origin 50 and scale 2, a pointer at 250 reads as 100.
  return {(p.x - current.origin_x) / s, (p.y - current.origin_y) / s};
}

float GetMouseWheelMove() { return current.pointer ? ::GetMouseWheelMove() : 0.0f; }
namespace {
bool known_key(int key) { return current.keys_given && key >= 0 && key < CanvasInput::kKeys; }
}  // namespace

bool IsKeyPressed(int key) {
  // Unlike the buttons, a key outside the array reads as not pressed once keys are given, with no
  // fallback to raylib.
  if (current.keys_given) return current.keys && known_key(key) && current.key_pressed[key];
  return current.keys && ::IsKeyPressed(key);
}
bool IsKeyPressedRepeat(int key) {
  if (current.keys_given) return current.keys && known_key(key) && current.key_repeated[key];
  return current.keys && ::IsKeyPressedRepeat(key);
}
bool IsKeyDown(int key) { return current.keys && ::IsKeyDown(key); }

RenderTexture2D LoadRenderTextureNoDepth(int width, int height) {
  RenderTexture2D t{};
  t.id = rlLoadFramebuffer();
  if (!t.id) return t;
  rlEnableFramebuffer(t.id);
  t.texture = {rlLoadTexture(nullptr, width, height, PIXELFORMAT_UNCOMPRESSED_R8G8B8A8, 1), width,
               height, 1, PIXELFORMAT_UNCOMPRESSED_R8G8B8A8};
  rlFramebufferAttach(t.id, t.texture.id, RL_ATTACHMENT_COLOR_CHANNEL0, RL_ATTACHMENT_TEXTURE2D, 0);
  bool ok = rlFramebufferComplete(t.id);
  rlDisableFramebuffer();
  if (!ok) {
    // Releases the texture along with the framebuffer; the id of 0 then tells the caller it
    // failed.
    UnloadRenderTexture(t);
    t = {};
  }
  return t;
}

}  // namespace pellix::rl
