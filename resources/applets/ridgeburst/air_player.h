// A Ridgeburst player on the simulated air: a station of its own that accepts every
// invitation it can play (same rules version), keeps the match by the same world rules
// and the room's records, and fires when its tank has the turn, so one operator can play
// over the air alone.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "pellix/station/room_opponent.h"
#include "world.h"

namespace pellix::ridgeburst {

// The callsign the simulated player answers to.
inline constexpr const char* kBotCall = "N0RIDGE";

// The player's shot for the tank at `place`: the flight that lands nearest the nearest
// other tank still in (and not on itself), then a little off, the same every time for the
// same world.
Shot choose_shot(const World& w, int place);

// One room's match as the player keeps it.
struct PlayerTable {
  uint32_t room = 0;
  bool live = false;
  Setup setup;
  std::vector<std::string> members;
  std::optional<World> world;
  int64_t count = 0;
  int64_t ready_ms = 0;  // not before this may it fire
};

class AirPlayer : public pellix::station::RoomOpponent<PlayerTable> {
 public:
  // `rules_version` must be the applet's for its invitations to be accepted.
  AirPlayer(std::string call, std::string rules_version);

  void tick(pellix::station::AirBotContext& ctx) override;

  // The match it plays in a room's maker's room (for tests), or none.
  const World* world_with(const std::string& maker) const;

  // How long it waits after its turn came (and the last shot was shown) before it fires.
  static constexpr int64_t kThinkMs = 1500;

 private:
  using Table = PlayerTable;
  std::optional<Table> seat(const pellix::room::Envelope& invite, std::string& error) override;
  void record(pellix::station::AirBotContext& ctx, const std::string& maker, Table& t,
              const pellix::room::Envelope& e) override;
  pellix::Value table_record(const Table& t) const override;
  std::optional<Table> table_from(const pellix::Value& record,
                                  pellix::station::AirBotContext& ctx) const override;
  uint16_t check(const Table& t) const;
  // A member list that names the maker first and this player among the others.
  bool fits(const std::string& maker, const std::vector<std::string>& members) const;
  void on_move(pellix::station::AirBotContext& ctx, const std::string& maker, Table& t,
               const pellix::room::Envelope& e);
  // A turn in step: the start of a match, or a shot for the caller.
  void play(Table& t, const std::string& caller, const pellix::Value& turn, int64_t now);
  void fire(pellix::station::AirBotContext& ctx, const std::string& maker, Table& t);
  void round_ended(Table& t, const std::optional<RoundEnd>& end);
};

// A factory for SimOptions::bots, with the applet's rules version as it was built.
std::function<std::unique_ptr<pellix::station::AirBot>()> bot_factory();

}  // namespace pellix::ridgeburst
