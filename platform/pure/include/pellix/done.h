#pragma once

#include <string>

namespace pellix {

// The outcome of an action: done, or not done and maybe why.
struct Done {
  bool ok = false;
  std::string reason;

  static Done yes() { return {true, {}}; }
  static Done no(std::string why) { return {false, std::move(why)}; }
  explicit operator bool() const { return ok; }
};

}  // namespace pellix
