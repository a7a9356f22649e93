// The toolkit's named icons, drawn with ImGui's draw list into any square.
#pragma once

#include <imgui.h>

#include <string_view>

namespace pellix::toolkit {

// Draws the icon called name centred in [min, max]; false when there is no such icon.
// Names: "radio", "chat", "net", "internet", "menu", "back", "forward", "seat", "meshcore",
// "star", "star_outline", "mail", "plus", "close", "search", "check", "warn", "info",
// "refresh", "gear", "trash", "lock", "up", "down", "game", "tools", "station".
bool draw_named_icon(ImDrawList* list, ImVec2 min, ImVec2 max, std::string_view name, ImU32 col);

// A five-pointed star, filled or as an outline.
void draw_star(ImDrawList* list, ImVec2 centre, float radius, ImU32 col, bool filled);

}  // namespace pellix::toolkit
