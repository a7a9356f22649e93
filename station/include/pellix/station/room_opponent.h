// The room side of a game's player on the simulated air: it accepts the invitations it
// can play (same rules version) and declines the rest, keeps one table per room's maker,
// and leaves a table when its room ends. The game adds what a table holds, its moves and
// its texts. Link pellix_room_opponent to use it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <string>

#include "pellix/room/envelope.h"
#include "pellix/station/sim.h"
#include "pellix/value.h"

namespace pellix::station {

room::Envelope envelope_of(room::Kind kind, uint32_t id, int64_t count = 0);

// What every table needs alone: the callsign, the game's tag and rules, and sending.
class RoomSide {
 public:
  RoomSide(std::string call, std::string rules_version, std::string game);

  const std::string& call() const { return call_; }
  uint64_t rules() const { return rules_; }
  uint16_t game() const { return game_; }

  // Stamps the game and the rules on `e` and sends it; one that cannot be made is logged.
  void send(AirBotContext& ctx, const std::string& to, room::Envelope e) const;
  // A move or snapshot at `count` from a state that checks to `check`, by these rules.
  bool in_step(const room::Envelope& e, int64_t count, uint16_t check) const;
  // Asks the maker for the whole game: this table is out of step.
  void ask(AirBotContext& ctx, const std::string& maker, uint32_t id, int64_t count,
           uint16_t check) const;
  // Sends a move's record bytes, made from a state that checks to `check`.
  void send_move(AirBotContext& ctx, const std::string& maker, uint32_t id, int64_t count,
                 uint16_t check, const std::string& body) const;

 private:
  std::string call_;
  uint64_t rules_;
  uint16_t game_;
};

// `Table` is the game's own per-room state, with a `uint32_t room` that this sets.
template <class Table>
class RoomOpponent : public AirBot {
 public:
  // Most rooms it plays in at once; a further invitation is declined.
  static constexpr size_t kTables = 16;

  // `busy` is the decline when every table is taken.
  RoomOpponent(std::string call, std::string rules_version, std::string game, std::string busy)
      : side_(std::move(call), std::move(rules_version), std::move(game)), busy_(std::move(busy)) {}

  std::string callsign() override { return side_.call(); }

  void room(const std::string& from, const std::string& bytes, AirBotContext& ctx) override {
    restore(ctx);
    handle(from, bytes, ctx);
    store(ctx);
  }

 protected:
  // The table an invitation opens, or none with why (its setup does not read).
  virtual std::optional<Table> seat(const room::Envelope& invite, std::string& error) = 0;
  // A record from the maker of a room it plays in, other than the room's end.
  virtual void record(AirBotContext& ctx, const std::string& maker, Table& t,
                      const room::Envelope& e) = 0;
  // A table as the station's store keeps it, and back (none for one that does not read):
  // like any station, the player keeps its side of each game across restarts.
  virtual Value table_record(const Table& t) const = 0;
  virtual std::optional<Table> table_from(const Value& record, AirBotContext& ctx) const = 0;

  // The tables as the store had them, once; the game's tick calls it first.
  void restore(AirBotContext& ctx) {
    if (restored_) return;
    restored_ = true;
    const Value kept = ctx.kept(side_.call());
    for (const Value& row : records(kept, "tables")) {
      if (tables_.size() >= kTables) break;
      std::string maker = text(row, "maker");
      if (maker.empty() || maker.size() > 15) continue;
      auto t = table_from(field(row, "table"), ctx);
      if (t) tables_[maker] = std::move(*t);
    }
  }
  // Writes the tables to the store when they changed.
  void store(AirBotContext& ctx) {
    Value rows = Value::array();
    for (const auto& [maker, t] : tables_)
      rows.push_back(Value{{"maker", maker}, {"table", table_record(t)}});
    Value all{{"tables", rows}};
    if (all == stored_) return;
    stored_ = all;
    ctx.keep(side_.call(), all);
  }

  const RoomSide& side() const { return side_; }
  std::map<std::string, Table>& tables() { return tables_; }
  const Table* table_with(const std::string& maker) const {
    auto it = tables_.find(maker);
    return it == tables_.end() ? nullptr : &it->second;
  }

 private:
  void handle(const std::string& from, const std::string& bytes, AirBotContext& ctx) {
    room::Decoded d = room::decode(bytes, side_.game());
    if (d.foreign) return;
    if (!d.ok) {
      ctx.log(side_.call() + ": ignored a record from " + from + ": " + d.error);
      return;
    }
    const room::Envelope& e = d.envelope;
    auto it = tables_.find(from);
    bool ours = it != tables_.end() && it->second.room == e.room;
    switch (e.kind) {
      case room::Kind::invite:
        return invited(ctx, from, e, it != tables_.end());
      case room::Kind::withdraw:
      case room::Kind::leave:
      case room::Kind::drop:
        if (ours) tables_.erase(it);
        return;
      default:
        // It never makes a room, so only its makers' records are its business.
        if (ours) record(ctx, from, it->second, e);
        return;
    }
  }

  void invited(AirBotContext& ctx, const std::string& from, const room::Envelope& e, bool known) {
    room::Envelope no = envelope_of(room::Kind::decline, e.room);
    std::string error;
    std::optional<Table> t = seat(e, error);
    if (!t) {
      ctx.log(side_.call() + ": ignored an invitation from " + from + ": " + error);
      return;
    }
    if (e.rules != side_.rules()) {
      no.reason = "the rules differ";
      return side_.send(ctx, from, no);
    }
    if (!known && tables_.size() >= kTables) {
      no.reason = busy_;
      return side_.send(ctx, from, no);
    }
    t->room = e.room;
    tables_[from] = std::move(*t);
    side_.send(ctx, from, envelope_of(room::Kind::accept, e.room));
  }

  RoomSide side_;
  std::string busy_;
  std::map<std::string, Table> tables_;  // by the room's maker
  bool restored_ = false;
  Value stored_;  // what the store holds, to write only a change
};

}  // namespace pellix::station
