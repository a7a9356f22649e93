/*
 * Draws one applet's window for a frame and keeps its place, focus request and redraw rate in the
 * AppletWindow. A window without a place yet is positioned before Begin; inside, either the applet
 * draws between the toolkit's begin and end, or a panel tells why it stopped. A fault during the
 * draw leaves ImGui's stack open, so it is unwound before the status line and End. Restarting and
 * closing go through the desk's later queue.
 */
#include "app/applet_window.h"

#include <imgui_internal.h>

#include <algorithm>

#include "pellix/util.h"

namespace pellix::client {

namespace {

void draw_stopped(Desk& desk, AppletWindow& w, ImVec2 size) {
  AppletHost& h = *w.host;
  ImGui::SetCursorPos(ImVec2(ImGui::GetCursorPos().x + 16, ImGui::GetCursorPos().y + 14));
  ImGui::BeginChild("##stopped", ImVec2(size.x - 32, size.y - 24), false);
  // A load error takes precedence over a runtime one, and hides the restart button.
  bool load = !h.load_error().empty();
  ImGui::PushFont(desk.backend.fonts().heading);
  text_in("error", load ? h.info().title + " did not load" : h.info().title + " stopped");
  ImGui::PopFont();
  ImGui::Spacing();
  text_in("normal", load ? h.load_error() : h.error());
  ImGui::Spacing();
  text_in("muted", load ? "The client goes on without it. It loads again when its file changes."
                        : "The client caught the fault and goes on; the applet's other windows "
                          "and the station are not touched.");
  ImGui::Spacing();
  if (!load && ImGui::Button("Restart it")) desk.later([p = &h] { p->restart(); });
  if (!load) ImGui::SameLine();
  if (ImGui::Button("Show its log")) {
    desk.shown.applets = true;
    desk.shown.applet = h.name();
  }
  ImGui::EndChild();
}

void draw_status_line(Desk& desk, AppletWindow& w, ImVec2 min, float width, float height) {
  ImDrawList* dl = ImGui::GetWindowDrawList();
  dl->AddRectFilled(min, ImVec2(min.x + width, min.y + height),
                    ImGui::GetColorU32(ImGuiCol_MenuBarBg));
  dl->AddLine(min, ImVec2(min.x + width, min.y), ImGui::GetColorU32(ImGuiCol_Border));
  bool up = desk.station_up();
  float pad = ImGui::GetStyle().FramePadding.x;
  float mid = min.y + height / 2;
  dl->AddCircleFilled(ImVec2(min.x + pad + 4, mid), 4,
                      up ? IM_COL32(96, 196, 120, 255) : IM_COL32(236, 98, 86, 255));
  std::string left =
      up ? "Connected · " + desk.station->describe() : "Not connected to the station";
  std::string right;
  const auto& lines = w.host->log().lines();
  if (!w.host->error().empty()) {
    right = "Stopped";
  } else {
    // Newest line first, so the search ends at the latest line the applet wrote itself.
    for (auto it = lines.rbegin(); it != lines.rend(); ++it) {
      if (util::starts_with(it->text, "[client]")) continue;  // the applet's own words only
      right = it->text;
      break;
    }
  }
  ImFont* font = ImGui::GetFont();
  float fs = ImGui::GetFontSize() * 0.92f;
  float ty = mid - fs / 2;
  dl->AddText(font, fs, ImVec2(min.x + pad + 14, ty), tone_colour("muted"), left.c_str());
  if (!right.empty()) {
    float lw = font->CalcTextSizeA(fs, FLT_MAX, 0, left.c_str()).x + pad + 40;
    // The left text starts at pad + 14 and lw adds pad + 40, which keeps a gap of at least 26
    // pixels between the texts.
    float room = width - lw - pad;
    std::string shown = right;
    // Measured with the ellipsis included, so the cut text still fits. With too little room the
    // string runs empty and the loop ends; the room > 40 test below then keeps a lone ellipsis
    // from being drawn.
    while (!shown.empty() && font->CalcTextSizeA(fs, FLT_MAX, 0, (shown + "…").c_str()).x > room) {
      shown = util::cut_utf8(shown, shown.size() - 1);
    }
    if (shown != right) shown += "…";
    float rw = font->CalcTextSizeA(fs, FLT_MAX, 0, shown.c_str()).x;
    if (room > 40) {
      dl->AddText(font, fs, ImVec2(min.x + width - pad - rw, ty), tone_colour("muted"),
                  shown.c_str());
    }
  }
}

// Where it was last time, else its first size cascaded from the top left; either way
// wholly on the screen.
void place_first_time(const Desk& desk, AppletWindow& w, float status_h) {
  const AppletInfo& info = w.host->info();
  float scale = desk.backend.scale();
  ImGuiViewport* vp = ImGui::GetMainViewport();
  Place p;
  if (w.place) {
    p = *w.place;
  } else {
    float title_h = ImGui::GetFrameHeight();
    int n = 0;
    // This window is not placed yet, so it does not count itself. With three others placed it
    // opens at 24 + 84 = 108 across and 20 + 84 = 104 down; with eight, the cascade is back at its
    // start.
    for (auto& other : desk.windows) n += other->placed;
    p = {vp->WorkPos.x + 24 + 28.0f * (n % 8), vp->WorkPos.y + 20 + 28.0f * (n % 8),
         info.width * scale, info.height * scale + title_h + status_h};
  }
  p = clamp_place(p, {vp->WorkPos.x, vp->WorkPos.y, vp->WorkSize.x, vp->WorkSize.y});
  ImGui::SetNextWindowPos(ImVec2(p.x, p.y), ImGuiCond_Always);
  ImGui::SetNextWindowSize(ImVec2(p.w, p.h), ImGuiCond_Always);
  // Keeps the forced position and size to a single frame; after that the user can move and resize
  // the window.
  w.placed = true;
}

// The applet threw halfway through its widgets: unwind what it left open down to its window.
void unwind_to(ImGuiWindow* window) {
  // Each pass closes what is open inside the innermost window, then that window with the End call
  // ImGui requires for its kind. The guard stops after 64 levels should the target never come up.
  for (int guard = 0; guard < 64 && ImGui::GetCurrentWindow() != window; ++guard) {
    ImGuiWindow* inner = ImGui::GetCurrentWindow();
    ImGui::ErrorCheckEndWindowRecover(nullptr);
    if (inner->Flags & ImGuiWindowFlags_ChildWindow) {
      ImGui::EndChild();
    } else if (inner->Flags & ImGuiWindowFlags_Popup) {
      ImGui::EndPopup();
    } else {
      ImGui::End();
    }
  }
  ImGui::ErrorCheckEndWindowRecover(nullptr);
}

}  // namespace

// Returns the time spent in the applet's own draw by the desk's clock, without the toolkit's begin
// and end, or 0 if it was not drawn.
double draw_applet_window(Desk& desk, AppletWindow& w) {
  AppletHost& h = *w.host;
  const AppletInfo& info = h.info();
  float status_h = info.status_line ? ImGui::GetFrameHeight() : 0;
  if (!w.placed) place_first_time(desk, w, status_h);
  if (w.focus) {
    ImGui::SetNextWindowFocus();
    ImGui::SetNextWindowCollapsed(false);
    w.focus = false;
  }
  bool open = true;
  double spent = 0;
  // ImGui takes the window's identity from the part after ###, so a changed title keeps the same
  // window.
  std::string title = info.title + "###applet:" + h.name();
  ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, ImVec2(0, 0));
  bool shown = ImGui::Begin(title.c_str(), &open,
                            ImGuiWindowFlags_NoScrollbar | ImGuiWindowFlags_NoScrollWithMouse);
  // Popped right after Begin, so only this window loses its padding and not the child windows and
  // popups inside it.
  ImGui::PopStyleVar();
  bool collapsed = ImGui::IsWindowCollapsed();
  // A collapsed window reports only its title bar's size, which must not replace the remembered
  // place.
  if (!collapsed) {
    ImVec2 at = ImGui::GetWindowPos(), size = ImGui::GetWindowSize();
    w.place = Place{at.x, at.y, size.x, size.y};
  }
  h.set_in_view(shown && !collapsed && !desk.backend.minimized());
  // Cleared first, so a hidden, collapsed or stopped applet asks for no redraws.
  w.rate = 0;
  if (shown && !collapsed) {
    ImVec2 min = ImGui::GetCursorScreenPos();
    ImVec2 avail = ImGui::GetContentRegionAvail();
    ImVec2 area(avail.x, std::max(0.0f, avail.y - status_h));
    if (!h.error().empty() || !h.load_error().empty()) {
      draw_stopped(desk, w, area);
    } else if (h.loaded()) {
      // Remembered before the applet runs, as the level to unwind to if it fails.
      ImGuiWindow* window = ImGui::GetCurrentWindow();
      ImVec2 size = w.ui->begin(min, area);
      double t0 = desk.clock();
      h.draw(size.x, size.y);
      spent = desk.clock() - t0;
      w.ui->end();
      if (!h.error().empty()) unwind_to(window);
      w.rate = w.ui->redraw_rate();
      for (UiToast& t : w.ui->take_toasts()) desk.toast(info.title + ": " + t.text, t.tone);
    }
    if (status_h > 0) draw_status_line(desk, w, ImVec2(min.x, min.y + area.y), avail.x, status_h);
  }
  // ImGui needs End for every Begin, even when Begin returned false.
  ImGui::End();
  if (!open) desk.later([&desk, p = &w] { desk.close_window(*p); });
  return spent;
}

}  // namespace pellix::client
