// Icon texts: a version word, a palette and drawing commands on a 64 by 64 grid.
// The language is described in docs/ICONS.md. Parsing is pure; icon_draw.h draws.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace pellix::icons {

struct Rgba {
  uint8_t r = 0, g = 0, b = 0, a = 255;
  bool operator==(const Rgba&) const = default;
};

struct Point {
  float x = 0, y = 0;
  bool operator==(const Point&) const = default;
};

enum class Op {
  background,  // the whole tile, rounded, with an edge
  rect,        // filled rectangle
  rounded,     // rounded rectangle outline
  circle,      // filled circle
  lines,       // polylines
  polygons,    // filled polygons
  arc,         // circular arc
};

// One command, in grid units (0 to 64). Colours are resolved from the palette.
struct Shape {
  Op op = Op::rect;
  Rgba colour;
  std::optional<Rgba> edge;               // background: its edge
  float width = 0;                        // rounded, lines, arc: the stroke
  Point a, b;                             // rect corners; circle and arc centre in a
  float radius = 0;                       // circle, arc
  float start = 0, end = 0;               // arc: in turns, clockwise from 3 o'clock
  std::vector<std::vector<Point>> paths;  // lines, polygons
  std::vector<Point> triangles;           // polygons, cut into triangles (3 per triangle)
};

struct Icon {
  std::vector<Rgba> palette;
  std::vector<Shape> shapes;
  std::vector<std::string> errors;  // commands that were skipped, and why
};

inline constexpr float kGrid = 64.0f;

// The value of one grid character: '0'-'9' 0-9, 'A'-'Z' 10-35, 'a'-'z' 36-61.
std::optional<int> grid_value(char c);
// "#rgb", "#rgba", "#rrggbb" or "#rrggbbaa".
std::optional<Rgba> parse_colour(std::string_view token);

// None unless the text begins with the word "v1". A faulty command is skipped and named
// in `errors`; the rest still draws.
std::optional<Icon> parse(std::string_view text);

// A simple polygon (either winding) cut into triangles by ear clipping; a polygon that
// cannot be cut (crossing edges) gives a fan from its first point.
std::vector<Point> triangulate(const std::vector<Point>& polygon);

}  // namespace pellix::icons
