/*
 * Draws small icons into an ImGui draw list, chosen by name. draw_named_icon fits a centred square
 * into the caller's box, wraps it in a Grid, and looks the name up in a table of functions that
 * place strokes and shapes in grid units. Grid turns those units into pixels, so the icon
 * functions hold no pixel sizes. The star goes through draw_star, which works directly in pixels
 * and can also be called on its own.
 */
#include "pellix/toolkit/icons.h"

#include <algorithm>
#include <cmath>

namespace pellix::toolkit {

namespace {

constexpr float kPi = 3.14159265f;

// Icons are drawn on a 16 by 16 grid mapped onto the square.
struct Grid {
  ImDrawList* list;
  // Screen position of grid point (0, 0), the square's top left corner.
  ImVec2 o;
  float u;  // pixels per grid unit
  ImU32 col;
  // Already in pixels, so unlike the radii it is not multiplied by u.
  float t;  // stroke width

  // For a 32 pixel square at (100, 50), u is 2 and p(8, 8) gives (116, 66).
  ImVec2 p(float x, float y) const { return {o.x + x * u, o.y + y * u}; }
  void line(float x0, float y0, float x1, float y1) const {
    list->AddLine(p(x0, y0), p(x1, y1), col, t);
  }
  void rect(float x0, float y0, float x1, float y1, float r = 1) const {
    list->AddRect(p(x0, y0), p(x1, y1), col, r * u, 0, t);
  }
  void fill(float x0, float y0, float x1, float y1, float r = 0) const {
    list->AddRectFilled(p(x0, y0), p(x1, y1), col, r * u);
  }
  void circle(float x, float y, float r) const { list->AddCircle(p(x, y), r * u, col, 0, t); }
  void dot(float x, float y, float r) const { list->AddCircleFilled(p(x, y), r * u, col); }
  // Angles are in radians from the +x axis and grow clockwise on screen, because y points down:
  // kPi to 2 * kPi is the upper half. PathStroke also empties the path, so the next shape starts
  // clean.
  void arc(float x, float y, float r, float a0, float a1) const {
    list->PathArcTo(p(x, y), r * u, a0, a1);
    list->PathStroke(col, 0, t);
  }
  // Points are in grid units. A filled shape must be convex, as PathFillConvex requires; an
  // outline is closed back to its first point.
  void poly(std::initializer_list<ImVec2> pts, bool filled) const {
    for (ImVec2 q : pts) list->PathLineTo(p(q.x, q.y));
    if (filled) {
      list->PathFillConvex(col);
    } else {
      list->PathStroke(col, ImDrawFlags_Closed, t);
    }
  }
};

void radio(const Grid& g) {
  g.rect(1.5f, 6, 14.5f, 14, 1.5f);
  g.line(4, 6, 11, 1.5f);
  g.dot(11, 10, 2.2f);
  g.line(3.8f, 9, 7, 9);
  g.line(3.8f, 11.5f, 7, 11.5f);
}

void chat(const Grid& g) {
  g.rect(1.5f, 2.5f, 14.5f, 11, 2.5f);
  g.poly({{4.5f, 11}, {4.5f, 14.5f}, {8.5f, 11}}, true);
  g.dot(5, 6.8f, 1);
  g.dot(8, 6.8f, 1);
  g.dot(11, 6.8f, 1);
}

void net(const Grid& g) {
  g.line(8, 3.5f, 3.5f, 12);
  g.line(8, 3.5f, 12.5f, 12);
  g.line(3.5f, 12, 12.5f, 12);
  g.dot(8, 3.5f, 2.2f);
  g.dot(3.5f, 12, 2.2f);
  g.dot(12.5f, 12, 2.2f);
}

void internet(const Grid& g) {
  g.circle(8, 8, 6.5f);
  // A cubic curve does not reach its control points: halfway along, x is (8 + 3 * 4.5 + 3 * 4.5 +
  // 8) / 8 = 5.375.
  g.list->AddBezierCubic(g.p(8, 1.5f), g.p(4.5f, 4.5f), g.p(4.5f, 11.5f), g.p(8, 14.5f), g.col,
                         g.t);
  g.list->AddBezierCubic(g.p(8, 1.5f), g.p(11.5f, 4.5f), g.p(11.5f, 11.5f), g.p(8, 14.5f), g.col,
                         g.t);
  g.line(1.5f, 8, 14.5f, 8);
  // At y 4.8 the circle spans about 2.3 to 13.7, so this line stops just inside it.
  g.line(2.8f, 4.8f, 13.2f, 4.8f);
  g.line(2.8f, 11.2f, 13.2f, 11.2f);
}

void menu(const Grid& g) {
  g.line(2, 4, 14, 4);
  g.line(2, 8, 14, 8);
  g.line(2, 12, 14, 12);
}

void back(const Grid& g) {
  g.line(10.5f, 2.5f, 5, 8);
  g.line(5, 8, 10.5f, 13.5f);
}

void forward(const Grid& g) {
  g.line(5.5f, 2.5f, 11, 8);
  g.line(11, 8, 5.5f, 13.5f);
}

void seat(const Grid& g) {
  g.circle(8, 5, 3);
  // The arc peaks at y 9.5, which leaves a gap below the circle's lowest point at y 8.
  g.arc(8, 15.5f, 6, kPi, 2 * kPi);
}

void meshcore(const Grid& g) {
  const ImVec2 n[] = {{3, 4}, {12.5f, 2.5f}, {8, 8.5f}, {2.5f, 13}, {13, 12.5f}};
  // Each pair holds two indices into n, so the numbers must change with the order of the points.
  const int links[][2] = {{0, 1}, {0, 2}, {1, 2}, {2, 3}, {2, 4}, {3, 4}, {1, 4}};
  for (auto& l : links) g.line(n[l[0]].x, n[l[0]].y, n[l[1]].x, n[l[1]].y);
  for (ImVec2 q : n) g.dot(q.x, q.y, 1.9f);
}

void mail(const Grid& g) {
  g.rect(1.5f, 3.5f, 14.5f, 12.5f, 1);
  g.line(1.8f, 4, 8, 9);
  g.line(8, 9, 14.2f, 4);
}

void plus(const Grid& g) {
  g.line(8, 2.5f, 8, 13.5f);
  g.line(2.5f, 8, 13.5f, 8);
}

void close(const Grid& g) {
  g.line(3.5f, 3.5f, 12.5f, 12.5f);
  g.line(12.5f, 3.5f, 3.5f, 12.5f);
}

void search(const Grid& g) {
  g.circle(6.5f, 6.5f, 4.5f);
  g.line(10, 10, 14, 14);
}

void check(const Grid& g) {
  g.line(2.5f, 8.5f, 6.5f, 12.5f);
  g.line(6.5f, 12.5f, 13.5f, 3.5f);
}

void warn(const Grid& g) {
  g.poly({{8, 1.5f}, {15, 14}, {1, 14}}, false);
  g.line(8, 6, 8, 10);
  g.dot(8, 12, 0.9f);
}

void info(const Grid& g) {
  g.circle(8, 8, 6.5f);
  g.line(8, 7, 8, 11.5f);
  g.dot(8, 4.8f, 0.9f);
}

void refresh(const Grid& g) {
  // Runs from -54 to 252 degrees, leaving a gap at the top. The triangle sits on the -54 degree
  // end, near (11.2, 3.6).
  g.arc(8, 8, 5.5f, -0.3f * kPi, 1.4f * kPi);
  g.poly({{11.5f, 1.5f}, {13.8f, 5.6f}, {9.2f, 5.4f}}, true);
}

void gear(const Grid& g) {
  for (int i = 0; i < 8; ++i) {
    // Eight teeth, 45 degrees apart; i = 2 gives the one pointing straight down, from (8, 12.5) to
    // (8, 14.8).
    float a = i * kPi / 4;
    g.line(8 + 4.5f * std::cos(a), 8 + 4.5f * std::sin(a), 8 + 6.8f * std::cos(a),
           8 + 6.8f * std::sin(a));
  }
  g.circle(8, 8, 4.5f);
  g.circle(8, 8, 1.8f);
}

void trash(const Grid& g) {
  g.line(2, 4, 14, 4);
  g.line(6, 4, 6.5f, 2);
  g.line(6.5f, 2, 9.5f, 2);
  g.line(9.5f, 2, 10, 4);
  g.poly({{3.5f, 4}, {12.5f, 4}, {11.5f, 14.5f}, {4.5f, 14.5f}}, false);
}

// A box with its lid: what is put away.
void archive(const Grid& g) {
  g.rect(1.5f, 2.5f, 14.5f, 6, 1);
  g.rect(2.5f, 6, 13.5f, 14, 1);
  g.line(6, 9, 10, 9);
}

void lock(const Grid& g) {
  g.fill(3, 7, 13, 14.5f, 1.5f);
  // The half circle ends at (4.5, 7) and (11.5, 7), on the top edge of the body.
  g.arc(8, 7, 3.5f, kPi, 2 * kPi);
}

void up(const Grid& g) {
  g.line(2.5f, 10.5f, 8, 5);
  g.line(8, 5, 13.5f, 10.5f);
}

void down(const Grid& g) {
  g.line(2.5f, 5.5f, 8, 11);
  g.line(8, 11, 13.5f, 5.5f);
}

void game(const Grid& g) {
  g.rect(1.5f, 1.5f, 14.5f, 14.5f, 1);
  g.fill(1.5f, 1.5f, 8, 8);
  g.fill(8, 8, 14.5f, 14.5f);
}

void tools(const Grid& g) {
  g.line(3, 13, 10, 6);
  g.circle(11.2f, 4.8f, 3);
  g.line(3, 3, 13, 13);
}

void station(const Grid& g) {
  g.line(8, 5, 4, 15);
  g.line(8, 5, 12, 15);
  g.line(5.5f, 11, 10.5f, 11);
  g.arc(8, 5, 3, 1.15f * kPi, 1.85f * kPi);
  g.arc(8, 5, 5.5f, 1.2f * kPi, 1.8f * kPi);
  g.dot(8, 5, 1.2f);
}

}  // namespace

// c and r are in pixels, and r is the distance to the outer points.
void draw_star(ImDrawList* list, ImVec2 c, float r, ImU32 col, bool filled) {
  ImVec2 pts[10];
  for (int i = 0; i < 10; ++i) {
    // Starts straight up and steps 36 degrees, alternating outer and inner points. With r = 10,
    // point 0 is 10 above the centre and point 1 is 4.5 away from it.
    float a = -kPi / 2 + i * kPi / 5;
    float rr = (i % 2 == 0) ? r : r * 0.45f;
    pts[i] = {c.x + rr * std::cos(a), c.y + rr * std::sin(a)};
  }
  if (filled) {
    // The star is not convex: a fan of triangles from its centre.
    for (int i = 0; i < 10; ++i) list->AddTriangleFilled(c, pts[i], pts[(i + 1) % 10], col);
  } else {
    list->AddPolyline(pts, 10, col, ImDrawFlags_Closed, std::max(1.0f, r / 6));
  }
}

// Returns false only for an unknown name, so the caller can draw a substitute. Names must match
// exactly, including case.
bool draw_named_icon(ImDrawList* list, ImVec2 min, ImVec2 max, std::string_view name, ImU32 col) {
  float side = std::min(max.x - min.x, max.y - min.y);
  // A box without area counts as drawn, so no substitute is asked for.
  if (side <= 0) return true;
  // A box from (10, 10) to (50, 30) has side 20 and gets its origin at (20, 10).
  ImVec2 o{(min.x + max.x - side) / 2, (min.y + max.y - side) / 2};
  // The stroke grows with the icon, 2 pixels at side 22, and stays at 1.2 for sides below about
  // 13.
  Grid g{list, o, side / 16, col, std::max(1.2f, side / 11)};
  if (name == "star" || name == "star_outline") {
    // The lower points of a star reach less far than its top one, so the centre sits half a unit
    // low to balance it.
    draw_star(list, g.p(8, 8.5f), side * 0.47f, col, name == "star");
    return true;
  }
  struct Entry {
    std::string_view name;
    void (*draw)(const Grid&);
  };
  static const Entry kIcons[] = {
      {"radio", radio},
      {"chat", chat},
      {"net", net},
      {"internet", internet},
      {"menu", menu},
      {"back", back},
      {"forward", forward},
      {"seat", seat},
      {"meshcore", meshcore},
      {"mail", mail},
      {"plus", plus},
      {"close", close},
      {"search", search},
      {"check", check},
      {"warn", warn},
      {"info", info},
      {"refresh", refresh},
      {"gear", gear},
      {"trash", trash},
      {"archive", archive},
      {"lock", lock},
      {"up", up},
      {"down", down},
      {"game", game},
      {"tools", tools},
      {"station", station},
      // The names Chat gives its threads' links.
      {"mesh", meshcore},
      {"people", seat},
  };
  // The first match wins, so a repeated name further down would never be reached.
  for (const Entry& e : kIcons) {
    if (e.name == name) {
      e.draw(g);
      return true;
    }
  }
  return false;
}

}  // namespace pellix::toolkit
