/*
 * Gathers frame timings in memory and writes them as one JSON object, with nothing written to disk
 * while frames run.
 */
#include "app/frame_stats.h"

#include <fstream>

#include "pellix/value.h"

namespace pellix::client {

void FrameStats::drew(double now, double draw_s) {
  // Past the cap frames are dropped, not rotated. Both lists grow together, so one size check
  // serves both and their indexes keep matching.
  if (draw_ms_.size() >= kMaxFrames) return;
  draw_ms_.push_back(draw_s * 1e3);
  frame_at_.push_back(now);
}

void FrameStats::presented(double now, int vertices) {
  if (presented_at_.size() >= kMaxFrames) return;
  presented_at_.push_back(now);
  vertices_.push_back(vertices);
}

void FrameStats::write(const std::string& path, int frames) const {
  Value v{{"frames", frames},
          {"frame_at", frame_at_},
          {"draw_ms", draw_ms_},
          {"presented_at", presented_at_},
          {"vertices", vertices_}};
  std::ofstream(path) << dump(v) << "\n";
}

}  // namespace pellix::client
