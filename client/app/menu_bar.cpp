/*
 * Draws the main menu bar: applets sorted into menus by the menu text in their info, the client's
 * own windows, and the station and notifications at the right. draw() goes through the groups,
 * draw_group() lists the applets that match, and applet_item() draws one entry with its badge. A
 * chosen applet is opened after the frame through desk_.later, while the flags in desk_.shown flip
 * at once.
 */
#include "app/menu_bar.h"

#include <imgui_internal.h>

#include <algorithm>

namespace pellix::client {

namespace {

const char* const kGroups[][2] = {
    {"Communicate", "Communicate"}, {"Radio", "Radio"}, {"Tools", "Tools"}, {"Station", "Station"}};

// Inside an open menu of the bar: Escape closes it with its submenus. ImGui does that only
// with keyboard navigation, which the client leaves off.
void close_on_escape() {
  // The false turns key repeat off, so holding Escape counts once. Call this between BeginMenu and
  // EndMenu, where the current popup is that menu.
  if (ImGui::IsKeyPressedMap(ImGuiKey_Escape, false)) ImGui::CloseCurrentPopup();
}

}  // namespace

// The point given is the middle of the right edge, so a wider number grows to the left. A count of
// zero or less draws nothing.
void MenuBar::draw_badge(ImVec2 right_centre, int count, bool alert) {
  if (count <= 0) return;
  std::string text = count > 99 ? "99+" : std::to_string(count);
  ImFont* font = desk_.backend.fonts().bold;
  float fs = font->FontSize * 0.85f;
  ImVec2 ts = font->CalcTextSizeA(fs, FLT_MAX, 0, text.c_str());
  // At least as wide as high, so one digit sits in a circle. With fs at 17 the height is 21: a
  // digit 9 wide would need 19 and gets 21, a text 24 wide gets 34.
  float h = fs + 4, w = std::max(h, ts.x + 10);
  ImVec2 a(right_centre.x - w, right_centre.y - h / 2), b(right_centre.x, right_centre.y + h / 2);
  ImDrawList* dl = ImGui::GetWindowDrawList();
  dl->AddRectFilled(a, b, alert ? IM_COL32(214, 72, 60, 255) : IM_COL32(47, 111, 179, 255), h / 2);
  dl->AddText(font, fs, ImVec2(a.x + (w - ts.x) / 2, a.y + (h - ts.y) / 2),
              IM_COL32(255, 255, 255, 255), text.c_str());
}

// One applet in a menu: its icon, its title and its badge.
bool MenuBar::applet_item(AppletWindow& w) {
  const AppletInfo& info = w.host->info();
  // A failed applet that does have an icon stays in the menu, greyed, with the reason in its
  // tooltip.
  if (!w.host->load_error().empty() && info.icon.empty()) return false;  // never loaded
  float icon = ImGui::GetTextLineHeight() * 1.15f;
  ImVec2 at = ImGui::GetCursorScreenPos();
  // The leading spaces leave room for the icon and the trailing ones for the badge, both drawn
  // over the item. The name after ## keeps applets with equal titles apart.
  std::string label = "      " + info.title + "        ##" + w.host->name();
  bool failed = !w.host->load_error().empty();
  ImGui::BeginDisabled(failed);
  bool hit = ImGui::MenuItem(label.c_str(), nullptr, w.host->open());
  ImGui::EndDisabled();
  float h = ImGui::GetItemRectSize().y;
  desk_.draw_icon(info.icon, ImVec2(at.x + 2, at.y + (h - icon) / 2), icon);
  ImVec2 max = ImGui::GetItemRectMax();
  draw_badge(ImVec2(max.x - 4, at.y + h / 2), w.host->attention(), false);
  // The icon and badge go straight to the draw list and add no item, so this still asks about the
  // menu item. Without the flag a disabled item never counts as hovered.
  if (failed && ImGui::IsItemHovered(ImGuiHoveredFlags_AllowWhenDisabled)) {
    ImGui::SetTooltip("Not loaded: %s", w.host->load_error().c_str());
  }
  return hit;
}

void MenuBar::draw_group(const std::string& group, const std::string& label) {
  // Summed before the menu is begun, so the dot shows on a closed menu too. Tools also counts its
  // games, which sit one level deeper.
  int count = 0;
  for (auto& w : desk_.windows) {
    const std::string& m = w->host->info().menu;
    if (m == group || (group == "Tools" && m == "Tools/Games")) count += w->host->attention();
  }
  bool open = ImGui::BeginMenu((label + "##menu").c_str());
  if (count > 0) {
    // Inside the menu's own rectangle, so the bar's clip never cuts the dot.
    ImVec2 max = ImGui::GetItemRectMax(), min = ImGui::GetItemRectMin();
    float r = 3.5f * desk_.backend.scale();
    ImGui::GetWindowDrawList()->AddCircleFilled(ImVec2(max.x - r - 1, min.y + r + 2), r,
                                                IM_COL32(236, 98, 86, 255));
  }
  // EndMenu belongs only to a BeginMenu that gave true, hence the return here, after the dot is
  // drawn.
  if (!open) return;
  close_on_escape();
  // Counts what the menu holds so far: it decides whether a separator is needed and whether the
  // "No applets here" line appears.
  int shown = 0;
  for (auto& w : desk_.windows) {
    if (w->host->info().menu != group) continue;
    if (applet_item(*w))
      desk_.later([this, p = w.get()] { desk_.open_window(*p, nullptr, false); });
    ++shown;
  }
  if (group == "Tools") {
    // Looked up first, so that the Games submenu isn't offered empty.
    bool any_game = std::any_of(desk_.windows.begin(), desk_.windows.end(),
                                [](auto& w) { return w->host->info().menu == "Tools/Games"; });
    if (any_game) {
      if (shown) ImGui::Separator();
      if (ImGui::BeginMenu("Games")) {
        for (auto& w : desk_.windows) {
          if (w->host->info().menu != "Tools/Games") continue;
          if (applet_item(*w))
            desk_.later([this, p = w.get()] { desk_.open_window(*p, nullptr, false); });
        }
        ImGui::EndMenu();
      }
      ++shown;
    }
  }
  if (group == "Station") {
    if (shown) ImGui::Separator();
    if (ImGui::MenuItem("Radio")) actions_.navigate("radio");
    if (ImGui::MenuItem("Nets")) actions_.navigate("nets");
    if (ImGui::MenuItem("Mailbox")) actions_.navigate("mailbox");
    if (ImGui::MenuItem("Waiting to go out")) actions_.navigate("waiting");
    if (ImGui::MenuItem("Sound devices")) actions_.navigate("sound_devices");
    ++shown;
  }
  if (!shown) ImGui::TextDisabled("No applets here");
  ImGui::EndMenu();
}

void MenuBar::draw() {
  if (!ImGui::BeginMainMenuBar()) return;
  // The first text of a pair is matched against the applet's menu, the second is the label shown.
  for (const auto& g : kGroups) draw_group(g[0], g[1]);
  if (ImGui::BeginMenu("Applets")) {
    close_on_escape();
    if (ImGui::MenuItem("Applets list", nullptr, desk_.shown.applets))
      desk_.shown.applets = !desk_.shown.applets;
    ImGui::Separator();
    for (auto& w : desk_.windows) {
      // Applets with a menu text are left to the groups. One whose text fits no group is in
      // neither place, but the Applets list still shows it.
      if (!w->host->info().menu.empty()) continue;
      if (applet_item(*w))
        desk_.later([this, p = w.get()] { desk_.open_window(*p, nullptr, false); });
    }
    ImGui::EndMenu();
  }
  if (ImGui::BeginMenu("Help")) {
    close_on_escape();
    if (ImGui::MenuItem("Notifications", nullptr, desk_.shown.notifications)) {
      desk_.shown.notifications = !desk_.shown.notifications;
    }
    if (ImGui::MenuItem("Client log", nullptr, desk_.shown.log)) desk_.shown.log = !desk_.shown.log;
    ImGui::Separator();
    if (ImGui::MenuItem("About Pellix")) actions_.navigate("about");
    ImGui::EndMenu();
  }

  // At the right: the station and the notifications.
  std::string who = "no station";
  bool up = desk_.station_up();
  if (desk_.station) {
    who = desk_.station->describe();
    if (desk_.own_link && desk_.station->ready()) {
      // If me() throws, the plain station description stands and the bar is still drawn to its
      // end, so EndMainMenuBar is reached.
      try {
        Me me = desk_.own_link->me();
        if (!me.callsign.empty()) who = me.callsign + " · " + who;
      } catch (const std::exception&) {
      }
    }
  }
  int unread = notices_.unread();
  std::string bell = unread ? "Notifications (" + std::to_string(unread) + ")" : "Notifications";
  float right = ImGui::GetWindowWidth() - ImGui::GetStyle().ItemSpacing.x;
  float bell_w = ImGui::CalcTextSize(bell.c_str()).x + ImGui::GetStyle().FramePadding.x * 2;
  float who_w = ImGui::CalcTextSize(who.c_str()).x + 22;
  // Laid out from the right edge. With right at 992, a bell 120 wide and a who_w of 100, the dot's
  // area starts at 760, the station text at 776 and the bell at 872.
  ImGui::SetCursorPosX(right - bell_w - who_w - 12);
  ImVec2 dot = ImGui::GetCursorScreenPos();
  float mid = dot.y + ImGui::GetFrameHeight() / 2;
  // Drawn on the draw list, the dot takes no room in the layout, so the cursor is moved 16 pixels
  // past it by hand.
  ImGui::GetWindowDrawList()->AddCircleFilled(
      ImVec2(dot.x + 6, mid), 4.5f, up ? IM_COL32(96, 196, 120, 255) : IM_COL32(236, 98, 86, 255));
  ImGui::SetCursorPosX(ImGui::GetCursorPosX() + 16);
  ImGui::TextDisabled("%s", who.c_str());
  if (ImGui::IsItemHovered()) {
    ImGui::SetTooltip(up ? "The station link is up." : "The station link is down.");
  }
  ImGui::SetCursorPosX(right - bell_w);
  if (ImGui::MenuItem(bell.c_str(), nullptr, desk_.shown.notifications)) {
    desk_.shown.notifications = !desk_.shown.notifications;
  }
  ImGui::EndMainMenuBar();
}

}  // namespace pellix::client
