// The client's own small places that applets reach through their links: the pages named
// by `navigate` (one table of names, titles and drawings), station pages and maps.
#pragma once

#include <filesystem>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "app/desk.h"
#include "app/mail_forms.h"
#include "runtime/sfx_player.h"

namespace pellix::client {

// What the About place tells of where the client runs.
struct ClientPaths {
  std::filesystem::path data_dir;
  std::filesystem::path applets_dir;
};

// The note every place carries, so nobody takes it for the real page.
void own_place_note(const char* what);

class Places {
 public:
  Places(Desk& desk, station::ClientActions& actions, MailForms& mail, SfxPlayer& sfx,
         PressMark& own_press, ClientPaths paths)
      : desk_(desk),
        actions_(actions),
        mail_(mail),
        sfx_(sfx),
        own_press_(own_press),
        paths_(std::move(paths)) {}

  // A name `navigate` takes ("radio", "nets", "mailbox", "waiting", "sound_devices",
  // "about").
  static bool knows(std::string_view place);
  // Shows a place (asking the station anew for what it shows), a station's page, a map.
  void open(const std::string& place);
  void open_station(const std::string& call);
  void open_map(const std::string& call);
  bool any_open() const { return !open_.empty(); }
  void draw();

 private:
  struct Kind {
    const char* name;
    const char* title;
    void (Places::*draw)();
    void (Places::*opened)();  // none: nothing to ask anew
  };
  static const std::vector<Kind>& kinds();
  static const Kind* kind(std::string_view place);

  void draw_radio();
  void radio_opened() { sim_asked_ = false; }
  void draw_nets();
  void nets_opened() { net_ = nullptr; }
  void draw_mailbox();
  void draw_waiting();
  void draw_sound_devices();
  void draw_about();
  void draw_about_versions();
  void set_sim_switch(Value change);
  void draw_test_switches();
  void draw_stations();
  void draw_maps();

  Desk& desk_;
  station::ClientActions& actions_;
  MailForms& mail_;
  SfxPlayer& sfx_;
  PressMark& own_press_;
  ClientPaths paths_;

  std::set<std::string> open_;  // the places shown, by name
  // The Radio place: the simulated station's switches.
  Value sim_switches_;
  bool sim_asked_ = false;
  std::string sim_status_;
  Value net_;  // the Nets place
  // The About place: the station's release record, when it was asked, and why it failed.
  Value release_;
  double release_asked_ = -1e9;
  std::string release_error_;
  std::vector<std::string> stations_open_;
  std::vector<std::string> maps_open_;
};

}  // namespace pellix::client
