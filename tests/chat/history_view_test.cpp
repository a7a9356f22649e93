// The history in the window: the search of every message the station keeps, its results
// grouped by thread, a result opened at its line; chats exported to files and to a mail;
// the warning before lines are refused and the reason a waiting line gives.
#include <set>
#include <sstream>

#include "window_fixture.h"

using namespace chat_test;

namespace {

std::vector<std::string> split_lines(const std::string& text) {
  std::vector<std::string> out;
  std::istringstream in(text);
  for (std::string l; std::getline(in, l);) out.push_back(l);
  return out;
}

// The words must match in full, and the first such row wins. The pointer leads into the log's own
// rows, so look the row up again once the log has changed.
const pellix::LogRow* row_with(const Widget& log, const std::string& words) {
  for (const pellix::LogRow& r : log.lines)
    if (r.text == words) return &r;
  return nullptr;
}

// The file a "Saved ..." toast names.
std::string saved_name(const std::string& toast) {
  // The 4 is the length of " as ". From "Saved this chat as a.txt in Chat's own folder" the result
  // is a.txt.
  auto at = toast.find(" as ");
  auto end = toast.find(" in Chat's own folder");
  if (at == std::string::npos || end == std::string::npos) return "";
  return toast.substr(at + 4, end - at - 4);
}

const double OLD = 1767225600000;  // 2026-01-01, long before the lines Chat holds

// Newest first: id 40 at two hours after OLD, the room's line at one hour, id 3 at OLD itself. The
// room's line falls between K1ABC's two, so a list merely kept in this order would not be grouped
// by chat.
Value search_answer() {
  Value old_air{{"id", 3},
                {"sender", "K1ABC"},
                {"receiver", "N0CALL"},
                {"text", "the net starts at eight"},
                {"arrived_ms", OLD}};
  Value newer_air{{"id", 40},
                  {"sender", "K1ABC"},
                  {"receiver", "N0CALL"},
                  {"text", "net moved to 40 m"},
                  {"arrived_ms", OLD + 7200000}};
  Value room{{"seq", 12}, {"from", "W3CALL"}, {"ts_ms", OLD + 3600000}, {"text", "net tonight?"}};
  return Value{{"results",
                {{{"link", "air"}, {"id", 40}, {"row", newer_air}},
                 {{"link", "inet"}, {"id", 12}, {"channel", "cq"}, {"row", room}},
                 {{"link", "air"}, {"id", 3}, {"row", old_air}}}},
               {"more", false}};
}

}  // namespace

// The search goes out trimmed, as "net", with a limit of 100. The result is three rows in two
// groups. K1ABC's chat comes first because its line of two hours is the newest, and it brings its
// older line along, ahead of the room's newer one.
TEST_F(ChatWindow, SearchResultsAreGroupedByThreadAndOpenAtTheLineFound) {
  f.link.answer("search_messages", search_answer());
  start();
  hear("W1XYZ", "", "fresh words");
  run(0.5);
  settle();
  f.ui.type("Search chats", "  net ", true);
  settle();
  ASSERT_EQ(f.link.count("search_messages"), 1);
  EXPECT_EQ(f.link.sent("search_messages")[0]->params, (Value{{"text", "net"}, {"limit", 100}}));
  EXPECT_TRUE(f.ui.with_text("Messages with \"net\""));
  EXPECT_TRUE(f.ui.shows_part("3 messages in 2 chats"));
  const Widget& found = f.ui.at("chat_list", Target("found"));
  std::vector<std::string> sections, titles;
  for (const pellix::ChatRow& r : found.chats) {
    sections.push_back(r.section);
    titles.push_back(r.title + " " + r.preview);
  }
  // Each chat's lines under its name, newest first; the chats by their newest line.
  EXPECT_EQ(sections,
            (std::vector<std::string>{"Radio \xc2\xb7 K1ABC", "", "Internet \xc2\xb7 #cq"}));
  EXPECT_EQ(titles,
            (std::vector<std::string>{"K1ABC net moved to 40 m", "K1ABC the net starts at eight",
                                      "W3CALL net tonight?"}));

  // The older line is not among the lines Chat holds; its chat opens there all the same.
  f.ui.pick_chat(found.chats[1].key, Target("found"));
  settle();
  EXPECT_EQ(core().state().open, "air:@K1ABC");
  EXPECT_FALSE(f.ui.has("chat_list", Target("found")));
  std::string key = line("the net starts at eight");
  EXPECT_EQ(log().reveal, key);
  // Clicking it works as on any line; opening another chat drops the mark.
  f.ui.click_line(key);
  settle();
  EXPECT_TRUE(core().view().clicked);
  open(EVERYONE);
  EXPECT_EQ(log().reveal, "");
  EXPECT_FALSE(row_with(log(), "the net starts at eight"));
}

// Two letters are stopped in the window with a toast and no request. Three letters reach the
// station, and its refusal is shown in place of results, which stay open until they are closed.
TEST_F(ChatWindow, AShortSearchIsRefusedAndAFailedOneSaysWhy) {
  f.link.fail("search_messages", "the store is busy");
  start();
  settle();
  f.ui.type("Search chats", "ab", true);
  settle();
  EXPECT_EQ(last_toast(), "Type at least 3 characters to search.");
  EXPECT_EQ(f.link.count("search_messages"), 0);
  EXPECT_FALSE(f.ui.has("chat_list", Target("found")));
  f.ui.type("Search chats", "abc");
  // A frame has to pass between typing and pressing, so that the window has taken in the new words
  // when the button is handled.
  frame();
  f.ui.press("Find");
  settle();
  EXPECT_EQ(f.link.count("search_messages"), 1);
  EXPECT_TRUE(f.ui.shows("The station did not search: the store is busy"));
  f.ui.press("close_results");
  settle();
  EXPECT_TRUE(f.ui.has("line_log", Target::nth("line_log", 0)));
}

TEST_F(ChatWindow, AChatIsExportedAsTextAndEveryChatAsJsonLines) {
  start();
  ours("K1ABC", "see you on 40", "acked");
  hear("K1ABC", "N0CALL", "73");
  hear("W1XYZ", "", "qrz?");
  run(0.5);
  settle();
  // "This chat" in the menu means the open one, so K1ABC's chat is opened first. The line in
  // Everyone must then be missing from the text file.
  open("air:@K1ABC");
  f.ui.press("export");
  frame();
  EXPECT_EQ(menu_items(),
            (std::vector<std::string>{"Save this chat as text", "Save this chat as JSON Lines",
                                      "Save all chats as text", "Save all chats as JSON Lines",
                                      "Send this chat as mail"}));
  f.ui.choose("line", "Save this chat as text");
  settle();
  std::string name = saved_name(last_toast());
  EXPECT_EQ(name.substr(0, 16), "chat-radio-k1abc") << last_toast();
  EXPECT_EQ(name.substr(name.size() - 4), ".txt");
  auto text = f.runtime.files().text(name);
  ASSERT_TRUE(text);
  std::vector<std::string> lines = split_lines(*text);
  // Five lines are the title, a blank one, the heading and the chat's two messages.
  ASSERT_EQ(lines.size(), 5u) << *text;
  // Counted in bytes: the middle dot takes two, which makes 31 up to the first two digits of the
  // year. The rest of the date depends on the clock and is not compared.
  EXPECT_EQ(lines[0].substr(0, 31), "Chat export: Radio \xc2\xb7 K1ABC, 20");
  EXPECT_EQ(lines[2], "== Radio \xc2\xb7 K1ABC ==");
  // The first 20 characters are the time, ending in the Z at index 19. They are skipped because
  // they change with the clock.
  EXPECT_EQ(lines[3].substr(20), "  N0CALL -> K1ABC: see you on 40  [delivered]");
  EXPECT_EQ(lines[4].substr(20), "  K1ABC -> N0CALL: 73  [received]");
  EXPECT_EQ(lines[3][19], 'Z');

  f.ui.press("export");
  frame();
  f.ui.choose("line", "Save all chats as JSON Lines");
  settle();
  name = saved_name(last_toast());
  EXPECT_EQ(name.substr(name.size() - 6), ".jsonl");
  text = f.runtime.files().text(name);
  ASSERT_TRUE(text);
  std::vector<std::string> threads_of, texts;
  for (const std::string& l : split_lines(*text)) {
    auto rec = pellix::parse(l);
    ASSERT_TRUE(rec && rec->is_object()) << l;
    threads_of.push_back(pellix::text(*rec, "thread"));
    texts.push_back(pellix::text(*rec, "text"));
    EXPECT_EQ(pellix::text(*rec, "link"), "air");
    EXPECT_EQ(pellix::text(*rec, "time_utc").size(), 20u);
  }
  // Each line once, under the chat it belongs to: lines to one station under that station.
  std::set<std::pair<std::string, std::string>> got;
  // The set ignores order but would also hide a line exported twice, so the number of texts is
  // checked on its own.
  for (size_t i = 0; i < texts.size(); ++i) got.insert({threads_of[i], texts[i]});
  EXPECT_EQ(texts.size(), 3u);
  EXPECT_EQ(got, (std::set<std::pair<std::string, std::string>>{
                     {"air:@K1ABC", "see you on 40"}, {"air:@K1ABC", "73"}, {EVERYONE, "qrz?"}}));

  f.ui.press("export");
  frame();
  f.ui.choose("line", "Send this chat as mail");
  frame();
  // The mail is handed over as a compose_mail action, with the chat's title as the second argument
  // and the same plain text as the export in the third.
  const pellix::testing::Action* mail = f.link.last_action("compose_mail");
  ASSERT_TRUE(mail);
  EXPECT_EQ(mail->args[0], "");
  EXPECT_EQ(mail->args[1], "Chat: Radio \xc2\xb7 K1ABC");
  EXPECT_NE(mail->args[2].find("N0CALL -> K1ABC: see you on 40  [delivered]"), std::string::npos);
}

TEST_F(ChatWindow, AFileTheStoreRefusesIsNotCalledSaved) {
  start();
  hear("W1XYZ", "", "qrz?");
  run(0.5);
  settle();
  // The error is set before the export starts, so the write itself fails. Its words have no full
  // stop; the toast adds one after the reason.
  f.runtime.files().set_error("the applet's files would take more than 16 MB");
  f.ui.press("export");
  frame();
  f.ui.choose("line", "Save all chats as text");
  settle();
  EXPECT_EQ(last_toast(), "Not saved: the applet's files would take more than 16 MB.");
  EXPECT_EQ(f.ui.toasts().back().tone, "warn");
}

// Bob alone fills a table of one, and the open contact is not Bob. Both facts are needed for the
// notice: a full table, and a contact missing from it.
TEST_F(ChatWindow, AFullContactTableIsToldBeforeTheOperatorTypes) {
  const std::string bob = "11ee11ee11ee" + std::string(52, '2');
  f.link.answer("get_meshcore_contacts",
                Value{{"contacts", {{{"kind", "chat"}, {"public_key", bob}, {"name", "Bob"}}}},
                      {"contacts_max", 1}});
  start();
  open(CONTACT);
  const Widget& notice = f.ui.at("notice", {});
  EXPECT_EQ(notice.tone, "warn");
  EXPECT_EQ(notice.text,
            "The MeshCore radio's contact table is full (1 of 1) and this contact is not in it, "
            "so the radio refuses direct messages to it. Remove a contact in the MeshCore "
            "Manager to make room.");
  // The field is still there; the notice sits above the log and stays put as lines come.
  EXPECT_TRUE(f.ui.has("input", Target("message")));
  // Rect is copied by value, so it keeps the log's place from before the new line and can show
  // whether the log moved.
  Rect log_at = log().rect;
  EXPECT_LT(notice.rect.y, log_at.y);
  mc_line("Alice", "are you there?",
          {{"kind", "direct"}, {"contact", CONTACT_KEY.substr(0, 12)}, {"channel_name", nullptr}});
  run(0.5);
  settle();
  EXPECT_EQ(f.ui.at("notice", {}).rect, notice.rect);
  EXPECT_EQ(log().rect, log_at);
  f.ui.press("MeshCore Manager");
  frame();
  ASSERT_TRUE(f.link.last_action("open_applet"));
  EXPECT_EQ(f.link.last_action("open_applet")->args[0], "meshcore");

  // Alice's row on a table with room: no warning.
  f.link.answer(
      "get_meshcore_contacts",
      Value{{"contacts", {{{"kind", "chat"}, {"public_key", CONTACT_KEY}}}}, {"contacts_max", 1}});
  core().refresh_facts();
  // Six seconds get past the five-second spacing of fact refreshes, so the new contact list has
  // been read by then.
  run(6);
  settle();
  EXPECT_FALSE(f.ui.has("notice", {}));
}

// The reason appears twice, on the line in the log and on the chat's row in the list, with the
// same label and tone. Both links are tried: waiting_link on MeshCore, and a queued radio line
// with transmit off.
TEST_F(ChatWindow, AWaitingLineSaysWhatItWaitsFor) {
  start();
  mc_line(
      "Base", "anyone on?",
      {{"kind", "direct"}, {"contact", CONTACT_KEY}, {"mine", true}, {"state", "waiting_link"}});
  run(0.5);
  open(CONTACT);
  const pellix::LogRow* row = row_with(log(), "anyone on?");
  ASSERT_TRUE(row && row->mark);
  EXPECT_EQ(row->mark->label, "waiting: radio not connected");
  EXPECT_EQ(pellix::tone_name(row->mark->tone), "warn");
  EXPECT_EQ(row->mark->tip,
            "Waiting: the MeshCore radio is not connected. The message goes out when it is back.");
  // The thread's row in the list of chats says the same.
  auto chat_row = [&](const std::string& key) -> const pellix::ChatRow* {
    for (const pellix::ChatRow& r : list()->chats)
      if (r.key == key) return &r;
    return nullptr;
  };
  ASSERT_TRUE(list());
  const pellix::ChatRow* listed = chat_row(CONTACT);
  ASSERT_TRUE(listed && listed->mark);
  EXPECT_EQ(listed->mark->label, "waiting: radio not connected");
  EXPECT_EQ(pellix::tone_name(listed->mark->tone), "warn");

  // Our line on the air waits while transmit is off.
  ours("K1ABC", "still there?", "queued");
  pellix::Radio radio;
  radio.tx_inhibited = true;
  f.link.set_radio(radio);
  // The event makes Chat read the station's state again after the radio has changed. The 6 s that
  // follow cover the spacing, in case the last refresh was less than five seconds ago.
  f.link.emit("station");
  run(6);
  open("air:@K1ABC");
  // Another chat is open now, so the row is looked up afresh; the earlier pointer led into the
  // MeshCore chat's log.
  row = row_with(log(), "still there?");
  ASSERT_TRUE(row && row->mark);
  EXPECT_EQ(row->mark->label, "waiting: transmit is off");
  listed = chat_row("air:@K1ABC");
  ASSERT_TRUE(listed && listed->mark);
  EXPECT_EQ(listed->mark->label, "waiting: transmit is off");
}
