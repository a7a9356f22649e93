/*
 * Keeps toasts_ and times_ in step, entry for entry and oldest first, so expire and next_change
 * need look only at the front.
 */
#include "app/toasts.h"

namespace pellix::client {

void Toasts::add(std::string text, std::string tone, double now) {
  toasts_.push_back({std::move(text), std::move(tone)});
  times_.push_back(now);
  while (toasts_.size() > kMax) dismiss(0);
}

bool Toasts::expire(double now) {
  bool gone = false;
  while (!times_.empty() && now - times_.front() > kSeconds) {
    dismiss(0);
    gone = true;
  }
  return gone;
}

double Toasts::next_change() const {
  return times_.empty() ? std::numeric_limits<double>::infinity() : times_.front() + kSeconds;
}

// Erases the same index from both vectors; an i past the end is ignored.
void Toasts::dismiss(size_t i) {
  if (i >= toasts_.size()) return;
  toasts_.erase(toasts_.begin() + static_cast<long>(i));
  times_.erase(times_.begin() + static_cast<long>(i));
}

}  // namespace pellix::client
