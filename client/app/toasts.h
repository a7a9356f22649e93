// The client's own and applets' toasts: the newest five, each for five seconds.
#pragma once

#include <limits>
#include <string>
#include <vector>

#include "app/applet_ui.h"

namespace pellix::client {

class Toasts {
 public:
  void add(std::string text, std::string tone, double now);
  // Drops those shown long enough; true when one went.
  bool expire(double now);
  // When the next one goes; infinity while there are none.
  double next_change() const;
  void dismiss(size_t i);
  const std::vector<UiToast>& shown() const { return toasts_; }

  static constexpr double kSeconds = 5;
  static constexpr size_t kMax = 5;

 private:
  std::vector<UiToast> toasts_;
  std::vector<double> times_;  // when each came
};

}  // namespace pellix::client
