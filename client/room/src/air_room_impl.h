// The room over the air, inside: its state, what it sends, and what it does with what comes.
#pragma once

#include <map>
#include <optional>
#include <string>

#include "pellix/bits.h"
#include "pellix/request.h"
#include "pellix/room/air_room.h"
#include "pellix/room/envelope.h"
#include "room_state.h"

namespace pellix::room {

// The station's bound on one record (room_send takes 1 to 16384 bytes).
inline constexpr size_t kRecordMax = 16384;
inline constexpr double kFirstQuietSecs = 60;  // the first notice of a silence

class AirRoom final : public Room {
 public:
  AirRoom(RoomHost host, const RoomOptions& options, const Value& data);
  ~AirRoom() override;

  std::string status() override { return s_.status; }
  bool is_host() override { return s_.status != "idle" && s_.is_maker(); }
  std::string host() override { return s_.status == "idle" ? std::string() : s_.maker; }
  std::vector<RoomMember> members() override;
  const Value& data() override { return data_; }
  Done invite(const std::string& call, const Value& setup) override;
  Done move(const Value& m) override;
  Done ask_state() override;
  Done leave(const std::string& reason) override;
  void drop(const std::string& call, const std::string& reason) override;
  void invite_buttons(Column& column,
                      const std::function<std::string(const Value& setup,
                                                      const std::string& caller)>& words) override;

  // A `room` event of the link: one record from the air.
  void heard(const Value& event);
  // Once a second: silence from the awaited station.
  void tick();

 private:
  // --- going out (air_room.cpp) ---
  Envelope envelope(Kind kind) const;
  Done send(const std::string& to, Envelope e);
  // To every other member; the first refusal, when any.
  Done send_others(const Envelope& e, const std::string& except = {});
  // The whole game to one member; `too_long` tells when it cannot travel at all.
  Done send_snapshot(const std::string& to, bool* too_long = nullptr);
  // After a member lost step or asked: the game, or out of the room when it cannot go.
  void resend_game(const std::string& to);
  void changed();
  void log(const std::string& line);
  std::string my_call();
  uint16_t check_now();
  void accept(const Invitation& inv);
  void decline(const Invitation& inv);

  // --- coming in (air_room_records.cpp) ---
  void take(const std::string& from, const Envelope& e);
  void ignore(const std::string& from, const Envelope& e, const std::string& why);
  void on_invite(const std::string& from, const Envelope& e);
  void on_withdraw(const std::string& from, const Envelope& e);
  void on_accept(const std::string& from, const Envelope& e);
  void on_decline(const std::string& from, const Envelope& e);
  void on_welcome(const std::string& from, const Envelope& e);
  void on_members(const std::string& from, const Envelope& e);
  void on_move(const std::string& from, const Envelope& e);
  void on_maker_move(const std::string& from, const Envelope& e);
  void on_ask(const std::string& from, const Envelope& e);
  void on_snapshot(const std::string& from, const Envelope& e);
  void on_leave(const std::string& from, const Envelope& e);
  void on_drop(const std::string& from, const Envelope& e);
  // Why a move does not fit here, or none.
  std::optional<std::string> out_of_step(const Envelope& e);
  void lost_step(const std::string& caller, const std::string& reason);
  // At the maker: a member went out; the others learn it, and a room left alone ends.
  void member_gone(const std::string& call, const std::string& reason, bool tell_them);
  void end(const std::string& reason);

  RoomHost host_;
  RoomOptions options_;
  uint16_t game_;
  uint64_t rules_;
  RoomState s_;
  Value data_;
  Handle listener_;
  Handle timer_;
  Life life_;  // answers, records and ticks that come after the room is gone are dropped

  std::map<std::string, int64_t> seen_ms_;  // when each station was last heard
  std::string awaited_;                     // waiting_for() on the last tick
  int64_t awaited_since_ms_ = 0;
  int64_t quiet_from_ms_ = -1;  // where the silence now told of began
  bool early_told_ = false;     // the first notice, within a minute, went out
  int quiet_told_ = 0;          // quiet events for this stretch of silence
};

// "a move count of 3 here and 4 there": the words of a mismatch.
std::string count_words(int64_t here, int64_t there);

}  // namespace pellix::room
