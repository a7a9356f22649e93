// Chat's line store: the recent part of each link's lines that Chat holds in memory, and
// the reads that bring it up to date from the station.
//
// The store sends nothing by itself and reads no clock: every read goes through the ask
// function it is given (the applet's request pump), and the times it needs come with the
// asker or as arguments. All calls come on the client's one thread.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "pellix/value.h"
#include "threads.h"

namespace pellix::chat::lines {

using threads::Line;

inline constexpr size_t kKeep = 1500;  // the most lines held for one link
inline constexpr size_t kPer = 200;    // lines kept per thread once a link holds more
inline constexpr size_t kPage = 200;   // lines asked for at once

// An unanswered room fetch holds its room back this long.
inline constexpr double kInetWaitS = 10;
// An unanswered on-air, MeshCore or seat read holds its link back this long. The station
// link promises an answer to every accepted read, but a lost one must not stop a link's
// reads for good. Twice the pump's own give-up: a read may first wait in the queue.
inline constexpr double kReadWaitS = 20;

// The answer to a read: a result record, or a null result and the error.
using Reply = std::function<void(const Value& result, const std::string& error)>;

// How the store reaches the station and the clock.
struct Asker {
  std::function<void(const std::string& cmd, const Value& params, Reply reply)> ask;
  std::function<double()> time_ms;  // this client's time in ms
};

// One link's read: one out at a time; another wanted when it ends.
struct Read {
  bool busy = false;
  bool again = false;
  double sent_s = 0;    // when the read now out went
  uint64_t serial = 0;  // which read is out; a late answer of an older one is not it
};

// What changed in one link's lines since the applet last took them: lines that came or
// went show by themselves; lines changed in place are named by id (on air and MeshCore,
// where ids are unique), or all are taken as changed.
struct Changes {
  uint64_t ver = 1;  // rises with every change of the link's lines
  bool all = true;
  std::unordered_set<int64_t> ids;
  uint64_t trimmed = 0;  // the ver trim_all last worked on
};

// What the store remembers of a set-aside line's re-reads, by line id.
using Asked = std::map<int64_t, threads::Recheck>;

struct Store {
  std::string me;                  // our callsign, "" while not known
  std::optional<int64_t> session;  // our seat session number

  std::vector<Line> air;  // sorted by id
  std::unordered_set<int64_t> air_by_id;
  int64_t air_after = 0;
  Read air_read;
  bool air_primed = false;

  std::vector<Line> mc;  // sorted by id
  std::unordered_set<int64_t> mc_by_id;
  int64_t mc_after = 0;
  Read mc_read;
  bool mc_primed = false;
  bool mc_placed = false;    // the cursor was placed from the newest seq
  bool mc_catch_up = false;  // reading the last kKeep changes after placing it

  std::vector<Line> inet;  // in the order they were taken
  std::map<std::string, int64_t, std::less<>> inet_after;
  std::map<std::string, double, std::less<>> inet_busy;  // room -> when its fetch went (s)
  std::map<std::string, bool, std::less<>> inet_got;     // set by the applet
  std::optional<std::string> inet_error;
  std::set<std::string, std::less<>> left;

  std::vector<Line> seat;
  bool seat_loaded = false;
  bool seat_tried = false;
  Read seat_read;

  int64_t rev = 0;  // rises whenever a line arrives, changes or goes
  // Threads whose lines came as old history after the links counted as primed (a first
  // read that had to be made again): they must not notify. The applet takes them.
  threads::Keys history;

  uint64_t serials = 0;
  Changes air_changes, inet_changes, seat_changes, mc_changes;
  threads::Seen trimmed_seen;  // the markers trim_all last worked from

  bool air_busy(double now_s) const;
  bool mc_busy(double now_s) const;
  bool seat_busy(double now_s) const;
};

Store make(std::string me);

// Our callsign became known or changed: the on-air lines are linked for it.
void set_me(Store& s, std::string me);

// The on-air lines.
void pull_air(Store& s, const Asker& io);
// A `chat` event with `change` "state": our line's state moved.
void air_state(Store& s, const Value& event, double now_ms);
// Reads again each set-aside line that kept_recheck says is due.
void recheck_kept(Store& s, const Asker& io, double now_ms, Asked& asked);

// The MeshCore lines.
void pull_mc(Store& s, const Asker& io);

// The internet rooms.
void pull_inet(Store& s, const Asker& io, std::string_view room, double now_s);
// An `inet_chat` event whose `what` is "chat_rows".
void inet_rows(Store& s, const Value& event);
void drop_inet(Store& s, std::string_view room);
void join_inet(Store& s, std::string_view room);
// The room fetch is out and not yet answered (nor older than kInetWaitS).
bool inet_waiting(const Store& s, std::string_view room, double now_s);

// The seats.
void pull_seat(Store& s, const Asker& io);
// A `station_chat` event.
void seat_line(Store& s, const Value& event);

// An on-air, MeshCore or seat read out longer than kReadWaitS no longer holds its link
// back: the read wanted meanwhile goes now, not with the next event or the 30 s reads.
void read_lost(Store& s, const Asker& io);

// Keeps the memory small: each thread's kPer newest lines and every line above its marker,
// then at most kKeep per link, read lines first. The only place lines are cut.
void trim_all(Store& s, const threads::Seen& seen);

// Every held line: on-air, internet, seats, MeshCore; on-air lines linked for `me`.
std::vector<Line> all(const Store& s);

// The data channel between Pellix stations: never a chat room.
bool data_channel(std::string_view name);

}  // namespace pellix::chat::lines
