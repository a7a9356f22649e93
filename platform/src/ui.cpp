/*
 * Lays out rectangles for widgets, side by side with split_row and downwards with Column. A Column
 * keeps a running y_ that next advances, adding a gap before all but the first; hint and text go
 * through next and then move y_ on if the widget used more height than measured. fit_or_scroll and
 * too_small deal with areas that are too small for their content.
 */
#include "pellix/ui.h"

#include <algorithm>

namespace pellix {

std::vector<Rect> split_row(Rect r, const std::vector<float>& weights, float gap) {
  std::vector<Rect> out;
  if (weights.empty()) return out;
  float total = 0;
  for (float w : weights) total += std::max(0.0f, w);
  float usable = std::max(0.0f, r.w - gap * static_cast<float>(weights.size() - 1));
  float x = r.x;
  for (size_t i = 0; i < weights.size(); ++i) {
    float w = total > 0 ? usable * std::max(0.0f, weights[i]) / total : 0;
    // The last part runs to the right edge, which absorbs rounding. Width 100, gap 10 and weights
    // 1 and 3 leave 90 usable: 22.5, then 100 - 32.5 = 67.5.
    if (i + 1 == weights.size()) w = std::max(0.0f, r.right() - x);
    out.push_back({x, r.y, w, r.h});
    x += w + gap;
  }
  return out;
}

std::vector<Rect> split_row(Rect r, std::initializer_list<float> weights, float gap) {
  return split_row(r, std::vector<float>(weights), gap);
}

Rect Column::next(float h) {
  // A negative height asks for the standard control height.
  if (h < 0) h = ui_.control_height();
  if (!first_) y_ += ui_.gap();
  first_ = false;
  Rect r{area_.x, y_, area_.w, h};
  y_ += h;
  return r;
}

std::vector<Rect> Column::row(std::initializer_list<float> weights, float h) {
  return split_row(next(h), weights, ui_.gap());
}

void Column::space(float h) { y_ += h; }

Rect Column::rest() const {
  float top = first_ ? y_ : y_ + ui_.gap();
  return {area_.x, top, area_.w, std::max(0.0f, area_.bottom() - top)};
}

// The measure is of the regular face; strong text may need more, so the column moves on by
// what the widget says it used.
float Column::hint(std::string_view t, Tone tone) {
  float h = ui_.wrapped_height(t, area_.w);
  float used = ui_.hint(next(h), t, tone);
  if (used > h) y_ += used - h;
  return std::max(used, h);
}

float Column::text(std::string_view t, const TextOpts& o) {
  float h = ui_.wrapped_height(t, area_.w);
  float used = ui_.text(next(h), t, o);
  if (used > h) y_ += used - h;
  return std::max(used, h);
}

void fit_or_scroll(Ui& ui, Rect area, float& last_h, const std::function<float(Rect)>& draw,
                   std::string_view key) {
  // Decides by the height of the previous draw, so content that has just grown overflows once
  // before it scrolls.
  if (last_h <= area.h) {
    last_h = draw(area);
    return;
  }
  // A copy, because the lambda writes last_h during the scroll.
  float content = last_h;
  ui.scroll(
      area, content, [&](Rect inner) { last_h = draw(inner); }, key);
}

bool too_small(Ui& ui, float w, float h, float min_w, float min_h) {
  if (w >= min_w && h >= min_h) return false;
  // Inset like every window's content, so the words do not touch its edge.
  float m = w >= 40 + 2 * ui.gap() && h >= 16 + 2 * ui.gap() ? ui.gap() : 0;
  if (w >= 40 && h >= 16)
    ui.hint({m, m, w - 2 * m, h - 2 * m}, "Make this window larger to use it.");
  return true;
}

}  // namespace pellix
