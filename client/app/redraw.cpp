/*
 * Turns input, news, a held key and an asked rate into the time of the next frame. Calls record
 * the reasons, drew uses up the input and news its frame served, and next takes the earliest time
 * left.
 */
#include "app/redraw.h"

#include <algorithm>
#include <cmath>

namespace pellix::client {

void RedrawPolicy::set_display_rate(double hz) {
  display_ = std::isfinite(hz) && hz >= 20 && hz <= 500 ? hz : kDefaultRate;
}

void RedrawPolicy::input(double) { input_ = true; }

void RedrawPolicy::news(double now) {
  // With the last frame at 10.0, news at 10.01 waits until about 10.067.
  double at = std::max(now, last_ + 1.0 / kEventRate);
  news_at_ = std::min(news_at_, at);
}

void RedrawPolicy::drew(double now, double rate, bool changed) {
  bool driven = first_ || input_ || news_at_ <= now;
  if (driven) settle_ = kSettleFrames;
  // Input sets settle_ to 2; frames that keep changing take it to 1, then 0, and the third asks
  // for no more.
  follow_ = changed && settle_ > 0;
  settle_ = follow_ ? settle_ - 1 : 0;
  first_ = input_ = false;
  if (news_at_ <= now) news_at_ = kNever;
  last_ = now;
  rate_ = std::isfinite(rate) ? std::clamp(rate, 0.0, display_) : 0;
}

double RedrawPolicy::next(double now) const {
  if (first_) return now;
  double soonest = last_ + 1.0 / display_;
  double at = news_at_;
  if (input_ || follow_) at = std::min(at, soonest);
  if (held_) at = std::min(at, last_ + 1.0 / std::min(kHeldRate, display_));
  if (rate_ > 0) at = std::min(at, last_ + 1.0 / rate_);
  // The display's period is the floor for news as well.
  return std::max(at, soonest);
}

bool canvases_due(bool routine, double now, double rate, double drawn_at) {
  if (!routine) return true;
  constexpr double kSlack = 1e-3;  // frames come at the rate's period, give or take
  return rate > 0 && std::isfinite(rate) && now + kSlack >= drawn_at + 1.0 / rate;
}

}  // namespace pellix::client
