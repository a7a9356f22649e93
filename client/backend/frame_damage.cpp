/*
 * Works out which rectangles of the screen differ between the last kept ImGui frame and a new one.
 * compare() captures the draw data in next_, diffs it list by list against kept_, drops changes
 * lying under the given covers, and leaves merged rectangles in parts_ while returning the box
 * around them. keep() then makes next_ the reference for later comparisons. It must run while the
 * ImGui buffers that were compared are still intact, because next_ only points into them.
 */
#include "backend/frame_damage.h"

#include <imgui_internal.h>

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstring>

namespace pellix::client {

namespace {

void grow(Damage& d, float x0, float y0, float x1, float y1) {
  // Skipping empty boxes also absorbs the FLT_MAX extents add_triangles() starts from when it is
  // given no triangles, and geometry that lies wholly outside its clip rectangle.
  if (x1 <= x0 || y1 <= y0) return;
  if (d.empty()) {
    d = {x0, y0, x1, y1};
    return;
  }
  d = {std::min(d.x0, x0), std::min(d.y0, y0), std::max(d.x1, x1), std::max(d.y1, y1)};
}

}  // namespace

void FrameDamage::copy(const ImDrawData& data, const Pixels& pixels, Frame& out) {
  out.pos = data.DisplayPos;
  out.size = data.DisplaySize;
  out.lists.resize(static_cast<size_t>(std::max(data.CmdListsCount, 0)));
  for (int n = 0; n < data.CmdListsCount; ++n) {
    const ImDrawList& in = *data.CmdLists[n];
    List& l = out.lists[static_cast<size_t>(n)];
    l.owner = in._OwnerName ? in._OwnerName : "";
    // Views, not copies: a frame that turns out unchanged costs no copying of vertices. Only
    // keep() copies them.
    l.vtx = {in.VtxBuffer.Data, static_cast<size_t>(std::max(in.VtxBuffer.Size, 0))};
    l.idx = {in.IdxBuffer.Data, static_cast<size_t>(std::max(in.IdxBuffer.Size, 0))};
    l.cmds.clear();
    for (const ImDrawCmd& c : in.CmdBuffer) {
      Command cmd;
      cmd.clip = c.ClipRect;
      cmd.texture = c.TextureId;
      // A texture drawn anew keeps its id, so the hash of its pixels is what tells the two frames
      // apart.
      cmd.pixels = pixels && c.TextureId ? pixels(c.TextureId) : 0;
      cmd.callback = c.UserCallback;
      cmd.callback_data = c.UserCallbackData;
      cmd.vtx_offset = c.VtxOffset;
      cmd.idx_offset = c.IdxOffset;
      // A trailing partial triangle is dropped: 7 indices count as 6.
      cmd.count = c.ElemCount - c.ElemCount % 3;
      // Only whole triangles inside the buffers count, so a diff never reads past them.
      if (cmd.idx_offset > l.idx.size() || cmd.count > l.idx.size() - cmd.idx_offset) cmd.count = 0;
      for (unsigned i = 0; i < cmd.count; ++i) {
        if (cmd.vtx_offset + l.idx[cmd.idx_offset + i] >= l.vtx.size()) {
          cmd.count = 0;
          break;
        }
      }
      l.cmds.push_back(cmd);
    }
  }
}

namespace {

// Triangle t of a command: its corner k.
template <typename L, typename C>
const ImDrawVert& corner(const L& l, const C& c, unsigned t, int k) {
  return l.vtx[c.vtx_offset + l.idx[c.idx_offset + 3 * t + static_cast<unsigned>(k)]];
}

template <typename L, typename C>
bool same_triangle(const L& a, const C& ca, unsigned ta, const L& b, const C& cb, unsigned tb) {
  for (int k = 0; k < 3; ++k) {
    // Compares position, texture coordinates and colour bit for bit. The index values are not
    // compared, so a triangle still matches when its vertices merely moved elsewhere in the
    // buffer.
    if (std::memcmp(&corner(a, ca, ta, k), &corner(b, cb, tb, k), sizeof(ImDrawVert)) != 0) {
      return false;
    }
  }
  return true;
}

// The box of triangles [from, to) of a command, inside its clip rectangle.
template <typename L, typename C>
void add_triangles(const L& l, const C& c, unsigned from, unsigned to, Damage& d) {
  float x0 = FLT_MAX, y0 = FLT_MAX, x1 = -FLT_MAX, y1 = -FLT_MAX;
  for (unsigned t = from; t < to; ++t) {
    for (int k = 0; k < 3; ++k) {
      const ImVec2& p = corner(l, c, t, k).pos;
      x0 = std::min(x0, p.x);
      y0 = std::min(y0, p.y);
      x1 = std::max(x1, p.x);
      y1 = std::max(y1, p.y);
    }
  }
  grow(d, std::max(x0, c.clip.x), std::max(y0, c.clip.y), std::min(x1, c.clip.z),
       std::min(y1, c.clip.w));
}

}  // namespace

// Adds to `d` both where changed geometry was and where it is now, since the old place has to be
// repainted as well as the new one.
void FrameDamage::diff(const List& was, const List& now, Damage& d) {
  auto everything = [&] {
    for (const Command& c : was.cmds) add_triangles(was, c, 0, c.count / 3, d);
    for (const Command& c : now.cmds) add_triangles(now, c, 0, c.count / 3, d);
  };
  // Commands are paired by position, so with a different number of them no pairing can be relied
  // on.
  if (was.cmds.size() != now.cmds.size()) return everything();
  for (size_t j = 0; j < now.cmds.size(); ++j) {
    const Command &a = was.cmds[j], &b = now.cmds[j];
    // What a callback draws cannot be seen from here. The same function with the same data counts
    // as unchanged; otherwise both clip rectangles are damaged.
    if (a.callback || b.callback) {
      if (a.callback != b.callback || a.callback_data != b.callback_data) {
        grow(d, a.clip.x, a.clip.y, a.clip.z, a.clip.w);
        grow(d, b.clip.x, b.clip.y, b.clip.z, b.clip.w);
      }
      continue;
    }
    unsigned na = a.count / 3, nb = b.count / 3;
    if (std::memcmp(&a.clip, &b.clip, sizeof a.clip) != 0 || a.texture != b.texture ||
        a.pixels != b.pixels) {
      add_triangles(was, a, 0, na, d);
      add_triangles(now, b, 0, nb, d);
      continue;
    }
    // The triangles the two have alike at the start and at the end; what lies between moved.
    unsigned common = std::min(na, nb), head = 0, tail = 0;
    while (head < common && same_triangle(was, a, head, now, b, head)) ++head;
    // Counted back from each command's own end, so an insertion does not mark everything after it.
    // The limit common - head stops a triangle from being matched by both runs.
    while (tail < common - head && same_triangle(was, a, na - 1 - tail, now, b, nb - 1 - tail)) {
      ++tail;
    }
    // Example: 10 triangles become 12, with the first 4 and the last 6 alike. Head is 4 and tail
    // 6, so the old range [4, 4) is empty and only new triangles 4 and 5 are boxed.
    add_triangles(was, a, head, na - tail, d);
    add_triangles(now, b, head, nb - tail, d);
  }
}

// Whether the changed box `d` lies wholly under one of covers[from...], with the pixel
// around it that antialiasing reaches.
bool FrameDamage::hidden(const Damage& d, const std::vector<ImVec4>& covers, size_t from) {
  if (d.empty()) return true;
  for (size_t m = from; m < covers.size(); ++m) {
    const ImVec4& c = covers[m];
    // A change from 10 to 20 needs a cover reaching at least from 9 to 21.
    if (c.x <= d.x0 - 1 && c.y <= d.y0 - 1 && c.z >= d.x1 + 1 && c.w >= d.y1 + 1) return true;
  }
  return false;
}

// Gives one box per draw list, in the order of the draw data, inside which that list's window lets
// nothing behind it show. Lists without such a window keep an all-zero box, which hidden() can
// never accept. Leaving a window out therefore costs only extra drawing.
std::vector<ImVec4> opaque_covers(const ImDrawData& data) {
  std::vector<ImVec4> covers(static_cast<size_t>(std::max(data.CmdListsCount, 0)));
  ImGuiContext* g = ImGui::GetCurrentContext();
  if (!g) return covers;
  const ImGuiStyle& style = g->Style;
  auto opaque = [&](ImGuiCol c) { return style.Colors[c].w * style.Alpha >= 1.0f; };
  for (ImGuiWindow* w : g->Windows) {
    const ImGuiWindowFlags kinds = ImGuiWindowFlags_ChildWindow | ImGuiWindowFlags_Popup |
                                   ImGuiWindowFlags_Tooltip | ImGuiWindowFlags_NoBackground;
    if (!w->Active || w->Hidden || w->Collapsed || (w->Flags & kinds)) continue;
    bool titled = !(w->Flags & ImGuiWindowFlags_NoTitleBar);
    // Either colour may be the one showing, depending on focus, so both have to be opaque.
    if (titled && !(opaque(ImGuiCol_TitleBg) && opaque(ImGuiCol_TitleBgActive))) continue;
    const ImDrawList* list = w->DrawList;
    // The window's first shape is its background: a bg alpha set for this window alone
    // (SetNextWindowBgAlpha) shows there, and nowhere else.
    if (!list || list->VtxBuffer.Size == 0 ||
        (list->VtxBuffer[0].col >> IM_COL32_A_SHIFT) != 0xFF || !opaque(ImGuiCol_WindowBg)) {
      continue;
    }
    float r = w->WindowRounding;
    // Inset by the corner radius, because what lies behind shows at rounded corners. A 200 by 150
    // window at (100, 100) with rounding 8 covers (108, 108) to (292, 242).
    ImVec4 box{w->Pos.x + r, w->Pos.y + r, w->Pos.x + w->Size.x - r, w->Pos.y + w->Size.y - r};
    if (box.z <= box.x || box.w <= box.y) continue;
    for (int n = 0; n < data.CmdListsCount; ++n) {
      if (data.CmdLists[n] == list) covers[static_cast<size_t>(n)] = box;
    }
  }
  return covers;
}

Damage FrameDamage::compare(const ImDrawData& data, const Pixels& pixels,
                            const std::vector<ImVec4>& covers) {
  copy(data, pixels, next_);
  std::vector<Damage> boxes;
  // Lists are compared by index, so a window that opens, closes or changes its place in the order
  // makes owners or counts differ, and the whole display is then damaged.
  bool comparable = kept_valid_ && kept_.pos.x == next_.pos.x && kept_.pos.y == next_.pos.y &&
                    kept_.size.x == next_.size.x && kept_.size.y == next_.size.y &&
                    kept_.lists.size() == next_.lists.size();
  for (size_t n = 0; comparable && n < next_.lists.size(); ++n) {
    comparable = kept_.lists[n].owner == next_.lists[n].owner;
  }
  if (!comparable) {
    boxes.push_back(
        {next_.pos.x, next_.pos.y, next_.pos.x + next_.size.x, next_.pos.y + next_.size.y});
  } else {
    for (size_t n = 0; n < next_.lists.size(); ++n) {
      Damage one;
      diff(kept_.lists[n], next_.lists[n], one);
      // Later lists are drawn on top, so only covers after n can hide this change. hidden() is
      // also true for an empty box, which drops unchanged lists here.
      if (!hidden(one, covers, n + 1)) boxes.push_back(one);
    }
  }
  Damage d;
  for (const Damage& b : boxes) grow(d, b.x0, b.y0, b.x1, b.y1);
  make_parts(std::move(boxes));
  return d.empty() ? Damage{} : on_display(d);
}

// Whole pixels, one more on each side for the edges antialiasing blends, on the display.
Damage FrameDamage::on_display(const Damage& d) const {
  float w = next_.size.x, h = next_.size.y;
  // Coordinates become relative to the display's corner. With the display at 0, a span from 10.4
  // to 20.2 becomes 9 to 22.
  Damage out{std::clamp(std::floor(d.x0 - next_.pos.x) - 1, 0.0f, w),
             std::clamp(std::floor(d.y0 - next_.pos.y) - 1, 0.0f, h),
             std::clamp(std::ceil(d.x1 - next_.pos.x) + 1, 0.0f, w),
             std::clamp(std::ceil(d.y1 - next_.pos.y) + 1, 0.0f, h)};
  return out.empty() ? Damage{} : out;
}

namespace {

float area(const Damage& d) { return (d.x1 - d.x0) * (d.y1 - d.y0); }
Damage join(const Damage& a, const Damage& b) {
  return {std::min(a.x0, b.x0), std::min(a.y0, b.y0), std::max(a.x1, b.x1), std::max(a.y1, b.y1)};
}
bool overlap(const Damage& a, const Damage& b) {
  // Strict comparisons: boxes that only share an edge stay separate.
  return a.x0 < b.x1 && b.x0 < a.x1 && a.y0 < b.y1 && b.y0 < a.y1;
}

}  // namespace

// Overlapping boxes become one, and then the two whose join adds the least area, until
// kMaxParts are left: each part costs a pass over the draw lists and a present.
void FrameDamage::make_parts(std::vector<Damage> boxes) {
  parts_.clear();
  for (const Damage& b : boxes) {
    Damage p = on_display(b);
    if (!p.empty()) parts_.push_back(p);
  }
  for (bool joined = true; joined;) {
    joined = false;
    for (size_t i = 0; i < parts_.size() && !joined; ++i) {
      for (size_t j = i + 1; j < parts_.size() && !joined; ++j) {
        if (!overlap(parts_[i], parts_[j])) continue;
        parts_[i] = join(parts_[i], parts_[j]);
        parts_.erase(parts_.begin() + static_cast<std::ptrdiff_t>(j));
        // Ends both inner loops and starts the scan again, since the larger box may now reach
        // parts already passed over. Each round removes one part, so the loop terminates.
        joined = true;
      }
    }
    if (joined || parts_.size() <= kMaxParts) continue;
    size_t bi = 0, bj = 1;
    float best = FLT_MAX;
    for (size_t i = 0; i < parts_.size(); ++i) {
      for (size_t j = i + 1; j < parts_.size(); ++j) {
        // Two 10 by 10 boxes side by side with a gap of 10 join to 30 by 10, which adds 300 - 200
        // = 100 pixels of needless drawing.
        float added = area(join(parts_[i], parts_[j])) - area(parts_[i]) - area(parts_[j]);
        if (added < best) {
          best = added;
          bi = i;
          bj = j;
        }
      }
    }
    parts_[bi] = join(parts_[bi], parts_[bj]);
    parts_.erase(parts_.begin() + static_cast<std::ptrdiff_t>(bj));
    // Forces another overlap pass, as this join may have run into a third part.
    joined = true;
  }
}

void FrameDamage::keep() {
  kept_.pos = next_.pos;
  kept_.size = next_.size;
  kept_.lists.resize(next_.lists.size());
  for (size_t n = 0; n < next_.lists.size(); ++n) {
    const List& from = next_.lists[n];
    List& to = kept_.lists[n];
    to.owner = from.owner;
    to.cmds = from.cmds;
    to.own_vtx.assign(from.vtx.begin(), from.vtx.end());
    to.own_idx.assign(from.idx.begin(), from.idx.end());
    // The views are set only after the copies are filled, because assign() may move the storage.
    // From here on kept_ no longer depends on ImGui's buffers.
    to.vtx = to.own_vtx;
    to.idx = to.own_idx;
  }
  kept_valid_ = true;
}

}  // namespace pellix::client
