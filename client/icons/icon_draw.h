// Drawing icon texts with ImGui's draw lists.
#pragma once

#include <imgui.h>

#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>

#include "icons/icon.h"

namespace pellix::icons {

// Draws the icon in the square at `pos` (top left), `size` pixels wide.
void draw(ImDrawList* list, const Icon& icon, ImVec2 pos, float size, float alpha = 1.0f);

// Parsed icon texts kept between frames.
class IconCache {
 public:
  // The icon of a text, or null when the text is no icon text.
  const Icon* get(std::string_view text);
  // Draws a text's icon; false (drawing nothing) when it is no icon text.
  bool draw(ImDrawList* list, std::string_view text, ImVec2 pos, float size, float alpha = 1.0f);

 private:
  std::unordered_map<std::string, std::optional<Icon>> parsed_;
};

}  // namespace pellix::icons
