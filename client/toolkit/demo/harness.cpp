/*
 * Runs Dear ImGui on a plain raylib window: input is copied from raylib into ImGui's IO, and
 * ImGui's triangles are replayed through rlgl. Frames go begin_frame(), widgets, end_frame(), with
 * the constructor having prepared the fonts and their texture. ImGui's context and raylib's window
 * are both global, so one Harness at a time can exist.
 */
#include "harness.h"

#include <raylib.h>
#include <rlgl.h>

#include <cstdint>
#include <stdexcept>

#include "pellix/toolkit/theme.h"

namespace pellix::toolkit::demo {

namespace {

// Inclusive first and last code points in pairs, ended by 0. ImGui keeps this pointer until the
// atlas is built, so the array has to be static.
const ImWchar kRanges[] = {0x0020, 0x024F, 0x2000, 0x206F, 0x2190, 0x21FF,
                           0x2200, 0x22FF, 0x25A0, 0x25FF, 0};

ImFont* load(const char* path, float size) {
  ImFontConfig cfg;
  cfg.OversampleH = 2;
  cfg.OversampleV = 1;
  ImFont* f = ImGui::GetIO().Fonts->AddFontFromFileTTF(path, size, &cfg, kRanges);
  if (!f) throw std::runtime_error(std::string("cannot load font ") + path);
  return f;
}

// ImGui key and raylib key. The raylib code also indexes io.KeysDown, so it must stay below that
// array's 512 entries. The letters serve shortcuts such as Ctrl+C; typed text arrives as
// characters instead.
const int kKeys[][2] = {
    {ImGuiKey_Tab, KEY_TAB},         {ImGuiKey_LeftArrow, KEY_LEFT},
    {ImGuiKey_RightArrow, KEY_RIGHT}, {ImGuiKey_UpArrow, KEY_UP},
    {ImGuiKey_DownArrow, KEY_DOWN},  {ImGuiKey_PageUp, KEY_PAGE_UP},
    {ImGuiKey_PageDown, KEY_PAGE_DOWN}, {ImGuiKey_Home, KEY_HOME},
    {ImGuiKey_End, KEY_END},         {ImGuiKey_Delete, KEY_DELETE},
    {ImGuiKey_Backspace, KEY_BACKSPACE}, {ImGuiKey_Enter, KEY_ENTER},
    {ImGuiKey_Escape, KEY_ESCAPE},   {ImGuiKey_A, KEY_A},
    {ImGuiKey_C, KEY_C},             {ImGuiKey_V, KEY_V},
    {ImGuiKey_X, KEY_X},             {ImGuiKey_Y, KEY_Y},
    {ImGuiKey_Z, KEY_Z},
};

}  // namespace

Harness::Harness(int w, int h, const char* title) {
  SetTraceLogLevel(LOG_WARNING);
  // Flags take effect when the window is created, so they come before InitWindow.
  SetConfigFlags(FLAG_WINDOW_RESIZABLE | FLAG_MSAA_4X_HINT);
  InitWindow(w, h, title);
  SetTargetFPS(60);
  ImGui::CreateContext();
  ImGuiIO& io = ImGui::GetIO();
  // Null stops ImGui from writing window positions to an ini file.
  io.IniFilename = nullptr;
  configure_io(io);
  for (auto& k : kKeys) io.KeyMap[k[0]] = k[1];
  io.SetClipboardTextFn = [](void*, const char* t) { SetClipboardText(t); };
  io.GetClipboardTextFn = [](void*) { return GetClipboardText(); };
  const char* dir = "/usr/share/fonts/truetype/dejavu/";
  faces_.regular = load((std::string(dir) + "DejaVuSans.ttf").c_str(), 15);
  faces_.bold = load((std::string(dir) + "DejaVuSans-Bold.ttf").c_str(), 15);
  faces_.heading = load((std::string(dir) + "DejaVuSans-Bold.ttf").c_str(), 18);
  faces_.mono = load((std::string(dir) + "DejaVuSansMono.ttf").c_str(), 14);
  unsigned char* pixels = nullptr;
  int tw = 0, th = 0;
  // Builds the atlas from the fonts added so far, so all loads come before it. The pixels stay
  // owned by the atlas: img merely borrows them and must not be unloaded.
  io.Fonts->GetTexDataAsRGBA32(&pixels, &tw, &th);
  Image img{pixels, tw, th, 1, PIXELFORMAT_UNCOMPRESSED_R8G8B8A8};
  Texture2D tex = LoadTextureFromImage(img);
  SetTextureFilter(tex, TEXTURE_FILTER_BILINEAR);
  atlas_ = tex.id;
  // The GL texture id travels as ImGui's opaque texture handle; end_frame() casts it back.
  io.Fonts->SetTexID(reinterpret_cast<ImTextureID>(static_cast<uintptr_t>(tex.id)));
  apply_theme(ImGui::GetStyle(), 1);
}

Harness::~Harness() {
  ImGui::DestroyContext();
  // Needs the GL context, which goes away with the window.
  rlUnloadTexture(atlas_);
  CloseWindow();
}

bool Harness::should_close() const { return WindowShouldClose(); }

void Harness::begin_frame() {
  ImGuiIO& io = ImGui::GetIO();
  io.DisplaySize = {static_cast<float>(GetScreenWidth()), static_cast<float>(GetScreenHeight())};
  // ImGui asserts on a zero time step after its first frame, and GetFrameTime can return 0.
  io.DeltaTime = std::max(GetFrameTime(), 1.0f / 1000);
  Vector2 m = GetMousePosition();
  io.MousePos = {m.x, m.y};
  io.MouseDown[0] = IsMouseButtonDown(MOUSE_BUTTON_LEFT);
  io.MouseDown[1] = IsMouseButtonDown(MOUSE_BUTTON_RIGHT);
  io.MouseDown[2] = IsMouseButtonDown(MOUSE_BUTTON_MIDDLE);
  io.MouseWheel += GetMouseWheelMove();
  for (auto& k : kKeys) io.KeysDown[k[1]] = IsKeyDown(k[1]);
  io.KeyCtrl = IsKeyDown(KEY_LEFT_CONTROL) || IsKeyDown(KEY_RIGHT_CONTROL);
  io.KeyShift = IsKeyDown(KEY_LEFT_SHIFT) || IsKeyDown(KEY_RIGHT_SHIFT);
  io.KeyAlt = IsKeyDown(KEY_LEFT_ALT) || IsKeyDown(KEY_RIGHT_ALT);
  // Several characters may queue up in one frame; 0 marks the end of the queue.
  for (int c = GetCharPressed(); c; c = GetCharPressed()) io.AddInputCharacter(c);
  BeginDrawing();
  ClearBackground({228, 232, 237, 255});
  ImGui::NewFrame();
}

bool Harness::end_frame(const std::string& screenshot) {
  ImGui::Render();
  ImDrawData* data = ImGui::GetDrawData();
  rlDrawRenderBatchActive();
  // ImGui's triangles do not keep one winding, so culling would drop some.
  rlDisableBackfaceCulling();
  for (int n = 0; n < data->CmdListsCount; ++n) {
    const ImDrawList* list = data->CmdLists[n];
    for (const ImDrawCmd& cmd : list->CmdBuffer) {
      if (cmd.UserCallback) continue;
      ImVec4 c = cmd.ClipRect;
      // ClipRect holds two corners, the scissor wants a size: {10, 20, 110, 70} becomes 10, 20,
      // 100, 50.
      BeginScissorMode(static_cast<int>(c.x), static_cast<int>(c.y),
                       static_cast<int>(c.z - c.x), static_cast<int>(c.w - c.y));
      rlSetTexture(static_cast<unsigned>(reinterpret_cast<uintptr_t>(cmd.TextureId)));
      rlBegin(RL_TRIANGLES);
      for (unsigned i = 0; i + 2 < cmd.ElemCount + 0; i += 3) {
        // Draws the batch early when three more vertices do not fit, so no triangle is split.
        rlCheckRenderBatchLimit(3);
        for (unsigned k = 0; k < 3; ++k) {
          const ImDrawVert& v = list->VtxBuffer[cmd.VtxOffset + list->IdxBuffer[cmd.IdxOffset + i + k]];
          // Red is in the lowest byte: 0xFF2010A0 gives red A0, green 10, blue 20, alpha FF.
          rlColor4ub(v.col & 0xff, (v.col >> 8) & 0xff, (v.col >> 16) & 0xff, v.col >> 24);
          rlTexCoord2f(v.uv.x, v.uv.y);
          rlVertex2f(v.pos.x, v.pos.y);
        }
      }
      rlEnd();
      // Drawn while this command's clip is still set.
      rlDrawRenderBatchActive();
      EndScissorMode();
    }
  }
  rlSetTexture(0);
  rlEnableBackfaceCulling();
  bool ok = true;
  if (!screenshot.empty()) {
    // The picture is read from the framebuffer, so queued drawing has to land there first, and
    // before EndDrawing swaps the buffers.
    rlDrawRenderBatchActive();
    Image shot = LoadImageFromScreen();
    ok = ExportImage(shot, screenshot.c_str());
    UnloadImage(shot);
  }
  EndDrawing();
  return ok;
}

}  // namespace pellix::toolkit::demo
