// What changed on the screen between two frames. The frame on the screen is kept (its draw
// lists' vertices, indices and commands, and a hash of the pixels of each texture drawn
// anew in it, as canvases are); a new frame is compared with it triangle by triangle, and
// the part of the display where the two differ comes out as one rectangle. Empty: the new
// frame looks exactly like the one on the screen and need not be rasterized or presented.
#pragma once

#include <imgui.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace pellix::client {

struct Damage {
  float x0 = 0, y0 = 0, x1 = 0, y1 = 0;  // display pixels, whole numbers
  bool empty() const { return x1 <= x0 || y1 <= y0; }
};

class FrameDamage {
 public:
  // `pixels(texture)`: a hash of what a texture drawn anew in this frame holds; 0 for one
  // whose pixels never change (the font atlas).
  using Pixels = std::function<uint64_t(ImTextureID)>;

  // Where `data` differs from the frame on the screen, clamped to the display. The whole
  // display after forget(), before the first keep(), or when the display's size or the
  // set of draw lists changed.
  Damage compare(const ImDrawData& data, const Pixels& pixels = {});
  // The frame last compared is now the one on the screen.
  void keep();
  // The screen lost its picture: the next frame is damaged everywhere.
  void forget() { kept_valid_ = false; }

 private:
  struct Command {
    ImVec4 clip;
    ImTextureID texture = nullptr;
    uint64_t pixels = 0;
    ImDrawCallback callback = nullptr;
    void* callback_data = nullptr;
    unsigned vtx_offset = 0, idx_offset = 0, count = 0;
  };
  struct List {
    std::string owner;
    std::vector<ImDrawVert> vtx;
    std::vector<ImDrawIdx> idx;
    std::vector<Command> cmds;
  };
  struct Frame {
    ImVec2 pos, size;
    std::vector<List> lists;
  };

  static void copy(const ImDrawData& data, const Pixels& pixels, Frame& out);
  static void diff(const List& was, const List& now, Damage& d);

  Frame kept_, next_;
  bool kept_valid_ = false;
};

}  // namespace pellix::client
