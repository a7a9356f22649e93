// What changed on the screen between two frames. The frame on the screen is kept (its draw
// lists' vertices, indices and commands, and a hash of the pixels of each texture drawn
// anew in it, as canvases are); a new frame is compared with it triangle by triangle, and
// the part of the display where the two differ comes out as a rectangle, and as the few
// rectangles of the windows that changed (a clock in one window and a line in another are
// two small parts, not the screen between them). Empty: the new
// frame looks exactly like the one on the screen and need not be rasterized or presented.
// A change hidden under an opaque window drawn after it (a clock in a window further back)
// is no change on the screen.
#pragma once

#include <imgui.h>

#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <vector>

namespace pellix::client {

struct Damage {
  float x0 = 0, y0 = 0, x1 = 0, y1 = 0;  // display pixels, whole numbers
  bool empty() const { return x1 <= x0 || y1 <= y0; }
};

// What each draw list of `data` paints opaque, from the current ImGui context: the window
// behind a top-level list, when its background and title bar are fully opaque, less its
// rounded corners. Lists of child windows, popups, tooltips and the like cover nothing.
std::vector<ImVec4> opaque_covers(const ImDrawData& data);

class FrameDamage {
 public:
  // `pixels(texture)`: a hash of what a texture drawn anew in this frame holds; 0 for one
  // whose pixels never change (the font atlas).
  using Pixels = std::function<uint64_t(ImTextureID)>;

  // Where `data` differs from the frame on the screen, clamped to the display. The whole
  // display after forget(), before the first keep(), or when the display's size or the
  // set of draw lists changed.
  // `covers`, one per draw list of `data` (or none): the part of the display that list
  // paints opaque, hiding what the lists before it drew there; an empty ImVec4 for none.
  Damage compare(const ImDrawData& data, const Pixels& pixels = {},
                 const std::vector<ImVec4>& covers = {});
  // The last compare()'s damage as at most kMaxParts rectangles that do not overlap, each
  // on the display in whole pixels; their union lies within what compare() gave.
  const std::vector<Damage>& parts() const { return parts_; }
  static constexpr size_t kMaxParts = 4;
  // The frame last compared is now the one on the screen. Its draw data must still be the
  // one compare() saw: only then is it copied, so frames that are not presented copy nothing.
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
    std::span<const ImDrawVert> vtx;  // the draw list's own, or own_vtx once kept
    std::span<const ImDrawIdx> idx;
    std::vector<Command> cmds;
    std::vector<ImDrawVert> own_vtx;
    std::vector<ImDrawIdx> own_idx;
  };
  struct Frame {
    ImVec2 pos, size;
    std::vector<List> lists;
  };

  static void copy(const ImDrawData& data, const Pixels& pixels, Frame& out);
  static void diff(const List& was, const List& now, Damage& d);
  static bool hidden(const Damage& d, const std::vector<ImVec4>& covers, size_t from);
  Damage on_display(const Damage& d) const;
  void make_parts(std::vector<Damage> boxes);

  Frame kept_, next_;
  std::vector<Damage> parts_;
  bool kept_valid_ = false;
};

}  // namespace pellix::client
