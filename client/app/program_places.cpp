// The Applets list, the client log, and the client's own small places that applets reach
// through their links (navigate, open_station, show_on_map, compose_mail, friend).
#include <imgui.h>
#include <imgui_stdlib.h>
#include <raylib.h>

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>

#include "app/about.h"
#include "app/program.h"
#include "app/rig_choices.h"
#include "pellix/geo.h"
#include "pellix/util.h"

namespace pellix::client {

namespace {

// Wrapped grey text. The string goes through "%s", so a percent sign in a log line or an error is
// not read as a format.
void muted(const std::string& s) {
  ImGui::PushStyleColor(ImGuiCol_Text, IM_COL32(140, 148, 160, 255));
  ImGui::TextWrapped("%s", s.c_str());
  ImGui::PopStyleColor();
}

void toned(ImU32 c, const std::string& s) {
  ImGui::PushStyleColor(ImGuiCol_Text, c);
  ImGui::TextWrapped("%s", s.c_str());
  ImGui::PopStyleColor();
}

// An unlisted key is shown as it is. A new place needs an entry here and in known_place(), and a
// branch in draw_places().
std::string place_title(std::string_view place) {
  if (place == "radio") return "Radio";
  if (place == "nets") return "Nets";
  if (place == "mailbox") return "Mailbox";
  if (place == "waiting") return "Waiting to go out";
  if (place == "sound_devices") return "Sound devices";
  if (place == "about") return "About this build";
  return std::string(place);
}

// The gate for navigate(): a name that is not in this list is refused before anything is queued.
bool known_place(std::string_view place) {
  for (const char* p : {"radio", "nets", "mailbox", "waiting", "sound_devices", "about"}) {
    if (place == p) return true;
  }
  return false;
}

// A plausibility check on the form alone: 3 to 12 characters, with at least one letter and one
// digit, and otherwise only "/" and "-". "N0CKRS" passes, "ABC" fails for want of a digit. Blanks
// are refused, so callers trim first.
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

constexpr ImU32 kError = IM_COL32(236, 98, 86, 255);
constexpr ImU32 kOk = IM_COL32(96, 196, 120, 255);

// The note every stand-in place carries, so nobody takes it for the real page.
void own_place_note(const char* what) {
  muted(std::string("This is the Pellix client's own ") + what +
        ", in the small form this build of the client has.");
  ImGui::Separator();
}

// Returns false when the window is collapsed or hidden, but ImGui wants End() in either case, so
// callers call it outside their if. The position and size count only for a window ImGui has no
// record of; the pivot of 0.5 centres it across the work area, 60 pixels down.
bool begin_place(const std::string& title, bool* open, ImVec2 size) {
  ImGui::SetNextWindowSize(size, ImGuiCond_FirstUseEver);
  ImGuiViewport* vp = ImGui::GetMainViewport();
  ImGui::SetNextWindowPos(ImVec2(vp->WorkPos.x + vp->WorkSize.x / 2, vp->WorkPos.y + 60),
                          ImGuiCond_FirstUseEver, ImVec2(0.5f, 0));
  return ImGui::Begin(title.c_str(), open);
}

std::string log_text(const LogLines& log) {
  std::string out;
  for (const LogLine& l : log.lines()) out += util::clock(l.time_ms, true) + "  " + l.text + "\n";
  return out;
}

void draw_log_lines(const LogLines& log, ImFont* mono, const char* id) {
  ImGui::BeginChild(id, ImVec2(0, 0), true, ImGuiWindowFlags_HorizontalScrollbar);
  ImGui::PushFont(mono);
  if (log.lines().empty()) ImGui::TextDisabled("(nothing yet)");
  for (const LogLine& l : log.lines()) {
    ImGui::TextDisabled("%s", util::clock(l.time_ms, true).c_str());
    ImGui::SameLine();
    ImGui::TextUnformatted(l.text.c_str());
  }
  // Follows new lines only while the view is within 4 pixels of the end, so someone who has
  // scrolled up to read is not pulled down.
  if (ImGui::GetScrollY() >= ImGui::GetScrollMaxY() - 4) ImGui::SetScrollHereY(1.0f);
  ImGui::PopFont();
  ImGui::EndChild();
}

}  // namespace

// --- The Applets list -----------------------------------------------------------------

void Program::draw_applets_list() {
  ImGui::SetNextWindowSize(ImVec2(820, 520), ImGuiCond_FirstUseEver);
  ImGuiViewport* vp = ImGui::GetMainViewport();
  ImGui::SetNextWindowPos(ImVec2(vp->WorkPos.x + 60, vp->WorkPos.y + 40), ImGuiCond_FirstUseEver);
  // A collapsed window returns false, and End() is still owed before leaving.
  if (!ImGui::Begin("Applets", &show_applets_)) {
    ImGui::End();
    return;
  }
  muted("Every applet found in " + applets_dir_.string() + ".");
  float list_w = 250 * backend_->scale();
  ImGui::BeginChild("##list", ImVec2(list_w, 0), true);
  if (windows_.empty()) ImGui::TextDisabled("No applets were found.");
  for (auto& w : windows_) {
    AppletHost& h = *w->host;
    ImGui::PushID(h.name().c_str());
    // Remembered because each row is made in two layers: the selectable takes the full row first,
    // then the cursor goes back to put icon and text on top of it.
    ImVec2 at = ImGui::GetCursorScreenPos();
    float icon = ImGui::GetTextLineHeight() * 1.6f;
    // High enough for the icon or for two lines of text, whichever is more, plus 6 pixels of air.
    float row = std::max(icon, ImGui::GetTextLineHeightWithSpacing() * 2) + 6;
    bool chosen = selected_applet_ == h.name();
    if (ImGui::Selectable("##pick", chosen, 0, ImVec2(0, row))) selected_applet_ = h.name();
    if (ImGui::IsItemHovered() && ImGui::IsMouseDoubleClicked(0) && h.load_error().empty()) {
      // Opening waits for service(), so the applet's state does not change halfway through this
      // list. The Window pointer is taken by value because the loop variable is gone by then.
      later([this, p = w.get()] { open_window(*p, nullptr, false); });
    }
    draw_icon(h.info().icon, ImVec2(at.x + 2, at.y + (row - icon) / 2), icon);
    ImGui::SetCursorScreenPos(ImVec2(at.x + icon + 10, at.y + 3));
    ImGui::BeginGroup();
    ImGui::TextUnformatted(h.info().title.c_str());
    if (!h.load_error().empty()) {
      toned(kError, "Not loaded");
    } else if (!h.error().empty()) {
      toned(kError, "Stopped");
    } else {
      muted(h.open() ? "Open" : h.running() ? "In the background" : "Closed");
    }
    ImGui::EndGroup();
    // Moves to the start of the next row by the row's own height, since the text group may end
    // higher than the selectable does.
    ImGui::SetCursorScreenPos(ImVec2(at.x, at.y + row + ImGui::GetStyle().ItemSpacing.y));
    ImGui::PopID();
  }
  ImGui::Separator();
  // The same flag is the close button's in draw_client_log(), so this entry and that window stay
  // in step.
  if (ImGui::Selectable("Client log", show_log_)) show_log_ = !show_log_;
  ImGui::EndChild();
  ImGui::SameLine();
  ImGui::BeginChild("##details", ImVec2(0, 0), false);
  Window* w = find(selected_applet_);
  // With nothing chosen yet, or a name that is no longer found, the first applet is taken, and the
  // choice is stored so that its row shows as selected.
  if (!w && !windows_.empty()) w = windows_.front().get();
  if (w) {
    selected_applet_ = w->host->name();
    draw_applet_details(*w);
  }
  ImGui::EndChild();
  ImGui::End();
}

void Program::draw_applet_details(Window& w) {
  AppletHost& h = *w.host;
  const AppletInfo& info = h.info();
  ImVec2 at = ImGui::GetCursorScreenPos();
  float icon = ImGui::GetTextLineHeight() * 2.6f;
  draw_icon(info.icon, at, icon);
  ImGui::SetCursorScreenPos(ImVec2(at.x + icon + 12, at.y));
  ImGui::BeginGroup();
  ImGui::PushFont(backend_->fonts().heading);
  ImGui::TextUnformatted(info.title.c_str());
  ImGui::PopFont();
  muted(h.name() + (info.menu.empty() ? "  ·  no menu group" : "  ·  " + info.menu));
  ImGui::EndGroup();
  ImGui::SetCursorScreenPos(ImVec2(at.x, at.y + icon + 8));

  // Two different states: a load error means there is no applet to run, so the buttons below are
  // disabled; the other error belongs to an applet that loaded and then stopped, and brings up
  // Restart.
  if (!h.load_error().empty()) {
    toned(kError, "Not loaded: " + h.load_error());
    muted("It loads again when " + h.library().filename().string() + " changes.");
  } else if (!h.error().empty()) {
    toned(kError, h.error());
  }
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
      for (const auto& r : info.rules) mods += (mods.empty() ? "" : ", ") + r;
      row("Rules modules", mods);
    }
    row("Window", std::to_string(info.width) + " × " + std::to_string(info.height));
    // A level of 0 counts as none stated and gets no row.
    if (info.needs) row("Runtime level", std::to_string(info.needs));
    row("Plugin", h.library().string());
    if (!h.state_problem().empty()) row("Saved state", h.state_problem());
    ImGui::EndTable();
  }

  ImGui::Spacing();
  bool can_open = h.load_error().empty();
  ImGui::BeginDisabled(!can_open);
  if (ImGui::Button(h.open() ? "Show its window" : "Open")) {
    later([this, p = &w] { open_window(*p, nullptr, false); });
  }
  ImGui::SameLine();
  if (ImGui::Button("Reload")) {
    // Put off until the frame is over, so the applet is not replaced while its details are being
    // drawn from its info.
    later([this, p = &w] {
      if (p->host->reload()) toast(p->host->info().title + " was reloaded.", "info");
    });
  }
  ImGui::EndDisabled();
  if (!h.error().empty()) {
    ImGui::SameLine();
    // Shown only for a stopped applet, and kept outside the disabled block above.
    if (ImGui::Button("Restart")) later([p = &h] { p->restart(); });
  }

  ImGui::Spacing();
  ImGui::TextUnformatted("Permissions");
  ImGui::Separator();
  bool any = false;
  for (const std::string& entry : info.asks) {
    const AskInfo* ask = ask_info(entry);
    // An entry without a description is listed as refused and gets no checkbox, so the operator
    // cannot grant it here.
    if (!ask) {
      muted("\"" + entry + "\": not a permission this client knows; refused.");
      continue;
    }
    any = true;
    // Three states: granted, refused and not answered. The last is shown as an empty box with a
    // note beside it.
    auto answer = permissions_->answer(h.name(), entry);
    bool granted = answer.value_or(false);
    // The part after ## is ImGui's hidden id, which keeps two permissions with the same wording
    // apart.
    std::string label = std::string(ask->what) + "##" + entry;
    if (ImGui::Checkbox(label.c_str(), &granted)) {
      // entry and granted are copied, as both are locals of this frame. The answer is stored
      // first, then the open state is applied again, and a question still waiting for this very
      // permission is dropped, since the checkbox has answered it.
      later([this, p = &h, entry, granted] {
        permissions_->set(p->name(), entry, granted);
        p->set_open(p->open());
        std::erase_if(questions_,
                      [&](const Question& q) { return q.applet == p->name() && q.entry == entry; });
      });
    }
    if (ImGui::IsItemHovered()) {
      // Printed by length, so the text needs no terminating null.
      ImGui::SetTooltip("%.*s", static_cast<int>(ask->why.size()), ask->why.data());
    }
    if (!answer) {
      ImGui::SameLine();
      ImGui::TextDisabled("(not asked yet)");
    }
  }
  if (!any) muted("It asks for nothing beyond what every applet has.");

  ImGui::Spacing();
  ImGui::TextUnformatted("Its log");
  ImGui::SameLine();
  if (ImGui::SmallButton("Copy")) ImGui::SetClipboardText(log_text(h.log()).c_str());
  ImGui::SameLine();
  // Runs before the lines are drawn, so the log is already empty in this frame.
  if (ImGui::SmallButton("Clear")) h.log().clear();
  draw_log_lines(h.log(), backend_->fonts().mono, "##applet-log");
}

void Program::draw_client_log() {
  ImGui::SetNextWindowSize(ImVec2(720, 360), ImGuiCond_FirstUseEver);
  if (!ImGui::Begin("Client log", &show_log_)) {
    ImGui::End();
    return;
  }
  if (ImGui::SmallButton("Copy")) ImGui::SetClipboardText(log_text(client_log_).c_str());
  ImGui::SameLine();
  muted("What the client itself noted: applets loaded or stopped, the station, sounds.");
  draw_log_lines(client_log_, backend_->fonts().mono, "##client-log");
  ImGui::End();
}

// --- The client's actions -------------------------------------------------------------

Done Program::navigate(std::string_view place) {
  std::string p(place);
  if (util::starts_with(p, "diagnostics:")) {
    Value args{{"tab", p.substr(12)}, {"target", p}};
    return open_applet("diagnostics", args);
  }
  if (!known_place(p)) return Done::no("there is no place \"" + util::cut_utf8(p, 40) + "\"");
  // Opening is queued because links may call this while draw_places() is walking places_open_.
  later([this, p] {
    places_open_.insert(p);
    // Opening a place again drops what the station told earlier: the Radio page asks for the
    // switches anew, and a null net_ makes the Nets page send its request again.
    if (p == "radio") sim_asked_ = false;
    if (p == "nets") net_ = nullptr;
    redraw_.news(clock());
  });
  return Done::yes();
}

Done Program::open_applet(std::string_view name, const Value& args) {
  Window* w = find(name);
  if (!w) return Done::no("there is no applet \"" + util::cut_utf8(name, 40) + "\"");
  // Refused here, where the caller still gets the reason; once queued, there would be nobody to
  // tell.
  if (!w->host->load_error().empty()) return Done::no(w->host->info().title + " did not load");
  later([this, w, args] { open_window(*w, args, true); });
  return Done::yes();
}

Done Program::open_station(std::string_view call) {
  std::string c = util::upper(util::trim(call));
  if (c.empty()) return Done::no("no callsign");
  later([this, c] {
    // Each callsign is held once, because it forms the ImGui id of its window and two windows may
    // not share one.
    if (std::find(stations_open_.begin(), stations_open_.end(), c) == stations_open_.end()) {
      stations_open_.push_back(c);
    }
  });
  return Done::yes();
}

Done Program::show_on_map(std::string_view call) {
  std::string c = util::upper(util::trim(call));
  if (c.empty()) return Done::no("no callsign");
  later([this, c] {
    // The same rule as for station pages, with a list of its own, so one station can have both its
    // page and its map open.
    if (std::find(maps_open_.begin(), maps_open_.end(), c) == maps_open_.end()) {
      maps_open_.push_back(c);
    }
  });
  return Done::yes();
}

Done Program::compose_mail(std::string_view to, std::string_view subject, std::string_view body) {
  Mail m;
  // The recipient is cut but not trimmed here; draw_mail() trims it when checking and sending. An
  // empty one is allowed and leaves the field for the operator to fill in.
  m.to = util::upper(util::cut_utf8(to, 40));
  m.subject = util::cut_utf8(subject, 200);
  m.body = util::cut_utf8(body, 64 * 1024);
  // A number not used before in this run. It names the form's window and finds the mail again when
  // the station answers.
  m.id = next_mail_++;
  // Queued, so mails_ does not grow while draw_places() holds references into it. The mailbox and
  // station pages call this from inside their drawing.
  later([this, m] { mails_.push_back(m); });
  return Done::yes();
}

Done Program::friend_(std::string_view call) {
  std::string c = util::upper(util::trim(call));
  if (c.empty()) return Done::no("no callsign");
  Value& friends = settings_->part("friends");
  // A repeated call sets the same key again, so befriending a station twice leaves one record.
  friends[c] = true;
  settings_->save();
  later([this, c] { toast(c + " is now a friend.", "ok"); });
  return Done::yes();
}

bool Program::is_friend(std::string_view call) {
  // A station without a record counts as no friend; the lookup uses the same trimmed upper-case
  // key as friend_().
  return flag(settings_->part("friends"), util::upper(util::trim(call)));
}

Done Program::offer_contact_log(std::string_view call) {
  std::string c = util::upper(util::trim(call));
  if (c.empty()) return Done::no("no callsign");
  // Only lines sent on the air offer a contact: the log is kept quietly.
  Done d = contact_log_->add({c, wall_ms(), "air"});
  // The reason goes to the client log as well as back to the caller.
  if (!d) log(d.reason);
  return d;
}

namespace {
bool on_path(const std::string& program) {
  const char* path = std::getenv("PATH");
  // Without a PATH, the two usual folders are searched.
  std::string dirs = path ? path : "/usr/bin:/bin";
  size_t start = 0;
  while (start <= dirs.size()) {
    size_t end = dirs.find(':', start);
    if (end == std::string::npos) end = dirs.size();
    std::filesystem::path p = std::filesystem::path(dirs.substr(start, end - start)) / program;
    if (access(p.c_str(), X_OK) == 0) return true;
    start = end + 1;
  }
  return false;
}
}  // namespace

Done Program::open_external(std::string_view target) {
  std::string t(target);
  // A line break is refused along with an empty target; other characters are left for xdg-open to
  // judge.
  if (t.empty() || t.find('\n') != std::string::npos) return Done::no("nothing to open");
  if (!on_path("xdg-open")) return Done::no("this computer has no xdg-open to open it with");
  // A shell that leaves xdg-open running on its own and ends at once.
  const char* argv[] = {"/bin/sh", "-c",      "xdg-open \"$1\" >/dev/null 2>&1 &",
                        "sh",      t.c_str(), nullptr};
  pid_t pid = 0;
  if (posix_spawn(&pid, "/bin/sh", nullptr, nullptr, const_cast<char* const*>(argv), environ) != 0)
    return Done::no("xdg-open could not be started");
  int status = 0;
  waitpid(pid, &status, 0);
  return Done::yes();
}

// --- The places -----------------------------------------------------------------------

// This program's version, the station's, and what can be done about a newer Pellix.
void Program::draw_about_versions() {
  double now = ImGui::GetTime();
  // Drawing happens many times a second, but the time is noted as the request goes out, so one is
  // sent at most every 30 s unless release_asked_ is set back below.
  if (own_link_ && now - release_asked_ >= 30) {
    release_asked_ = now;
    own_link_->request("get_release_status", Value::object(),
                       [this](const Value& r, const std::string& e) {
                         if (e.empty() && is_record(r)) {
                           // A good answer clears the error, while a failed one leaves the last
                           // release_ in place; about_lines() is given both.
                           release_ = r;
                           release_error_.clear();
                         } else {
                           release_error_ = e.empty() ? "a malformed answer" : e;
                         }
                       });
  }
  for (const AboutLine& l : about_lines(PELLIX_VERSION, release_, release_error_)) {
    if (l.tone == "warn")
      toned(IM_COL32(232, 180, 72, 255), l.text);
    else if (l.tone == "ok")
      toned(kOk, l.text);
    else if (l.tone == "error")
      toned(kError, l.text);
    else if (l.tone == "muted")
      muted(l.text);
    else
      ImGui::TextWrapped("%s", l.text.c_str());
  }
  if (own_link_ && ImGui::Button("Check now")) {
    own_link_->request("release_check_now", Value::object(),
                       [this](const Value&, const std::string& e) {
                         if (!e.empty()) release_error_ = e;
                         // Far enough back that the 30 s test passes on the next frame, so the
                         // result is fetched as soon as the check is answered.
                         release_asked_ = -1e9;  // what the check found, soon
                       });
    // The fallback if that answer is slow: the stamp lies 27 s back, and 3 s later the difference
    // reaches 30.
    release_asked_ = ImGui::GetTime() - 27;  // read again in 3 s
  }
}

void Program::draw_places() {
  // Closed places are gathered and erased after the loop, since erasing from places_open_ while
  // walking it would break the iteration.
  std::vector<std::string> closing;
  for (const std::string& place : places_open_) {
    bool open = true;
    // ImGui builds the window's id only from ### onwards, so the title can be reworded without the
    // window losing its stored position.
    if (begin_place(place_title(place) + "###place:" + place, &open, ImVec2(440, 360))) {
      if (place == "radio") {
        draw_radio_place();
      } else if (place == "nets") {
        own_place_note("Nets page");
        if (net_.is_null() && own_link_) {
          // Set to an empty object before asking, so the following frames no longer see null and
          // do not send the request again.
          net_ = Value::object();
          own_link_->request("get_net", Value::object(),
                             [this](const Value& r, const std::string& e) {
                               // An error is stored as a record of its own, which the same drawing
                               // code reads through the "error" field.
                               net_ = e.empty() ? r : Value{{"error", e}};
                             });
        }
        if (!text(net_, "error").empty()) toned(kError, text(net_, "error"));
        std::string name = text(net_, "net_name");
        if (name.empty()) {
          muted("This station is in no net.");
        } else {
          ImGui::Text("Net %s", name.c_str());
          ImGui::Text("Number %lld", static_cast<long long>(whole(net_, "number")));
          ImGui::Text("Role: %s", text(net_, "role").c_str());
        }
      } else if (place == "mailbox") {
        own_place_note("mailbox");
        if (mails_.empty()) muted("No mail was written in this session.");
        for (const Mail& m : mails_) {
          ImGui::BulletText("To %s: %s — %s", m.to.empty() ? "(nobody yet)" : m.to.c_str(),
                            m.subject.empty() ? "(no subject)" : m.subject.c_str(),
                            m.status.empty() ? "not sent" : m.status.c_str());
        }
        if (ImGui::Button("Write a mail")) compose_mail("", "", "");
      } else if (place == "waiting") {
        own_place_note("list of what waits to go out");
        // Without a link a default Radio stands in, so the lines below need no test of their own.
        Radio r = own_link_ ? own_link_->radio() : Radio{};
        ImGui::Text("The radio is %s.", r.transmitting ? "transmitting" : "not transmitting");
        if (!r.mac_state.empty()) ImGui::Text("Channel access: %s", r.mac_state.c_str());
        muted("Lines waiting for their turn on the air show with their marks in Chat.");
      } else if (place == "sound_devices") {
        own_place_note("sound settings");
        ImGui::TextWrapped("%s", sfx_->status().c_str());
        muted("The station's sound card for the radio is set up at the station.");
        if (ImGui::Button("Play the chime")) sfx_->play("chime", 0.8f, 1.0f);
      } else if (place == "about") {
        ImGui::PushFont(backend_->fonts().heading);
        ImGui::TextUnformatted("Pellix");
        ImGui::PopFont();
        muted(
            "An amateur-radio station for text chat, mail and data over the air, over a "
            "MeshCore mesh radio and over the internet.");
        ImGui::Separator();
        draw_about_versions();
        ImGui::Separator();
        ImGui::Text("Station: %s", station_ ? station_->describe().c_str() : "none");
        ImGui::Text("Data: %s", data_dir_.string().c_str());
        ImGui::Text("Applets: %s", applets_dir_.string().c_str());
        ImGui::Text("Applet ABI %d · Dear ImGui %s · raylib %s", kPluginAbi, IMGUI_VERSION,
                    RAYLIB_VERSION);
        muted("MIT licence.");
      }
    }
    ImGui::End();
    // The close button only clears the local flag; the place is still drawn to its end in this
    // frame.
    if (!open) closing.push_back(place);
  }
  for (const auto& p : closing) places_open_.erase(p);

  for (size_t i = 0; i < stations_open_.size(); ++i) {
    // A copy, not a reference, because the entry may be erased at the end of this turn.
    const std::string call = stations_open_[i];
    bool open = true;
    if (begin_place("Station " + call + "###station:" + call, &open, ImVec2(360, 220))) {
      own_place_note("station page");
      bool heard = false;
      if (own_link_) {
        for (const Heard& s : own_link_->stations()) {
          if (!util::iequals(s.callsign, call)) continue;
          heard = true;
          ImGui::Text("Grid %s", s.grid.empty() ? "unknown" : s.grid.c_str());
          if (s.snr) ImGui::Text("SNR %.0f dB", *s.snr);
          // Zero or less is taken as no known time, and the line is left out.
          if (s.heard_ms > 0) {
            ImGui::Text("Heard %s", util::ago(s.heard_ms, own_link_->time_ms()).c_str());
          }
        }
      }
      if (!heard) muted("This station has not been heard here.");
      if (ImGui::Button("Write a mail")) compose_mail(call, "", "");
      ImGui::SameLine();
      if (ImGui::Button(is_friend(call) ? "A friend" : "Make a friend")) friend_(call);
    }
    ImGui::End();
    // Stepping back makes up for the entries that moved forward. With A, B and C open, closing B
    // at 1 leaves A and C; i drops to 0, the loop raises it to 1, and C is drawn next. At 0 the
    // unsigned index wraps round and the ++ brings it back.
    if (!open) stations_open_.erase(stations_open_.begin() + static_cast<long>(i--));
  }

  for (size_t i = 0; i < maps_open_.size(); ++i) {
    const std::string call = maps_open_[i];
    bool open = true;
    if (begin_place("Map · " + call + "###map:" + call, &open, ImVec2(360, 200))) {
      own_place_note("map");
      std::string grid;
      if (own_link_) {
        for (const Heard& s : own_link_->stations()) {
          // No break here: if a callsign is listed more than once, the last entry's grid is the
          // one used.
          if (util::iequals(s.callsign, call)) grid = s.grid;
        }
      }
      Me me = own_link_ ? own_link_->me() : Me{};
      if (grid.empty()) {
        muted("No position is known for " + call + ".");
      } else {
        ImGui::Text("%s is in grid square %s.", call.c_str(), grid.c_str());
        // The distance line appears only when one can be worked out from the two grids; otherwise
        // the grid square stands alone.
        if (auto km = geo::distance_km(me.grid, grid)) {
          ImGui::Text("About %.0f km from here (%s).", *km, me.grid.c_str());
        }
      }
    }
    ImGui::End();
    if (!open) maps_open_.erase(maps_open_.begin() + static_cast<long>(i--));
  }

  for (Mail& m : mails_) {
    if (m.open) draw_mail(m);
  }
  // Drops forms closed with no status, which are those never sent or discarded. A mail with a
  // status stays after its form closes, so the mailbox page can go on listing it. Done after the
  // drawing loop, as erasing inside it would move the mails being walked.
  std::erase_if(mails_, [](const Mail& m) { return !m.open && m.status.empty(); });
}

void Program::draw_radio_place() {
  own_place_note("Radio page");
  if (!own_link_) {
    muted("There is no station.");
    return;
  }
  Radio r = own_link_->radio();
  Me me = own_link_->me();
  ImGui::Text("This station: %s", me.callsign.empty() ? "(no callsign yet)" : me.callsign.c_str());
  ImGui::Text("The radio is %s%s.", r.transmitting ? "transmitting" : "receiving",
              r.tx_inhibited ? "; transmit is turned off" : "");
  ImGui::Spacing();
  // Asks once, not on every frame. navigate() and each answered change clear the flag, so the
  // switches are read again then.
  if (!sim_asked_) {
    sim_asked_ = true;
    own_link_->request("sim_get", Value::object(), [this](const Value& v, const std::string& e) {
      if (e.empty()) {
        sim_switches_ = v;
        sim_status_.clear();
      } else {
        sim_status_ = e;
      }
    });
  }
  // Sends one changed switch. The local copies are not kept: each frame reads the boxes from
  // sim_switches_ again, so a box shows its new state only once the station has taken the change
  // and sim_get has brought it back.
  auto set = [this](Value change) {
    // own_link_ was made with a pointer to this mark. It is up only while the request is being
    // handed over, so requests that no click started go out without it.
    own_press_.set = true;
    Sent s = own_link_->request("sim_set", change, [this](const Value&, const std::string& e) {
      sim_status_ = e.empty() ? "Changed." : "Not changed: " + e;
      sim_asked_ = false;
    });
    own_press_.set = false;
    // A link that refuses at once gives its reason here.
    if (!s) sim_status_ = "Not sent: " + s.reason;
  };
  // No switches so far: an empty status means the answer is still out, any other text is why the
  // station gave none.
  if (!is_record(sim_switches_)) {
    muted(sim_status_.empty() ? "Asking the station…"
                              : "This station offers no switches here: " + sim_status_);
    return;
  }
  ImGui::TextUnformatted("The simulated station's switches");
  ImGui::Separator();
  bool inhibit = flag(sim_switches_, "tx_inhibited");
  if (ImGui::Checkbox("Transmit inhibit", &inhibit)) set(Value{{"tx_inhibited", inhibit}});
  // rig_choices() fills this in by reference. The label is looked up with it directly, so the list
  // must have at least one entry and chosen must point into it.
  int chosen = 0;
  std::vector<RigChoice> radios = rig_choices(sim_switches_, chosen);
  ImGui::SetNextItemWidth(260);
  if (ImGui::BeginCombo("Radio in use", radios[static_cast<size_t>(chosen)].label.c_str())) {
    for (size_t i = 0; i < radios.size(); ++i) {
      ImGui::PushID(static_cast<int>(i));
      bool is_chosen = static_cast<int>(i) == chosen;
      // Picking the radio already in use sends nothing.
      if (ImGui::Selectable(radios[i].label.c_str(), is_chosen) && !is_chosen)
        set(Value{{"rig", radios[i].rig_file}});
      ImGui::PopID();
    }
    ImGui::EndCombo();
  }
  // The simulation's own switches, offered by a station that takes them (ours, or a
  // daemon started for tests).
  if (!flag(sim_switches_, "test_switches")) {
    if (!sim_status_.empty()) muted(sim_status_);
    return;
  }
  bool registered = flag(sim_switches_, "registered");
  if (ImGui::Checkbox("Registered with the mailserver", &registered)) {
    set(Value{{"registered", registered}});
  }
  bool multi = flag(sim_switches_, "multi_operator");
  if (ImGui::Checkbox("Several operator seats", &multi)) set(Value{{"multi_operator", multi}});
  bool traffic = flag(sim_switches_, "traffic");
  if (ImGui::Checkbox("Make traffic on the air", &traffic)) set(Value{{"traffic", traffic}});
  // Tested for presence, not value: a station that does not mention the MeshCore radio gets no
  // box, while one reporting it as disconnected gets an empty one.
  if (sim_switches_.contains("meshcore_connected")) {
    bool mc = flag(sim_switches_, "meshcore_connected");
    if (ImGui::Checkbox("MeshCore radio connected", &mc)) set(Value{{"meshcore_connected", mc}});
  }
  if (!sim_status_.empty()) muted(sim_status_);
}

void Program::draw_mail(Mail& m) {
  // Every form has the same visible title, so the mail's number after ### is what keeps their
  // windows apart.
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
  // Measured after the upper fields are laid out; the body takes what is left less two rows, which
  // keeps the buttons in view.
  ImVec2 avail = ImGui::GetContentRegionAvail();
  ImGui::InputTextMultiline("##body", &m.body,
                            ImVec2(-1, avail.y - ImGui::GetFrameHeightWithSpacing() * 2));
  bool addressed = valid_callsign(util::trim(m.to));
  // Also disabled while an answer is awaited, so one mail is not sent twice by a second click.
  ImGui::BeginDisabled(!addressed || m.sending || !own_link_);
  if (ImGui::Button("Send")) {
    // Set before the request, so an answer or refusal coming back during the call is not
    // overwritten by "Sending…".
    m.sending = true;
    m.status = "Sending…";
    // The answer finds its mail by number, because mails_ may have grown or shrunk by then and a
    // reference to m would no longer hold. If the mail was discarded meanwhile, nothing matches
    // and the answer is dropped.
    int id = m.id;
    Value params{{"to", util::upper(util::trim(m.to))}, {"subject", m.subject}, {"body", m.body}};
    Sent s =
        own_link_->request("send_mail", params, [this, id](const Value&, const std::string& e) {
          for (Mail& mail : mails_) {
            if (mail.id != id) continue;
            mail.sending = false;
            mail.status = e.empty() ? "Sent." : "Not sent: " + e;
            if (e.empty()) {
              // Success closes the form, while the status "Sent." keeps the mail in the mailbox
              // list. After a failure the form stays open with its text for another try.
              mail.open = false;
              toast("The mail to " + mail.to + " went to the station.", "ok");
            }
          }
        });
    if (!s) {
      m.sending = false;
      // The code "unknown" gets wording of its own; other refusals show the link's reason.
      m.status = s.code == "unknown" ? "Not sent: this station takes no mail from the client yet."
                                     : "Not sent: " + s.reason;
    }
  }
  ImGui::EndDisabled();
  ImGui::SameLine();
  if (ImGui::Button("Discard")) {
    m.open = false;
    // Clearing the status is what lets draw_places() remove the mail; closing alone would keep one
    // that had been tried.
    m.status.clear();
  }
  ImGui::SameLine();
  if (!addressed) {
    muted("Give the callsign the mail goes to.");
  } else if (!m.status.empty()) {
    // The colour hangs on the wording: each failure text has to begin with "Not", or it would be
    // shown in green.
    toned(util::starts_with(m.status, "Not") ? kError : kOk, m.status);
  }
  ImGui::End();
}

}  // namespace pellix::client
