// When to draw the next frame. A frame runs every visible applet's draw and ImGui; the
// backend then presents it only when its picture differs from the one on the screen, so a
// drawn frame is cheap and a presented one is not (a software renderer takes tens of ms).
// Frames come on input (one per batch of events), on news from the station and applets, at
// the highest rate the visible applets ask for, and while a key or button is held; never
// more often than the display refreshes. Times are the program's clock; no clock is read.
#pragma once

#include <limits>

namespace pellix::client {

class RedrawPolicy {
 public:
  // The display's refresh rate caps every kind of frame; unknown (0 or odd): kDefaultRate.
  explicit RedrawPolicy(double display_rate = kDefaultRate) { set_display_rate(display_rate); }
  void set_display_rate(double hz);

  // A batch of input events arrived: one frame, as soon as the display allows.
  void input(double now);
  // A key or mouse button is down: frames at kHeldRate (ImGui repeats keys and follows
  // drags by itself), the events it brings count as input besides.
  void held(bool down) { held_ = down; }
  // Something changed that the window shows (a station event, a notice, a badge): one frame
  // soon, at most kEventRate a second.
  void news(double now);
  // A frame was drawn; `rate` is the highest rate the visible applets ask for (0: none),
  // `changed` whether its picture differed from the one before. A changed frame drawn for
  // input or news gets up to kSettleFrames more while its picture keeps changing: ImGui
  // shows hover states and layouts measured on a frame only on the next one.
  void drew(double now, double rate, bool changed);
  // A frame drawn at `now` is routine: for input, a held key or an asked rate, not for
  // news, not the first, not settling. What nothing reached may then stay as it was.
  bool routine(double now) const { return !first_ && !follow_ && news_at_ > now; }
  // When the next frame is due; infinity when none is.
  double next(double now) const;
  bool due(double now) const { return next(now) <= now; }

  static constexpr double kDefaultRate = 60;
  static constexpr double kEventRate = 15;
  static constexpr double kHeldRate = 30;
  static constexpr int kSettleFrames = 2;

 private:
  static constexpr double kNever = std::numeric_limits<double>::infinity();
  double display_ = kDefaultRate;
  double last_ = -kNever;
  double rate_ = 0;
  bool first_ = true;
  bool input_ = false;
  bool held_ = false;
  bool follow_ = false;  // the last frame changed and may not have settled
  int settle_ = 0;       // follow-up frames left to the last input or news
  double news_at_ = kNever;
};

// Whether a window's canvases are drawn anew in a frame: in every frame that is not
// routine; in a routine one when the rate the window asked is due since they last were
// (`drawn_at`). Input that reaches a canvas draws it anyway: the toolkit sees to that.
bool canvases_due(bool routine, double now, double rate, double drawn_at);

}  // namespace pellix::client
