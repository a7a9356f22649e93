/*
 * Divides a rectangle into two panes with a bar between them by a share of its width, and turns a
 * pointer position back into such a share.
 */
#include "pellix/toolkit/split_layout.h"

#include <algorithm>
#include <cmath>

namespace pellix::toolkit {

float clamp_share(float share, float lo, float hi) {
  if (!std::isfinite(lo)) lo = 0;
  if (!std::isfinite(hi)) hi = 1;
  lo = std::clamp(lo, 0.0f, 1.0f);
  hi = std::clamp(hi, 0.0f, 1.0f);
  if (lo > hi) std::swap(lo, hi);
  // std::clamp would pass NaN through; bounds 0.2 and 0.6 give 0.4 instead.
  if (!std::isfinite(share)) return (lo + hi) / 2;
  return std::clamp(share, lo, hi);
}

float share_at(Rect r, float x, float lo, float hi) {
  if (!(r.w > 0)) return clamp_share(NAN, lo, hi);
  return clamp_share((x - r.x) / r.w, lo, hi);
}

SplitAreas split_areas(Rect r, float share, float bar_w) {
  float w = std::max(0.0f, r.w);
  bar_w = std::clamp(bar_w, 0.0f, w);
  float mid = r.x + w * clamp_share(share, 0, 1);
  // With w 100, a bar of 10 and share 1, 95 is held to 90, leaving second a width of 0.
  float bar_x = std::clamp(mid - bar_w / 2, r.x, r.x + w - bar_w);
  SplitAreas a;
  a.first = {r.x, r.y, bar_x - r.x, r.h};
  a.bar = {bar_x, r.y, bar_w, r.h};
  a.second = {bar_x + bar_w, r.y, r.x + w - (bar_x + bar_w), r.h};
  return a;
}

}  // namespace pellix::toolkit
