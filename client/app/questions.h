// The permissions an applet asks for, asked one at a time in a modal when its window first
// opens; the answers are kept in the settings.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "app/desk.h"
#include "runtime/settings.h"

namespace pellix::client {

class PermissionQuestions {
 public:
  PermissionQuestions(Desk& desk, Permissions& permissions,
                      std::function<void(const std::string&)> log)
      : desk_(desk), permissions_(permissions), log_(std::move(log)) {}
  // Queues what the applet asks that was not answered yet.
  void ask(const AppletWindow& w);
  // The operator answered it elsewhere (the Applets list).
  void forget(const std::string& applet, const std::string& entry);
  void draw();

 private:
  struct Question {
    std::string applet, entry;
  };
  Desk& desk_;
  Permissions& permissions_;
  std::function<void(const std::string&)> log_;
  std::vector<Question> questions_;
};

}  // namespace pellix::client
