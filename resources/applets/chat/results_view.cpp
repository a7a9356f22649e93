// The search of every message the station keeps: asked from the list's search field, its
// results grouped by thread in the thread's place, and a result opened at its line.
#include "pellix/util.h"
#include "window.h"

namespace pellix::chat {

// results_open_ alone picks what the pane shows: search_history sets it, and Close or a picked
// result clears it, so the thread is back on the next draw.
void Window::draw_pane(Rect r, std::string_view nav) {
  if (results_open_)
    draw_results(r, nav);
  else
    draw_thread(r, nav);
}

void Window::search_history() {
  history::Words w = history::search_words(search_);
  if (!w.refusal.empty()) {
    ui_.toast(w.refusal, Tone::warn);
    return;
  }
  // Each search takes the next number, and the reply lambda carries it. With search 4 still out
  // when search 5 starts, history_.serial is 5, so the reply to 4 is dropped and the pane goes on
  // waiting for 5.
  uint64_t serial = history_.serial + 1;
  // Replaced whole, so an earlier search's results and error are gone before this reply comes.
  history_ = HistorySearch{w.text, true, "", std::nullopt, serial};
  results_open_ = true;
  core_.view().page = "thread";  // a narrow window shows the results in the thread's place
  core_.ask("search_messages", {{"text", w.text}, {"limit", history::kSearchLimit}},
            [this, serial](const Value& r, const std::string& error) {
              if (serial != history_.serial) return;  // a newer search went meanwhile
              history_.waiting = false;
              // A reply with neither an error nor a record counts as a failure too, so only a
              // record reaches history::found.
              if (!error.empty() || !is_record(r)) {
                history_.error = or_else(error, kRefused);
                return;
              }
              threads::Context ctx{.me = core_.me(),
                                   .now_ms = static_cast<double>(link_.time_ms()),
                                   .session = core_.store().session};
              history_.found = history::found(r, history_.asked, ctx, core_.mesh().hidden);
            });
}

void Window::draw_results(Rect r, std::string_view nav) {
  float ch = ui_.control_height(), gap = ui_.gap();
  float x = r.x + nav_button(r.x, r.y, nav) + gap;
  float cw = ui_.text_width("Close") + kButtonPad;
  if (ui_.button({r.right() - cw, r.y, cw, ch}, "Close",
                 {.tooltip = "Back to the chat", .key = "close_results"})) {
    results_open_ = false;
    return;
  }
  ui_.label({x, r.y, std::max(0.0f, r.right() - cw - gap - x), ch},
            "Messages with \"" + history_.asked + "\"", {.strong = true});
  float y = r.y + ch + gap;

  std::string said;
  Tone tone = Tone::muted;
  const std::optional<history::Found>& f = history_.found;
  if (history_.waiting) {
    said = "Searching every link at the station\xe2\x80\xa6";
  } else if (!history_.error.empty()) {
    said = "The station did not search: " + history_.error;
    tone = Tone::warn;
  } else if (f && f->count == 0) {
    said = "No message the station keeps holds \"" + history_.asked + "\".";
  } else if (f) {
    size_t chats = f->groups.size();
    said = std::to_string(f->count) + (f->count == 1 ? " message in " : " messages in ") +
           std::to_string(chats) + (chats == 1 ? " chat" : " chats");
    if (f->more) said += ", the newest ones: more words find older messages";
    said += ". Click one to open its chat there.";
  }
  y += ui_.hint({r.x, y, r.w, ui_.wrapped_height(said, r.w)}, said, tone) + gap;

  std::vector<ChatRow> rows;
  // Filled anew on each draw along with the rows, so a key picked below leads to a group and line
  // of the results on show.
  hits_.clear();
  if (f) {
    const Upkeep& u = core_.upkeep();
    std::string me = core_.me();
    for (size_t gi = 0; gi < f->groups.size(); ++gi) {
      const history::Group& g = f->groups[gi];
      threads::Descriptor d = threads::describe(g.thread);
      const threads::Thread* t = u.all.find(g.thread);
      // A thread missing from the current list still gets a label and icon, worked out from its
      // key.
      std::string label = t ? t->label : threads::label(d);
      for (size_t li = 0; li < g.lines.size(); ++li) {
        const threads::Line& l = g.lines[li];
        ChatRow row;
        // The key is the place, not the text, so equal messages stay apart: the first line of the
        // second group is hit:1:0.
        row.key = util::format("hit:%zu:%zu", gi, li);
        row.icon = t ? t->icon : threads::icon_of(d);
        row.title = l.mine ? (me.empty() ? "You" : me) : (l.from.empty() ? "?" : l.from);
        row.preview = l.text;  // the sender is the row's title
        // Line breaks and other control characters become spaces. The cast matters where char is
        // signed: the bytes of UTF-8 letters would otherwise be negative, pass the < 0x20 test and
        // be blanked.
        for (char& c : row.preview)
          if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) c = ' ';
        if (l.time_ms > 0) row.time_ms = static_cast<int64_t>(l.time_ms);
        if (li == 0) row.section = label;
        hits_[row.key] = {gi, li};
        rows.push_back(std::move(row));
      }
    }
  }
  results_answer(
      ui_.chat_list({r.x, y, r.w, std::max(0.0f, r.bottom() - y)}, rows, {.key = "found"}));
}

void Window::results_answer(const ChatListResult& res) {
  auto it = hits_.find(res.picked);
  if (it == hits_.end() || !history_.found) return;
  const history::Group& g = history_.found->groups[it->second.first];
  // Copied out of history_, so the line and its thread do not depend on the search staying as it
  // is while reveal opens the chat.
  threads::Line line = g.lines[it->second.second];
  std::string thread = g.thread;
  results_open_ = false;
  core_.reveal(line, thread);
}

}  // namespace pellix::chat
