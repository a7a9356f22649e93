/*
 * Turns an icon text into shapes ready to draw. parse() takes the words of the text in order: a
 * '#' word adds a colour to the palette, and another word goes through read_command(), where
 * CommandArgs pulls its arguments from a Reader and fills a Shape. Colours are looked up while a
 * command is read, so a palette entry has to stand before the commands that use it. Polygons are
 * cut by triangulate() during parsing, and the triangles are kept beside the outlines. A word that
 * does not read leaves a line in the icon's errors, and parsing goes on with the next.
 */
#include "icons/icon.h"

#include <cctype>
#include <cmath>

namespace pellix::icons {

namespace {

// Cutting a polygon into triangles takes the cube of its points: bounds that no icon on a
// 64 by 64 grid comes near, so a text made to stall the client cannot.
constexpr size_t kPolygonPoints = 256;
// Summed over the 'P' words of an icon in parse(), while the bound above holds for each single
// path in paths().
constexpr size_t kIconPolygonPoints = 2048;

std::optional<int> hex_digit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return std::nullopt;
}

std::vector<std::string_view> words(std::string_view text) {
  std::vector<std::string_view> out;
  size_t i = 0;
  while (i < text.size()) {
    while (i < text.size() && std::isspace(static_cast<unsigned char>(text[i]))) ++i;
    size_t start = i;
    while (i < text.size() && !std::isspace(static_cast<unsigned char>(text[i]))) ++i;
    if (i > start) out.push_back(text.substr(start, i - start));
  }
  return out;
}

// Reads a command's arguments: grid characters, with ',' starting another path.
struct Reader {
  std::string_view rest;
  size_t pos = 0;
  std::string error;

  bool done() const { return pos >= rest.size(); }

  // A bad character is stepped over as well, and a later failure overwrites the error. In "ABC"
  // the third coordinate has no partner and gives "too short"; in "ABC,DE" its partner is the ',',
  // which is reported as a bad character.
  std::optional<int> value() {
    if (done()) {
      error = "too short";
      return std::nullopt;
    }
    auto v = grid_value(rest[pos]);
    if (!v) error = std::string("bad character '") + rest[pos] + "'";
    ++pos;
    return v;
  }

  // Points up to the next ',' or the end.
  std::optional<std::vector<Point>> path() {
    std::vector<Point> pts;
    while (!done() && rest[pos] != ',') {
      auto x = value();
      auto y = value();
      if (!x || !y) return std::nullopt;
      pts.push_back({static_cast<float>(*x), static_cast<float>(*y)});
    }
    if (!done()) ++pos;  // the ','
    return pts;
  }
};

// Twice the signed area of the triangle o, a, b; the sign tells which way the path turns at a. For
// (0,0), (4,0), (0,4) it is 4*4 - 0*0 = 16, and with a and b exchanged it is -16.
float cross(Point o, Point a, Point b) {
  return (a.x - o.x) * (b.y - o.y) - (a.y - o.y) * (b.x - o.x);
}

// Works for either winding, since only mixed signs mean outside. A point on an edge gives a zero
// and counts as inside.
bool inside_triangle(Point p, Point a, Point b, Point c) {
  float d1 = cross(a, b, p), d2 = cross(b, c, p), d3 = cross(c, a, p);
  bool neg = d1 < 0 || d2 < 0 || d3 < 0;
  bool pos = d1 > 0 || d2 > 0 || d3 > 0;
  return !(neg && pos);
}

// The arguments of one command read into its shape; each false with in.error set (or left
// to the reader) when they do not read.
struct CommandArgs {
  Reader& in;
  const std::vector<Rgba>& palette;
  Shape& s;

  bool colour() {
    auto c = in.value();
    if (!c) return false;
    // Grid values run from 0 to 61, so no lower check is needed and a command can reach the first
    // 62 colours at most.
    if (*c >= static_cast<int>(palette.size())) {
      in.error = "colour " + std::to_string(*c) + " is not in the palette";
      return false;
    }
    s.colour = palette[*c];
    return true;
  }
  bool number(float& out) {
    auto v = in.value();
    if (v) out = static_cast<float>(*v);
    return v.has_value();
  }
  bool point(Point& p) { return number(p.x) && number(p.y); }

  bool background() {
    if (!colour()) return false;
    // The edge is optional: asking done() first keeps a missing one from being reported as "too
    // short".
    if (in.done()) return true;
    auto e = in.value();
    if (!e || *e >= static_cast<int>(palette.size())) {
      if (in.error.empty()) in.error = "edge colour is not in the palette";
      return false;
    }
    s.edge = palette[*e];
    return true;
  }

  bool arc() {
    float from = 0, to = 0;
    if (!colour() || !number(s.width) || !point(s.a) || !number(s.radius) || !number(from) ||
        !number(to)) {
      return false;
    }
    // Angles are 64 to a turn, and the end has to lie past the start. From 48 to 16 becomes 48 to
    // 80, that is 0.75 to 1.25 turns, half a circle across the zero angle. Equal values give a
    // full turn, which could not be written otherwise, as no character stands for 64.
    if (to <= from) to += kGrid;
    s.start = from / kGrid;
    s.end = to / kGrid;
    return true;
  }

  // 'L': lines of a width through two points or more; 'P': polygons of three points or more,
  // triangulated here.
  bool paths(char op) {
    if (!colour()) return false;
    if (op == 'L' && !number(s.width)) return false;
    size_t least = op == 'L' ? 2 : 3;
    // path() swallows the ',' behind its points, so a trailing one would go unnoticed in the loop
    // below. back() needs a text that is not empty, which holds because colour() has read a
    // character from it.
    if (in.rest.back() == ',' || in.rest.find(",,") != std::string_view::npos) {
      in.error = "an empty path";
      return false;
    }
    while (!in.done()) {
      auto p = in.path();
      if (!p) return false;
      if (p->size() < least) {
        in.error = op == 'L' ? "a line needs two points" : "a polygon needs three points";
        return false;
      }
      if (op == 'P' && p->size() > kPolygonPoints) {
        in.error = "a polygon of more than 256 points";
        return false;
      }
      s.paths.push_back(std::move(*p));
    }
    if (s.paths.empty()) {
      in.error = "no points";
      return false;
    }
    // Cutting waits until every path has been read, so a fault in a later path costs no
    // triangulation.
    if (op == 'P') {
      for (const auto& poly : s.paths) {
        auto tris = triangulate(poly);
        s.triangles.insert(s.triangles.end(), tris.begin(), tris.end());
      }
    }
    return true;
  }
};

// One command; false with reader.error set when it does not read.
bool read_command(char op, Reader& in, const std::vector<Rgba>& palette, Shape& s) {
  // The && chains below read the text from left to right, so the order of the calls is the order
  // of the arguments in the language. A failure can leave the shape half filled; parse() then
  // drops it.
  CommandArgs args{in, palette, s};
  bool read = false;
  switch (op) {
    case 'B':
      s.op = Op::background;
      read = args.background();
      break;
    case 'R':
      s.op = Op::rect;
      read = args.colour() && args.point(s.a) && args.point(s.b);
      break;
    case 'r':
      s.op = Op::rounded;
      read = args.colour() && args.number(s.width) && args.point(s.a) && args.point(s.b);
      break;
    case 'C':
      s.op = Op::circle;
      read = args.colour() && args.point(s.a) && args.number(s.radius);
      break;
    case 'A':
      s.op = Op::arc;
      read = args.arc();
      break;
    case 'L':
    case 'P':
      s.op = op == 'L' ? Op::lines : Op::polygons;
      read = args.paths(op);
      break;
    default:
      in.error = std::string("unknown command '") + op + "'";
      return false;
  }
  if (!read) return false;
  if (!in.done()) {
    in.error = "too long";
    return false;
  }
  return true;
}

}  // namespace

// Case counts here, unlike in hex_digit(): 'a' is 36 and 'A' is 10.
std::optional<int> grid_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'Z') return c - 'A' + 10;
  if (c >= 'a' && c <= 'z') return c - 'a' + 36;
  return std::nullopt;
}

std::optional<Rgba> parse_colour(std::string_view t) {
  if (t.empty() || t[0] != '#') return std::nullopt;
  t.remove_prefix(1);
  if (t.size() != 3 && t.size() != 4 && t.size() != 6 && t.size() != 8) return std::nullopt;
  bool shorthand = t.size() <= 4;
  size_t step = shorthand ? 1 : 2;
  uint8_t ch[4] = {0, 0, 0, 255};
  // A shorthand digit serves as both halves of its byte: "#f80" gives 255, 136, 0, and alpha keeps
  // its 255 when the text has none.
  for (size_t i = 0; i * step < t.size(); ++i) {
    auto hi = hex_digit(t[i * step]);
    auto lo = shorthand ? hi : hex_digit(t[i * step + 1]);
    if (!hi || !lo) return std::nullopt;
    ch[i] = static_cast<uint8_t>(*hi * 16 + *lo);
  }
  return Rgba{ch[0], ch[1], ch[2], ch[3]};
}

std::optional<Icon> parse(std::string_view text) {
  auto tokens = words(text);
  if (tokens.empty() || tokens[0] != "v1") return std::nullopt;
  Icon icon;
  size_t polygon_points = 0;
  for (size_t i = 1; i < tokens.size(); ++i) {
    std::string_view t = tokens[i];
    if (t[0] == 'P') {
      // Estimated from the length before anything is read, and never too low: a triangle such as
      // "P0AAKAAK" has 8 characters and counts as 4 points. The sum also keeps the points of
      // refused commands, so once it is over the bound, later polygons are skipped too.
      polygon_points += t.size() / 2;  // two grid characters a point, at most
      if (polygon_points > kIconPolygonPoints) {
        icon.errors.push_back(std::string(t.substr(0, 16)) +
                              "...: more polygon points than an icon holds (2048)");
        continue;
      }
    }
    if (t[0] == '#') {
      auto c = parse_colour(t);
      if (c) {
        icon.palette.push_back(*c);
      } else {
        // A colour that does not read takes no index, so the colours after it move down by one.
        icon.errors.push_back(std::string(t) + ": not a colour");
      }
      continue;
    }
    Reader in{t.substr(1), 0, {}};
    Shape s;
    if (read_command(t[0], in, icon.palette, s)) {
      icon.shapes.push_back(std::move(s));
    } else {
      icon.errors.push_back(std::string(t) + ": " + in.error);
    }
  }
  return icon;
}

std::vector<Point> triangulate(const std::vector<Point>& polygon) {
  std::vector<Point> out;
  size_t n = polygon.size();
  if (n < 3) return out;
  // Twice the signed area; its sign is the winding. Multiplying each turn by it makes a convex
  // corner positive for both windings. With whole grid coordinates and at most 256 points the sums
  // stay exact in a float, so comparing with zero is reliable.
  float area = 0;
  for (size_t i = 0; i < n; ++i) {
    const Point& p = polygon[i];
    const Point& q = polygon[(i + 1) % n];
    area += p.x * q.y - q.x * p.y;
  }
  float sign = area >= 0 ? 1.0f : -1.0f;
  // Corners not yet cut off, in polygon order. They are kept as indices so that two corners at the
  // same place stay distinct.
  std::vector<size_t> left(n);
  for (size_t i = 0; i < n; ++i) left[i] = i;

  size_t guard = 0;
  // Each pass cuts one corner or ends the loop, and tries up to n corners against up to n points,
  // hence the cubic cost.
  while (left.size() > 3 && guard++ < n * n) {
    bool cut = false;
    for (size_t i = 0; i < left.size(); ++i) {
      size_t ia = left[(i + left.size() - 1) % left.size()], ib = left[i],
             ic = left[(i + 1) % left.size()];
      Point a = polygon[ia], b = polygon[ib], c = polygon[ic];
      float turn = cross(a, b, c) * sign;
      if (turn < 0) continue;  // a reflex corner is no ear
      bool blocked = false;
      for (size_t j : left) {
        if (j == ia || j == ib || j == ic) continue;
        const Point& p = polygon[j];
        // Another corner at the same place as a, b or c would count as inside, being on an edge,
        // and would block an ear where the outline touches itself.
        if (p == a || p == b || p == c) continue;
        if (inside_triangle(p, a, b, c)) {
          blocked = true;
          break;
        }
      }
      if (blocked) continue;
      if (turn > 0) out.insert(out.end(), {a, b, c});  // a flat corner adds nothing
      // The cut shifts the positions and gives the neighbours new angles, so the scan starts over.
      left.erase(left.begin() + static_cast<long>(i));
      cut = true;
      break;
    }
    if (!cut) break;
  }
  if (left.size() == 3) {
    out.insert(out.end(), {polygon[left[0]], polygon[left[1]], polygon[left[2]]});
    return out;
  }
  // Not simple: a fan over what is left.
  for (size_t i = 1; i + 1 < left.size(); ++i) {
    // Triangles cut before the loop got stuck stay in the result; four corners left add (0,1,2)
    // and (0,2,3).
    out.insert(out.end(), {polygon[left[0]], polygon[left[i]], polygon[left[i + 1]]});
  }
  return out;
}

}  // namespace pellix::icons
