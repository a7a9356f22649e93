/*
 * Keeps a queue of applet and entry pairs and puts the front one to the operator in a modal
 * dialog. Asking appends the pairs that have no answer yet; drawing shows the front question, so
 * the next comes up once that one is erased. Changes that follow from the dialog's keys and
 * buttons go through desk_.later with copies of the question.
 */
#include "app/questions.h"

#include <imgui_internal.h>

#include <algorithm>

namespace pellix::client {

void PermissionQuestions::ask(const AppletWindow& w) {
  for (const std::string& entry : permissions_.unanswered(w.host->name(), w.host->info().asks)) {
    // Both fields must match, so asking twice for the same applet still keeps one question for
    // each entry.
    bool queued = std::any_of(questions_.begin(), questions_.end(), [&](const Question& q) {
      return q.applet == w.host->name() && q.entry == entry;
    });
    if (!queued) questions_.push_back({w.host->name(), entry});
  }
}

void PermissionQuestions::forget(const std::string& applet, const std::string& entry) {
  std::erase_if(questions_,
                [&](const Question& q) { return q.applet == applet && q.entry == entry; });
}

void PermissionQuestions::draw() {
  if (questions_.empty()) return;
  const Question q = questions_.front();
  AppletWindow* w = desk_.find(q.applet);
  const AskInfo* ask = ask_info(q.entry);
  // A question whose applet has no window, or whose entry ask_info does not know, is dropped
  // unanswered; the next one gets its turn in the next draw.
  if (!w || !ask) {
    questions_.erase(questions_.begin());
    return;
  }
  const char* id = "Allow this?###permission";
  if (!ImGui::IsPopupOpen(id)) ImGui::OpenPopup(id);
  ImGui::SetNextWindowSize(ImVec2(460 * desk_.backend.scale(), 0));
  ImGuiViewport* vp = ImGui::GetMainViewport();
  ImGui::SetNextWindowPos(ImVec2(vp->Pos.x + vp->Size.x / 2, vp->Pos.y + vp->Size.y / 2),
                          ImGuiCond_Appearing, ImVec2(0.5f, 0.5f));
  if (ImGui::BeginPopupModal(id, nullptr, ImGuiWindowFlags_NoResize)) {
    // Escape puts the question away unanswered: it comes again when the window next opens.
    // Neither answer is a default that Enter could give by mistake.
    if (ImGui::IsKeyPressedMap(ImGuiKey_Escape, false)) {
      // This early way out ends the popup itself, since a BeginPopupModal that returned true needs
      // its EndPopup.
      ImGui::CloseCurrentPopup();
      ImGui::EndPopup();
      // The front is compared again because the queue may have changed by then, for example
      // through forget.
      desk_.later([this, q] {
        if (!questions_.empty() && questions_.front().applet == q.applet &&
            questions_.front().entry == q.entry)
          questions_.erase(questions_.begin());
      });
      return;
    }
    ImVec2 at = ImGui::GetCursorScreenPos();
    float icon = ImGui::GetTextLineHeight() * 2.4f;
    desk_.draw_icon(w->host->info().icon, at, icon);
    ImGui::SetCursorScreenPos(ImVec2(at.x + icon + 12, at.y));
    ImGui::BeginGroup();
    ImGui::PushFont(desk_.backend.fonts().heading);
    // The text is printed by its length, so it need not end in a null.
    ImGui::TextWrapped("%s asks: %.*s", w->host->info().title.c_str(),
                       static_cast<int>(ask->what.size()), ask->what.data());
    ImGui::PopFont();
    ImGui::PushTextWrapPos(ImGui::GetWindowContentRegionMax().x);
    ImGui::TextUnformatted(ask->why.data(), ask->why.data() + ask->why.size());
    ImGui::Spacing();
    ImGui::TextDisabled("You can change this later in the Applets list.");
    ImGui::PopTextWrapPos();
    ImGui::EndGroup();
    ImGui::Spacing();
    ImGui::Separator();
    ImGui::Spacing();
    float bw = 110 * desk_.backend.scale();
    // At scale 1 the pair starts 228 left of the content's right edge: two buttons of 110 and 8
    // for the gap.
    ImGui::SetCursorPosX(ImGui::GetWindowContentRegionMax().x - 2 * bw - 8);
    bool answer = false, granted = false;
    if (ImGui::Button("Refuse", ImVec2(bw, 0))) answer = true;
    ImGui::SameLine();
    if (ImGui::Button("Allow", ImVec2(bw, 0))) answer = granted = true;
    if (answer) {
      ImGui::CloseCurrentPopup();
      desk_.later([this, q, granted] {
        permissions_.set(q.applet, q.entry, granted);
        log_(q.applet + ": \"" + q.entry + "\" " + (granted ? "allowed" : "refused"));
        if (!questions_.empty()) questions_.erase(questions_.begin());
        // The window is looked up anew by name, as w may no longer be valid when this runs.
        if (AppletWindow* target = desk_.find(q.applet))
          target->host->set_open(target->host->open());
      });
    }
    ImGui::EndPopup();
  }
}

}  // namespace pellix::client
