// Chats written out: one thread or every chat, as plain text or JSON Lines in the applet's
// own folder, or a thread as plain text in the mail composer.
#include <set>

#include "core.h"
#include "history.h"

namespace pellix::chat {

namespace {

// Every line of the threads once, each under the thread it opens in when that thread is
// among them, else under the first thread that shows it; threads in list order.
std::vector<history::Entry> entries_of(const std::vector<const threads::Thread*>& list,
                                       const threads::ThreadList& all) {
  std::vector<history::Entry> out;
  std::set<const threads::Line*> taken;
  for (const threads::Thread* t : list) {
    for (const threads::Line* l : t->lines) {
      std::optional<std::string> home = history::thread_of(*l);
      bool elsewhere = home && *home != t->key && all.find(*home) && list.size() > 1;
      if (elsewhere || !taken.insert(l).second) continue;
      out.push_back({l, t->key, t->label});
    }
  }
  return out;
}

}  // namespace

void Core::export_chats(const std::optional<std::string>& thread, std::string_view format) {
  std::vector<const threads::Thread*> list;
  if (thread) {
    if (const threads::Thread* t = upkeep_.all.find(*thread)) list.push_back(t);
  } else {
    for (const threads::Thread& t : upkeep_.all.list) list.push_back(&t);
  }
  std::vector<history::Entry> entries = entries_of(list, upkeep_.all);
  if (entries.empty()) {
    ui_.toast("There are no messages to export.", Tone::warn);
    return;
  }
  double now = static_cast<double>(link_.time_ms());
  std::string title = thread ? list.front()->label : "All chats";
  std::string name = history::file_name(thread ? title : "all", now, format);
  std::string body = format == "jsonl"
                         ? history::as_jsonl(entries, store_.me)
                         : history::as_text(entries, store_.me,
                                            "Chat export: " + title + ", " + history::utc(now));
  FileResult r;
  try {
    r = rt_.fs().write(name, body);
  } catch (const std::exception& e) {
    r = {false, "", e.what()};
  }
  if (!r.ok) {
    ui_.toast("Not saved: " + or_else(r.error, "the file could not be written") + ".", Tone::warn);
    return;
  }
  ui_.toast("Saved " + std::to_string(entries.size()) + " messages as " + name +
                " in Chat's own folder (files/chat in the client's data folder).",
            Tone::ok);
}

void Core::mail_chat(std::string_view thread) {
  const threads::Thread* t = upkeep_.all.find(thread);
  if (!t) return;
  std::vector<history::Entry> entries = entries_of({t}, upkeep_.all);
  if (entries.empty()) {
    ui_.toast("There are no messages to send.", Tone::warn);
    return;
  }
  std::string body = history::as_text(entries, store_.me, t->label);
  Done done = protect([&] { return link_.compose_mail("", "Chat: " + t->label, body); });
  if (!done && !done.reason.empty()) ui_.toast(done.reason, Tone::warn);
}

}  // namespace pellix::chat
