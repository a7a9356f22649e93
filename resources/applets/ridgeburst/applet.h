// The Ridgeburst applet: artillery on hills, for two to four tanks at this station, or two
// to six stations over the air through a room of the runtime. The world rules decide every
// result; this module keeps the match, animates each shot and draws the window.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "away.h"
#include "pellix/applet.h"
#include "pellix/done.h"
#include "pellix/handle.h"
#include "pellix/room.h"
#include "pellix/ui.h"
#include "scene.h"
#include "show.h"
#include "world.h"

namespace pellix::ridgeburst {

pellix::AppletInfo info();

// What the keys asked for on one frame of the field.
struct AimKeys {
  int angle = 0;   // degrees to add: Left raises, Right lowers
  int power = 0;   // Up raises, Down lowers
  int weapon = 0;  // 1 to 3 chosen, 0 none
  bool fire = false;
};

class Ridgeburst : public pellix::Applet {
 public:
  explicit Ridgeburst(pellix::Host& host);
  ~Ridgeburst() override;

  void load(const pellix::Value& saved) override;
  void draw(float w, float h) override;

  // Never without a started match, once it is over, or while a shot is shown; playing
  // here whenever a tank has the turn; over the air when that tank is this station's.
  bool may_fire();
  // The Fire button and Space.
  void fire();
  // The keys read while the field was drawn.
  void keys(const AimKeys& k);

  const std::optional<World>& world() const { return world_; }
  const std::string& status_line() const { return status_; }
  const Showing* showing() const { return show_ ? &*show_ : nullptr; }
  pellix::Room* room() { return room_.get(); }
  // The shots missed while away are being shown again.
  bool replaying() const { return !replay_.empty(); }
  const Away& away() const { return away_; }
  // What the field shows now.
  Scene scene();
  // This station's callsign: the link's, in capitals; "N0CALL" when it gives none.
  std::string my_call();
  // Over the air the room's members in its order; playing here PLAYER1 to PLAYERn.
  Players players();

 private:
  // --- the match at this station (match.cpp) ---
  int mode() const;
  Shot aimed() const;
  void set_aim(const char* name, int value);
  void play_shot(const std::string& call, const Shot& shot);
  void end_round(const std::string& prefix, const RoundEnd& end);
  void start_here();
  void show_tick();
  void stop_show();
  void set_world(std::optional<World> w);
  void store_world();
  const Ground& current_ground();
  // away.cpp's replay of the shots missed
  bool keeps_missed();
  void store_away();
  void start_replay();
  void show_replayed();
  void end_replay();

  // --- play over the air (air.cpp) ---
  pellix::RoomOptions room_options();
  std::string room_status();
  bool is_maker();
  void on_start(const pellix::Value& setup);
  void on_left(const std::string& call);
  void on_move(const std::string& caller, const pellix::Value& move);
  void on_snapshot(const std::string& caller, const pellix::Value& record);
  void start_over_air(bool next_match);
  void send_start();
  void invite();

  // --- the panel and the aim bar (panel.cpp) ---
  float draw_panel(pellix::Rect area);
  void draw_scores(pellix::Column& col);
  void draw_air(pellix::Column& col);
  void draw_invite_form(pellix::Column& col, const std::string& status);
  void draw_room_buttons(pellix::Column& col, const std::string& status);
  void draw_here(pellix::Column& col);
  void draw_rounds(pellix::Column& col);
  float draw_aim(pellix::Rect area);
  std::string turn_line();

  // --- the field (field.cpp) ---
  void draw_field(pellix::Rect area);

  pellix::Host& host_;
  pellix::Value& state_;
  std::optional<World> world_;
  std::string status_;
  std::optional<Showing> show_;
  pellix::Handle show_timer_;
  std::unique_ptr<pellix::Room> room_;
  Ground ground_{};  // the world's ground, as last drawn
  bool ground_fresh_ = false;
  float panel_h_ = 0;
  float aim_h_ = -1;             // the aim bar's height on the frame before; none yet
  Away away_;                    // missed, not yet shown again
  std::vector<Showing> replay_;  // being shown again
  size_t replay_at_ = 0;
};

// "Not sent: {reason}." ("unknown" for no reason).
std::string not_sent(const pellix::Done& d);

}  // namespace pellix::ridgeburst
