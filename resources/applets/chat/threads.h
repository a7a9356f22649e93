// Chat's rules: lines and their thread keys, marks, threads and unread counts, the line
// filter, where a line goes, and the MeshCore channels of the board.
//
// Pure functions of their arguments: no widget, no station link, no clock. Station rows
// come in as Value and are read only through the readers of value.h, so any row gives a
// line (or none) and never an error. Times are passed in; so is the clock that puts a
// time in words.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "pellix/tone.h"
#include "pellix/value.h"

namespace pellix::chat::threads {

// ---------------------------------------------------------------------------------------
// Lines and thread keys

inline constexpr std::string_view kBroadcast = "0CQCQCQ";
inline constexpr std::string_view kGeocast = "0CQQTH";
inline constexpr std::string_view kEveryoneKey = "air:0CQCQCQ";

// One chat line of any link. Fields that only some links carry are optional.
// The fields read for every line when threads are built come first, close together.
struct Line {
  int64_t id = 0;      // the row's number in its link's store; 0 when none
  double time_ms = 0;  // where the line sits in time; 0 when unknown
  bool mine = false;
  bool to_me = false;
  std::optional<std::string> room;    // thread key of the room it shows in
  std::optional<std::string> direct;  // thread key of the direct thread it also shows in
  std::string from;
  std::string link;               // "air", "inet", "seat" or "mc"
  std::optional<std::string> to;  // absent on MeshCore
  std::string text;

  std::optional<double> snr;                  // air, mc
  std::optional<std::string> mark;            // air: the outbox mark
  std::optional<std::string> state;           // air: outbox state; mc: message state
  int64_t tries = 0;                          // air, mc
  double outbox_id = 0;                       // air; 0: none
  Value content_id;                           // air; null when absent (a number or a text)
  std::optional<double> arrived_ms;           // air
  std::optional<double> written_ms;           // air: only when placed at its writing time
  std::optional<double> kept_until_ms;        // air: set-aside deadline on this client's clock
  std::optional<double> kept_station_ms;      // air: the same deadline as the station sent it
  std::optional<std::string> wait_why;        // air: "addressee", "relay" or "relay_report"
  std::optional<std::string> wait_for;        // air
  std::optional<std::string> note;            // air
  std::optional<std::string> channel;         // inet: the room, lower case
  std::optional<std::string> board;           // mc: the board id
  std::optional<int64_t> channel_slot;        // mc
  std::optional<std::string> channel_secret;  // mc channel lines: 32 hex digits or ""
  std::optional<std::string> channel_name;    // mc channel lines
  std::optional<std::string> contact;         // mc direct lines: the contact prefix
  std::optional<std::string> error;           // mc
};

// What normalize needs to know besides the row.
struct Context {
  std::string me;                     // our callsign, "" while not known
  std::optional<double> now_ms = {};  // this client's time when the answer came
  std::string channel = "cq";         // the internet room the row belongs to
  std::optional<int64_t> session;     // this client's seat session number
};

// A thread key read back.
struct Descriptor {
  std::string key;
  std::string kind;            // "room", "direct", or "" for a key of no known form
  std::string link;            // "" for a key of no known form
  std::optional<int> group;    // rooms only
  std::string peer;            // on-air direct: the callsign
  std::string address;         // on-air rooms: the part after "air:"
  std::string net;             // on-air net rooms: the address without its 0
  std::string channel;         // internet rooms
  std::string board;           // MeshCore
  std::string channel_secret;  // MeshCore rooms: the id after "#" (a key, or "s" and a slot)
  std::optional<int64_t> channel_slot;  // MeshCore rooms keyed by slot
  std::string contact;                  // MeshCore direct
};

// The line of one station row, or none for an unknown link.
std::optional<Line> normalize(std::string_view link, const Value& row, const Context& ctx);
Line from_air(const Value& row, std::string_view me, std::optional<double> now_ms);
Line from_inet(const Value& row, std::string_view channel, std::string_view me);
Line from_seat(const Value& row, std::optional<int64_t> my_session);
Line from_mc(const Value& row);

// Works out again to_me and direct of an on-air line for the callsign known now.
void relink_air(Line& line, std::string_view me);

// Both present, the first not empty, equal ignoring letter case.
bool same_call(std::string_view a, std::string_view b);
// 1 to 15 bytes of ASCII letters, digits, "/" and "-": safe to hand to station actions
// and to build keys from.
bool callsign_like(std::string_view name);

std::optional<std::string> air_room_of(std::string_view to);
bool is_room_address(std::string_view to);

// The first 12 characters of a public key in lower case; "" when they are not hex.
std::string board_id(std::string_view key);
std::string contact_prefix(std::string_view key);
// A channel key: 32 hex digits in lower case, or none.
std::optional<std::string> channel_key(std::string_view secret);

struct Kept {
  double local_ms;    // on this client's clock
  double station_ms;  // as the station sent it
};
std::optional<Kept> kept_from(const Value& row, std::optional<double> now_ms);

struct Wait {
  std::optional<std::string> why, who, note;
};
Wait wait_from(const Value& row);

Descriptor describe(std::string_view key);
std::string direct_key(std::string_view link, std::string_view who, std::string_view board = "");

// Marker keys at the station hold at most 96 bytes.
inline constexpr size_t kMarkerKeyMax = 96;
// "chat:" and the thread key, or none when it would not fit.
std::optional<std::string> marker_key(std::string_view thread_key);

std::string ident(const Line& line);
std::string line_key(const Line& line);
std::string end_key(const Line& line);

std::string preview(const Line* line, std::string_view me);
inline std::string preview(const Line& line, std::string_view me) { return preview(&line, me); }

// The largest value of `field` among the rows of a page, or `top` when none exceeds it.
int64_t page_top(const Value& rows, std::string_view field, int64_t top = 0);

// ---------------------------------------------------------------------------------------
// Marks of a line and what a line allows

// A time as the operator's clocks show it (the runtime's util clock).
using Clock = std::function<std::string(int64_t ms)>;

struct Mark {
  std::string label;
  Tone tone = Tone::muted;  // muted, link, ok, warn or alert
  std::string tip;
};

inline constexpr double kLateMs = 30000;
inline constexpr double kKeptRecheckMs = 5000;
inline constexpr double kKeptAgainMs = 30000;
inline constexpr int kKeptAgainMax = 10;

// What kept_recheck remembers of its last read of a set-aside line.
struct Recheck {
  double at = 0;  // the deadline this count is for
  int n = 0;      // reads made for it
  double next_ms = 0;
};

// Our line's mark, or the late mark of a heard line, or none. Without now_ms and clock a
// set-aside line says nothing of its deadline and no line gets a late mark.
std::optional<Mark> mark(const Line& line, std::optional<double> now_ms = std::nullopt,
                         const Clock& clock = {});
std::optional<std::string> kept_note(const Line& line, std::optional<double> now_ms,
                                     const Clock& clock);
// The new record when the set-aside line should be read again now, else none.
std::optional<Recheck> kept_recheck(const Line& line, double now_ms,
                                    const std::optional<Recheck>& asked);
std::optional<Mark> late_mark(const Line& line, const Clock& clock);
std::string tries_words(std::string_view fmt, int64_t n);

bool working(const Line& line);
bool undelivered(const Line& line);
bool resendable(const Line& line);
bool mailable(const Line& line);
bool stoppable(const Line& line);
bool expired(const Line& line);

// The words under the log for the clicked line, or none. `heard` says how often the
// station heard it; `can_stop` whether this client offers Stop sending.
std::optional<std::string> line_words(const Line* line, std::optional<double> now_ms,
                                      const Clock& clock, const std::optional<std::string>& heard,
                                      bool can_stop);

// ---------------------------------------------------------------------------------------
// Threads, names and unread

// Between a thread's link name and its own name: a space, a middle dot and a space.
inline constexpr std::string_view kSep = " \xc2\xb7 ";
// A thread's seen marker is written to the station at most once in this many seconds.
inline constexpr double kMarkerGapS = 5;

using Seen = std::map<std::string, int64_t, std::less<>>;  // thread key -> highest id seen
using Keys = std::set<std::string, std::less<>>;           // thread keys
using Calls = std::set<std::string, std::less<>>;          // callsigns in upper case
using Told = std::map<std::string, int64_t, std::less<>>;  // thread key -> newest id told
using Ended = std::map<std::string, double, std::less<>>;  // end_key -> when seen (ms)

// The names the board and its contacts give.
struct Names {
  std::map<std::string, std::string, std::less<>> contacts;  // contact prefix -> name
  std::map<std::string, std::string, std::less<>> channels;  // channel key or "s" slot -> name
  std::map<std::string, int64_t, std::less<>> order;         // thread key -> slot
};

struct Thread : Descriptor {
  std::vector<const Line*> lines;  // oldest first: by time, ties by id
  const Line* last = nullptr;
  double last_ms = 0;
  int64_t top_id = 0;
  int64_t seen = 0;  // the seen marker as used for counting
  int unread = 0;
  std::string title;  // its name without the link
  std::string label;  // the link's name and the title
  std::string icon;
  std::optional<int64_t> order;  // MeshCore rooms: the channel's slot
  // Keeps the lines that `lines` and `last` point into alive while the thread lives.
  std::shared_ptr<const std::vector<Line>> held;
};

struct ThreadList {
  std::vector<Thread> list;                       // in list order
  std::unordered_map<std::string, size_t> index;  // thread key -> position in list
  const Thread* find(std::string_view key) const;
};

ThreadList threads(std::shared_ptr<const std::vector<Line>> lines, const Seen& seen,
                   const Keys& pinned, const Names& names, std::string_view me, const Calls& mute);
ThreadList threads(std::vector<Line> lines, const Seen& seen, const Keys& pinned,
                   const Names& names, std::string_view me, const Calls& mute);

// Whether the line adds to the unread count of a thread of that kind.
bool counts(std::string_view kind, const Line& line, int64_t seen_id, const Calls& mute);

struct News {
  std::string key;
  std::string title;
  Line line;
};
// What to notify after a read of the lines; moves `told` on.
std::vector<News> news(const std::vector<Thread>& list, Told& told, bool primed, const Calls& mute);

// Where the "new messages" divider goes: a position in thread.lines, or none.
std::optional<size_t> first_unread(const Thread& thread, int64_t seen_id);
int unread_total(const std::vector<Thread>& list);

// Our own lines per thread; `seen` here is the map of seen endings.
int needs_me(const Thread& thread, const Ended& seen);
int needs_me_total(const std::vector<Thread>& list, const Ended& seen,
                   std::optional<std::string_view> except = std::nullopt);
std::vector<std::string> ends_to_see(const Thread& thread, const Ended& seen);
int still_sending(const Thread& thread);
// The mark of a thread's row: that of an own line not delivered whose end is not seen yet
// (as an alert), else that of the newest own line while it works or is the last line.
// `mark_of` words a line's mark; by default `mark`.
using MarkOf = std::function<std::optional<Mark>(const Line& line)>;
std::optional<Mark> row_mark(const Thread& thread, const Ended& seen, const MarkOf& mark_of);
std::optional<Mark> row_mark(const Thread& thread, const Ended& seen, std::optional<double> now_ms,
                             const Clock& clock);

// What the store keeps of one link's lines (oldest first): each thread's `per` newest and
// every line above its thread's seen marker. The kept lines keep their order.
std::vector<Line> trim_list(std::vector<Line> lines, const Seen& seen, size_t per);

// The marker value last written for a thread and when (seconds).
struct Written {
  int64_t value = 0;
  double at = 0;
};
bool marker_due(const std::optional<Written>& sent, int64_t value, double now_s);

std::string link_name(const Descriptor& d);
std::string title_of(const Descriptor& d, const std::vector<const Line*>& lines,
                     const Names& names);
std::string label(const Thread& t);
std::string label(const Descriptor& d);  // with the title a thread without lines would have
std::string icon_of(const Descriptor& d);

// ---------------------------------------------------------------------------------------
// Line filter, search and archive

// The spans of the filter's `range` 1 to 5, in ms (0: no limit), and their names.
inline constexpr double kRanges[] = {0, 15 * 60000, 3600000, 6 * 3600000, 24 * 3600000};
inline constexpr std::string_view kRangeNames[] = {"Any time", "Last 15 min", "Last hour",
                                                   "Last 6 hours", "Last 24 hours"};

struct Filter {
  std::string station;  // station names separated by commas or white space
  std::string text;     // words to find
  int64_t range = 1;    // 1 to 5, into kRanges
  bool favs_only = false;
};

// A favorite line as the persisted state keeps it.
struct Favorite {
  std::string link;
  double time_ms = 0;
  std::string from, to, text;
  bool mine = false;
  std::string thread;
};
using Favorites = std::map<std::string, Favorite, std::less<>>;  // ident -> favorite

struct Marks {
  Calls mute;     // stations whose lines are hidden
  Favorites fav;  // by the ident of their line
};

// Thread key -> the thread's last_ms when it was archived.
using Archive = std::map<std::string, double, std::less<>>;

// The needle occurs in the haystack as plain text, letter case ignored; "" always does.
bool contains(std::string_view haystack, std::string_view needle);

bool shows(const Line& line, const Filter& filter, const Marks& marks, double now_ms);
bool filter_active(const Filter& filter);

// The threads whose label and last line hold the words, in list order.
std::vector<const Thread*> search(const std::vector<Thread>& list, std::string_view words,
                                  std::string_view me);

struct ArchiveSplit {
  std::vector<Thread> listed;
  std::vector<Thread> archived;
  std::vector<std::string> back;  // archived threads a newer line brought back
};
ArchiveSplit archive_split(const std::vector<Thread>& list, const Archive& archived);
bool archivable(const Descriptor& thread);

// Callsigns (upper case) of the archived on-air direct threads, and of those in a list.
Calls archived_calls(const Archive& archived);
Calls conversation_calls(const std::vector<Thread>& list);
// "known", "archived", or "" for the plain ink.
std::string line_ink(const Line* line, const Calls& convs, const Calls& archived);

// ---------------------------------------------------------------------------------------
// Where a line goes: availability, targets and the To control

// Byte limits of one line.
inline constexpr int kAirMax = 160;
inline constexpr int kInetMax = 160;
inline constexpr int kSeatMax = 256;
inline constexpr int kMcMax = 160;

// The To control lives only in the room to everyone.
inline constexpr std::string_view kToKey = "air:0CQCQCQ";
inline constexpr double kToHeardMs = 3600000;
inline constexpr size_t kToMax = 20;
inline constexpr std::string_view kToNotHeard = "  (not heard lately)";

// How the station reaches its MeshCore board.
struct Through {
  std::string kind{};  // "usb", "bluetooth" or "client"
  std::string port{}, address{}, name{}, who{};
};

// What the station says now, as the applet collects it.
struct Facts {
  bool connected = false;
  bool tx_inhibited = false;
  std::string net;  // the net the station belongs to, "" when none
  bool net_member = false;
  bool inet_registered = false;
  std::string inet_lost;           // why the internet rooms' server is not connected (IRC), "" none
  std::optional<bool> mc_enabled;  // false: no MeshCore radio set up
  bool mc_connected = false;
  std::string mc_error;
  std::string mc_board;  // public key of the board in use
  Through mc_through;
  std::optional<Keys> mc_rooms;  // room keys of the board's channels; none until reported
  bool station_chat_ok = true;
  bool multi_operator = false;
  bool status_known = false;
  std::optional<int64_t> data_slot;  // the board's slot for the station's own data
};

struct Fix {
  std::string label;
  std::string action;  // "meshcore" opens the MeshCore Manager; others are places to go
};

struct Unavailable {
  std::string reason;
  std::optional<Fix> fix;
};

// Where a send goes.
struct Target {
  std::string link;
  std::optional<std::string> to;       // on-air address or internet room
  std::optional<std::string> contact;  // MeshCore contact prefix
  std::optional<std::string> channel;  // MeshCore channel key, or a slot number as text
  std::optional<int64_t> slot;         // a channel sent by slot
  std::optional<std::string> slot_name;
  std::string board;
  std::string label;  // who it goes to, in words
};

struct NewLink {
  std::string link, name, icon, what;
  bool ok = true;
  std::string reason{};
  std::optional<Fix> fix{};
};

// A typed name, or the reason it is refused.
struct Parsed {
  std::optional<std::string> value;
  std::string reason;
};

// A station of the heard list.
struct HeardStation {
  std::string callsign;
  double heard_ms = 0;
};

struct Choice {
  std::optional<std::string> to;  // none: everyone
  std::string label;
  bool heard = false;
};

struct Choices {
  std::vector<Choice> list;
  Calls lately;  // every station heard lately, past the cap too
};

std::optional<Unavailable> unavailable(const Descriptor& thread, const Facts& facts);
std::string goes_out(const Descriptor& thread, const Facts& facts);
std::string compose_hint(const Thread& thread, const std::optional<Target>& target);
std::string placeholder(const Thread& thread, const std::optional<Target>& target);
std::string send_label(const Thread& thread, const std::optional<Target>& target);
int cap(const Descriptor& thread, std::string_view board_name);
std::optional<Target> send_target(const Thread& thread, const std::optional<std::string>& to_call);
std::vector<NewLink> new_chat_links(const Facts& facts);

Parsed parse_callsign(std::string_view text, std::string_view me);
Parsed parse_room(std::string_view text);
// The stations named in a line, at most two, each callsign-like.
std::vector<std::string> line_stations(const Line& line, std::string_view me);
std::string reply_prefix(std::string_view who, std::string_view body, int64_t cap, int64_t room);

Choices to_choices(const Descriptor& thread, const std::vector<const Line*>& lines,
                   const std::vector<Thread>& directs, const std::vector<HeardStation>& stations,
                   std::string_view me, const Calls& mute, double now_ms);
// The 1-based row of to_call, adding a row for it when it has none.
int to_index(Choices& choices, const std::optional<std::string>& to_call);
std::vector<std::string> to_labels(const Choices& choices);

// ---------------------------------------------------------------------------------------
// MeshCore channels on the board

// The key of MeshCore's Public channel, the same on every board.
inline constexpr std::string_view kPublicSecret = "8b3387e9c5cdea6ac9e5edbaa115cd72";
// The channel on which Pellix stations exchange their own data: never a chat room.
inline constexpr std::string_view kDataChannel = "#pellixdata";

// The key of a "#name" channel: the first 16 bytes of the SHA-256 of the name as typed.
std::string hashtag_secret(std::string_view name);

struct LearnedKey {
  std::string name;
  std::string secret;
};
// Board id -> slot -> the name and key last seen on a line of that slot.
using Learned = std::map<std::string, std::map<int64_t, LearnedKey>, std::less<>>;
Learned mc_learn(const std::vector<Line>& lines, Learned learned = {});

struct BoardChannel {
  int64_t slot = 0;
  std::string name;
  std::optional<std::string> secret;  // none: a private channel with no line seen yet
  bool exact = false;                 // the key came from the board or a line, not from the name
  std::string key;                    // its room key
  bool hidden = false;
};

// The board's channels in slot order. `rows` are the `channels` of the board's status,
// `board` the connected board's public key.
std::vector<BoardChannel> mc_board_channels(const Value& rows, std::string_view board,
                                            const Learned& learned,
                                            std::optional<int64_t> hidden_slot);
// The open thread's new key when its channel's key became known, else none.
std::optional<std::string> migrate_open(std::string_view open,
                                        const std::vector<BoardChannel>& before,
                                        const std::vector<BoardChannel>& after);

struct Check {
  bool ok = false;
  std::string reason{};
};
// Whether the slot still holds the channel of that name, on the rows just read again.
Check slot_holds(const Value& rows, int64_t slot, std::string_view name);
std::optional<BoardChannel> mc_find_channel(const std::vector<BoardChannel>& channels,
                                            std::string_view text);
// The lowest free slot below max (40 when not given), or none.
std::optional<int64_t> mc_free_slot(const Value& rows, std::optional<int64_t> max = std::nullopt);
Parsed parse_mc_channel(std::string_view text);

}  // namespace pellix::chat::threads
