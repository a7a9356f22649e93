// A handle on something that can be stopped: a repeating timer, an event listener.
#pragma once

#include <functional>
#include <memory>

namespace pellix {

class Handle {
 public:
  Handle() = default;
  explicit Handle(std::function<void()> stop)
      : stop_(std::make_shared<std::function<void()>>(std::move(stop))) {}

  // Stops it; safe to call more than once and on an empty handle.
  void cancel() {
    if (stop_ && *stop_) {
      auto fn = std::move(*stop_);
      *stop_ = nullptr;
      fn();
    }
  }
  void off() { cancel(); }
  explicit operator bool() const { return stop_ && *stop_; }

 private:
  std::shared_ptr<std::function<void()>> stop_;
};

}  // namespace pellix
