// The Applets list: every applet found, its facts, permissions and log; and the client log.
#include "app/applets_list.h"

#include <imgui.h>

#include <algorithm>

#include "pellix/util.h"

namespace pellix::client {

namespace {

// Lines keep the order the log holds them in, each as time, two spaces and text, so the copied
// text reads like the one on screen. An empty log gives an empty string.
std::string log_text(const LogLines& log) {
  std::string out;
  for (const LogLine& l : log.lines()) out += util::clock(l.time_ms, true) + "  " + l.text + "\n";
  return out;
}

// The child takes all the room left in the window, so this has to be the last thing drawn there.
// The id keeps one log's scroll position apart from another's.
void draw_log_lines(const LogLines& log, ImFont* mono, const char* id) {
  ImGui::BeginChild(id, ImVec2(0, 0), true, ImGuiWindowFlags_HorizontalScrollbar);
  ImGui::PushFont(mono);
  if (log.lines().empty()) ImGui::TextDisabled("(nothing yet)");
  for (const LogLine& l : log.lines()) {
    ImGui::TextDisabled("%s", util::clock(l.time_ms, true).c_str());
    ImGui::SameLine();
    ImGui::TextUnformatted(l.text.c_str());
  }
  // The view follows new lines when it is already within 4 pixels of the bottom: with a maximum of
  // 500, a scroll of 497 is carried along and one of 300 stays put. This comes after the lines, so
  // that it scrolls to the last of them.
  if (ImGui::GetScrollY() >= ImGui::GetScrollMaxY() - 4) ImGui::SetScrollHereY(1.0f);
  ImGui::PopFont();
  ImGui::EndChild();
}

}  // namespace

// Rows at the left choose an applet by name in desk_.shown.applet, and the pane at the right looks
// that name up again in the same frame, so a click shows at once.
void AppletsList::draw_list() {
  ImGui::SetNextWindowSize(ImVec2(820, 520), ImGuiCond_FirstUseEver);
  ImGuiViewport* vp = ImGui::GetMainViewport();
  ImGui::SetNextWindowPos(ImVec2(vp->WorkPos.x + 60, vp->WorkPos.y + 40), ImGuiCond_FirstUseEver);
  // Begin gives false when the window is collapsed, and ImGui still wants the matching End.
  if (!ImGui::Begin("Applets", &desk_.shown.applets)) {
    ImGui::End();
    return;
  }
  muted("Every applet found in " + applets_dir_.string() + ".");
  float list_w = 250 * desk_.backend.scale();
  ImGui::BeginChild("##list", ImVec2(list_w, 0), true);
  if (desk_.windows.empty()) ImGui::TextDisabled("No applets were found.");
  for (auto& w : desk_.windows) {
    AppletHost& h = *w->host;
    // The selectable has the same label in every row, so the applet's name is what keeps the ids
    // apart.
    ImGui::PushID(h.name().c_str());
    ImVec2 at = ImGui::GetCursorScreenPos();
    float icon = ImGui::GetTextLineHeight() * 1.6f;
    // The taller of the icon and two text lines, plus 6 pixels. With a 16 pixel line and 4 of
    // spacing the icon is 25.6, the lines take 40 and the row is 46, which puts the icon 10.2
    // pixels down.
    float row = std::max(icon, ImGui::GetTextLineHeightWithSpacing() * 2) + 6;
    bool chosen = desk_.shown.applet == h.name();
    if (ImGui::Selectable("##pick", chosen, 0, ImVec2(0, row))) desk_.shown.applet = h.name();
    if (ImGui::IsItemHovered() && ImGui::IsMouseDoubleClicked(0) && h.load_error().empty()) {
      // The raw pointer stays good if desk_.windows grows before this runs, as the vector holds
      // owning pointers and not the windows themselves.
      desk_.later([this, p = w.get()] { desk_.open_window(*p, nullptr, false); });
    }
    desk_.draw_icon(h.info().icon, ImVec2(at.x + 2, at.y + (row - icon) / 2), icon);
    // The text goes over the selectable already drawn. The group makes the second line start under
    // the title and not at the row's left edge.
    ImGui::SetCursorScreenPos(ImVec2(at.x + icon + 10, at.y + 3));
    ImGui::BeginGroup();
    ImGui::TextUnformatted(h.info().title.c_str());
    if (!h.load_error().empty()) {
      toned(kErrorColour, "Not loaded");
    } else if (!h.error().empty()) {
      toned(kErrorColour, "Stopped");
    } else {
      muted(h.open() ? "Open" : h.running() ? "In the background" : "Closed");
    }
    ImGui::EndGroup();
    // Back to where the selectable alone would have left the cursor, so the next row's place
    // doesn't depend on the height of the icon or text.
    ImGui::SetCursorScreenPos(ImVec2(at.x, at.y + row + ImGui::GetStyle().ItemSpacing.y));
    ImGui::PopID();
  }
  ImGui::Separator();
  if (ImGui::Selectable("Client log", desk_.shown.log)) desk_.shown.log = !desk_.shown.log;
  ImGui::EndChild();
  ImGui::SameLine();
  ImGui::BeginChild("##details", ImVec2(0, 0), false);
  AppletWindow* w = desk_.find(desk_.shown.applet);
  // With nothing chosen, or a name no applet has, the first applet stands in, and its name is
  // written back so that its row is marked on the next frame. With no applets the pane stays
  // empty.
  if (!w && !desk_.windows.empty()) w = desk_.windows.front().get();
  if (w) {
    desk_.shown.applet = w->host->name();
    draw_details(*w);
  }
  ImGui::EndChild();
  ImGui::End();
}

// The order matters at the end: the log fills whatever height the facts, actions and permissions
// leave.
void AppletsList::draw_details(AppletWindow& w) {
  AppletHost& h = *w.host;
  const AppletInfo& info = h.info();
  ImVec2 at = ImGui::GetCursorScreenPos();
  float icon = ImGui::GetTextLineHeight() * 2.6f;
  desk_.draw_icon(info.icon, at, icon);
  ImGui::SetCursorScreenPos(ImVec2(at.x + icon + 12, at.y));
  ImGui::BeginGroup();
  ImGui::PushFont(desk_.backend.fonts().heading);
  ImGui::TextUnformatted(info.title.c_str());
  ImGui::PopFont();
  muted(h.name() + (info.menu.empty() ? "  ·  no menu group" : "  ·  " + info.menu));
  ImGui::EndGroup();
  ImGui::SetCursorScreenPos(ImVec2(at.x, at.y + icon + 8));

  // A load error hides a run error, the same precedence as in the list's rows.
  if (!h.load_error().empty()) {
    toned(kErrorColour, "Not loaded: " + h.load_error());
    muted("It loads again when " + h.library().filename().string() + " changes.");
  } else if (!h.error().empty()) {
    toned(kErrorColour, h.error());
  }
  draw_facts(h);
  draw_actions(w);
  draw_permissions(h);
  ImGui::Spacing();
  ImGui::TextUnformatted("Its log");
  ImGui::SameLine();
  if (ImGui::SmallButton("Copy")) ImGui::SetClipboardText(log_text(h.log()).c_str());
  ImGui::SameLine();
  // Cleared before the lines are drawn, so the emptied log shows in this very frame.
  if (ImGui::SmallButton("Clear")) h.log().clear();
  draw_log_lines(h.log(), desk_.backend.fonts().mono, "##applet-log");
}

void AppletsList::draw_facts(AppletHost& h) {
  const AppletInfo& info = h.info();
  if (ImGui::BeginTable("##facts", 2, ImGuiTableFlags_SizingFixedFit)) {
    auto row = [](const char* k, const std::string& v) {
      ImGui::TableNextRow();
      ImGui::TableSetColumnIndex(0);
      ImGui::TextDisabled("%s", k);
      ImGui::TableSetColumnIndex(1);
      ImGui::TextUnformatted(v.c_str());
    };
    std::string rules = h.rules_version();
    row("Rules version", rules.empty() ? "—" : rules);
    if (!info.rules.empty()) {
      std::string mods;
      // A comma goes before every module but the first: "a" and "b" give "a, b".
      for (const auto& r : info.rules) mods += (mods.empty() ? "" : ", ") + r;
      row("Rules modules", mods);
    }
    row("Window", std::to_string(info.width) + " × " + std::to_string(info.height));
    if (info.needs) row("Runtime level", std::to_string(info.needs));
    row("Plugin", h.library().string());
    if (!h.state_problem().empty()) row("Saved state", h.state_problem());
    ImGui::EndTable();
  }
}

void AppletsList::draw_actions(AppletWindow& w) {
  AppletHost& h = *w.host;
  ImGui::Spacing();
  bool can_open = h.load_error().empty();
  // An applet that did not load can be neither opened nor reloaded from here. Restart lies outside
  // this block and depends on the run error alone.
  ImGui::BeginDisabled(!can_open);
  if (ImGui::Button(h.open() ? "Show its window" : "Open")) {
    desk_.later([this, p = &w] { desk_.open_window(*p, nullptr, false); });
  }
  ImGui::SameLine();
  if (ImGui::Button("Reload")) {
    // Put off to the end of the frame, as the rest of this pane still reads the host. The toast
    // comes on success only.
    desk_.later([this, p = &w] {
      if (p->host->reload()) desk_.toast(p->host->info().title + " was reloaded.", "info");
    });
  }
  ImGui::EndDisabled();
  if (!h.error().empty()) {
    ImGui::SameLine();
    if (ImGui::Button("Restart")) desk_.later([p = &h] { p->restart(); });
  }
}

void AppletsList::draw_permissions(AppletHost& h) {
  const AppletInfo& info = h.info();
  ImGui::Spacing();
  ImGui::TextUnformatted("Permissions");
  ImGui::Separator();
  // Set by entries that ask_info knows; refused ones don't count.
  bool any = false;
  for (const std::string& entry : info.asks) {
    const AskInfo* ask = ask_info(entry);
    if (!ask) {
      muted("\"" + entry + "\": not a permission this client knows; refused.");
      continue;
    }
    any = true;
    auto answer = permissions_.answer(h.name(), entry);
    // No answer yet shows as an empty box, just like a refusal; the note after the box tells the
    // two apart.
    bool granted = answer.value_or(false);
    // The part after ## is not shown. It keeps the ids apart when two permissions share a wording.
    std::string label = std::string(ask->what) + "##" + entry;
    if (ImGui::Checkbox(label.c_str(), &granted)) {
      // The entry and the tick are copied, since the loop's variables are gone when this runs. The
      // answer is stored first, so the two calls after it run with it in place, and the applet's
      // open state is passed back unchanged.
      desk_.later([this, p = &h, entry, granted] {
        permissions_.set(p->name(), entry, granted);
        p->set_open(p->open());
        questions_.forget(p->name(), entry);
      });
    }
    if (ImGui::IsItemHovered()) {
      // Printed by its length, so the text needs no closing zero.
      ImGui::SetTooltip("%.*s", static_cast<int>(ask->why.size()), ask->why.data());
    }
    if (!answer) {
      ImGui::SameLine();
      ImGui::TextDisabled("(not asked yet)");
    }
  }
  if (!any) muted("It asks for nothing beyond what every applet has.");
}

void AppletsList::draw_client_log() {
  ImGui::SetNextWindowSize(ImVec2(720, 360), ImGuiCond_FirstUseEver);
  if (!ImGui::Begin("Client log", &desk_.shown.log)) {
    ImGui::End();
    return;
  }
  if (ImGui::SmallButton("Copy")) ImGui::SetClipboardText(log_text(client_log_).c_str());
  ImGui::SameLine();
  muted("What the client itself noted: applets loaded or stopped, the station, sounds.");
  draw_log_lines(client_log_, desk_.backend.fonts().mono, "##client-log");
  ImGui::End();
}

}  // namespace pellix::client
