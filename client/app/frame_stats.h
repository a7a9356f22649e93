// What --stats writes when the program ends: when each frame was drawn, how long the
// applets' draw calls took in it, and which frames reached the screen with how many
// vertices.
#pragma once

#include <string>
#include <vector>

namespace pellix::client {

class FrameStats {
 public:
  // A frame began at `now`; the applets' draw calls took `draw_s` seconds in it.
  void drew(double now, double draw_s);
  void presented(double now, int vertices);
  void write(const std::string& path, int frames) const;

 private:
  static constexpr size_t kMaxFrames = 100000;
  std::vector<double> draw_ms_;       // the applets' draw calls, per frame
  std::vector<double> frame_at_;      // on the steady clock
  std::vector<double> presented_at_;  // frames that reached the screen
  std::vector<int> vertices_;         // the vertices of each of those
};

}  // namespace pellix::client
