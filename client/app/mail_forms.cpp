/*
 * Holds the session's mails and draws a form for each open one. compose() queues a new mail for
 * the end of the frame, draw() shows the forms and then drops the closed ones without a status,
 * and Send passes the mail to the station over desk_.own_link. The reply comes later and finds its
 * mail by id.
 */
#include "app/mail_forms.h"

#include <imgui.h>
#include <imgui_stdlib.h>

#include <cctype>

#include "pellix/util.h"

namespace pellix::client {

namespace {

// Takes 3 to 12 characters with at least one digit and one letter; slash and dash may stand
// anywhere. "AB1/P" passes, "ABCD" has no digit and "A1" is too short.
bool valid_callsign(std::string_view call) {
  if (call.size() < 3 || call.size() > 12) return false;
  bool digit = false, letter = false;
  for (char c : call) {
    if (std::isdigit(static_cast<unsigned char>(c)))
      digit = true;
    else if (std::isalpha(static_cast<unsigned char>(c)))
      letter = true;
    else if (c != '/' && c != '-')
      return false;
  }
  return digit && letter;
}

}  // namespace

Done MailForms::compose(std::string_view to, std::string_view subject, std::string_view body) {
  Mail m;
  m.to = util::upper(util::cut_utf8(to, 40));
  m.subject = util::cut_utf8(subject, 200);
  m.body = util::cut_utf8(body, 64 * 1024);
  m.id = next_mail_++;
  // Growing mails_ while draw() walks it would leave its references dangling, so the mail joins
  // after the frame. Its id is already taken by then.
  desk_.later([this, m] { mails_.push_back(m); });
  return Done::yes();
}

void MailForms::draw() {
  for (Mail& m : mails_) {
    if (m.open) draw_form(m);
  }
  // A sent mail keeps its "Sent." status and so stays for mails(), while Discard clears the status
  // and the mail goes. Erasing waits until the loop has let go of its references.
  std::erase_if(mails_, [](const Mail& m) { return !m.open && m.status.empty(); });
}

void MailForms::draw_form(Mail& m) {
  // ImGui builds the window's id from the part after ###, so forms with the same visible title
  // stay separate windows.
  std::string title = "New mail###mail:" + std::to_string(m.id);
  ImGui::SetNextWindowSize(ImVec2(520, 400), ImGuiCond_FirstUseEver);
  if (!ImGui::Begin(title.c_str(), &m.open)) {
    ImGui::End();
    return;
  }
  muted("The client's own mail form: the mail goes out through the station.");
  ImGui::Separator();
  float label_w = 70;
  ImGui::AlignTextToFramePadding();
  ImGui::TextUnformatted("To");
  ImGui::SameLine(label_w);
  ImGui::SetNextItemWidth(-1);
  ImGui::InputTextWithHint("##to", "callsign", &m.to, ImGuiInputTextFlags_CharsUppercase);
  ImGui::AlignTextToFramePadding();
  ImGui::TextUnformatted("Subject");
  ImGui::SameLine(label_w);
  ImGui::SetNextItemWidth(-1);
  ImGui::InputText("##subject", &m.subject);
  ImVec2 avail = ImGui::GetContentRegionAvail();
  ImGui::InputTextMultiline("##body", &m.body,
                            ImVec2(-1, avail.y - ImGui::GetFrameHeightWithSpacing() * 2));
  bool addressed = valid_callsign(util::trim(m.to));
  // Greyed while a request is under way, so a second click can't send the mail twice.
  ImGui::BeginDisabled(!addressed || m.sending || !desk_.own_link);
  if (ImGui::Button("Send")) {
    m.sending = true;
    m.status = "Sending…";
    // The callback keeps the id and not m, because mails_ may have grown or shrunk before the
    // reply. If the form was discarded meanwhile, no id matches and the reply changes nothing.
    int id = m.id;
    Value params{{"to", util::upper(util::trim(m.to))}, {"subject", m.subject}, {"body", m.body}};
    Sent s = desk_.own_link->request(
        "send_mail", params, [this, id](const Value&, const std::string& e) {
          for (Mail& mail : mails_) {
            if (mail.id != id) continue;
            mail.sending = false;
            mail.status = e.empty() ? "Sent." : "Not sent: " + e;
            if (e.empty()) {
              mail.open = false;
              desk_.toast("The mail to " + mail.to + " went to the station.", "ok");
            }
          }
        });
    // The request was refused on the spot, so the sending state set above is taken back and the
    // form can be tried again.
    if (!s) {
      m.sending = false;
      m.status = s.code == "unknown" ? "Not sent: this station takes no mail from the client yet."
                                     : "Not sent: " + s.reason;
    }
  }
  ImGui::EndDisabled();
  ImGui::SameLine();
  if (ImGui::Button("Discard")) {
    m.open = false;
    m.status.clear();
  }
  ImGui::SameLine();
  if (!addressed) {
    muted("Give the callsign the mail goes to.");
  } else if (!m.status.empty()) {
    // The colour goes by the status text: one that begins with "Not" is red, so a new failure
    // message has to begin that way too.
    toned(util::starts_with(m.status, "Not") ? kErrorColour : kOkColour, m.status);
  }
  ImGui::End();
}

}  // namespace pellix::client
