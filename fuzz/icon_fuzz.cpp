// Any text as an applet's icon: parse skips what it cannot read, and what it keeps must be
// drawable: points on finite coordinates, polygons cut into whole triangles.
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "icons/icon.h"

namespace icons = pellix::icons;

namespace {
void need_finite(const icons::Point& p) {
  if (!std::isfinite(p.x) || !std::isfinite(p.y)) std::abort();
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  auto icon = icons::parse(std::string_view(reinterpret_cast<const char*>(data), size));
  if (!icon) return 0;
  for (const icons::Shape& s : icon->shapes) {
    need_finite(s.a);
    need_finite(s.b);
    if (!std::isfinite(s.radius) || !std::isfinite(s.width)) std::abort();
    for (const auto& path : s.paths)
      for (const auto& p : path) need_finite(p);
    if (s.triangles.size() % 3 != 0) std::abort();
    for (const auto& p : s.triangles) need_finite(p);
  }
  return 0;
}
