/*
 * Checks the reader of icon texts and the cutting of polygons into triangles. A text is "v1", then
 * colours that form a palette, then drawing words that name their colour by its index and give
 * positions and sizes as single grid characters. The tests read whole icons, then each command's
 * fields, then faulty words and limits, and last the single characters. Triangles are checked by
 * comparing their summed area with the polygon's.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "icons/icon.h"

namespace pellix::icons {
namespace {

// The icons of the applets that come with Pellix.
const char* const kShipped[] = {
    "v1 #406080 #000 #f5f5f5 #808080 B01 R28Cui r14AEsg R1GiWm R2KiSm R1GmSq R1GqKu R3GOiS "
    "R3GWaa",
    "v1 #e8e0c0 #000 #3a7a3a #d03020 #202020 B01 R244WW R2WWyy C3IIA C4kkA",
    "v1 #78aee0 #000 #3c8c3c #404848 #ffd040 B01 P24y4iIaYeoWyayy R3AUSa C3JU5 L33JSYI "
    "A43kUCW0",
    "v1 #58687a #000 #e0e0e0 #80e080 #303030 B01 R28Kuq r14AMso R3CSae C4ja7 L14E6EK",
    "v1 #102030 #000 #406040 #40e070 B01 L248WuW L368WGWKGSmaKiauW",
    "v1 #24506a #000 #80d0ff #fff B01 L23GIkEoiImGI,GIWWoi,kEWWIm C3GI5 C3kE5 C3oi5 C3Im5 "
    "C3WW6",
    "v1 #2f6f9f #000 #fff B01 A24WWFa0 A24WWF4W P2cWuWlg,8WQWHM",
    "v1 #4a6478 #000 #c83c28 #801e14 B01 R28Suq R38aue r14AUso L14OSOKeKeS R1UaYg",
};

// The shoelace formula: the cross products of neighbouring corners add up to twice the area. The
// modulo joins the last corner to the first, and fabs drops the sign, which depends on the
// winding. The L-shaped polygon of the last test sums to 1400, so its area is 700.
float area(const std::vector<Point>& poly) {
  float a = 0;
  for (size_t i = 0; i < poly.size(); ++i) {
    const Point& p = poly[i];
    const Point& q = poly[(i + 1) % poly.size()];
    a += p.x * q.y - q.x * p.y;
  }
  return std::fabs(a) / 2;
}

// Every three points are one triangle. Their areas are added without sign, so triangles that
// overlap or reach outside the polygon make the sum too large instead of cancelling out.
float triangles_area(const std::vector<Point>& tris) {
  float a = 0;
  for (size_t i = 0; i + 2 < tris.size(); i += 3) a += area({tris[i], tris[i + 1], tris[i + 2]});
  return a;
}

TEST(IconParse, ShippedIconsReadWithoutFaults) {
  for (const char* text : kShipped) {
    auto icon = parse(text);
    ASSERT_TRUE(icon) << text;
    // The message is built only when the check fails, so front() is not called on an empty list.
    EXPECT_TRUE(icon->errors.empty()) << text << ": " << icon->errors.front();
    EXPECT_FALSE(icon->shapes.empty());
    EXPECT_EQ(icon->shapes.front().op, Op::background) << text;
  }
}

TEST(IconParse, CommandsReadTheirArguments) {
  // With 0-9, A-Z and a-z as 0 to 61, R244WW is colour 2 from (4, 4) to (32, 32), and C2IIA is
  // colour 2 around (18, 18) with radius 10.
  auto icon = parse("v1 #f00 #00ff0080 #123456 B01 R244WW C2IIA L248WuW,8WQW r14AEsg A24WWFa0");
  ASSERT_TRUE(icon);
  ASSERT_TRUE(icon->errors.empty()) << icon->errors.front();
  ASSERT_EQ(icon->palette.size(), 3u);
  EXPECT_EQ(icon->palette[0], (Rgba{255, 0, 0, 255}));
  // The last two digits are the alpha: hex 80 is 128. Without them, as in the first colour, it is
  // 255.
  EXPECT_EQ(icon->palette[1], (Rgba{0, 255, 0, 128}));
  ASSERT_EQ(icon->shapes.size(), 6u);

  const Shape& bg = icon->shapes[0];
  EXPECT_EQ(bg.colour, icon->palette[0]);
  // B01 fills with colour 0 and takes colour 1 as its edge.
  ASSERT_TRUE(bg.edge);
  EXPECT_EQ(*bg.edge, icon->palette[1]);

  const Shape& rect = icon->shapes[1];
  EXPECT_EQ(rect.op, Op::rect);
  EXPECT_EQ(rect.colour, icon->palette[2]);
  EXPECT_EQ(rect.a, (Point{4, 4}));
  EXPECT_EQ(rect.b, (Point{32, 32}));

  const Shape& circle = icon->shapes[2];
  EXPECT_EQ(circle.a, (Point{18, 18}));
  EXPECT_EQ(circle.radius, 10);

  // In L248WuW,8WQW the 2 is the colour and the 4 the width. The comma starts a second line, which
  // shares both.
  const Shape& lines = icon->shapes[3];
  EXPECT_EQ(lines.width, 4);
  ASSERT_EQ(lines.paths.size(), 2u);
  EXPECT_EQ(lines.paths[0], (std::vector<Point>{{8, 32}, {56, 32}}));
  EXPECT_EQ(lines.paths[1], (std::vector<Point>{{8, 32}, {26, 32}}));

  const Shape& frame = icon->shapes[4];
  EXPECT_EQ(frame.op, Op::rounded);
  EXPECT_EQ(frame.width, 4);
  EXPECT_EQ(frame.a, (Point{10, 14}));
  EXPECT_EQ(frame.b, (Point{54, 42}));

  // From 36/64 of a turn on through 3 o'clock.
  const Shape& arc = icon->shapes[5];
  EXPECT_FLOAT_EQ(arc.start, 36.0f / 64);
  // The word ends in 0, which lies before the start at 36, so the end is moved on by a full turn:
  // 0 + 64 over 64 is 1.
  EXPECT_FLOAT_EQ(arc.end, 1.0f);
  EXPECT_EQ(arc.radius, 15);
}

TEST(IconParse, FaultyWordsAreSkippedAndNamed) {
  struct Case {
    const char* word;
  } cases[] = {
      {"X0000"},     // unknown command
      {"R0?0WW"},    // not a grid character
      {"R044W"},     // too short
      {"R044WWW"},   // too long
      {"R544WW"},    // colour not in the palette
      {"L0488"},     // a line of one point
      {"P0WW88"},    // a polygon of two points
      {"L048W8W,"},  // an empty second line
      {"A04WWF"},    // an arc without its angles
      {"#12345"},    // not a colour
      {"B9"},        // background colour not in the palette
  };
  // A polygon of 257 points: too many to cut into triangles at once.
  std::string many = "P0";
  // The points jump between two places and enclose nothing; only their number matters, one above
  // the limit of 256.
  for (int i = 0; i < 257; ++i) many += i % 2 ? "W0" : "0W";
  for (const Case& c : cases) {
    // The palette has two colours, 0 and 1, so the 5 and the 9 above point past its end.
    auto icon = parse(std::string("v1 #fff #000 ") + c.word + " C0WW8");
    ASSERT_TRUE(icon) << c.word;
    EXPECT_EQ(icon->errors.size(), 1u) << c.word;
    ASSERT_EQ(icon->shapes.size(), 1u) << c.word;  // the good circle still draws
    EXPECT_EQ(icon->shapes[0].op, Op::circle);
  }
  auto icon = parse("v1 #fff " + many + " C0WW8");
  ASSERT_TRUE(icon);
  EXPECT_EQ(icon->errors, std::vector<std::string>{many + ": a polygon of more than 256 points"});
  EXPECT_EQ(icon->shapes.size(), 1u);

  // However many polygons, an icon holds at most 2048 points of them.
  std::string poly = "P0";
  // Each polygon has 200 points, below the limit for one polygon, so only the total can be at
  // fault. The std::string is needed because adding two chars would give a number.
  for (int i = 0; i < 200; ++i) poly += std::string(1, "0W"[i % 2]) + "0W"[i / 2 % 2];
  std::string text = "v1 #fff";
  for (int i = 0; i < 11; ++i) text += " " + poly;
  icon = parse(text);
  ASSERT_TRUE(icon);
  // Ten polygons make 2000 points and fit; the eleventh would make 2200 and is left out with one
  // error.
  EXPECT_EQ(icon->shapes.size(), 10u);
  ASSERT_EQ(icon->errors.size(), 1u);
  EXPECT_NE(icon->errors[0].find("more polygon points than an icon holds"), std::string::npos);
}

TEST(IconParse, OnlyVersionOneTextsAreIcons) {
  EXPECT_FALSE(parse(""));
  EXPECT_FALSE(parse("chat"));
  EXPECT_FALSE(parse("v2 #fff B0"));
  EXPECT_FALSE(parse("v1x #fff"));
  // A version with nothing after it is still an icon, one without shapes, and so differs from a
  // text that is no icon.
  auto empty = parse("  v1  ");
  ASSERT_TRUE(empty);
  EXPECT_TRUE(empty->shapes.empty());
}

TEST(IconParse, GridAndColourCharacters) {
  EXPECT_EQ(grid_value('0'), 0);
  EXPECT_EQ(grid_value('9'), 9);
  EXPECT_EQ(grid_value('A'), 10);
  EXPECT_EQ(grid_value('Z'), 35);
  EXPECT_EQ(grid_value('a'), 36);
  EXPECT_EQ(grid_value('z'), 61);
  EXPECT_FALSE(grid_value(','));
  // A byte above 127 is negative where char is signed, and must still give no value.
  EXPECT_FALSE(grid_value('\xc3'));
  // In the short forms each digit stands for two equal ones: a is aa.
  EXPECT_EQ(parse_colour("#abc"), (Rgba{0xaa, 0xbb, 0xcc, 255}));
  EXPECT_EQ(parse_colour("#abcd"), (Rgba{0xaa, 0xbb, 0xcc, 0xdd}));
  EXPECT_EQ(parse_colour("#A0B1C2"), (Rgba{0xa0, 0xb1, 0xc2, 255}));
  EXPECT_FALSE(parse_colour("#ggg"));
  EXPECT_FALSE(parse_colour("abc"));
  EXPECT_FALSE(parse_colour("#"));
}

TEST(IconTriangulate, ConcavePolygonsKeepTheirArea) {
  // The hills of a landscape: concave at several corners; and both windings.
  std::vector<Point> hills = {{4, 60}, {4, 44}, {18, 36}, {34, 40}, {50, 32}, {60, 36}, {60, 60}};
  std::vector<Point> reversed(hills.rbegin(), hills.rend());
  std::vector<Point> arrow = {{0, 0}, {40, 0}, {40, 10}, {10, 10}, {10, 40}, {0, 40}};
  for (const auto& poly : {hills, reversed, arrow}) {
    auto tris = triangulate(poly);
    // A polygon of n corners gives n - 2 triangles of three points each: 7 corners make 15 points,
    // 6 make 12.
    EXPECT_EQ(tris.size(), (poly.size() - 2) * 3);
    EXPECT_NEAR(triangles_area(tris), area(poly), 1e-3);
  }
  EXPECT_TRUE(triangulate({{0, 0}, {1, 1}}).empty());
}

}  // namespace
}  // namespace pellix::icons
