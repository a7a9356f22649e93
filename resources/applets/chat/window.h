// The Chat window: the list of chats beside the open thread on a wide window (the list can
// shrink to a strip or hide), the list or the thread on a narrow one.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core.h"
#include "history.h"
#include "layout.h"

namespace pellix::chat {

// The question asked before archiving a chat with lines still being sent.
struct ArchiveQuestion {
  std::string key;
  int n = 0;
  std::string who;
};

// The log's rows for a thread, and how many of its lines they show.
struct LogLines {
  std::vector<LogRow> rows;
  std::string divider;  // the row key of the first unread line, "" none
  size_t shown = 0;
  size_t total = 0;
};

// The typing row worked out for a width before it is drawn.
struct Typing {
  std::optional<threads::Target> target;
  std::string hint;  // cut to two lines
  float hint_h = 0;
  std::string counter;
  bool full = false;     // the typed bytes reached the limit
  bool own_row = false;  // the To control gets a row of its own
  float height = 0;
};

// The search of the history at the station, and what it found.
struct HistorySearch {
  std::string asked;  // the words asked for
  bool waiting = false;
  std::string error;
  std::optional<history::Found> found;
  uint64_t serial = 0;  // which search this is; answers for an older one are dropped
};

// The To choices and what they were made for.
struct ToCache {
  std::optional<threads::Choices> choices;
  std::string thread;
  std::string me;
  int64_t top_id = 0;
  int64_t stations_rev = 0;
  bool open = false;  // the dropdown's list is open
};

class Window {
 public:
  Window(Core& core, Host& host);

  void draw(float w, float h);

  // --- The pieces, each in its own file; public for the tests of the rules they follow ---
  // thread_view.cpp
  LogLines lines_for_log(const threads::Thread& thread, double now_ms);
  // A line of the thread with that log key, else a favorite made back into a line.
  std::optional<threads::Line> line_of(const threads::Thread& thread, std::string_view key) const;
  // to_control.cpp
  threads::Choices& to_choices_of(const threads::Thread& thread, double now_ms);

 private:
  // window.cpp: the frame and its layouts.
  const threads::Thread* shown() const;
  bool has_compact_rows();
  void wide(Rect area);
  void run_menu();
  std::string open_row() const;
  threads::Clock clock(double now_ms) const;

  // list.cpp: the list of chats, the strip, their answers, the archive question.
  void draw_list(Rect r, bool nothing_open);
  void draw_strip(Rect r);
  void list_answer(const ChatListResult& res);
  void list_menu(const threads::Thread& t);
  void ask_archive(const threads::Thread& t);
  void archive_question(float w, float h);
  std::vector<ChatRow> rows_for(const std::vector<const threads::Thread*>& listed,
                                const std::vector<const threads::Thread*>& archived, bool compact);

  // results_view.cpp: the search of the history and its results in the thread's place.
  void search_history();
  void draw_results(Rect r, std::string_view nav);
  void results_answer(const ChatListResult& res);
  // The thread's place: the results while they are open, else the thread.
  void draw_pane(Rect r, std::string_view nav);

  // new_chat.cpp: the "+ New" form in the list's place.
  void new_chat_form(Rect r);
  float new_chat_parts(Rect r);
  float air_part(Rect r);
  float inet_part(Rect r);
  float mc_part(Rect r);

  // thread_view.cpp: the header, the filter, the log and the words under it.
  void draw_thread(Rect r, std::string_view nav);
  float header(Rect r, const threads::Thread* t, std::string_view nav, bool& stop);
  // The back arrow or the list button at (x, y); the width it took.
  float nav_button(float x, float y, std::string_view nav);
  float filter_bar(Rect r, const LogLines& log);
  float filter_row(Rect r);
  void log_answer(const threads::Thread& t, const LineLogResult& res);
  void clicked_line(const threads::Thread& t, const threads::Line& line, const std::string& key);
  std::optional<std::string> words_under(const threads::Thread& t, double now_ms) const;
  void muted_button(Rect r);
  void export_menu(const threads::Thread& t);

  // to_control.cpp: the typing row with the To control, Mail and Send.
  Typing plan_typing(const threads::Thread& t, float w);
  void typing(Rect r, const threads::Thread& t, const Typing& p);
  void to_control(Rect r, const threads::Thread& t);
  void to_label(Rect r, const Typing& p);
  void mail_button(Rect r, const std::optional<threads::Target>& target);

  // A text cut to at most `lines` wrapped lines of that width.
  std::string fit_lines(std::string_view text, float width, int lines);

  Core& core_;
  Host& host_;
  Ui& ui_;
  Link& link_;

  std::string search_;
  bool archived_open_ = false;
  std::optional<bool> compact_rows_;                             // asked of the toolkit once
  std::map<std::string, std::string, std::less<>> row_threads_;  // row key -> thread key
  std::optional<ArchiveQuestion> question_;
  std::optional<ListPlace> dragging_;  // what letting the bar go now would make

  // The history's search.
  HistorySearch history_;
  bool results_open_ = false;
  std::map<std::string, std::pair<size_t, size_t>, std::less<>> hits_;  // row key -> group, line

  // "+ New"
  float form_h_ = 0;
  std::string new_call_, new_room_, new_channel_;
  bool focus_new_ = false;  // the form's first field takes the keyboard as the form opens
  int contact_ = 0;

  // The thread view.
  bool filter_open_ = false;
  ToCache to_;
  // The seen marker the divider goes by: as it was when the thread came into view, so the
  // divider stays while the lines under it are marked seen.
  std::optional<std::pair<std::string, int64_t>> divider_seen_;
  bool was_in_view_ = false;
  bool log_drawn_ = false;  // a thread's log was drawn this frame
};

}  // namespace pellix::chat
