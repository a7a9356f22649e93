/*
 * Shows the client's own pages, and a window for each station page and map asked for. The open
 * methods only note what is to be shown; draw() then draws it each frame and forgets the windows
 * the user has closed. Pages that need the station's data send a request from their drawing code,
 * and the answer's callback fills a member that later frames read. Markers in those members keep a
 * request from going out again every frame.
 */
#include "app/places.h"

#include <imgui.h>
#include <raylib.h>

#include <algorithm>

#include "app/about.h"
#include "pellix/geo.h"
#include "pellix/util.h"

namespace pellix::client {

namespace {

// Size and position apply only on first use, so the user's own arrangement is kept after that. The
// pivot (0.5, 0) centres the window across the work area, 60 below its top. The caller must call
// ImGui::End whether this returns true or false.
bool begin_place(const std::string& title, bool* open, ImVec2 size) {
  ImGui::SetNextWindowSize(size, ImGuiCond_FirstUseEver);
  ImGuiViewport* vp = ImGui::GetMainViewport();
  ImGui::SetNextWindowPos(ImVec2(vp->WorkPos.x + vp->WorkSize.x / 2, vp->WorkPos.y + 60),
                          ImGuiCond_FirstUseEver, ImVec2(0.5f, 0));
  return ImGui::Begin(title.c_str(), open);
}

}  // namespace

void own_place_note(const char* what) {
  muted(std::string("This is the Pellix client's own ") + what +
        ", in the small form this build of the client has.");
  ImGui::Separator();
}

// The single table behind knows(), open() and draw(). The names are what open_ holds and part of
// the window ids, so renaming one loses its saved window layout. A null last entry means nothing
// is reset on opening.
const std::vector<Places::Kind>& Places::kinds() {
  static const std::vector<Kind> table = {
      {"radio", "Radio", &Places::draw_radio, &Places::radio_opened},
      {"nets", "Nets", &Places::draw_nets, &Places::nets_opened},
      {"mailbox", "Mailbox", &Places::draw_mailbox, nullptr},
      {"waiting", "Waiting to go out", &Places::draw_waiting, nullptr},
      {"sound_devices", "Sound devices", &Places::draw_sound_devices, nullptr},
      {"about", "About this build", &Places::draw_about, nullptr},
  };
  return table;
}

// The result points into a static table and stays valid; null means the name is unknown.
const Places::Kind* Places::kind(std::string_view place) {
  for (const Kind& k : kinds()) {
    if (place == k.name) return &k;
  }
  return nullptr;
}

bool Places::knows(std::string_view place) { return kind(place) != nullptr; }

// Unknown names are dropped here, which is what lets draw() dereference kind() unchecked. Opening
// a place already shown still runs its opened method, so the Nets page asks for its data again.
void Places::open(const std::string& place) {
  const Kind* k = kind(place);
  if (!k) return;
  open_.insert(place);
  if (k->opened) (this->*k->opened)();
}

// A call is listed once, since its window id is made from it and two windows must not share one.
void Places::open_station(const std::string& call) {
  if (std::find(stations_open_.begin(), stations_open_.end(), call) == stations_open_.end()) {
    stations_open_.push_back(call);
  }
}

void Places::open_map(const std::string& call) {
  if (std::find(maps_open_.begin(), maps_open_.end(), call) == maps_open_.end()) {
    maps_open_.push_back(call);
  }
}

void Places::draw() {
  // Closed places are collected first, because erasing from the set inside the loop would
  // invalidate its iterator.
  std::vector<std::string> closing;
  for (const std::string& place : open_) {
    const Kind& k = *kind(place);
    bool open = true;
    // ImGui takes the window's identity from "###" onwards, so the title before it can change
    // without losing the window's place.
    if (begin_place(k.title + ("###place:" + place), &open, ImVec2(440, 360))) (this->*k.draw)();
    ImGui::End();
    if (!open) closing.push_back(place);
  }
  for (const auto& p : closing) open_.erase(p);
  draw_stations();
  draw_maps();
}

// --- The pages ------------------------------------------------------------------------

void Places::draw_nets() {
  own_place_note("Nets page");
  // A null net_ means "not asked yet". The empty object put there before the request stops later
  // frames from asking again, and without a link net_ stays null, so the request goes out once
  // there is one.
  if (net_.is_null() && desk_.own_link) {
    net_ = Value::object();
    desk_.own_link->request("get_net", Value::object(),
                            [this](const Value& r, const std::string& e) {
                              // A failure is kept as a record with an "error" field, which the
                              // drawing code below shows.
                              net_ = e.empty() ? r : Value{{"error", e}};
                            });
  }
  if (!text(net_, "error").empty()) toned(kErrorColour, text(net_, "error"));
  std::string name = text(net_, "net_name");
  if (name.empty()) {
    muted("This station is in no net.");
  } else {
    ImGui::Text("Net %s", name.c_str());
    ImGui::Text("Number %lld", static_cast<long long>(whole(net_, "number")));
    ImGui::Text("Role: %s", text(net_, "role").c_str());
  }
}

void Places::draw_mailbox() {
  own_place_note("mailbox");
  if (mail_.mails().empty()) muted("No mail was written in this session.");
  for (const Mail& m : mail_.mails()) {
    ImGui::BulletText("To %s: %s — %s", m.to.empty() ? "(nobody yet)" : m.to.c_str(),
                      m.subject.empty() ? "(no subject)" : m.subject.c_str(),
                      m.status.empty() ? "not sent" : m.status.c_str());
  }
  if (ImGui::Button("Write a mail")) actions_.compose_mail("", "", "");
}

void Places::draw_waiting() {
  own_place_note("list of what waits to go out");
  // Without a link a default Radio stands in, so the lines below need no null check.
  Radio r = desk_.own_link ? desk_.own_link->radio() : Radio{};
  ImGui::Text("The radio is %s.", r.transmitting ? "transmitting" : "not transmitting");
  if (!r.mac_state.empty()) ImGui::Text("Channel access: %s", r.mac_state.c_str());
  muted("Lines waiting for their turn on the air show with their marks in Chat.");
}

void Places::draw_sound_devices() {
  own_place_note("sound settings");
  // The status goes through "%s" so that a percent sign in it is not read as a format.
  ImGui::TextWrapped("%s", sfx_.status().c_str());
  muted("The station's sound card for the radio is set up at the station.");
  if (ImGui::Button("Play the chime")) sfx_.play("chime", 0.8f, 1.0f);
}

void Places::draw_about() {
  ImGui::PushFont(desk_.backend.fonts().heading);
  ImGui::TextUnformatted("Pellix");
  ImGui::PopFont();
  muted(
      "An amateur-radio station for text chat, mail and data over the air, over a "
      "MeshCore mesh radio and over the internet.");
  ImGui::Separator();
  draw_about_versions();
  ImGui::Separator();
  ImGui::Text("Station: %s", desk_.station ? desk_.station->describe().c_str() : "none");
  ImGui::Text("Data: %s", paths_.data_dir.string().c_str());
  ImGui::Text("Applets: %s", paths_.applets_dir.string().c_str());
  ImGui::Text("Applet ABI %d · Dear ImGui %s · raylib %s", kPluginAbi, IMGUI_VERSION,
              RAYLIB_VERSION);
  muted("MIT licence.");
}

// This program's version, the station's, and what can be done about a newer Pellix.
void Places::draw_about_versions() {
  double now = ImGui::GetTime();
  // release_asked_ starts at -1e9, so the first draw asks at once, and after that at most every 30
  // seconds while the page is drawn. The time is noted before the request, so a slow answer does
  // not cause one request per frame.
  if (desk_.own_link && now - release_asked_ >= 30) {
    release_asked_ = now;
    desk_.own_link->request("get_release_status", Value::object(),
                            [this](const Value& r, const std::string& e) {
                              if (e.empty() && is_record(r)) {
                                release_ = r;
                                release_error_.clear();
                              } else {
                                // The last good record in release_ is kept on failure, and
                                // about_lines gets both it and the error.
                                release_error_ = e.empty() ? "a malformed answer" : e;
                              }
                            });
  }
  for (const AboutLine& l : about_lines(PELLIX_VERSION, release_, release_error_)) {
    if (l.tone == "warn")
      toned(IM_COL32(232, 180, 72, 255), l.text);
    else if (l.tone == "ok")
      toned(kOkColour, l.text);
    else if (l.tone == "error")
      toned(kErrorColour, l.text);
    else if (l.tone == "muted")
      muted(l.text);
    else
      ImGui::TextWrapped("%s", l.text.c_str());
  }
  if (desk_.own_link && ImGui::Button("Check now")) {
    desk_.own_link->request("release_check_now", Value::object(),
                            [this](const Value&, const std::string& e) {
                              if (!e.empty()) release_error_ = e;
                              // Puts the time far back, so the next draw reads the release status
                              // again.
                              release_asked_ = -1e9;  // what the check found, soon
                            });
    // Pretends the last reading was 27 seconds ago: pressed at 100, it stores 73, and the 30
    // second test passes at 103.
    release_asked_ = ImGui::GetTime() - 27;  // read again in 3 s
  }
}

// --- Station pages and maps ----------------------------------------------------------

void Places::draw_stations() {
  for (size_t i = 0; i < stations_open_.size(); ++i) {
    // A copy, so the name stays valid if the list changes while the page is drawn.
    const std::string call = stations_open_[i];
    bool open = true;
    if (begin_place("Station " + call + "###station:" + call, &open, ImVec2(360, 220))) {
      own_place_note("station page");
      bool heard = false;
      if (desk_.own_link) {
        for (const Heard& s : desk_.own_link->stations()) {
          // Callsigns are compared without regard to case, and the loop goes on after a match, so
          // each matching entry is shown.
          if (!util::iequals(s.callsign, call)) continue;
          heard = true;
          ImGui::Text("Grid %s", s.grid.empty() ? "unknown" : s.grid.c_str());
          if (s.snr) ImGui::Text("SNR %.0f dB", *s.snr);
          if (s.heard_ms > 0) {
            ImGui::Text("Heard %s", util::ago(s.heard_ms, desk_.own_link->time_ms()).c_str());
          }
        }
      }
      if (!heard) muted("This station has not been heard here.");
      if (ImGui::Button("Write a mail")) actions_.compose_mail(call, "", "");
      ImGui::SameLine();
      if (ImGui::Button(actions_.is_friend(call) ? "A friend" : "Make a friend"))
        actions_.friend_(call);
    }
    ImGui::End();
    // Stepping i back makes the loop's ++i land on the entry that moved into the gap. At index 0
    // the unsigned i wraps around and ++i brings it back to 0.
    if (!open) stations_open_.erase(stations_open_.begin() + static_cast<long>(i--));
  }
}

void Places::draw_maps() {
  for (size_t i = 0; i < maps_open_.size(); ++i) {
    const std::string call = maps_open_[i];
    bool open = true;
    if (begin_place("Map · " + call + "###map:" + call, &open, ImVec2(360, 200))) {
      own_place_note("map");
      std::string grid;
      if (desk_.own_link) {
        for (const Heard& s : desk_.own_link->stations()) {
          // With several matching entries the last one decides the grid.
          if (util::iequals(s.callsign, call)) grid = s.grid;
        }
      }
      // Without a link me is a default record, but then grid is empty too and only the "no
      // position" line is drawn.
      Me me = desk_.own_link ? desk_.own_link->me() : Me{};
      if (grid.empty()) {
        muted("No position is known for " + call + ".");
      } else {
        ImGui::Text("%s is in grid square %s.", call.c_str(), grid.c_str());
        // The distance is optional; when none can be had, the grid square stands alone.
        if (auto km = geo::distance_km(me.grid, grid)) {
          ImGui::Text("About %.0f km from here (%s).", *km, me.grid.c_str());
        }
      }
    }
    ImGui::End();
    // Closing works as in draw_stations: i steps back so that no map is skipped.
    if (!open) maps_open_.erase(maps_open_.begin() + static_cast<long>(i--));
  }
}

}  // namespace pellix::client
