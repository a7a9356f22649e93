// The field drawn with raylib inside the toolkit's canvas. Keys come through rl::, so they
// reach the field only while its window has the keyboard and no text field takes it.
#include <algorithm>
#include <cmath>

#include "applet.h"
#include "pellix/rl.h"

namespace pellix::ridgeburst {

namespace rl = pellix::rl;

namespace {

const rl::Color kSkyTop = {30, 54, 108, 255};
const rl::Color kSkyLow = {176, 206, 232, 255};
const rl::Color kSun = {255, 236, 170, 255};
const rl::Color kCloud = {250, 250, 255, 255};
const rl::Color kGrass = {86, 168, 70, 255};
const rl::Color kGrassEdge = {50, 112, 44, 255};
const rl::Color kSoilTop = {150, 110, 66, 255};
const rl::Color kSoilLow = {82, 60, 40, 255};
const rl::Color kStrata = {64, 46, 30, 255};
const rl::Color kBedrock = {58, 62, 66, 255};
const rl::Color kTrail = {255, 255, 255, 230};
const rl::Color kShell = {24, 24, 24, 255};
const rl::Color kFire = {255, 128, 28, 255};
const rl::Color kFlash = {255, 236, 140, 255};
const rl::Color kDirtBurst = {156, 114, 66, 255};
const rl::Color kText = {250, 250, 245, 255};
const rl::Color kShadow = {0, 0, 0, 150};
const rl::Color kTread = {38, 42, 42, 255};
const rl::Color kBarOff = {40, 16, 16, 230};
const rl::Color kBarOn = {110, 226, 96, 255};
const rl::Color kBarLow = {244, 86, 60, 255};
const rl::Color kColours[kTankColours] = {{222, 64, 52, 255},  {64, 124, 224, 255},
                                          {240, 200, 48, 255}, {164, 84, 204, 255},
                                          {244, 140, 44, 255}, {64, 200, 200, 255}};

// World pixels onto the canvas: scaled by the smaller ratio, centred.
struct View {
  // With s 0.5 and ox 10, world x 100 lands at 10 + 100 * 0.5 = 60. len() leaves the offset out,
  // so it suits sizes and radii, while x() and y() give places.
  float s = 1, ox = 0, oy = 0;
  float x(float wx) const { return ox + wx * s; }
  float y(float wy) const { return oy + wy * s; }
  float len(float d) const { return d * s; }
  rl::Vector2 at(float wx, float wy) const { return {x(wx), y(wy)}; }
};

// t must stay within 0..1, or a channel could leave what a byte holds. The result is opaque
// whatever alpha came in: kSoilTop taken halfway to black gives 75, 55, 33, 255.
rl::Color lerp(rl::Color a, rl::Color b, float t) {
  auto mix = [t](unsigned char p, unsigned char q) {
    return static_cast<unsigned char>(p + (q - p) * t);
  };
  return {mix(a.r, b.r), mix(a.g, b.g), mix(a.b, b.b), 255};
}

rl::Color darker(rl::Color c, float by) { return lerp(c, {0, 0, 0, 255}, by); }

// Heads-up words grow with the field, never below a readable size.
float font_size(const View& v, int base) {
  return std::max(11.0f, std::floor(v.len(static_cast<float>(base)) * 0.8f));
}

// Red goes in the top byte and alpha in the lowest, so kShadow becomes 0x00000096. The widening
// comes before the shift because a byte would be promoted to a signed int, and a red of 128 or
// more would run into its sign bit.
uint32_t rgba(rl::Color c) {
  return (uint32_t{c.r} << 24) | (uint32_t{c.g} << 16) | (uint32_t{c.b} << 8) | c.a;
}

// In the client's font, over a shadow so they read on sky and ground alike.
void shadowed_text(const pellix::CanvasArea& c, std::string_view text, float x, float y, float size,
                   rl::Color ink) {
  c.write(x + 1, y + 1, text, size, rgba(kShadow));
  c.write(x, y, text, size, rgba(ink));
}

// Only for the picture: the same clouds for the whole round.
uint32_t scatter(uint32_t seed, int i) {
  return seed * 2654435761u + static_cast<uint32_t>(i) * 40503u;
}

void draw_sky(const View& v, uint32_t seed) {
  constexpr int kBands = 20;
  for (int i = 0; i < kBands; ++i) {
    float y0 = v.y(kHeight * i / float(kBands)), y1 = v.y(kHeight * (i + 1) / float(kBands));
    // Rounded down at the top and up in height, plus one pixel, each band reaches into the next,
    // so no seam shows at odd scales. Dividing by kBands - 1 lets the last band reach kSkyLow
    // itself: 19 / 19 is 1.
    rl::DrawRectangleRec({v.ox, std::floor(y0), v.len(kWidth), std::ceil(y1 - y0) + 1},
                         lerp(kSkyTop, kSkyLow, i / float(kBands - 1)));
  }
  rl::Vector2 sun = v.at(548, 64);
  // Largest and faintest first: ring 4 has radius 42 at 0.05 opacity, ring 1 radius 21 at 0.2, so
  // the glow builds up towards the disc.
  for (int ring = 4; ring >= 1; --ring) {
    rl::DrawCircleV(sun, v.len(14.0f + ring * 7), rl::Fade(kSun, 0.05f * (5 - ring)));
  }
  rl::DrawCircleV(sun, v.len(15), kSun);
  for (int i = 0; i < 4; ++i) {
    uint32_t r = scatter(seed, i);
    // Different bits of one number place the cloud: x 40 to 599, y 40 to 149, width 26 to 47, in
    // world pixels.
    float cx = 40 + (r % 560), cy = 40 + ((r >> 10) % 110);
    float w = 26 + ((r >> 20) % 22);
    for (int puff = 0; puff < 4; ++puff) {
      // With w 40 the puffs sit 9 and 27 either side of the centre; the middle two have radius
      // 16.8 and are raised by 5.88, the outer two have radius 12.
      float px = cx + (puff - 1.5f) * w * 0.45f;
      float pr = w * (puff == 1 || puff == 2 ? 0.42f : 0.3f);
      rl::DrawCircleV(v.at(px, cy - (puff == 1 || puff == 2 ? pr * 0.35f : 0)), v.len(pr),
                      rl::Fade(kCloud, 0.55f));
    }
  }
}

void draw_ground(const View& v, const Ground& top) {
  // Walks canvas pixels, not world columns, so enlarging leaves no gaps: at scale 2, canvas
  // columns 4 and 5 both read top[2]. A scale of 0 gives no columns, so the division by v.s is not
  // reached.
  int columns = static_cast<int>(std::ceil(v.len(kWidth)));
  float floor_y = v.y(kFloor);
  for (int cx = 0; cx < columns; ++cx) {
    int wx = std::clamp(static_cast<int>(cx / v.s), 0, kWidth - 1);
    float y = v.y(static_cast<float>(top[wx]));
    int px = static_cast<int>(v.ox) + cx;
    int h = static_cast<int>(std::ceil(floor_y)) + 1 - static_cast<int>(y);
    if (h <= 0) continue;
    // A little grain along the ground, the same on every frame.
    float grain = static_cast<float>((wx * 7919) % 9) / 80.0f;
    // The grain runs from 0 to 0.1: column 1 gives 7919 % 9 = 8, and 8 / 80 darkens the soil by a
    // tenth.
    rl::Color soil = darker(kSoilTop, grain);
    DrawRectangleGradientV(px, static_cast<int>(y), 1, h, soil, kSoilLow);
    for (float depth : {26.0f, 58.0f}) {
      // Measured down from the surface, so the marks follow its shape; close to the bedrock they
      // are left out.
      float sy = y + v.len(depth);
      if (sy < floor_y - 2)
        rl::DrawRectangle(px, static_cast<int>(sy), 1, 1, rl::Fade(kStrata, 0.3f));
    }
    rl::DrawRectangle(px, static_cast<int>(y), 1, static_cast<int>(std::max(2.0f, v.len(3))),
                      kGrass);
    rl::DrawRectangle(px, static_cast<int>(y + std::max(2.0f, v.len(3))), 1,
                      static_cast<int>(std::max(1.0f, v.len(1))), kGrassEdge);
  }
  rl::DrawRectangleRec({v.ox, floor_y, v.len(kWidth), v.len(kHeight - kFloor) + 1}, kBedrock);
}

void draw_tank(const pellix::CanvasArea& c, const View& v, const TankMark& t, float font) {
  rl::Color body = kColours[t.colour % kTankColours];
  float x = static_cast<float>(t.x), top = static_cast<float>(t.top);
  // The barrel first, so the turret covers its root.
  double a = t.angle * PI / 180.0;
  rl::Vector2 root = v.at(x, top - 7);
  // Angle 0 points right, 90 up, 180 left; the sine is subtracted because y grows downwards. At 90
  // the tip is kBarrel straight above the root.
  rl::Vector2 tip = v.at(x + kBarrel * static_cast<float>(std::cos(a)),
                         top - 7 - kBarrel * static_cast<float>(std::sin(a)));
  rl::DrawLineEx(root, tip, std::max(2.0f, v.len(2.4f)), kTread);
  rl::DrawRectangleRounded({v.x(x - 8), v.y(top - 4), v.len(16), v.len(4)}, 0.7f, 4, kTread);
  rl::DrawRectangleRounded({v.x(x - 7.5f), v.y(top - 8), v.len(15), v.len(5)}, 0.45f, 4, body);
  rl::DrawCircleV(v.at(x, top - 7), v.len(4.5f), body);
  rl::DrawCircleV(v.at(x - 1.5f, top - 8.5f), v.len(1.5f), rl::Fade(WHITE, 0.45f));
  rl::DrawRectangleRec({v.x(x - 6.5f), v.y(top - 7.5f), v.len(13), v.len(1)},
                       rl::Fade(WHITE, 0.25f));

  float bar_y = v.y(top - 21), bar_h = std::max(3.0f, v.len(3));
  rl::DrawRectangleRec({v.x(x - 8) - 1, bar_y - 1, v.len(kHealthBar) + 2, bar_h + 2}, kBarOff);
  // t.bar is a width in world pixels, drawn over the dark full-length bar. At 30 hp the colour is
  // already kBarLow, at 31 still kBarOn.
  rl::DrawRectangleRec({v.x(x - 8), bar_y, v.len(static_cast<float>(t.bar)), bar_h},
                       t.hp > 30 ? kBarOn : kBarLow);

  // Centred under the tank, but never past the field's edges.
  float w = c.width(t.label, font);
  // A 60 wide label for a tank at canvas x 10 would start at -20 and is moved to 2. The inner max
  // keeps the upper bound from dropping under 2 when the label is wider than the canvas, as
  // std::clamp needs low <= high.
  float lx = std::clamp(v.x(x) - w / 2, 2.0f, std::max(2.0f, c.w - w - 2));
  shadowed_text(c, t.label, lx, v.y(top + 4), font, kText);
}

void draw_flight(const View& v, const Scene& s) {
  for (const Point& p : s.trail) rl::DrawCircleV(v.at(p.x, p.y), v.len(1.4f), kTrail);
  if (s.shell) {
    rl::DrawCircleV(v.at(s.shell->x, s.shell->y), v.len(3.0f), rl::Fade(WHITE, 0.8f));
    rl::DrawCircleV(v.at(s.shell->x, s.shell->y), v.len(2.2f), kShell);
  }
  if (s.blast && s.blast_r > 0) {
    rl::Color outer = s.heap ? kDirtBurst : kFire;
    rl::Color inner = s.heap ? kSoilTop : kFlash;
    rl::Vector2 at = v.at(s.blast->x, s.blast->y);
    float a = s.blast_alpha;
    // Widest disc first, so the smaller ones lie on top: a radius of 20 gives discs of 24, 20 and
    // 11, all fading with blast_alpha.
    rl::DrawCircleV(at, v.len(s.blast_r * 1.2f), rl::Fade(outer, 0.3f * a));
    rl::DrawCircleV(at, v.len(s.blast_r), rl::Fade(outer, 0.9f * a));
    rl::DrawCircleV(at, v.len(s.blast_r * 0.55f), rl::Fade(inner, a));
  }
}

void draw_title(const pellix::CanvasArea& c, const View& v) {
  rl::ClearBackground(kSkyTop);
  draw_sky(v, 0x5EED);
  float size = font_size(v, 60);
  const char* title = "RIDGEBURST";
  float tw = c.width(title, size);
  shadowed_text(c, title, (c.w - tw) / 2, c.h / 2 - size / 2, size, kText);
}

// The keys of this frame: Shift makes the steps 10; held arrows repeat.
AimKeys read_keys() {
  AimKeys k;
  int step = rl::IsKeyDown(KEY_LEFT_SHIFT) || rl::IsKeyDown(KEY_RIGHT_SHIFT) ? 10 : 1;
  auto hit = [](int key) { return rl::IsKeyPressed(key) || rl::IsKeyPressedRepeat(key); };
  // Left adds because larger angles lean left. Opposite arrows in one frame cancel out.
  if (hit(KEY_LEFT)) k.angle += step;
  if (hit(KEY_RIGHT)) k.angle -= step;
  if (hit(KEY_UP)) k.power += step;
  if (hit(KEY_DOWN)) k.power -= step;
  if (rl::IsKeyPressed(KEY_ONE)) k.weapon = 1;
  if (rl::IsKeyPressed(KEY_TWO)) k.weapon = 2;
  if (rl::IsKeyPressed(KEY_THREE)) k.weapon = 3;
  // No repeat here, so holding Space does not fire shot after shot.
  k.fire = rl::IsKeyPressed(KEY_SPACE);
  return k;
}

}  // namespace

// Scene and permission are taken once, before drawing, and the keys are only gathered inside the
// canvas call. They are applied after it, since keys() may fire and change the world the scene was
// made from.
void Ridgeburst::draw_field(pellix::Rect area) {
  Scene s = scene();
  bool keys_on = may_fire();
  std::optional<AimKeys> pressed;
  host_.ui.canvas(
      area,
      [&](const pellix::CanvasArea& c) {
        View v;
        v.s = std::min(c.w / kWidth, c.h / kHeight);
        v.ox = std::floor((c.w - v.len(kWidth)) / 2);
        v.oy = std::floor((c.h - v.len(kHeight)) / 2);
        if (!s.ground) {
          draw_title(c, v);
        } else {
          rl::ClearBackground(kSkyTop);
          draw_sky(v, s.sky);
          draw_ground(v, *s.ground);
          for (const TankMark& t : s.tanks) draw_tank(c, v, t, 12);
          draw_flight(v, s);
          if (!s.line.empty()) shadowed_text(c, s.line, v.x(10), v.y(8), font_size(v, 20), kText);
        }
        if (keys_on) pressed = read_keys();
      },
      "field");
  if (pressed) keys(*pressed);
}

}  // namespace pellix::ridgeburst
