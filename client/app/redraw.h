// When to draw the next frame. Frames cost real CPU (a software renderer takes tens of ms),
// so the program draws on input, on news from the station and applets, and at the highest
// rate its visible applets asked for, and otherwise sleeps. Times are the program's clock.
#pragma once

#include <limits>

namespace pellix::client {

class RedrawPolicy {
 public:
  // Input arrived: draw now, once more after it (ImGui settles on its second frame), and
  // again once the pointer rested long enough for a tooltip.
  void input(double now);
  // Something changed that the window shows (a station event, a notice, a badge): draw
  // soon, at most kEventRate times a second.
  void news(double now);
  // A frame was drawn; `rate` is the highest rate the visible applets ask for (0: none).
  void drew(double now, double rate);
  // When the next frame is due; infinity when none is.
  double next(double now) const;
  bool due(double now) const { return next(now) <= now; }

  static constexpr double kEventRate = 15;
  static constexpr double kTooltipRest = 0.6;
  static constexpr double kMaxRate = 60;

 private:
  static constexpr double kNever = std::numeric_limits<double>::infinity();
  double last_ = -kNever;
  double rate_ = 0;
  bool now_ = true;  // the first frame
  int settle_ = 0;
  double rest_at_ = kNever;
  double news_at_ = kNever;
};

}  // namespace pellix::client
