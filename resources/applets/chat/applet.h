// The Chat applet: its callbacks handed to the core, and its window.
#pragma once

#include <memory>

#include "core.h"
#include "window.h"

namespace pellix::chat {

// Forwards the applet callbacks to the core and drawing to the window, so everything but the
// picture goes on without a frame.
class ChatApplet : public Applet {
 public:
  explicit ChatApplet(Host& host)
      : core_(std::make_unique<Core>(host)), window_(std::make_unique<Window>(*core_, host)) {}

  void load(const Value& saved) override { core_->load(saved); }
  void tick() override { core_->tick(); }
  void draw(float w, float h) override { window_->draw(w, h); }
  void opened(const Value& args) override { core_->opened(args); }
  void close() override { core_->close(); }

  Core& core() { return *core_; }
  Window& window() { return *window_; }

 private:
  // Must stay declared before window_: the window is built from *core_, and members are destroyed
  // in reverse order.
  std::unique_ptr<Core> core_;
  std::unique_ptr<Window> window_;
};

}  // namespace pellix::chat
