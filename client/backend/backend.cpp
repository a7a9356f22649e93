#include "backend/backend.h"

#include <dlfcn.h>
#include <fontconfig/fontconfig.h>
#include <imgui_internal.h>
#include <rlgl.h>
#include <xxhash.h>

#include <algorithm>
#include <cfloat>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <stdexcept>
#include <thread>
#include <vector>

#include "backend/event_wait.h"
#include "backend/frame_damage.h"
#include "backend/partial_present.h"
#include "pellix/rl.h"

namespace pellix::client {

struct Backend::Waiter {
  EventWait events;
};

namespace {

// The Unicode ranges every face holds (pairs, zero-terminated, as ImGui wants them).
constexpr ImWchar kRanges[] = {
    0x0020, 0x00FF,  // Basic Latin, Latin-1 Supplement (the middle dot)
    0x0100, 0x017F,  // Latin Extended-A
    0x0180, 0x024F,  // Latin Extended-B
    0x2000, 0x206F,  // General Punctuation (dashes, quotes, the ellipsis)
    0x20AC, 0x20AC,  // the euro sign
    0x2190, 0x21FF,  // Arrows
    0x2212, 0x2212,  // minus
    0x2260, 0x2265,  // not equal, less or equal, greater or equal
    0x25A0, 0x25FF,  // Geometric Shapes (triangles, circles)
    0x2713, 0x2717,  // check and cross marks
    0,
};

// raylib keeps only the state of a button after each poll, so a press and its release in
// one poll (a fast click, a touchpad tap) would vanish. RGFW's own callback sees every press.
bool* press_sink = nullptr;  // the backend's pressed_buttons_, while it lives
using ButtonFn = void (*)(void* window, uint8_t button, uint8_t pressed);
using SetButtonFn = ButtonFn (*)(ButtonFn);
ButtonFn chained_button = nullptr;

void on_button(void* window, uint8_t button, uint8_t pressed) {
  // RGFW numbers left, middle, right; raylib left, right, middle.
  int b = button == 0 ? 0 : button == 1 ? 2 : button == 2 ? 1 : button;
  if (pressed && press_sink && b >= 0 && b < 5) press_sink[b] = true;
  if (chained_button) chained_button(window, button, pressed);
}

void watch_buttons(bool* sink) {
  press_sink = sink;
  auto set = reinterpret_cast<SetButtonFn>(dlsym(RTLD_DEFAULT, "RGFW_setMouseButtonCallback"));
  if (set && sink) {
    ButtonFn old = set(on_button);
    if (old != on_button) chained_button = old;
  }
}

// The same for a chord pressed and let go within one poll (Ctrl+A typed quickly): raylib
// keeps no trace of the modifier by then. RGFW's key callback sees every press and release
// in order; it tells which modifiers, pressed in this batch, were held at each other press.
Backend::Chords* chord_sink = nullptr;  // the backend's chords_, while it lives
ModifierKeys modifier_keys;
using KeyFn = void (*)(void* window, uint8_t key, uint8_t mods, uint8_t repeat, uint8_t pressed);
using SetKeyFn = KeyFn (*)(KeyFn);
KeyFn chained_key = nullptr;

uint8_t modifier_of(uint8_t key) {
  const ModifierKeys& m = modifier_keys;
  auto is = [key](const uint8_t(&codes)[2]) { return key && (key == codes[0] || key == codes[1]); };
  if (is(m.control)) return Backend::kControl;
  if (is(m.shift)) return Backend::kShift;
  if (is(m.alt)) return Backend::kAlt;
  if (is(m.super)) return Backend::kSuper;
  return 0;
}

void on_key(void* window, uint8_t key, uint8_t mods, uint8_t repeat, uint8_t pressed) {
  if (chord_sink) {
    uint8_t mod = modifier_of(key);
    if (mod && pressed) chord_sink->down |= mod;
    if (mod && !pressed) chord_sink->down &= static_cast<uint8_t>(~mod);
    if (!mod && pressed) chord_sink->held |= chord_sink->down;
  }
  if (chained_key) chained_key(window, key, mods, repeat, pressed);
}

void watch_keys(Backend::Chords* sink) {
  chord_sink = sink;
  modifier_keys = rgfw_modifier_keys();
  auto set = reinterpret_cast<SetKeyFn>(dlsym(RTLD_DEFAULT, "RGFW_setKeyCallback"));
  if (set && sink) {
    KeyFn old = set(on_key);
    if (old != on_key) chained_key = old;
  }
}

// RGFW tells of an Expose (the window uncovered, its pixels lost) through its refresh callback
// alone; raylib ignores it.
bool* expose_sink = nullptr;  // the backend's exposed_, while it lives
using RefreshFn = void (*)(void* window);
using SetRefreshFn = RefreshFn (*)(RefreshFn);
RefreshFn chained_refresh = nullptr;

void on_refresh(void* window) {
  if (expose_sink) *expose_sink = true;
  if (chained_refresh) chained_refresh(window);
}

void watch_exposes(bool* sink) {
  expose_sink = sink;
  auto set = reinterpret_cast<SetRefreshFn>(dlsym(RTLD_DEFAULT, "RGFW_setWindowRefreshCallback"));
  if (set && sink) {
    RefreshFn old = set(on_refresh);
    if (old != on_refresh) chained_refresh = old;
  }
}

const char* clipboard_get(void*) { return GetClipboardText(); }
void clipboard_set(void*, const char* text) { SetClipboardText(text); }

// ImGui's keys by raylib key code; KeysDown is indexed by raylib codes.
void map_keys(ImGuiIO& io) {
  io.KeyMap[ImGuiKey_Tab] = KEY_TAB;
  io.KeyMap[ImGuiKey_LeftArrow] = KEY_LEFT;
  io.KeyMap[ImGuiKey_RightArrow] = KEY_RIGHT;
  io.KeyMap[ImGuiKey_UpArrow] = KEY_UP;
  io.KeyMap[ImGuiKey_DownArrow] = KEY_DOWN;
  io.KeyMap[ImGuiKey_PageUp] = KEY_PAGE_UP;
  io.KeyMap[ImGuiKey_PageDown] = KEY_PAGE_DOWN;
  io.KeyMap[ImGuiKey_Home] = KEY_HOME;
  io.KeyMap[ImGuiKey_End] = KEY_END;
  io.KeyMap[ImGuiKey_Insert] = KEY_INSERT;
  io.KeyMap[ImGuiKey_Delete] = KEY_DELETE;
  io.KeyMap[ImGuiKey_Backspace] = KEY_BACKSPACE;
  io.KeyMap[ImGuiKey_Space] = KEY_SPACE;
  io.KeyMap[ImGuiKey_Enter] = KEY_ENTER;
  io.KeyMap[ImGuiKey_Escape] = KEY_ESCAPE;
  io.KeyMap[ImGuiKey_KeyPadEnter] = KEY_KP_ENTER;
  io.KeyMap[ImGuiKey_A] = KEY_A;
  io.KeyMap[ImGuiKey_C] = KEY_C;
  io.KeyMap[ImGuiKey_V] = KEY_V;
  io.KeyMap[ImGuiKey_X] = KEY_X;
  io.KeyMap[ImGuiKey_Y] = KEY_Y;
  io.KeyMap[ImGuiKey_Z] = KEY_Z;
}

int raylib_cursor(ImGuiMouseCursor c) {
  switch (c) {
    case ImGuiMouseCursor_TextInput:
      return MOUSE_CURSOR_IBEAM;
    case ImGuiMouseCursor_ResizeAll:
      return MOUSE_CURSOR_RESIZE_ALL;
    case ImGuiMouseCursor_ResizeNS:
      return MOUSE_CURSOR_RESIZE_NS;
    case ImGuiMouseCursor_ResizeEW:
      return MOUSE_CURSOR_RESIZE_EW;
    case ImGuiMouseCursor_ResizeNESW:
      return MOUSE_CURSOR_RESIZE_NESW;
    case ImGuiMouseCursor_ResizeNWSE:
      return MOUSE_CURSOR_RESIZE_NWSE;
    case ImGuiMouseCursor_Hand:
      return MOUSE_CURSOR_POINTING_HAND;
    case ImGuiMouseCursor_NotAllowed:
      return MOUSE_CURSOR_NOT_ALLOWED;
    default:
      return MOUSE_CURSOR_DEFAULT;
  }
}

ImVec4 rgb(int hex, float a = 1.0f) {
  return ImVec4(((hex >> 16) & 0xff) / 255.0f, ((hex >> 8) & 0xff) / 255.0f, (hex & 0xff) / 255.0f,
                a);
}

bool is_file(const std::string& path) {
  std::error_code ec;
  return !path.empty() && std::filesystem::is_regular_file(path, ec);
}

}  // namespace

std::string find_font(const std::string& family, const std::string& debian_path) {
  std::string found;
  if (FcInit()) {
    FcPattern* pattern = FcNameParse(reinterpret_cast<const FcChar8*>(family.c_str()));
    if (pattern) {
      FcConfigSubstitute(nullptr, pattern, FcMatchPattern);
      FcDefaultSubstitute(pattern);
      FcResult result = FcResultNoMatch;
      FcPattern* match = FcFontMatch(nullptr, pattern, &result);
      FcChar8* file = nullptr;
      if (match && FcPatternGetString(match, FC_FILE, 0, &file) == FcResultMatch && file) {
        found = reinterpret_cast<const char*>(file);
      }
      if (match) FcPatternDestroy(match);
      FcPatternDestroy(pattern);
    }
  }
  // fontconfig answers with its nearest face when the family is missing: take it only
  // when it is the family asked for, else prefer the known path.
  std::string want = family.substr(0, family.find(':'));
  want.erase(std::remove(want.begin(), want.end(), ' '), want.end());
  if (is_file(found) && found.find(want) != std::string::npos) return found;
  if (is_file(debian_path)) return debian_path;
  return is_file(found) ? found : std::string();
}

Backend::Backend(const BackendOptions& options) {
  SetTraceLogLevel(LOG_WARNING);
  unsigned flags = 0;
  if (options.resizable) flags |= FLAG_WINDOW_RESIZABLE;
  SetConfigFlags(flags);
  InitWindow(options.width, options.height, options.title.c_str());
  SetExitKey(KEY_NULL);
  if (options.resizable) SetWindowMinSize(480, 320);
  // raylib's display exists only once the window is open.
  waiter_ = std::make_unique<Waiter>();
  watch_buttons(pressed_buttons_);
  watch_exposes(&exposed_);
  watch_keys(&chords_);
  present_ = std::make_unique<PartialPresent>();

  scale_ = options.scale;
  if (scale_ <= 0) {
    Vector2 dpi = GetWindowScaleDPI();
    scale_ = dpi.x >= 1.25f ? dpi.x : 1.0f;
  }
  scale_ = std::clamp(scale_, 0.5f, 4.0f);

  IMGUI_CHECKVERSION();
  ImGui::CreateContext();
  ImGuiIO& io = ImGui::GetIO();
  io.IniFilename = nullptr;  // the program keeps window places itself
  io.LogFilename = nullptr;
  io.BackendPlatformName = "pellix_raylib";
  io.BackendRendererName = "pellix_rlgl";
  io.BackendFlags |= ImGuiBackendFlags_HasMouseCursors;
  io.ConfigInputTextCursorBlink = false;  // a blinking caret would keep an idle window busy
  io.GetClipboardTextFn = clipboard_get;
  io.SetClipboardTextFn = clipboard_set;
  map_keys(io);

  apply_style();
  load_fonts(options);
  last_time_ = GetTime();
  last_w_ = GetScreenWidth();
  last_h_ = GetScreenHeight();
  input_pending_ = true;
}

Backend::~Backend() {
  press_sink = nullptr;
  expose_sink = nullptr;
  chord_sink = nullptr;
  if (atlas_.id) UnloadTexture(atlas_);
  if (frame_.id) UnloadRenderTexture(frame_);
  ImGui::DestroyContext();
  waiter_.reset();
  CloseWindow();
}

void Backend::load_fonts(const BackendOptions& options) {
  ImGuiIO& io = ImGui::GetIO();
  std::string regular =
      is_file(options.font)
          ? options.font
          : find_font("DejaVu Sans", "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf");
  std::string bold =
      is_file(options.bold_font)
          ? options.bold_font
          : find_font("DejaVu Sans:bold", "/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf");
  std::string mono =
      is_file(options.mono_font)
          ? options.mono_font
          : find_font("DejaVu Sans Mono", "/usr/share/fonts/truetype/dejavu/DejaVuSansMono.ttf");
  // Nothing else asks fontconfig: let go of its configuration and caches.
  FcFini();
  if (!options.font.empty() && !is_file(options.font)) {
    std::fprintf(stderr, "pellix: font %s not found, using %s\n", options.font.c_str(),
                 regular.c_str());
  }
  fonts_.size = std::round(15.0f * scale_);
  fonts_.heading_size = std::round(18.0f * scale_);
  fonts_.mono_size = std::round(14.0f * scale_);

  ImFontConfig config;
  config.OversampleH = 2;
  config.OversampleV = 1;
  auto add = [&](const std::string& path, float size) -> ImFont* {
    if (path.empty()) return nullptr;
    return io.Fonts->AddFontFromFileTTF(path.c_str(), size, &config, kRanges);
  };
  fonts_.regular = add(regular, fonts_.size);
  if (!fonts_.regular) {
    std::fprintf(stderr, "pellix: no DejaVu Sans found; using the built-in font\n");
    ImFontConfig fallback;
    fallback.SizePixels = 13.0f * scale_;
    fonts_.regular = io.Fonts->AddFontDefault(&fallback);
  }
  fonts_.bold = add(bold, fonts_.size);
  fonts_.heading = add(bold, fonts_.heading_size);
  fonts_.mono = add(mono, fonts_.mono_size);
  if (!fonts_.bold) fonts_.bold = fonts_.regular;
  if (!fonts_.heading) fonts_.heading = fonts_.bold;
  if (!fonts_.mono) fonts_.mono = fonts_.regular;
  io.FontDefault = fonts_.regular;

  // The atlas is only as tall as its glyphs, and white with the glyphs' coverage as alpha:
  // two bytes a pixel instead of four, and no rows of nothing up to a power of two.
  io.Fonts->Flags |= ImFontAtlasFlags_NoPowerOfTwoHeight;
  unsigned char* alpha = nullptr;
  int w = 0, h = 0;
  io.Fonts->GetTexDataAsAlpha8(&alpha, &w, &h);
  std::vector<unsigned char> gray_alpha(static_cast<size_t>(w) * static_cast<size_t>(h) * 2, 255);
  for (size_t i = 0; i < gray_alpha.size() / 2; ++i) gray_alpha[2 * i + 1] = alpha[i];
  Image image{gray_alpha.data(), w, h, 1, PIXELFORMAT_UNCOMPRESSED_GRAY_ALPHA};
  atlas_ = LoadTextureFromImage(image);
  SetTextureFilter(atlas_, TEXTURE_FILTER_BILINEAR);
  io.Fonts->SetTexID(texture_id(atlas_));
  // The glyphs are baked and the atlas is never built again: the font files and the pixels
  // need not stay in memory.
  io.Fonts->ClearTexData();
  io.Fonts->ClearInputData();
}

void Backend::apply_style() {
  ImGuiStyle& style = ImGui::GetStyle();
  ImGui::StyleColorsDark(&style);
  style.WindowPadding = ImVec2(10, 10);
  style.FramePadding = ImVec2(8, 5);
  style.ItemSpacing = ImVec2(8, 6);
  style.ItemInnerSpacing = ImVec2(6, 4);
  style.ScrollbarSize = 14;
  style.GrabMinSize = 12;
  style.WindowRounding = 6;
  style.ChildRounding = 4;
  style.FrameRounding = 4;
  style.PopupRounding = 4;
  style.ScrollbarRounding = 6;
  style.GrabRounding = 4;
  style.TabRounding = 4;
  style.WindowBorderSize = 1;
  style.FrameBorderSize = 0;
  style.PopupBorderSize = 1;
  style.WindowTitleAlign = ImVec2(0.0f, 0.5f);
  style.WindowMenuButtonPosition = ImGuiDir_None;

  ImVec4* c = style.Colors;
  c[ImGuiCol_Text] = rgb(0xe6e9ee);
  c[ImGuiCol_TextDisabled] = rgb(0x7d8590);
  c[ImGuiCol_WindowBg] = rgb(0x1f2329);
  c[ImGuiCol_ChildBg] = rgb(0x1f2329, 0.0f);
  c[ImGuiCol_PopupBg] = rgb(0x262b33, 0.98f);
  c[ImGuiCol_Border] = rgb(0x3a414b);
  c[ImGuiCol_BorderShadow] = rgb(0x000000, 0.0f);
  c[ImGuiCol_FrameBg] = rgb(0x2b313a);
  c[ImGuiCol_FrameBgHovered] = rgb(0x343c47);
  c[ImGuiCol_FrameBgActive] = rgb(0x3b4552);
  c[ImGuiCol_TitleBg] = rgb(0x272c34);
  c[ImGuiCol_TitleBgActive] = rgb(0x2f3a4a);
  c[ImGuiCol_TitleBgCollapsed] = rgb(0x272c34, 0.85f);
  c[ImGuiCol_MenuBarBg] = rgb(0x272c34);
  c[ImGuiCol_ScrollbarBg] = rgb(0x1f2329, 0.0f);
  c[ImGuiCol_ScrollbarGrab] = rgb(0x444c57);
  c[ImGuiCol_ScrollbarGrabHovered] = rgb(0x545e6b);
  c[ImGuiCol_ScrollbarGrabActive] = rgb(0x626d7b);
  c[ImGuiCol_CheckMark] = rgb(0x6cb6ff);
  c[ImGuiCol_SliderGrab] = rgb(0x4d8fd6);
  c[ImGuiCol_SliderGrabActive] = rgb(0x6cb6ff);
  c[ImGuiCol_Button] = rgb(0x343c47);
  c[ImGuiCol_ButtonHovered] = rgb(0x3f4a58);
  c[ImGuiCol_ButtonActive] = rgb(0x2f6fb3);
  c[ImGuiCol_Header] = rgb(0x2f3a4a);
  c[ImGuiCol_HeaderHovered] = rgb(0x36475c);
  c[ImGuiCol_HeaderActive] = rgb(0x2f6fb3);
  c[ImGuiCol_Separator] = rgb(0x3a414b);
  c[ImGuiCol_SeparatorHovered] = rgb(0x4d8fd6);
  c[ImGuiCol_SeparatorActive] = rgb(0x6cb6ff);
  c[ImGuiCol_ResizeGrip] = rgb(0x4d8fd6, 0.20f);
  c[ImGuiCol_ResizeGripHovered] = rgb(0x4d8fd6, 0.60f);
  c[ImGuiCol_ResizeGripActive] = rgb(0x6cb6ff, 0.90f);
  c[ImGuiCol_Tab] = rgb(0x2b313a);
  c[ImGuiCol_TabHovered] = rgb(0x3f4a58);
  c[ImGuiCol_TabActive] = rgb(0x2f5a8a);
  c[ImGuiCol_TabUnfocused] = rgb(0x2b313a);
  c[ImGuiCol_TabUnfocusedActive] = rgb(0x2f3a4a);
  c[ImGuiCol_PlotHistogram] = rgb(0x4d8fd6);
  c[ImGuiCol_PlotHistogramHovered] = rgb(0x6cb6ff);
  c[ImGuiCol_TableHeaderBg] = rgb(0x2b313a);
  c[ImGuiCol_TableBorderStrong] = rgb(0x3a414b);
  c[ImGuiCol_TableBorderLight] = rgb(0x30363f);
  c[ImGuiCol_TableRowBg] = rgb(0x000000, 0.0f);
  c[ImGuiCol_TableRowBgAlt] = rgb(0xffffff, 0.03f);
  c[ImGuiCol_TextSelectedBg] = rgb(0x2f6fb3, 0.55f);
  c[ImGuiCol_NavHighlight] = rgb(0x6cb6ff);
  c[ImGuiCol_ModalWindowDimBg] = rgb(0x0c0e11, 0.55f);
  style.ScaleAllSizes(scale_);
}

bool Backend::should_close() const { return WindowShouldClose(); }
bool Backend::minimized() const { return IsWindowMinimized(); }
int Backend::width() const { return GetScreenWidth(); }
int Backend::height() const { return GetScreenHeight(); }

// A window that appeared this frame is hidden while ImGui measures it (tooltips, popups,
// windows sized to their content): it shows only on a frame still to come.
bool Backend::settling() const {
  for (ImGuiWindow* w : GImGui->Windows) {
    if (!w->Active) continue;
    if (w->HiddenFramesCanSkipItems > 0 || w->HiddenFramesCannotSkipItems > 0 ||
        w->AutoFitFramesX > 0 || w->AutoFitFramesY > 0) {
      return true;
    }
  }
  return false;
}

int Backend::refresh_rate() const { return GetMonitorRefreshRate(GetCurrentMonitor()); }

ImTextureID Backend::fresh_texture(const Texture2D& texture, uint64_t pixels) {
  fresh_.push_back({texture, pixels});
  if (pixels) known_pixels_[texture.id] = pixels;
  return texture_id(texture);
}

uint64_t Backend::texture_pixels(ImTextureID id) {
  for (auto& [t, hash] : fresh_) {
    if (texture_id(t) != id) continue;
    if (hash) return hash;
    hash = read_pixels(t);
    known_pixels_[t.id] = hash;
    return hash;
  }
  // Not drawn this frame: what it held when it last was (a canvas kept as it was), or
  // nothing that changes (the font atlas).
  auto known = known_pixels_.find(static_cast<unsigned>(reinterpret_cast<uintptr_t>(id)));
  return known == known_pixels_.end() ? 0 : known->second;
}

uint64_t Backend::read_pixels(const Texture2D& t) {
  void* pixels = rlReadTexturePixels(t.id, t.width, t.height, t.format);
  if (!pixels) return 2 * ++unreadable_ + 1;  // cannot be compared: unlike any other
  size_t size = static_cast<size_t>(GetPixelDataSize(t.width, t.height, t.format));
  uint64_t hash = XXH3_64bits(pixels, size) | 1;
  MemFree(pixels);
  return hash;
}

bool Backend::input_held() const {
  for (int b = 0; b < 3; ++b) {
    if (IsMouseButtonDown(b)) return true;
  }
  for (int k = 32; k < kKeys; ++k) {
    if (k == KEY_LEFT_SHIFT || k == KEY_RIGHT_SHIFT || k == KEY_LEFT_CONTROL ||
        k == KEY_RIGHT_CONTROL || k == KEY_LEFT_ALT || k == KEY_RIGHT_ALT || k == KEY_LEFT_SUPER ||
        k == KEY_RIGHT_SUPER) {
      continue;
    }
    if (IsKeyDown(k)) return true;
  }
  return false;
}

// Takes what raylib's last poll saw, so that presses shorter than a frame still reach ImGui
// and several polls between two frames lose nothing.
void Backend::gather_input() {
  Vector2 m = GetMousePosition();
  if (m.x != last_mx_ || m.y != last_my_) input_pending_ = true;
  last_mx_ = m.x;
  last_my_ = m.y;
  Vector2 wheel = GetMouseWheelMoveV();
  if (wheel.x != 0 || wheel.y != 0) {
    wheel_x_ += wheel.x;
    wheel_y_ += wheel.y;
    input_pending_ = true;
  }
  for (int b = 0; b < 5; ++b) {
    if (IsMouseButtonPressed(b)) pressed_buttons_[b] = true;
    if (pressed_buttons_[b] || IsMouseButtonReleased(b)) input_pending_ = true;
  }
  for (int k = GetKeyPressed(); k != 0; k = GetKeyPressed()) {
    if (k > 0 && k < kKeys) pressed_keys_[k] = true;
    input_pending_ = true;
  }
  for (int k = 32; k < kKeys; ++k) {
    if (IsKeyReleased(k)) input_pending_ = true;
  }
  for (int ch = GetCharPressed(); ch != 0; ch = GetCharPressed()) {
    chars_.push_back(static_cast<char32_t>(ch));
    input_pending_ = true;
  }
  if (GetScreenWidth() != last_w_ || GetScreenHeight() != last_h_ || IsWindowResized()) {
    last_w_ = GetScreenWidth();
    last_h_ = GetScreenHeight();
    input_pending_ = true;
    repaint_ = true;
  }
  bool minimized = IsWindowMinimized();
  if (was_minimized_ && !minimized) {
    input_pending_ = true;
    repaint_ = true;  // the window system may not have kept its pixels
  }
  was_minimized_ = minimized;
  if (exposed_) {
    exposed_ = false;
    // The window system lost what was shown: the kept picture goes up again as it is.
    if (!repaint_ && shown_w_ == last_w_ && shown_h_ == last_h_) show({whole()});
  }
}

void Backend::feed_input() {
  ImGuiIO& io = ImGui::GetIO();
  io.DisplaySize =
      ImVec2(static_cast<float>(GetScreenWidth()), static_cast<float>(GetScreenHeight()));
  io.DisplayFramebufferScale = ImVec2(1, 1);
  double now = GetTime();
  io.DeltaTime = static_cast<float>(std::max(now - last_time_, 1e-4));
  last_time_ = now;

  bool has_focus = IsWindowFocused();
  if (has_focus != focused_) io.AddFocusEvent(has_focus);
  focused_ = has_focus;

  bool any_down = false;
  bool followup = false;
  for (int b = 0; b < 5; ++b) {
    bool down = IsMouseButtonDown(b);
    io.MouseDown[b] = down || pressed_buttons_[b];
    followup |= pressed_buttons_[b] && !down;
    any_down |= down;
    pressed_buttons_[b] = false;
  }
  Vector2 m = GetMousePosition();
  if (IsCursorOnScreen() || any_down) {
    io.MousePos = ImVec2(m.x, m.y);
  } else {
    io.MousePos = ImVec2(-FLT_MAX, -FLT_MAX);
  }
  io.MouseWheel = wheel_y_;
  io.MouseWheelH = -wheel_x_;
  wheel_x_ = wheel_y_ = 0;

  for (int k = 0; k < kKeys; ++k) {
    bool down = k > 0 && IsKeyDown(k);
    io.KeysDown[k] = down || pressed_keys_[k];
    followup |= pressed_keys_[k] && !down;
    pressed_keys_[k] = false;
  }
  // A modifier let go before this frame still holds for the keys pressed with it.
  bool ctrl = IsKeyDown(KEY_LEFT_CONTROL) || IsKeyDown(KEY_RIGHT_CONTROL);
  bool shift = IsKeyDown(KEY_LEFT_SHIFT) || IsKeyDown(KEY_RIGHT_SHIFT);
  bool alt = IsKeyDown(KEY_LEFT_ALT) || IsKeyDown(KEY_RIGHT_ALT);
  bool super = IsKeyDown(KEY_LEFT_SUPER) || IsKeyDown(KEY_RIGHT_SUPER);
  io.KeyCtrl = ctrl || (chords_.held & kControl);
  io.KeyShift = shift || (chords_.held & kShift);
  io.KeyAlt = alt || (chords_.held & kAlt);
  io.KeySuper = super || (chords_.held & kSuper);
  // raylib has seen the same events by now: what it holds down is where the next batch starts.
  chords_.held = 0;
  chords_.down = static_cast<uint8_t>((ctrl ? kControl : 0) | (shift ? kShift : 0) |
                                      (alt ? kAlt : 0) | (super ? kSuper : 0));
  for (char32_t ch : chars_) io.AddInputCharacter(static_cast<unsigned>(ch));
  chars_.clear();
  // A press that was already released is let go on the next frame, so one must follow.
  input_pending_ = followup;
}

void Backend::begin_frame() {
  fresh_.clear();
  gather_input();
  feed_input();
  ImGui::NewFrame();
}

void Backend::update_cursor() {
  ImGuiIO& io = ImGui::GetIO();
  if (io.ConfigFlags & ImGuiConfigFlags_NoMouseCursorChange) return;
  int want = raylib_cursor(ImGui::GetMouseCursor());
  if (want != cursor_) {
    SetMouseCursor(want);
    cursor_ = want;
  }
}

void Backend::render(ImDrawData* data, const Damage& damage) {
  rlDrawRenderBatchActive();
  rlDisableBackfaceCulling();
  ImVec2 origin = data->DisplayPos;
  for (int n = 0; n < data->CmdListsCount; ++n) {
    const ImDrawList* list = data->CmdLists[n];
    const ImDrawVert* vtx = list->VtxBuffer.Data;
    const ImDrawIdx* idx = list->IdxBuffer.Data;
    for (const ImDrawCmd& cmd : list->CmdBuffer) {
      if (cmd.UserCallback) {
        if (cmd.UserCallback != ImDrawCallback_ResetRenderState) cmd.UserCallback(list, &cmd);
        continue;
      }
      float x0 = std::max(cmd.ClipRect.x - origin.x, damage.x0);
      float y0 = std::max(cmd.ClipRect.y - origin.y, damage.y0);
      float x1 = std::min(cmd.ClipRect.z - origin.x, damage.x1);
      float y1 = std::min(cmd.ClipRect.w - origin.y, damage.y1);
      if (x1 <= x0 || y1 <= y0) continue;
      BeginScissorMode(static_cast<int>(x0), static_cast<int>(y0), static_cast<int>(x1 - x0 + 0.5f),
                       static_cast<int>(y1 - y0 + 0.5f));
      rlSetTexture(static_cast<unsigned>(reinterpret_cast<uintptr_t>(cmd.TextureId)));
      rlBegin(RL_TRIANGLES);
      for (unsigned i = 0; i + 3 <= cmd.ElemCount; i += 3) {
        const ImDrawVert* corners[3];
        float lo_x = FLT_MAX, lo_y = FLT_MAX, hi_x = -FLT_MAX, hi_y = -FLT_MAX;
        for (unsigned k = 0; k < 3; ++k) {
          const ImDrawVert& v = vtx[cmd.VtxOffset + idx[cmd.IdxOffset + i + k]];
          corners[k] = &v;
          lo_x = std::min(lo_x, v.pos.x);
          lo_y = std::min(lo_y, v.pos.y);
          hi_x = std::max(hi_x, v.pos.x);
          hi_y = std::max(hi_y, v.pos.y);
        }
        // The scissor would drop it: rlgl and the rasterizer need not see it.
        if (hi_x - origin.x < x0 || lo_x - origin.x > x1 || hi_y - origin.y < y0 ||
            lo_y - origin.y > y1) {
          continue;
        }
        for (const ImDrawVert* v : corners) {
          rlColor4ub(v->col & 0xff, (v->col >> 8) & 0xff, (v->col >> 16) & 0xff,
                     (v->col >> 24) & 0xff);
          rlTexCoord2f(v->uv.x, v->uv.y);
          rlVertex2f(v->pos.x - origin.x, v->pos.y - origin.y);
        }
      }
      rlEnd();
      rlSetTexture(0);
      EndScissorMode();
    }
  }
  rlDrawRenderBatchActive();
  rlEnableBackfaceCulling();
}

Damage Backend::whole() const {
  return {0, 0, static_cast<float>(GetScreenWidth()), static_cast<float>(GetScreenHeight())};
}

// Rasterizes `parts` of the frame into the kept picture: the back buffer itself where it can
// be presented in parts, else frame_, a render texture as large as the window.
void Backend::paint(ImDrawData* data, const std::vector<Damage>& parts) {
  if (parts.empty()) return;
  const Color desk{24, 27, 32, 255};
  if (frame_.id) {
    BeginTextureMode(frame_);
  } else {
    BeginDrawing();
  }
  for (const Damage& part : parts) {
    if (part.empty()) continue;
    BeginScissorMode(static_cast<int>(part.x0), static_cast<int>(part.y0),
                     static_cast<int>(part.x1 - part.x0), static_cast<int>(part.y1 - part.y0));
    ClearBackground(desk);
    EndScissorMode();
    render(data, part);
  }
  if (frame_.id) EndTextureMode();
}

// Puts `parts` of the kept picture on the window. A swap shows the whole back buffer, so
// without partial presents the whole of frame_ is copied there first.
void Backend::show(const std::vector<Damage>& parts) {
  int w = GetScreenWidth(), h = GetScreenHeight();
  if (present_->available() && !frame_.id) {
    rlDrawRenderBatchActive();
    // The back buffer counts render pixels, which a high-density screen has more of.
    float sx = static_cast<float>(GetRenderWidth()) / static_cast<float>(std::max(w, 1));
    float sy = static_cast<float>(GetRenderHeight()) / static_cast<float>(std::max(h, 1));
    for (const Damage& part : parts) {
      int x0 = static_cast<int>(std::floor(part.x0 * sx)),
          y0 = static_cast<int>(std::floor(part.y0 * sy));
      int x1 = static_cast<int>(std::ceil(part.x1 * sx)),
          y1 = static_cast<int>(std::ceil(part.y1 * sy));
      present_->present(x0, y0, x1 - x0, y1 - y0, GetRenderHeight());
    }
  } else if (frame_.id) {
    BeginDrawing();
    // A plain copy: the texture's alpha is what blending left, not a coverage.
    rlDrawRenderBatchActive();
    rlDisableColorBlend();
    DrawTextureRec(frame_.texture, Rectangle{0, 0, static_cast<float>(w), -static_cast<float>(h)},
                   Vector2{0, 0}, WHITE);
    rlDrawRenderBatchActive();
    rlEnableColorBlend();
    SwapScreenBuffer();
  } else {
    rlDrawRenderBatchActive();
    SwapScreenBuffer();
  }
  shown_w_ = w;
  shown_h_ = h;
}

// Only the part of the frame that changed since it was last presented is rasterized and
// presented; a frame that changed nothing is neither.
Backend::FrameEnd Backend::end_frame(const std::string& screenshot_to) {
  ImGui::Render();
  update_cursor();
  ImDrawData* data = ImGui::GetDrawData();
  int w = GetScreenWidth(), h = GetScreenHeight();
  if (frame_.id && (frame_.texture.width != w || frame_.texture.height != h)) {
    UnloadRenderTexture(frame_);
    frame_ = {};
  }
  if (!present_->available() && !frame_.id && w > 0 && h > 0) {
    frame_ = rl::LoadRenderTextureNoDepth(w, h);  // ImGui needs no depth
    repaint_ = true;
  }
  if (repaint_) damage_.forget();
  repaint_ = false;
  Damage damage = damage_.compare(
      *data, [this](ImTextureID id) { return texture_pixels(id); }, opaque_covers(*data));
  std::vector<Damage> parts = damage_.parts();
  FrameEnd end;
  end.settling = settling();
  // A back buffer that is swapped whole and kept nowhere else is drawn whole.
  if (!damage.empty() && !present_->available() && !frame_.id) parts = {whole()};
  if (!damage.empty() || !screenshot_to.empty()) {
    end.presented = true;
    damage_.keep();
    paint(data, parts);
    if (!screenshot_to.empty()) {
      end.saved = save_picture(screenshot_to);
      parts = {whole()};
    }
    show(parts);
  }
  PollInputEvents();  // as EndDrawing would
  gather_input();
  return end;
}

bool Backend::save_picture(const std::string& path) {
  rlDrawRenderBatchActive();
  Image shot{};
  if (frame_.id) {
    shot = LoadImageFromTexture(frame_.texture);
    ImageFlipVertical(&shot);
  } else {
    shot = LoadImageFromScreen();
  }
  bool saved = shot.data && ExportImage(shot, path.c_str());
  UnloadImage(shot);
  return saved;
}

bool Backend::wait(double seconds) {
  if (input_pending_) {
    // What came waits for its frame: another poll now would lose a press raylib tells only
    // until its next poll (a canvas reads raylib itself).
    std::this_thread::sleep_for(std::chrono::duration<double>(std::clamp(seconds, 0.0, 0.05)));
    return true;
  }
  double deadline = GetTime() + std::max(seconds, 0.0);
  for (;;) {
    double left = deadline - GetTime();
    bool woke = left > 0 && waiter_->events.wait(left);
    bool waked = waiter_->events.take_wake();
    PollInputEvents();
    gather_input();
    if (input_pending_ || waked || (woke && waiter_->events.watches_display())) return true;
    if (GetTime() >= deadline) return false;
  }
}

void Backend::wake() { waiter_->events.wake(); }

}  // namespace pellix::client
