// The field drawn with raylib inside the toolkit's canvas. Keys come through rl::, so they
// reach the field only while its window has the keyboard and no text field takes it.
#include <algorithm>
#include <cmath>

#include "main.h"
#include "pellix/rl.h"

namespace ridgeburst {

namespace rl = pellix::rl;

namespace {

const rl::Color kSkyTop = {34, 58, 110, 255};
const rl::Color kSkyLow = {150, 194, 232, 255};
const rl::Color kGrass = {74, 150, 64, 255};
const rl::Color kSoilTop = {128, 96, 58, 255};
const rl::Color kSoilLow = {70, 52, 36, 255};
const rl::Color kBedrock = {52, 56, 60, 255};
const rl::Color kTrail = {240, 240, 240, 200};
const rl::Color kShell = {30, 30, 30, 255};
const rl::Color kFire = {255, 136, 32, 255};
const rl::Color kFlash = {255, 232, 128, 255};
const rl::Color kDirtBurst = {150, 110, 64, 255};
const rl::Color kText = {250, 250, 245, 255};
const rl::Color kShadow = {0, 0, 0, 160};
const rl::Color kTread = {40, 44, 44, 255};
const rl::Color kBarOff = {60, 20, 20, 220};
const rl::Color kBarOn = {96, 220, 96, 255};
const rl::Color kBarLow = {240, 80, 60, 255};
const rl::Color kColours[kTankColours] = {{222, 64, 52, 255},  {64, 124, 224, 255},
                                          {240, 200, 48, 255}, {164, 84, 204, 255},
                                          {244, 140, 44, 255}, {64, 200, 200, 255}};

// World pixels onto the canvas: scaled by the smaller ratio, centred.
struct View {
  // Scale and top-left corner of the world on the canvas. Positions go through x() and y(), sizes
  // through len(), which leaves out the offset.
  float s = 1, ox = 0, oy = 0;
  float x(float wx) const { return ox + wx * s; }
  float y(float wy) const { return oy + wy * s; }
  float len(float d) const { return d * s; }
};

// `t` must stay within 0 to 1, as nothing here clamps it; the result is opaque whatever the
// inputs. Channels are subtracted as ints, so a falling one works too: 150 to 34 at 0.5 gives 92.
rl::Color lerp(rl::Color a, rl::Color b, float t) {
  auto mix = [t](unsigned char p, unsigned char q) {
    return static_cast<unsigned char>(p + (q - p) * t);
  };
  return {mix(a.r, b.r), mix(a.g, b.g), mix(a.b, b.b), 255};
}

void shadowed_text(const char* text, float x, float y, int size, rl::Color c) {
  rl::DrawText(text, static_cast<int>(x) + 1, static_cast<int>(y) + 1, size, kShadow);
  rl::DrawText(text, static_cast<int>(x), static_cast<int>(y), size, c);
}

void draw_sky(const View& v) {
  constexpr int kBands = 12;
  for (int i = 0; i < kBands; ++i) {
    float y0 = v.y(HEIGHT * i / float(kBands)), y1 = v.y(HEIGHT * (i + 1) / float(kBands));
    // Rounding outward and one extra pixel make neighbouring bands overlap, so no seam shows at a
    // fractional scale. Dividing by 11 rather than 12 lets the last band reach kSkyLow exactly.
    rl::DrawRectangleRec({v.ox, std::floor(y0), v.len(WIDTH), std::ceil(y1 - y0) + 1},
                         lerp(kSkyTop, kSkyLow, i / float(kBands - 1)));
  }
}

void draw_ground(const View& v, const Ground& top) {
  int columns = static_cast<int>(std::ceil(v.len(WIDTH)));
  float bottom = v.y(HEIGHT);
  float grass = std::max(2.0f, v.len(3));
  for (int cx = 0; cx < columns; ++cx) {
    // One strip per canvas pixel, not per world column: at scale 0.5 strip 3 reads column 6, at
    // scale 2 strips 6 and 7 both read column 3. The clamp keeps rounding from indexing past the
    // ground.
    int wx = std::clamp(static_cast<int>(cx / v.s), 0, WIDTH - 1);
    float y = v.y(top[wx]);
    int px = static_cast<int>(v.ox) + cx;
    int h = static_cast<int>(std::ceil(bottom - y));
    if (h <= 0) continue;
    // y grows downward, so a larger top is lower ground and starts darker: a top of 120 gives 0,
    // 260 gives 0.5, and 400 or more gives 1.
    float depth = std::clamp((top[wx] - 120) / 280.0f, 0.0f, 1.0f);
    DrawRectangleGradientV(px, static_cast<int>(y), 1, h, lerp(kSoilTop, kSoilLow, depth * 0.5f),
                           kSoilLow);
    rl::DrawRectangle(px, static_cast<int>(y), 1, static_cast<int>(grass), kGrass);
  }
  // Drawn last so that it covers the soil and grass of the strips below FLOOR.
  rl::DrawRectangleRec({v.ox, v.y(FLOOR), v.len(WIDTH), v.len(HEIGHT - FLOOR)}, kBedrock);
}

void draw_tank(const View& v, const TankMark& t, int font) {
  rl::Color body = kColours[t.colour % kTankColours];
  float x = t.x, top = t.top;
  // The barrel first, so the turret covers its root.
  double a = t.angle * PI / 180.0;
  rl::Vector2 root = {v.x(x), v.y(top - 7)};
  // The sine is subtracted because y grows downward: 0 degrees points right, 90 straight up and
  // 180 left.
  rl::Vector2 tip = {v.x(x + kBarrel * static_cast<float>(std::cos(a))),
                     v.y(top - 7 - kBarrel * static_cast<float>(std::sin(a)))};
  rl::DrawLineEx(root, tip, std::max(2.0f, v.len(2.2f)), kTread);
  rl::DrawRectangleRounded({v.x(x - 8), v.y(top - 4), v.len(16), v.len(4)}, 0.6f, 4, kTread);
  rl::DrawRectangleRounded({v.x(x - 7), v.y(top - 8), v.len(14), v.len(5)}, 0.4f, 4, body);
  rl::DrawCircleV({v.x(x), v.y(top - 7)}, v.len(4), body);
  rl::DrawCircleLines(static_cast<int>(v.x(x)), static_cast<int>(v.y(top - 7)), v.len(4),
                      rl::Fade(kTread, 0.6f));

  float bar_y = v.y(top - 20);
  rl::DrawRectangleRec({v.x(x - 8), bar_y, v.len(kHealthBar), std::max(2.0f, v.len(3))}, kBarOff);
  // The length comes from `bar` and the colour from `hp`: at 31 it is still green, at 30 already
  // red.
  rl::DrawRectangleRec({v.x(x - 8), bar_y, v.len(t.bar), std::max(2.0f, v.len(3))},
                       t.hp > 30 ? kBarOn : kBarLow);

  int w = rl::MeasureText(t.label.c_str(), font);
  shadowed_text(t.label.c_str(), v.x(x) - w / 2.0f, v.y(top + 3), font, kText);
}

void draw_flight(const View& v, const Scene& s) {
  for (const Point& p : s.trail) rl::DrawCircleV({v.x(p.x), v.y(p.y)}, v.len(1.1f), kTrail);
  if (s.shell) rl::DrawCircleV({v.x(s.shell->x), v.y(s.shell->y)}, v.len(2.2f), kShell);
  if (s.blast && s.blast_r > 0) {
    rl::Color outer = s.heap ? kDirtBurst : kFire;
    rl::Color inner = s.heap ? kSoilTop : kFlash;
    rl::DrawCircleV({v.x(s.blast->x), v.y(s.blast->y)}, v.len(s.blast_r), rl::Fade(outer, 0.85f));
    rl::DrawCircleV({v.x(s.blast->x), v.y(s.blast->y)}, v.len(s.blast_r * 0.55f), inner);
  }
}

void draw_title(const View& v, float w, float h) {
  rl::ClearBackground(kSkyTop);
  draw_sky(v);
  int size = std::max(16, static_cast<int>(v.len(48)));
  const char* title = "RIDGEBURST";
  int tw = rl::MeasureText(title, size);
  shadowed_text(title, (w - tw) / 2, h / 2 - size / 2.0f, size, kText);
}

// The keys of this frame: Shift makes the steps 10; held arrows repeat.
AimKeys read_keys() {
  // These are changes, not settings, so opposite arrows held together cancel out. Nothing here
  // limits the result to a valid angle or power.
  AimKeys k;
  int step = rl::IsKeyDown(KEY_LEFT_SHIFT) || rl::IsKeyDown(KEY_RIGHT_SHIFT) ? 10 : 1;
  auto hit = [](int key) { return rl::IsKeyPressed(key) || rl::IsKeyPressedRepeat(key); };
  if (hit(KEY_LEFT)) k.angle += step;
  if (hit(KEY_RIGHT)) k.angle -= step;
  if (hit(KEY_UP)) k.power += step;
  if (hit(KEY_DOWN)) k.power -= step;
  if (rl::IsKeyPressed(KEY_ONE)) k.weapon = 1;
  if (rl::IsKeyPressed(KEY_TWO)) k.weapon = 2;
  if (rl::IsKeyPressed(KEY_THREE)) k.weapon = 3;
  // Without the repeat test used for the arrows, so holding Space asks for one shot only.
  k.fire = rl::IsKeyPressed(KEY_SPACE);
  return k;
}

}  // namespace

void Ridgeburst::draw_field(pellix::Rect area) {
  Scene s = scene();
  bool keys_on = may_fire();
  std::optional<AimKeys> pressed;
  // The lambda borrows locals by reference and `pressed` is read right after the call, so it has
  // to run before canvas() returns.
  host_.ui.canvas(
      area,
      [&](const pellix::CanvasArea& c) {
        View v;
        // The smaller ratio keeps the whole world in view: a canvas twice WIDTH wide and 1.5 times
        // HEIGHT high gives 1.5 and leaves a quarter of WIDTH free at each side.
        v.s = std::min(c.w / WIDTH, c.h / HEIGHT);
        // Whole-pixel offsets keep the sky and bedrock rectangles in line with the strips of
        // draw_ground(), which casts `ox` to an int.
        v.ox = std::floor((c.w - v.len(WIDTH)) / 2);
        v.oy = std::floor((c.h - v.len(HEIGHT)) / 2);
        if (!s.ground) {
          draw_title(v, c.w, c.h);
        } else {
          rl::ClearBackground(kSkyTop);
          draw_sky(v);
          draw_ground(v, *s.ground);
          int font = std::max(8, static_cast<int>(v.len(10)));
          for (const TankMark& t : s.tanks) draw_tank(v, t, font);
          draw_flight(v, s);
          if (!s.line.empty()) {
            shadowed_text(s.line.c_str(), v.x(8), v.y(6), std::max(10, static_cast<int>(v.len(12))),
                          kText);
          }
        }
        if (keys_on) pressed = read_keys();
      },
      "field");
  // Handled only after the canvas is done, so a key cannot change the aim or the match halfway
  // through drawing the frame.
  if (pressed) keys(*pressed);
}

}  // namespace ridgeburst
