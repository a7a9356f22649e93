// The list of chats with its search and "+ New", the strip, what they answer, the menu of
// a chat, and the question asked before archiving a chat with lines still being sent.
#include <algorithm>

#include "pellix/util.h"
#include "window.h"

namespace pellix::chat {

namespace {

// The full list and the narrow strip both turn threads into rows through rows_for, which also
// refills row_threads_, the map from row key to thread key. list_answer reads that map to turn a
// click into an opened thread or a menu, so the rows must be built before their answer is handled.
// The menu's archive entry goes through ask_archive, which archives at once or sets question_.
// While question_ is set, archive_question draws the modal, and its answer archives the chat or
// drops the question.
constexpr float kQuestionW = 440;

// Gives the strip the same list of pointers that threads::search gives the full list, so both can
// feed rows_for. The pointers lead into `list` and hold only while that vector is neither resized
// nor destroyed.
std::vector<const threads::Thread*> all_of(const std::vector<threads::Thread>& list) {
  std::vector<const threads::Thread*> out;
  out.reserve(list.size());
  for (const threads::Thread& t : list) out.push_back(&t);
  return out;
}

// With n = 3 and who = "cq" the text opens "3 messages to cq are still being sent."; n = 1
// switches the noun, the verb and the later "them" to the singular.
std::string question_text(const ArchiveQuestion& q) {
  bool one = q.n == 1;
  std::string text = one ? "1 message to " + q.who + " is still being sent."
                         : std::to_string(q.n) + " messages to " + q.who + " are still being sent.";
  return text + " Archiving the chat hides " + (one ? "it" : "them") +
         "; the station goes on sending, and a reply from " + q.who + " brings the chat back.";
}

}  // namespace

std::vector<ChatRow> Window::rows_for(const std::vector<const threads::Thread*>& listed,
                                      const std::vector<const threads::Thread*>& archived,
                                      bool compact) {
  double now = static_cast<double>(link_.time_ms());
  RowFacts f{core_.facts(), core_.state().ended_seen, core_.me(), now, clock(now), archived_open_};
  std::vector<ChatRow> rows = list_rows(listed, archived, compact, f);
  // The map describes only the rows built last, so a key from an earlier draw finds nothing.
  // Archived threads are entered even while their part of the list is folded.
  row_threads_.clear();
  for (const auto* group : {&listed, &archived})
    for (const threads::Thread* t : *group) row_threads_[row_key(t->key)] = t->key;
  return rows;
}

void Window::draw_list(Rect r, bool nothing_open) {
  View& v = core_.view();
  float ch = ui_.control_height(), gap = ui_.gap();
  // Sized for the wider of its two captions, so the search field keeps its width when the button
  // changes between them.
  float bw = std::max(ui_.text_width("+ New"), ui_.text_width("Close")) + kButtonPad;
  float fw = ui_.text_width("Find") + kButtonPad;
  Rect left{r.x, r.y, std::max(0.0f, r.w - bw - gap - fw - gap), ch};
  if (v.adding_new) {
    ui_.label(left, "New chat", {.strong = true});
  } else {
    // Enter or Find looks through every message the station keeps, not only the list.
    bool find = ui_.input(left, search_, {.placeholder = "Search chats"}).submitted;
    // With || in place of |= the button would not be drawn in the frame where Enter submits the
    // field.
    find |= ui_.button({left.right() + gap, r.y, fw, ch}, "Find",
                       {.tooltip = "Search every message the station keeps, on every link"});
    if (find) search_history();
  }
  const char* tip = v.adding_new ? "Back to the list of chats"
                                 : "Start a chat: a station by radio, an internet room, or a "
                                   "MeshCore channel or contact";
  if (ui_.button({r.right() - bw, r.y, bw, ch}, v.adding_new ? "Close" : "+ New",
                 {.tooltip = tip})) {
    // Takes effect in this same draw: the body below already shows the form or the list.
    // focus_new_ asks the form to put the cursor in the first field it draws.
    v.adding_new = !v.adding_new;
    focus_new_ = v.adding_new;
  }

  Rect body{r.x, r.y + ch + gap, r.w, std::max(0.0f, r.h - ch - gap)};
  if (v.adding_new) {
    new_chat_form(body);
    return;
  }
  const Upkeep& u = core_.upkeep();
  std::vector<ChatRow> rows = rows_for(threads::search(u.listed, search_, core_.me()),
                                       threads::search(u.archived, search_, core_.me()), false);
  std::string lit = nothing_open ? std::string() : open_row();
  list_answer(ui_.chat_list(body, rows, {.key = "chats", .highlighted = lit}));
}

void Window::draw_strip(Rect r) {
  State& s = core_.state();
  float ch = ui_.control_height(), gap = ui_.gap();
  std::vector<Rect> b = split_row({r.x, r.y, r.w, ch}, {1, 1}, gap);
  if (ui_.button(b[0], "+", {.tooltip = "Start a chat (shows the whole list)"})) {
    // The form is drawn by draw_list, not by the strip, so the compact state has to end for the
    // form to be seen.
    s.list_compact = false;
    core_.view().adding_new = true;
    focus_new_ = true;
    core_.save();
  }
  if (ui_.button(b[1], ">", {.tooltip = "Show the whole list of chats, with times and search"})) {
    s.list_compact = false;
    core_.save();
  }
  // The strip has no search of its own: it shows every chat.
  const Upkeep& u = core_.upkeep();
  std::vector<ChatRow> rows = rows_for(all_of(u.listed), all_of(u.archived), true);
  Rect body{r.x, r.y + ch + gap, r.w, std::max(0.0f, r.h - ch - gap)};
  std::string lit = open_row();
  list_answer(ui_.chat_list(body, rows, {.key = "strip", .highlighted = lit, .compact = true}));
}

void Window::list_answer(const ChatListResult& res) {
  // The archive's heading is a row without a thread, so it is tested before the map. A picked key
  // that is not in the map does nothing.
  if (res.picked == kArchivedRow) {
    archived_open_ = !archived_open_;
  } else if (auto it = row_threads_.find(res.picked); it != row_threads_.end()) {
    results_open_ = false;
    core_.open_thread(it->second);
  }
  if (res.right_clicked.empty() || res.right_clicked == kArchivedRow) return;
  // The map holds keys, not pointers, so the thread is looked up again; one that is no longer held
  // gets no menu.
  if (auto it = row_threads_.find(res.right_clicked); it != row_threads_.end())
    if (const threads::Thread* t = core_.upkeep().all.find(it->second)) list_menu(*t);
}

void Window::list_menu(const threads::Thread& t) {
  Menu& menu = core_.view().menu;
  menu.clear();
  // The key and top line id are copied because the menu's actions run later, when `t` may be gone.
  std::string key = t.key;
  int64_t top = t.top_id;
  menu.add("Mark as read", [this, key, top] { core_.mark_read(key, top); });
  // At most one of these entries is offered, and the order decides which: a room can be left but
  // not archived here, and an on-air direct chat without lines is removed instead of archived.
  if (t.link == "inet" && t.kind == "room") {
    menu.add("Leave this room", [this, key] { core_.leave_room(key); });
  } else if (t.link == "air" && t.kind == "direct" && t.lines.empty()) {
    menu.add("Remove this chat", [this, key] { core_.remove_chat(key); });
  } else if (core_.state().archived.count(key)) {
    menu.add("Unarchive this chat", [this, key] { core_.unarchive(key); });
  } else if (threads::archivable(t)) {
    menu.add("Archive this chat", [this, key] {
      // Looked up again when the entry is chosen, so the lines still being sent are counted at
      // that moment. If the thread is gone there is nothing to count, and the key alone is
      // archived.
      if (const threads::Thread* now = core_.upkeep().all.find(key))
        ask_archive(*now);
      else
        core_.archive_now(key);
    });
  }
  ui_.menu_open("line");
}

void Window::ask_archive(const threads::Thread& t) {
  // Archiving would hide lines of ours that are still on their way: ask first.
  int n = threads::still_sending(t);
  if (n > 0)
    question_ = ArchiveQuestion{t.key, n, t.title.empty() ? t.label : t.title};
  else
    core_.archive_now(t.key);
}

void Window::archive_question(float w, float h) {
  if (!question_) return;
  float gap = ui_.gap(), ch = ui_.control_height();
  std::string text = question_text(*question_);
  float mw = std::max(1.0f, std::min(kQuestionW, w - 2 * kEdge));
  float th = ui_.wrapped_height(text, mw - 2 * gap);
  // With ch 30, gap 8 and th 40 this is 30 + 16 + 40 + 16 + 30 = 132, unless the window leaves
  // less room.
  float mh = std::min(h - 2 * kEdge, ch + 2 * gap + th + 2 * gap + ch);
  // Set while the modal draws and acted on after it returns, so question_ is not reset in the
  // middle of drawing.
  bool cancel = false, archive = false;
  bool open = ui_.modal("Archive this chat?", mw, mh, [&](Rect b) {
    ui_.text({b.x, b.y, b.w, th}, text);
    float yes_w = ui_.text_width("Archive anyway") + kButtonPad;
    float no_w = ui_.text_width("Cancel") + kButtonPad;
    // The buttons sit at the bottom edge, but in a box too low for that they go below the text
    // rather than over it.
    float y = std::max(b.y + th + gap, b.bottom() - ch);
    archive = ui_.button({b.right() - yes_w, y, yes_w, ch}, "Archive anyway", {.tone = Tone::warn});
    cancel = ui_.button({b.right() - yes_w - gap - no_w, y, no_w, ch}, "Cancel");
  });
  if (!open || cancel) {
    question_.reset();  // closed any other way: cancelled
  } else if (archive) {
    // Copied out first: the reset destroys the string that archive_now would otherwise be given a
    // view of.
    std::string key = question_->key;
    question_.reset();
    core_.archive_now(key);
  }
}

}  // namespace pellix::chat
