// Closed sets the toolkit draws with. A tone says what kind of thing a text, mark or button
// is, and the toolkit picks its colour; an alignment places a line in its rectangle. As
// enums a typo does not compile; their text forms are for the edges (a test's record of a
// frame, a name shown to the operator).
#pragma once

#include <string_view>

namespace pellix {

enum class Tone { normal, ok, warn, alert, error, info, link, muted };

enum class Align { left, center, right };

constexpr std::string_view tone_name(Tone tone) {
  switch (tone) {
    case Tone::ok:
      return "ok";
    case Tone::warn:
      return "warn";
    case Tone::alert:
      return "alert";
    case Tone::error:
      return "error";
    case Tone::info:
      return "info";
    case Tone::link:
      return "link";
    case Tone::muted:
      return "muted";
    case Tone::normal:
      break;
  }
  return "normal";
}

constexpr std::string_view align_name(Align align) {
  switch (align) {
    case Align::center:
      return "center";
    case Align::right:
      return "right";
    case Align::left:
      break;
  }
  return "left";
}

}  // namespace pellix
