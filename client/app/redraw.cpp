#include "app/redraw.h"

#include <algorithm>
#include <cmath>

namespace pellix::client {

void RedrawPolicy::input(double now) {
  now_ = true;
  settle_ = 1;
  rest_at_ = now + kTooltipRest;
}

void RedrawPolicy::news(double now) {
  double at = std::max(now, last_ + 1.0 / kEventRate);
  news_at_ = std::min(news_at_, at);
}

void RedrawPolicy::drew(double now, double rate) {
  last_ = now;
  rate_ = std::isfinite(rate) ? std::clamp(rate, 0.0, kMaxRate) : 0;
  now_ = false;
  if (settle_ > 0) {
    --settle_;
    now_ = true;
  }
  if (now >= rest_at_) rest_at_ = kNever;
  if (now >= news_at_) news_at_ = kNever;
}

double RedrawPolicy::next(double now) const {
  if (now_) return now;
  double at = std::min(rest_at_, news_at_);
  if (rate_ > 0) at = std::min(at, last_ + 1.0 / rate_);
  return at;
}

}  // namespace pellix::client
