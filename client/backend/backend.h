// The program window: raylib (on its RGFW platform) under Dear ImGui, with our own input
// feed and our own rlgl renderer for ImGui's draw lists.
//
// One Backend per program, on the client thread. A frame is
//
//   backend.begin_frame();   // input handed to ImGui, ImGui::NewFrame()
//   ... ImGui calls, canvases drawn into render textures ...
//   backend.end_frame();     // ImGui::Render(); what changed is drawn with rlgl and only
//                            // that part presented (nothing when nothing changed)
//
// The picture on the screen is kept: in the back buffer, presented in parts without a swap
// where GLX allows it, else in a render texture copied whole to the back buffer and swapped.
// An Expose (the window uncovered) puts the kept picture up again without drawing a frame.
// and between frames the program sleeps in wait() until input, wake() or a timeout, so an
// idle window costs no CPU. Everything except wake() must be called on the client thread.
//
// Textures: an ImTextureID is the OpenGL texture id of a raylib Texture2D, cast with
// texture_id(). The font atlas is one such texture. A raylib RenderTexture2D is stored
// upside down: draw it with the v coordinates swapped, ImVec2(0, 1) to ImVec2(1, 0).
//
// Canvases: raylib drawing into a RenderTexture2D (BeginTextureMode ... EndTextureMode)
// may happen anywhere between begin_frame() and end_frame(); the screen itself is drawn
// only inside end_frame(). A texture drawn anew in a frame goes to ImGui through
// fresh_texture(), so that its pixels count in what the frame shows: a hash of them when
// the drawing told it, else read back from the texture.
#pragma once

#include <imgui.h>
#include <raylib.h>

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "backend/frame_damage.h"
#include "backend/partial_present.h"

namespace pellix::client {

struct BackendOptions {
  int width = 1280;  // first window size in screen pixels
  int height = 800;
  std::string title = "Pellix";
  // UI scale for high-density screens: font sizes and ImGui's sizes are multiplied by it.
  // 0 picks it from the monitor (1 on an ordinary screen).
  float scale = 0;
  // A TrueType file for the proportional face instead of DejaVu Sans. Its bold face stays
  // DejaVu Sans Bold unless `bold_font` names another.
  std::string font;
  std::string bold_font;
  std::string mono_font;
  bool resizable = true;
};

// The faces of the font atlas. `regular` is ImGui's default font.
struct Fonts {
  ImFont* regular = nullptr;  // DejaVu Sans at `size`
  ImFont* bold = nullptr;     // DejaVu Sans Bold at `size`
  ImFont* heading = nullptr;  // DejaVu Sans Bold at `heading_size`
  ImFont* mono = nullptr;     // DejaVu Sans Mono at `mono_size`, for logs
  float size = 15;            // pixel sizes, already multiplied by the UI scale
  float heading_size = 18;
  float mono_size = 14;
};

// Where a face lives: the `family:style` name asked of fontconfig ("DejaVu Sans:bold"),
// else the Debian path. "" when neither is there.
std::string find_font(const std::string& family, const std::string& debian_path);

class Backend {
 public:
  // Opens the window, makes the ImGui context, builds the font atlas. Throws
  // std::runtime_error when no font could be loaded.
  explicit Backend(const BackendOptions& options = {});
  ~Backend();
  Backend(const Backend&) = delete;
  Backend& operator=(const Backend&) = delete;

  // The window's close box was pressed (Escape does not close it).
  bool should_close() const;
  void begin_frame();
  struct FrameEnd {
    bool presented = false;  // false: the screen already showed this picture
    bool saved = true;       // false: the screenshot could not be written
    bool settling = false;   // ImGui shows a window only on a later frame
  };
  // Ends the frame, and renders and presents it when its picture differs from the one on
  // the screen. With `screenshot_to` set, it is always rendered and also written there as
  // PNG before it is shown.
  FrameEnd end_frame(const std::string& screenshot_to = {});

  // Sleeps until input arrives, wake() is called or `seconds` pass. True when input or a
  // wake came; input is then gathered for the next frame. With input gathered and not yet
  // handed to a frame it only sleeps.
  bool wait(double seconds);
  // From any thread: ends a wait() at once (or the next one, when none is running).
  void wake();
  // Input came since the last frame began: the next frame should be drawn soon.
  bool input_pending() const { return input_pending_; }
  // A mouse button or a key is held: ImGui needs frames to follow drags and key repeat.
  bool input_held() const;
  // The monitor's refresh rate; 0 when unknown.
  int refresh_rate() const;

  bool minimized() const;
  int width() const;  // the window's size in screen pixels
  int height() const;
  float scale() const { return scale_; }
  const Fonts& fonts() const { return fonts_; }

  static ImTextureID texture_id(const Texture2D& texture) {
    return reinterpret_cast<ImTextureID>(static_cast<uintptr_t>(texture.id));
  }
  // texture_id() of a texture drawn anew in this frame (a canvas). `pixels`, a hash of what
  // it holds; 0: its pixels are read back and hashed when the frame ends.
  ImTextureID fresh_texture(const Texture2D& texture, uint64_t pixels = 0);

  // Modifiers seen in RGFW's key callback since the last frame began: `down`, pressed and not
  // yet let go; `held`, down at a press of another key.
  static constexpr uint8_t kControl = 1, kShift = 2, kAlt = 4, kSuper = 8;
  struct Chords {
    uint8_t down = 0, held = 0;
  };

 private:
  void load_fonts(const BackendOptions& options);
  void apply_style();
  void gather_input();
  void feed_input();
  void render(ImDrawData* data, const Damage& damage);
  void paint(ImDrawData* data, const std::vector<Damage>& parts);
  void show(const std::vector<Damage>& parts);
  bool save_picture(const std::string& path);
  Damage whole() const;
  void update_cursor();
  uint64_t texture_pixels(ImTextureID id);
  uint64_t read_pixels(const Texture2D& texture);
  bool settling() const;

  struct Waiter;
  std::unique_ptr<Waiter> waiter_;
  Fonts fonts_;
  Texture2D atlas_{};
  float scale_ = 1;
  double last_time_ = 0;
  bool input_pending_ = false;
  int last_w_ = 0, last_h_ = 0;
  float last_mx_ = 0, last_my_ = 0;
  float wheel_x_ = 0, wheel_y_ = 0;
  bool pressed_buttons_[5] = {};
  static constexpr int kKeys = 512;
  bool pressed_keys_[kKeys] = {};
  std::u32string chars_;
  int cursor_ = -1;
  bool focused_ = true;
  std::vector<std::pair<Texture2D, uint64_t>> fresh_;  // drawn anew in this frame; pixel hash
  FrameDamage damage_;
  std::unique_ptr<PartialPresent> present_;
  RenderTexture2D frame_{};  // the picture on the screen, where the back buffer cannot keep it
  int shown_w_ = 0, shown_h_ = 0;  // the size of the picture last shown
  bool exposed_ = false;           // the window system asks for the picture again
  Chords chords_;
  bool repaint_ = true;      // the screen lost its picture (first frame, resized, restored)
  uint64_t unreadable_ = 0;  // textures whose pixels could not be read back
  std::unordered_map<unsigned, uint64_t> known_pixels_;  // by texture, when last drawn
  bool was_minimized_ = false;
};

}  // namespace pellix::client
