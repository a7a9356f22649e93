// The menu of a line in the log, and favorites.
#include "core.h"
#include "pellix/util.h"

namespace pellix::chat {

namespace {

constexpr int64_t kReplyRoom = 40;  // bytes left for the operator's answer after a quote

// The line as "Copy this message" gives it: "{time} <{from}> {text}".
std::string copy_text(const threads::Line& line) {
  // The range is tested before the cast, so a time that is missing, NaN or far too large shows as
  // dashes.
  std::string time = line.time_ms > 0 && line.time_ms < 1e14
                         ? util::clock(static_cast<int64_t>(line.time_ms))
                         : std::string("--:--");
  return time + " <" + line.from + "> " + line.text;
}

// Where a line of ours went: its addressee, everyone when it had none.
std::string addressee(const threads::Line& line) {
  return line.to && !line.to->empty() ? *line.to : std::string(threads::kBroadcast);
}

}  // namespace

void Core::toggle_fav(const threads::Line& line, std::string_view thread_key) {
  std::string ident = threads::ident(line);
  // Looked up before the limit is tested, so a favorite can still be removed when the list is
  // full. A refused addition returns without saving.
  if (auto it = state_.fav.find(ident); it != state_.fav.end()) {
    state_.fav.erase(it);
  } else if (state_.fav.size() >= kFavMax) {
    ui_.toast("200 favorites at most: remove one first.", Tone::warn);
    return;
  } else {
    // Holds the line's own details and its thread key, not a pointer to the line, so the favorite
    // does not depend on the line staying in the store.
    state_.fav[ident] = {
        line.link, line.time_ms,           line.from, line.to.value_or(""), line.text,
        line.mine, std::string(thread_key)};
  }
  save();
}

void Core::open_menu(const threads::Thread* thread, const threads::Line* at,
                     std::string_view selection) {
  Menu& menu = view_.menu;
  // The menu is one shared object filled anew at each opening; without this, items of the last
  // line would stay. `thread` and `at` may both be null: then only the selection items and "Select
  // all" are offered.
  menu.clear();
  std::string key = thread ? thread->key : std::string();
  std::string sel(selection);
  if (at) {
    threads::Line line = *at;  // the list may be made again before an item is picked
    std::vector<std::string> calls = threads::line_stations(line, store_.me);
    // Runs when an item is picked, which may be much later, so it holds copies of the line and the
    // key and looks the thread up again. If the thread is gone, the limit falls back to kAirMax.
    // The quote replaces whatever was typed.
    auto quote = [this, line, key](std::optional<std::string> to) {
      const threads::Thread* t = upkeep_.all.find(key);
      // Only this thread has an addressee to fill in; in others the quote changes just the typing
      // line. A reply with no station passes nullopt and leaves the addressee alone.
      if (to && key == threads::kToKey) {
        view_.to_call = to;
        view_.to_stale = true;
      }
      int64_t limit = t ? threads::cap(*t, mesh_.board_name) : threads::kAirMax;
      view_.typed = threads::reply_prefix(line.from, line.text, limit, kReplyRoom);
      view_.focus_typed = true;  // the reply goes on where the quote ends
    };
    // Only the first station is given the quoting item, and the test below covers a line with no
    // station, so someone else's line has exactly one such item and our own has none.
    for (size_t i = 0; i < calls.size(); ++i)
      add_station_items(thread, line, calls[i], i == 0, quote);
    if (!line.mine && calls.empty())
      menu.add("Reply quoting this message", [quote] { quote(std::nullopt); });

    std::string copied = copy_text(line);
    menu.add("Copy this message", [this, copied] { ui_.copy(copied); });
    if (ui_.can_share())
      menu.add("Share this message via mail...", [this, copied] { ui_.share(copied); });
    // Decides the label only; toggle_fav looks again when the item is picked.
    bool fav = state_.fav.count(threads::ident(line)) != 0;
    menu.add(fav ? "Remove from favorites" : "Add to favorites",
             [this, line, key] { toggle_fav(line, key); });
    if (!line.mine)
      for (const std::string& call : calls)
        menu.add("Mute " + call + " (hide its messages)", [this, call] { mute(call); });

    add_sending_items(line);
  }
  // Stands apart from the line, so selected text can be copied even when the click hit no line.
  if (!sel.empty()) {
    menu.add("Copy selected text", [this, sel] { ui_.copy(sel); });
    if (ui_.can_share())
      menu.add("Share selected text via mail...", [this, sel] { ui_.share(sel); });
  }
  menu.add("Select all", [this] { view_.select_all = true; });
  // Comes last, once every item is in the menu.
  ui_.menu_open("line");
}

void Core::add_station_items(const threads::Thread* thread, const threads::Line& line,
                             const std::string& call, bool first,
                             const std::function<void(std::optional<std::string>)>& quote) {
  Menu& menu = view_.menu;
  // True only when the open thread is already the private one on air with this station. It changes
  // the wording alone: all three labels lead to open_direct.
  bool with_them = thread && thread->kind == "direct" && thread->link == "air" &&
                   threads::same_call(thread->peer, call);
  std::string label = with_them            ? "Reply to " + call
                      : line.link == "air" ? "Message " + call + " privately"
                                           : "Message " + call + " on air";
  menu.add(label, [this, call] { open_direct(call); });
  if (first && !line.mine) menu.add("Reply quoting this message", [quote, call] { quote(call); });
  menu.add("Open " + call + "'s station card", [this, call] {
    if (!protect([&] { return link_.open_station(call); }))
      ui_.toast(call + " is not in the heard list.", Tone::warn);
  });
  menu.add("Show " + call + " on the map", [this, call] {
    if (!protect([&] { return link_.show_on_map(call); }))
      ui_.toast("No position known for " + call + ".", Tone::warn);
  });
  menu.add("Mail " + call + "...", [this, call] { compose(call, ""); });
  // Stays false if the question throws, so the menu still opens. The label follows the answer, but
  // the call behind the item is the same either way.
  bool friend_now = false;
  try {
    friend_now = link_.is_friend(call);
  } catch (const std::exception&) {
    // the client cannot say yet: offered as not a friend
  }
  menu.add((friend_now ? "Show " : "Add ") + call + (friend_now ? " in friends" : " to friends"),
           [this, call] { protect([&] { return link_.friend_(call); }); });
}

void Core::add_sending_items(const threads::Line& line) {
  Menu& menu = view_.menu;
  bool can_stop = false;
  try {
    can_stop = link_.has_stop_message();
  } catch (const std::exception&) {
    // a client that cannot say offers no "Stop sending"
  }
  if (can_stop && threads::stoppable(line))
    menu.add("Stop sending", [this, line] {
      // Names the message by its id and by where it went, which is the broadcast address when the
      // line had no addressee.
      Done done = protect([&] { return link_.stop_message(line.id, addressee(line)); });
      if (!done) ui_.toast("Not stopped: " + or_else(done.reason, kRefused), Tone::warn);
    });
  if (line.mine && line.link == "air" && threads::working(line))
    menu.add("Show in Waiting to send", [this] {
      Done done;
      // Has its own try instead of protect() because a client that throws here gets advice on
      // where to look, while a plain refusal shows the reason it gave.
      try {
        done = link_.navigate("waiting");
      } catch (const std::exception&) {
        ui_.toast("This client cannot open Mail from here: open Mail > Waiting to send.",
                  Tone::warn);
        return;
      }
      if (!done) ui_.toast(done.reason, Tone::warn);
    });
  if (threads::resendable(line))
    menu.add("Send again", [this, line] {
      // Makes a new send from the old line's text and addressee; the old line is not changed here.
      Done done = protect([&] { return link_.send_chat(addressee(line), line.text); });
      if (!done) ui_.toast("Not sent: " + or_else(done.reason, kRefused), Tone::error);
    });
  // The recipient stays empty when the line had none, instead of the broadcast address used for
  // sending again, so it is left open in the mail.
  if (threads::mailable(line))
    menu.add("Send as mail", [this, line] { compose(line.to.value_or(""), line.text); });
}

}  // namespace pellix::chat
