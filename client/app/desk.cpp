/*
 * Finds applet windows by name and draws the icons and coloured text that the client's windows
 * share.
 */
#include "app/desk.h"

namespace pellix::client {

// Exact match, null when there is none. The desk keeps ownership, so the pointer lasts as long as
// the window's entry.
AppletWindow* Desk::find(std::string_view name) const {
  for (auto& w : windows) {
    if (w->host->name() == name) return w.get();
  }
  return nullptr;
}

void Desk::draw_icon(const std::string& icon, ImVec2 at, float size) const {
  // The square stands in when draw() gives false, its corners rounded by a fifth of its size: 4
  // pixels at 20.
  if (!icons.draw(ImGui::GetWindowDrawList(), icon, at, size)) {
    ImGui::GetWindowDrawList()->AddRectFilled(at, ImVec2(at.x + size, at.y + size),
                                              IM_COL32(90, 100, 115, 255), size * 0.2f);
  }
}

ImU32 tone_colour(std::string_view tone) {
  if (tone == "ok") return IM_COL32(96, 196, 120, 255);
  if (tone == "warn") return IM_COL32(232, 178, 72, 255);
  if (tone == "alert" || tone == "error") return IM_COL32(236, 98, 86, 255);
  if (tone == "info" || tone == "link") return IM_COL32(108, 170, 244, 255);
  if (tone == "muted") return IM_COL32(140, 148, 160, 255);
  // An unknown tone falls back to the current style's text colour.
  return ImGui::GetColorU32(ImGuiCol_Text);
}

void text_in(std::string_view tone, const std::string& s) { toned(tone_colour(tone), s); }

void toned(ImU32 colour, const std::string& s) {
  ImGui::PushStyleColor(ImGuiCol_Text, colour);
  // The "%s" lets a percent sign in the text print as it is.
  ImGui::TextWrapped("%s", s.c_str());
  ImGui::PopStyleColor();
}

void muted(const std::string& s) { toned(IM_COL32(140, 148, 160, 255), s); }

}  // namespace pellix::client
