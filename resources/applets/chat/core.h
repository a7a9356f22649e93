// The heart of Chat without its window: the operator's choices, the request pump, the
// facts about the station, MeshCore knowledge, seen markers, events and timers, and the
// upkeep of the thread list, the badge and the notifications. It runs with the window
// closed too; the window calls its operations.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "lines.h"
#include "pellix/applet.h"
#include "pellix/handle.h"
#include "pellix/link.h"
#include "pellix/runtime.h"
#include "pellix/ui.h"
#include "snapshot.h"
#include "state.h"
#include "station.h"
#include "threads.h"
#include "view_state.h"
#include "waits.h"

namespace pellix::chat {

AppletInfo chat_info();

// A station-link action in a protected call: a raised error is a refusal with its words.
template <class Action>
Done protect(Action&& action) {
  try {
    return action();
  } catch (const std::exception& e) {
    return Done::no(e.what());
  }
}

// The words of a refusal or failure, else what stands in for them.
inline std::string or_else(const std::string& text, std::string_view dflt) {
  return text.empty() ? std::string(dflt) : text;
}
inline constexpr std::string_view kRefused = "the station refused it";
inline constexpr std::string_view kNoStatus = "the station did not say what is on the radio";

inline constexpr size_t kEndedKeep = 300;  // seen endings remembered at most
inline constexpr int64_t kNoteKeys = 32;   // notification keys that can still open a thread
inline constexpr double kFactsGapS = 5;    // bursts of events refresh the facts this often
inline constexpr double kBoardGapS = 2;    // ... and accepted board changes this often
inline constexpr double kRoomsDrawnS = 3;  // room fetches every 5 s need a frame this recent

// What Chat knows of the MeshCore board besides the facts.
struct Mesh {
  std::string board_name;
  Value rows = Value::array();  // `channels` of the last status
  int64_t slots = 40;
  std::vector<threads::BoardChannel> channels;
  threads::Keys hidden;  // room keys of channels that are never chat
  struct Contact {
    std::string name;
    std::string key;
  };
  std::vector<Contact> contacts;  // chat contacts, by name ignoring case
  threads::Names names;
  waits::ContactTable table;  // every contact on the board, and the table's size
};

// Seen markers, kept at the station and shared by every client of the account.
struct Markers {
  threads::Seen seen;                                            // never moves back
  std::map<std::string, threads::Written, std::less<>> written;  // the last write per thread
  std::map<std::string, int64_t, std::less<>> waiting;           // the value to write next
  bool warned = false;
  bool loaded = false;
};

// The thread list and what attention remembers of it.
struct Upkeep {
  threads::ThreadList all;              // every thread, and the map by key
  std::vector<threads::Thread> listed;  // without the archived ones
  std::vector<threads::Thread> archived;
  int64_t mark = -1;    // the store's rev at the last rebuild; -1 forces one
  uint64_t mc_rev = 0;  // the MeshCore lines' ver when their rooms were last worked out
  threads::Told told;
  threads::Keys quiet;                       // threads whose first lines are history
  int64_t notes = 0;                         // notifications sent in this run
  std::map<int64_t, std::string> note_keys;  // the last kNoteKeys of them -> thread key
  std::optional<std::string> waiting_room;   // opens once it is listed
  bool dirty = true;                         // the badge and news need working out
  std::optional<int> badge;                  // the count last handed to the runtime
  bool was_primed = false;
};

// A MeshCore channel being added to the board from "+ New".
struct Adding {
  std::string name;               // "#name"
  std::string key;                // the room key it will have
  std::optional<std::string> id;  // the board request's id, once the station took it
  uint64_t serial = 0;            // which adding this is; answers for another are dropped
};

class Core {
 public:
  explicit Core(Host& host);
  ~Core();
  Core(const Core&) = delete;
  Core& operator=(const Core&) = delete;

  // --- Applet callbacks ------------------------------------------------------------------
  void load(const Value& saved);
  void tick();
  // At the start of a frame drawn, and at its end.
  void frame_begin();
  void frame_end();
  void opened(const Value& args);
  void close();

  // --- Requests ----------------------------------------------------------------------------
  void ask(std::string cmd, Value params = Value::object(), lines::Reply reply = nullptr);
  Sent ask_now(std::string_view cmd, const Value& params, lines::Reply reply = nullptr);

  // --- Facts and MeshCore --------------------------------------------------------------------
  void refresh_facts();
  void take_mc_status(const Value& answer);
  void take_contacts(const Value& answer);
  void recompute_mc();

  // --- Markers ------------------------------------------------------------------------------
  void see(std::string_view key, const Value& value);
  void mark_read(std::string_view key, int64_t top_id);
  void pull_markers();
  void flush_markers(double now_s);

  // --- Links, events, timers ---------------------------------------------------------------
  void pull_all();
  // Listeners and first reads, once the station link answers; whether it is wired.
  bool wire();

  // --- Upkeep, attention, opening ----------------------------------------------------------
  threads::Keys pinned() const;
  void rebuild();
  bool primed() const;
  void remember_ends(const std::vector<std::string>& keys);
  void attention();
  void mark_seen(const threads::Thread* thread);
  void open_thread(std::string_view key);
  bool start_chat(std::string_view text);
  bool join_room(std::string_view text);
  void leave_room(std::string_view key);
  // The on-air direct thread of a station, listed from now on when it was not.
  void open_direct(std::string_view call);

  // --- Sending, channels, the line menu (send.cpp, channel_add.cpp, line_menu.cpp) -------
  void send(const threads::Thread* thread);
  // Opens or adds the MeshCore channel typed in "+ New"; whether it started.
  bool open_mc_channel(std::string_view text);
  void toggle_fav(const threads::Line& line, std::string_view thread_key);
  // Fills the menu "line" for a line of the log (none: a click beside the lines) and opens it.
  void open_menu(const threads::Thread* thread, const threads::Line* line,
                 std::string_view selection);
  // Its items for a station the line names, and for a line of ours on its way.
  void add_station_items(const threads::Thread* thread, const threads::Line& line,
                         const std::string& call, bool first,
                         const std::function<void(std::optional<std::string>)>& quote);
  void add_sending_items(const threads::Line& line);
  // A fix of an unavailable thread or link: "meshcore", or a place of the client.
  void fix(std::string_view action);
  // The mail composer for that addressee; one the mail cannot go to (a MeshCore name, a
  // heard name with odd characters) opens it unaddressed and asks for the address.
  void compose(std::string_view to, std::string_view body);

  // --- The history: a line found opened in its thread (opening.cpp), export (export.cpp) --
  void reveal(const threads::Line& line, std::string_view thread);
  // One thread (its key), or every chat (none), as "txt" or "jsonl" in the applet's folder.
  void export_chats(const std::optional<std::string>& thread, std::string_view format);
  // The thread's lines as plain text in the mail composer.
  void mail_chat(std::string_view thread);

  // --- The operator's marks and the archive (marks.cpp) --------------------------------
  void mute(std::string_view call);
  void unmute(std::string_view call);
  void unmute_all();
  void archive_now(std::string_view key);
  void unarchive(std::string_view key);
  // An on-air direct thread without lines leaves the list.
  void remove_chat(std::string_view key);

  // --- What the window and the tests read ---------------------------------------------------
  State& state() { return state_; }
  void save();
  const lines::Store& store() const { return store_; }
  lines::Store& store() { return store_; }
  const threads::Facts& facts() const { return facts_; }
  const Mesh& mesh() const { return mesh_; }
  const Markers& markers() const { return markers_; }
  const Upkeep& upkeep() const { return upkeep_; }
  View& view() { return view_; }
  const std::optional<Adding>& adding() const { return adding_; }
  Host& host() { return host_; }
  const Pump& pump() const { return pump_; }
  bool wired() const { return wired_; }
  std::string me() const { return store_.me; }
  void force_rebuild() { upkeep_.mark = -1; }

 private:
  // Protected reads of the station link: none while the station's state is not known.
  std::optional<Me> link_me();
  std::optional<bool> link_connected();
  std::optional<Radio> link_radio();
  std::optional<bool> allowed(std::string_view name);

  lines::Asker asker();
  void listen(std::string_view event, EventFn fn);
  void start_timers();
  void on_event(std::string_view event, const Value& data);
  void on_marker(const Value& data);
  void on_inet_chat(const Value& data);
  void facts_soon(double gap_s);
  void take_status(const Value& answer);
  void take_net(const Value& answer);
  void take_mc_answer(const Value& answer);
  void set_me(const std::string& call);
  void fetch_rooms();
  bool joined(std::string_view room) const;
  void forget_marker(std::string_view key);
  void notify_news(bool primed);
  // The thread in view, with the view's per-thread choices reset.
  void show_thread(std::string key);

  // Sends an action at once; the reply comes only for a request the link took.
  Sent send_now(std::string_view cmd, const Value& params, lines::Reply reply);
  void send_failed(const std::string& text, const std::string& why);
  Sent send_mc(const threads::Target& target, const std::string& text);
  bool adding_current(uint64_t serial) const { return adding_ && adding_->serial == serial; }
  void add_status(uint64_t serial, const Value& answer, const std::string& error);
  void add_answer(uint64_t serial, const Value& answer, const std::string& error);
  void add_failed(uint64_t serial, const std::string& why);
  void on_board_answer(const Value& data);

  Host& host_;
  Runtime& rt_;
  Link& link_;
  Ui& ui_;
  State state_;
  lines::Store store_;
  Pump pump_;
  threads::Facts facts_;
  double facts_at_ = -1e18;  // when the facts were last read (link seconds)
  bool facts_pending_ = false;
  Mesh mesh_;
  Markers markers_;
  Upkeep upkeep_;
  View view_;
  std::optional<Adding> adding_;
  uint64_t adding_serial_ = 0;
  lines::Asked asked_;  // set-aside lines read again
  Snapshot snapshot_;
  uint64_t keep_rev_ = 0;  // moves when the lines kept for the threads may change
  bool kept_seats_ = false;
  threads::Keys kept_hidden_;
  double drawn_at_ = -1e18;
  bool wired_ = false;
  std::vector<Handle> listeners_;
  std::vector<Handle> timers_;
};

}  // namespace pellix::chat
