/*
 * Fits field, aim bar and panel into the window: the panel's width decides whether it can stand
 * beside the field, then the field's height is capped by the room left and its width follows from
 * it.
 */
#include "layout.h"

#include <algorithm>
#include <cmath>

#include "world.h"

namespace pellix::ridgeburst {

namespace {

// The field keeps the world's proportions.
float field_width(float field_h) { return std::floor(field_h * kWidth / kHeight); }
float field_height_for(float width) { return std::floor(width * kHeight / kWidth); }

}  // namespace

Layout layout(float w, float h, float c, float g, float aim_h) {
  Layout out;
  // With w 1000, c 24 and g 8 the panel gets min(300, 360) = 300, above its least of 240; l is
  // 676, more than 1.3 * 300 = 390, so a window no taller than 1000 is wide.
  float p = std::floor(std::max(10 * c, std::min(0.3f * w, 15 * c)));
  float l = w - p - 3 * g;
  out.wide = w >= h && l >= 1.3f * p;
  if (out.wide) {
    float fh = std::max(60.0f, std::min(h - aim_h - 3 * g, field_height_for(l)));
    float fw = field_width(fh);
    out.field = {g + std::floor((l - fw) / 2), g, fw, fh};
    out.aim = {g, g + fh + g, l, aim_h};
    out.panel = {g + l + g, g, p, std::max(0.0f, h - 2 * g)};
  } else {
    l = w - 2 * g;
    float fh = std::max(60.0f, std::min(field_height_for(l), std::floor(0.45f * h)));
    float fw = field_width(fh);
    out.field = {g + std::floor((l - fw) / 2), g, fw, fh};
    out.aim = {g, g + fh + g, l, aim_h};
    float top = out.aim.bottom() + g;
    out.panel = {g, top, l, std::max(0.0f, h - top - g)};
  }
  return out;
}

}  // namespace pellix::ridgeburst
