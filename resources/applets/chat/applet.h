// The Chat applet: its callbacks handed to the core. The window comes with a later
// change; until then a frame shows only where Chat stands.
#pragma once

#include <memory>

#include "core.h"

namespace pellix::chat {

class ChatApplet : public Applet {
 public:
  explicit ChatApplet(Host& host) : host_(host), core_(std::make_unique<Core>(host)) {}

  void load(const Value& saved) override { core_->load(saved); }
  void tick() override { core_->tick(); }
  void draw(float w, float h) override;
  void opened(const Value& args) override { core_->opened(args); }
  void close() override { core_->close(); }

  Core& core() { return *core_; }

 private:
  Host& host_;
  std::unique_ptr<Core> core_;
};

}  // namespace pellix::chat
