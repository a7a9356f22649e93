/*
 * Draws notices and toasts as pop-ups stacked up from the bottom right corner, and the same
 * notices as a list window. Both drawing methods run inside a frame and only read the notice and
 * toast stores. Whatever changes those stores, such as reading, clearing or dismissing, is queued
 * with desk_.later, so no loop here sees its container change under it. A click in either view
 * goes through open_notice.
 */
#include "app/notices_view.h"

#include <algorithm>
#include <ctime>

#include "pellix/util.h"

namespace pellix::client {

// After this frame: the notice is read, and its applet's window opens at what it names.
void NoticesView::open_notice(uint64_t id, const std::string& applet, const std::string& key) {
  // The lambda copies id, key and applet, because the references may point into a notice that is
  // gone by the time it runs. The notice is marked read even when no applet of that name is found.
  desk_.later([this, id, key, applet] {
    notices_.mark_read(id);
    if (AppletWindow* target = desk_.find(applet)) {
      Value args = Value::object();
      if (!key.empty()) args["notify_key"] = key;
      desk_.open_window(*target, args, true);
    }
  });
}

void NoticesView::draw_toasts() {
  double now = desk_.clock();
  ImGuiViewport* vp = ImGui::GetMainViewport();
  float pad = 16;
  // y is the bottom edge of the next pop-up, shared by both loops. With a work area ending at 800
  // the first sits at 784, and if it is 60 high the next one ends at 716.
  float y = vp->WorkPos.y + vp->WorkSize.y - pad;
  // 360 units scaled, but never wider than the work area less both margins: at scale 2 on a 400
  // wide area, 720 becomes 368.
  float width = std::min(360.0f * desk_.backend.scale(), vp->WorkSize.x - 2 * pad);
  auto place = [&](const std::string& id, std::function<void()> body) {
    // The pivot (1, 1) makes this the window's bottom right corner, so a pop-up grows upwards and
    // its height need not be known beforehand.
    ImGui::SetNextWindowPos(ImVec2(vp->WorkPos.x + vp->WorkSize.x - pad, y), ImGuiCond_Always,
                            ImVec2(1, 1));
    ImGui::SetNextWindowSize(ImVec2(width, 0));
    ImGui::SetNextWindowBgAlpha(0.97f);
    ImGuiWindowFlags flags = ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoSavedSettings |
                             ImGuiWindowFlags_NoFocusOnAppearing | ImGuiWindowFlags_NoNav |
                             ImGuiWindowFlags_AlwaysAutoResize;
    if (ImGui::Begin(id.c_str(), nullptr, flags)) {
      body();
      y -= ImGui::GetWindowHeight() + 8;
    }
    // ImGui wants End after every Begin, whatever Begin returned.
    ImGui::End();
  };
  for (const Notice* notice : notices_.toasts(now)) {
    AppletWindow* w = desk_.find(notice->applet);
    uint64_t id = notice->id;
    place("##notice" + std::to_string(id), [&] {
      ImVec2 at = ImGui::GetCursorScreenPos();
      float icon = ImGui::GetTextLineHeight() * 1.6f;
      // Without a window for the applet the icon is left out, but its space stays, so the texts
      // still line up.
      if (w) desk_.draw_icon(w->host->info().icon, at, icon);
      ImGui::SetCursorScreenPos(ImVec2(at.x + icon + 10, at.y));
      ImGui::BeginGroup();
      ImGui::PushFont(desk_.backend.fonts().bold);
      ImGui::TextUnformatted(notice->n.title.empty() ? (w ? w->host->info().title.c_str() : "")
                                                     : notice->n.title.c_str());
      ImGui::PopFont();
      if (!notice->n.body.empty()) {
        ImGui::PushTextWrapPos(width - 20);
        ImGui::TextUnformatted(notice->n.body.c_str());
        ImGui::PopTextWrapPos();
      }
      ImGui::EndGroup();
      // The hover test refers to the current window, so it has to stay in the body, between Begin
      // and End.
      if (ImGui::IsWindowHovered() && ImGui::IsMouseClicked(0)) {
        open_notice(id, notice->applet, notice->n.key);
      }
    });
  }
  for (size_t i = 0; i < toasts_.shown().size(); ++i) {
    const UiToast& t = toasts_.shown()[i];
    place("##toast" + std::to_string(i), [&] {
      ImGui::PushTextWrapPos(width - 20);
      text_in(t.tone.empty() ? "normal" : t.tone, t.text);
      ImGui::PopTextWrapPos();
      if (ImGui::IsWindowHovered() && ImGui::IsMouseClicked(0)) {
        desk_.later([this, i] { toasts_.dismiss(i); });
      }
    });
  }
}

void NoticesView::draw_list() {
  ImGui::SetNextWindowSize(ImVec2(420, 420), ImGuiCond_FirstUseEver);
  ImGui::SetNextWindowPos(ImVec2(ImGui::GetMainViewport()->WorkSize.x - 440, 40),
                          ImGuiCond_FirstUseEver);
  if (!ImGui::Begin("Notifications", &desk_.shown.notifications)) {
    ImGui::End();
    return;
  }
  if (notices_.all().empty()) ImGui::TextDisabled("Nothing has come in.");
  // Seen: the count on the menu bar goes back to zero (a new notice counts again).
  if (notices_.unread() > 0 && !ImGui::IsWindowCollapsed())
    desk_.later([this] { notices_.mark_all_read(); });
  int64_t now_ms = wall_ms();
  std::time_t now_s = static_cast<std::time_t>(now_ms / 1000);
  std::tm local{};
  localtime_r(&now_s, &local);
  // tm_gmtoff is in seconds east of UTC: 3600 for UTC+1 gives 3600000 ms. Every row uses the
  // present offset.
  int64_t offset_ms = static_cast<int64_t>(local.tm_gmtoff) * 1000;
  for (auto it = notices_.all().rbegin(); it != notices_.all().rend(); ++it) {
    const Notice& n = *it;
    AppletWindow* w = desk_.find(n.applet);
    ImGui::PushID(static_cast<int>(n.id));
    ImVec2 at = ImGui::GetCursorScreenPos();
    float icon = ImGui::GetTextLineHeight() * 1.5f;
    std::string title = n.n.title.empty() ? n.applet : n.n.title;
    // The selectable comes first as the click area of the whole row; the cursor then goes back so
    // that icon and text are drawn over it.
    if (ImGui::Selectable("##row", false, 0, ImVec2(0, icon + 22))) {
      open_notice(n.id, n.applet, n.n.key);
    }
    if (w) desk_.draw_icon(w->host->info().icon, ImVec2(at.x, at.y + 2), icon);
    ImGui::SetCursorScreenPos(ImVec2(at.x + icon + 8, at.y));
    ImGui::BeginGroup();
    std::string when = notice_time(n.posted_ms, now_ms, offset_ms);
    float when_w = when.empty() ? 0 : ImGui::CalcTextSize(when.c_str()).x;
    // AddText takes screen coordinates, so the window position is added here, while the wrap
    // position below is relative to the window.
    float right = ImGui::GetWindowContentRegionMax().x + ImGui::GetWindowPos().x;
    ImGui::PushTextWrapPos(ImGui::GetWindowContentRegionMax().x - when_w - 12);
    ImGui::PushFont(desk_.backend.fonts().bold);
    text_in(n.read ? "muted" : "normal", title);
    ImGui::PopFont();
    ImGui::PopTextWrapPos();
    if (!when.empty()) {
      ImGui::GetWindowDrawList()->AddText(ImVec2(right - when_w, at.y),
                                          ImGui::GetColorU32(ImGuiCol_TextDisabled), when.c_str());
    }
    text_in("muted", n.n.body);
    ImGui::EndGroup();
    // Rows have a fixed pitch: the selectable is icon + 22 high and the next row starts at icon +
    // 26, which leaves 4 between them.
    ImGui::SetCursorScreenPos(ImVec2(at.x, at.y + icon + 26));
    ImGui::PopID();
  }
  if (!notices_.all().empty() && ImGui::Button("Clear all"))
    desk_.later([this] { notices_.clear(); });
  ImGui::End();
}

}  // namespace pellix::client
