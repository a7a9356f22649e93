// A checkers player on the simulated air: a station of its own that accepts every
// invitation it can play (same rules version), then plays legal moves by the same rules
// module and the room's records, so one operator can play over the air alone.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "game.h"
#include "pellix/station/room_opponent.h"

namespace pellix::checkers {

// The callsign the simulated player answers to.
inline constexpr const char* kBotCall = "N0CKRS";

// One room's game as the player keeps it.
struct BotTable {
  uint32_t room = 0;
  bool live = false;
  Side side = Side::white;
  Game game;
  int64_t count = 0;
  int64_t turn_ms = 0;  // when its turn began
};

class Bot : public pellix::station::RoomOpponent<BotTable> {
 public:
  // `rules_version` must be the applet's for its invitations to be accepted.
  Bot(std::string call, std::string rules_version);

  void tick(pellix::station::AirBotContext& ctx) override;

  // The game it plays with a room's maker (for tests), or none.
  const Game* game_with(const std::string& maker) const;

  // How long it thinks before it moves.
  static constexpr int64_t kThinkMs = 1500;

 private:
  using Table = BotTable;
  std::optional<Table> seat(const pellix::room::Envelope& invite, std::string& error) override;
  void record(pellix::station::AirBotContext& ctx, const std::string& maker, Table& t,
              const pellix::room::Envelope& e) override;
  pellix::Value table_record(const Table& t) const override;
  std::optional<Table> table_from(const pellix::Value& record,
                                  pellix::station::AirBotContext& ctx) const override;
  void on_move(pellix::station::AirBotContext& ctx, const std::string& maker, Table& t,
               const pellix::room::Envelope& e);
  void move_now(pellix::station::AirBotContext& ctx, const std::string& maker, Table& t);
};

// The player's move: a short search by material, the same every time for the same game.
Move choose_move(const Game& game);

// A factory for SimOptions::bots, with the applet's rules version as it was built.
std::function<std::unique_ptr<pellix::station::AirBot>()> bot_factory();

}  // namespace pellix::checkers
