// A bare raylib window under Dear ImGui for the toolkit's demo: a stand-in for the client's
// backend until the demo moves onto it.
#pragma once

#include <string>

#include "pellix/toolkit/imgui_ui.h"

namespace pellix::toolkit::demo {

class Harness {
 public:
  Harness(int w, int h, const char* title);
  ~Harness();
  bool should_close() const;
  void begin_frame();
  // Renders; with a path, the frame is also saved there as PNG. False when saving failed.
  bool end_frame(const std::string& screenshot = {});
  const Faces& faces() const { return faces_; }

 private:
  Faces faces_;
  unsigned atlas_ = 0;
};

}  // namespace pellix::toolkit::demo
