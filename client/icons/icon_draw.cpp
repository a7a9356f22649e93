#include "icons/icon_draw.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace pellix::icons {

namespace {

ImU32 colour(Rgba c, float alpha) {
  return IM_COL32(c.r, c.g, c.b, static_cast<int>(std::clamp(c.a * alpha, 0.0f, 255.0f)));
}

struct Grid {
  ImVec2 pos;
  float unit;
  ImVec2 at(Point p) const { return ImVec2(pos.x + p.x * unit, pos.y + p.y * unit); }
  float len(float v) const { return v * unit; }
};

// Strokes thinner than a pixel vanish; keep them visible at small sizes.
float stroke(const Grid& g, float width) { return std::max(1.0f, g.len(width)); }

// A frame's corner radius, per unit of its width.
constexpr float kRoundPerWidth = 1.5f;

// Paints the tile's colour outside a frame's rounded outer corners, so that a square shape
// beneath the frame does not poke out at its corners.
void trim_corners(ImDrawList* dl, ImVec2 a, ImVec2 b, float outer, float half, ImU32 tile) {
  constexpr float kQuarter = 1.57079632679f;
  struct Corner {
    ImVec2 at;
    float sx, sy;
  };
  Corner corners[] = {{ImVec2(a.x - half, a.y - half), 1, 1},
                      {ImVec2(b.x + half, a.y - half), -1, 1},
                      {ImVec2(b.x + half, b.y + half), -1, -1},
                      {ImVec2(a.x - half, b.y + half), 1, -1}};
  ImDrawListFlags flags = dl->Flags;
  dl->Flags &= ~ImDrawListFlags_AntiAliasedFill;
  for (int i = 0; i < 4; ++i) {
    const Corner& c = corners[i];
    ImVec2 centre(c.at.x + c.sx * outer, c.at.y + c.sy * outer);
    float from = kQuarter * static_cast<float>(i + 2);
    dl->PathLineTo(c.at);
    dl->PathArcTo(centre, outer, from, from + kQuarter, 8);
    dl->PathFillConvex(tile);  // a fan from the corner covers the area outside the arc
  }
  dl->Flags = flags;
}

void draw_shape(ImDrawList* dl, const Shape& s, const Grid& g, float size, float alpha,
                const std::optional<ImU32>& tile) {
  ImU32 col = colour(s.colour, alpha);
  switch (s.op) {
    case Op::background: {
      ImVec2 a = g.pos, b(g.pos.x + size, g.pos.y + size);
      float round = size * 0.18f;
      dl->AddRectFilled(a, b, col, round);
      if (s.edge) dl->AddRect(a, b, colour(*s.edge, alpha), round, 0, std::max(1.0f, size / 32));
      break;
    }
    case Op::rect:
      dl->AddRectFilled(g.at(s.a), g.at(s.b), col);
      break;
    case Op::rounded: {
      float w = stroke(g, s.width);
      float round = g.len(s.width * kRoundPerWidth);
      if (tile) trim_corners(dl, g.at(s.a), g.at(s.b), round + w / 2, w / 2, *tile);
      dl->AddRect(g.at(s.a), g.at(s.b), col, round, 0, w);
      break;
    }
    case Op::circle:
      dl->AddCircleFilled(g.at(s.a), g.len(s.radius), col, 0);
      break;
    case Op::arc: {
      constexpr float kTurn = 6.28318530718f;
      dl->PathArcTo(g.at(s.a), g.len(s.radius), s.start * kTurn, s.end * kTurn, 0);
      dl->PathStroke(col, 0, stroke(g, s.width));
      break;
    }
    case Op::lines:
      for (const auto& path : s.paths) {
        std::vector<ImVec2> pts;
        for (Point p : path) pts.push_back(g.at(p));
        bool closed = path.size() > 2 && path.front() == path.back();
        if (closed) pts.pop_back();
        dl->AddPolyline(pts.data(), static_cast<int>(pts.size()), col,
                        closed ? ImDrawFlags_Closed : 0, stroke(g, s.width));
      }
      break;
    case Op::polygons: {
      // Unaliased, so that the edges the triangles share leave no seams.
      ImDrawListFlags flags = dl->Flags;
      dl->Flags &= ~ImDrawListFlags_AntiAliasedFill;
      for (size_t i = 0; i + 2 < s.triangles.size(); i += 3) {
        dl->AddTriangleFilled(g.at(s.triangles[i]), g.at(s.triangles[i + 1]),
                              g.at(s.triangles[i + 2]), col);
      }
      dl->Flags = flags;
      // A thin outline in the same colour smooths the unaliased triangle edges.
      for (const auto& path : s.paths) {
        std::vector<ImVec2> pts;
        for (Point p : path) pts.push_back(g.at(p));
        dl->AddPolyline(pts.data(), static_cast<int>(pts.size()), col, ImDrawFlags_Closed, 1.0f);
      }
      break;
    }
  }
}

}  // namespace

void draw(ImDrawList* list, const Icon& icon, ImVec2 pos, float size, float alpha) {
  Grid g{pos, size / kGrid};
  std::optional<ImU32> tile;
  for (const Shape& s : icon.shapes) {
    if (s.op == Op::background) tile = colour(s.colour, alpha);
    draw_shape(list, s, g, size, alpha, tile);
  }
}

const Icon* IconCache::get(std::string_view text) {
  auto it = parsed_.find(std::string(text));
  if (it == parsed_.end()) {
    if (parsed_.size() > 256) parsed_.clear();  // texts come from applets: keep it bounded
    it = parsed_.emplace(std::string(text), parse(text)).first;
  }
  return it->second ? &*it->second : nullptr;
}

bool IconCache::draw(ImDrawList* list, std::string_view text, ImVec2 pos, float size, float alpha) {
  const Icon* icon = get(text);
  if (!icon) return false;
  icons::draw(list, *icon, pos, size, alpha);
  return true;
}

}  // namespace pellix::icons
