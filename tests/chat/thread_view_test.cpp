// The thread view: header, filter bar and row, the unavailable notice, the log's rows and
// caption, the words under the clicked line, and the typing row with the To control.
#include "window_fixture.h"

using namespace chat_test;

namespace {

// Finds the first row whose text matches exactly, or null. The pointer reaches into log.lines, so
// read through it before another frame can rebuild the rows.
const pellix::LogRow* row_with(const Widget& log, const std::string& words) {
  for (const pellix::LogRow& r : log.lines)
    if (r.text == words) return &r;
  return nullptr;
}

}  // namespace

TEST_F(ChatWindow, TheHeaderNamesTheLinkAndWhereLinesGo) {
  start();
  settle();
  // \xc2\xb7 is the middle dot in UTF-8. The space after it also ends the hex escape, which would
  // otherwise swallow a following letter from A to F.
  ASSERT_TRUE(f.ui.with_text("Radio \xc2\xb7 Everyone"));
  EXPECT_TRUE(f.ui.with_text("Radio \xc2\xb7 Everyone")->strong);
  EXPECT_TRUE(f.ui.shows("Radio: on the air to everyone"));
  open(PUBLIC_KEY);
  EXPECT_TRUE(f.ui.shows("MeshCore \xc2\xb7 Public"));
  EXPECT_TRUE(f.ui.shows("MeshCore: channel, through the board on /dev/ttyACM0"));

  open("inet:#cq");
  const Widget& leave = f.ui.at("button", Target("Leave room"));
  EXPECT_EQ(leave.tooltip, "Stop following this internet room (join it again with + New)");
  f.ui.press("Leave room");
  settle();
  // Leaving the open room does two things: the room goes from the saved list, and the view moves
  // back to the thread to everyone instead of staying on a room that is gone.
  EXPECT_TRUE(core().state().rooms.empty());
  EXPECT_EQ(core().state().open, EVERYONE);
}

TEST_F(ChatWindow, AFilterThatHidesEveryLineSaysSoAboveTheLog) {
  start();
  for (int i = 0; i < 12; ++i)
    hear("W" + std::to_string(i) + "AW", "", "line " + std::to_string(i));
  run(0.5);
  settle();
  EXPECT_EQ(log().lines.size(), 12u);
  EXPECT_FALSE(f.ui.shows_part("showing"));
  // Both rectangles are copied before the press, so the later checks compare against the layout as
  // it was with the filter off.
  Rect filter = f.ui.at("button", Target("Filter")).rect;
  Rect sort = f.ui.at("dropdown", Target("sort")).rect;
  f.ui.press("Filter");
  frame();
  frame();
  f.ui.type("stations", "ZZ9ZZ");
  frame();
  frame();
  // The senders run from W0AW to W11AW, so ZZ9ZZ matches none of the twelve. The caption gives the
  // count, and the log's own empty text stays blank.
  EXPECT_TRUE(log().lines.empty());
  EXPECT_EQ(log().empty, "");  // the caption says why
  EXPECT_TRUE(f.ui.shows("showing 0 of 12"));
  EXPECT_TRUE(f.ui.has("button", Target("Filter on")));
  // The bar stays put under the pointer while the button's words change.
  EXPECT_EQ(f.ui.at("button", Target("Filter on")).rect, filter);
  EXPECT_EQ(f.ui.at("dropdown", Target("sort")).rect, sort);
  // The filter is part of the saved state, so typing in the bar must reach the record and not just
  // the view.
  EXPECT_EQ(f.runtime.saved()["filter"]["station"], "ZZ9ZZ");

  f.ui.press("Clear");
  frame();
  frame();
  // Clearing must bring back all twelve lines before one is starred; otherwise the single line
  // left by Favorites would prove nothing.
  EXPECT_EQ(log().lines.size(), 12u);
  f.ui.star_line(line("line 3"));
  frame();
  f.ui.tick("Favorites");
  frame();
  frame();
  ASSERT_EQ(log().lines.size(), 1u);
  EXPECT_TRUE(log().lines[0].star);
  EXPECT_TRUE(f.ui.shows("1 favorite"));
}

TEST_F(ChatWindow, TheFilterRowsControlsNeverOverlap) {
  start();
  open(EVERYONE, 320, 500);
  f.ui.press("Filter");
  frame(320, 500);
  frame(320, 500);
  Rect range = f.ui.at("dropdown", Target("range")).rect;
  Rect clear = f.ui.at("button", Target("Clear")).rect;
  Rect stations = f.ui.at("input", Target("stations")).rect;
  EXPECT_GT(range.y, stations.y);  // a second row at this width
  // Range and Clear share the lower row, so they are held apart sideways. The checks below keep
  // range to 118 wide and Clear inside the 6 margin at the right edge, with 0.01 for float
  // rounding.
  EXPECT_LE(range.right(), clear.x);
  EXPECT_LE(range.w, 118);
  EXPECT_LE(clear.right(), 320 - 6 + 0.01f);
  frame(760, 500);
  f.ui.press("list_button");  // the list as a strip: the thread is wide enough for one row
  settle(760, 500);
  // An equal y means the same row: at this width range sits beside the words field instead of
  // wrapping under it.
  EXPECT_EQ(f.ui.at("dropdown", Target("range")).rect.y, f.ui.at("input", Target("words")).rect.y);
}

TEST_F(ChatWindow, AnEmptyThreadAndAFailedRoomSayWhy) {
  start({{"started", {"K1ABC"}}});
  open("air:@K1ABC");
  EXPECT_EQ(log().empty, "Empty Chat");
  // The failure arrives while a direct thread is open, so the reason has to be kept for its room
  // until that room is shown. The text is built from the channel and the reason, as "#cq: the
  // mailserver is down".
  f.link.emit("inet_chat", {{"what", "chat_rows"},
                            {"channel", "cq"},
                            {"ok", false},
                            {"reason", "the mailserver is down"}});
  open("inet:#cq");
  EXPECT_EQ(log().empty, "#cq: the mailserver is down");
}

TEST_F(ChatWindow, TheLogsRowsCarryMarksTipsAndTheirButton) {
  start();
  hear("K1ABC", "", "weak signal", {{"snr_db", 3}});
  ours("W1AW", "got it?", "acked");
  ours("W1AW", "anyone?", "gave_up");
  run(0.5);
  settle();
  const pellix::LogRow* heard = row_with(log(), "weak signal");
  ASSERT_TRUE(heard);
  // The whole number 3 is shown with a sign and one decimal.
  EXPECT_EQ(heard->tip, "heard at +3.0 dB SNR");
  EXPECT_EQ(heard->who, "K1ABC");
  // A line sent to everyone has no addressee, so the row leaves this unset.
  EXPECT_FALSE(heard->to);
  open("air:@W1AW");
  const pellix::LogRow* acked = row_with(log(), "got it?");
  ASSERT_TRUE(acked && acked->mark);
  // For our own line the sender is this station, and the other station appears as the addressee.
  EXPECT_EQ(acked->who, "N0CALL");
  EXPECT_EQ(acked->to, "W1AW");
  EXPECT_EQ(acked->mark->label, "delivered");
  EXPECT_EQ(tone_name(acked->mark->tone), "ok");
  const pellix::LogRow* expired = row_with(log(), "anyone?");
  // The state decides the look: "acked" gives the mark "delivered" in the ok tone, while "gave_up"
  // dims the row and adds a button that offers the same words as mail.
  ASSERT_TRUE(expired);
  EXPECT_TRUE(expired->dim);
  EXPECT_EQ(expired->button, "Send as mail");
  // The button is found by the row's key, not its text. The mail takes the addressee first and the
  // line's words last.
  f.ui.line_action(expired->key);
  frame();
  const auto* mail = f.link.last_action("compose_mail");
  ASSERT_TRUE(mail);
  EXPECT_EQ(mail->args, (std::vector<std::string>{"W1AW", "", "anyone?"}));
}

TEST_F(ChatWindow, ClickingALineInTheRoomToEveryonePicksItsStation) {
  start();
  hear("K1ABC", "", "cq cq");
  ours("", "qrz?", "sent");
  run(0.5);
  settle();
  f.ui.click_line(line("cq cq"));
  settle();
  // Picking the station must change the To control, the notice, the placeholder and the Send
  // button together, so that none of them still promises a message to everyone.
  EXPECT_EQ(f.ui.at("dropdown", Target("to")).text, "K1ABC");
  EXPECT_TRUE(f.ui.shows("Radio: on the air to K1ABC only; everyone on the frequency hears it."));
  EXPECT_EQ(f.ui.at("input", Target("message")).placeholder, "Message to K1ABC only");
  EXPECT_TRUE(f.ui.has("button", Target("Send to K1ABC")));
  f.ui.click_line(line("qrz?"));  // a line without a station: back to everyone
  settle();
  EXPECT_EQ(f.ui.at("dropdown", Target("to")).text, "Everyone");
  EXPECT_TRUE(f.ui.has("button", Target("Send by radio")));
}

TEST_F(ChatWindow, HowOftenALineWasHeardShowsOnlyForTheLineStillClicked) {
  // Held requests stay unanswered until respond is called, which lets the test click a second line
  // before the first answer comes.
  f.link.hold("get_message_thread");
  start();
  // One content id is a string and the other a number. Each must go back in the request as the
  // kind it came in, which the checks on params below compare.
  hear("K1ABC", "", "first", {{"content_id", "c1"}});
  hear("G4KLM", "", "second", {{"content_id", 77}});
  run(0.5);
  settle();
  f.ui.click_line(line("first"));
  frame();
  f.ui.click_line(line("second"));
  frame();
  ASSERT_EQ(f.link.count("get_message_thread"), 2);
  EXPECT_EQ(f.link.sent("get_message_thread")[0]->params, (Value{{"content_id", "c1"}}));
  EXPECT_EQ(f.link.sent("get_message_thread")[1]->params, (Value{{"content_id", 77}}));
  f.link.respond("get_message_thread", Value{{"count", 3}});  // late: for the first line
  settle();
  // The answer of 3 belongs to the first line, but the second is now clicked, so it must not
  // appear under the wrong words.
  EXPECT_FALSE(f.ui.shows_part("heard 3 times"));
  f.link.respond("get_message_thread", Value{{"count", 1}});
  settle();
  // A count of 1 has its own wording; the note on relayed copies comes with a count such as 3.
  EXPECT_TRUE(f.ui.shows("heard once"));
  f.ui.click_line(line("first"));
  frame();
  f.link.respond("get_message_thread", Value{{"count", 3}});
  settle();
  EXPECT_TRUE(f.ui.shows("heard 3 times (relayed copies)"));
}

TEST_F(ChatWindow, BelowFourHundredTwentyTheToControlTakesItsOwnRowAndMailGoes) {
  start({{"started", {"W1AW"}}});
  // A narrow window's thread page: the view is the window less 12.
  for (float w : {431.0f, 432.0f}) {
    // Names the width in a failure, since the same checks run for both.
    SCOPED_TRACE(w);
    open(EVERYONE, w, 500);
    Rect to = f.ui.at("dropdown", Target("to")).rect;
    Rect field = f.ui.at("input", Target("message")).rect;
    // Less the 12, the window of 432 gives a view of exactly 420, which still counts as wide; 431
    // gives 419 and falls below the limit.
    bool wide = w == 432;
    // The To control and the field share a y only when they are on one row, and the Mail button is
    // present in just that layout.
    EXPECT_EQ(to.y == field.y, wide);
    EXPECT_EQ(f.ui.has("button", Target("Mail")), wide);
    if (wide) {
      EXPECT_EQ(f.ui.at("button", Target("Mail")).rect.w, 52);
      EXPECT_GE(to.w, 150);
      // The field would be narrower than 185 beside the full label: Send alone.
      EXPECT_EQ(f.ui.at("button", Target("Send")).rect.w, 64);
    } else {
      EXPECT_NEAR(to.right(), w - 6, 0.01);  // the rest of its row
      EXPECT_TRUE(f.ui.has("button", Target("Send by radio")));
    }
  }
  // Another thread has only the To label: it stays on the typing row, at most 160 wide.
  open("air:@W1AW", 431, 500);
  ASSERT_TRUE(f.ui.with_text("To: W1AW"));
  Rect label = f.ui.with_text("To: W1AW")->rect;
  Rect field = f.ui.at("input", Target("message")).rect;
  EXPECT_EQ(label.y, field.y);
  EXPECT_LE(label.right(), field.x);
  EXPECT_LE(label.w, 160);
}

TEST_F(ChatWindow, AChannelLineLeavesRoomForTheBoardsName) {
  f.link.answer("get_meshcore_status", mc_status("TenBytes10"));
  start();
  open(PUBLIC_KEY);
  // With this ten-byte board name the limit is 148. The counter and the field's own byte limit
  // must agree on it.
  ASSERT_TRUE(f.ui.with_text("0/148"));
  EXPECT_EQ(f.ui.with_text("0/148")->tone, "muted");
  EXPECT_EQ(f.ui.at("input", Target("message")).max_bytes, 148u);
  EXPECT_EQ(f.ui.at("input", Target("message")).placeholder, "Message to MeshCore \xc2\xb7 Public");
  f.ui.type("message", std::string(200, 'x'));
  settle();
  // Of the 200 bytes typed, 148 are kept, and the counter turns from muted to alert once the line
  // is full.
  EXPECT_EQ(core().view().typed.size(), 148u);
  ASSERT_TRUE(f.ui.with_text("148/148"));
  EXPECT_EQ(f.ui.with_text("148/148")->tone, "alert");
  EXPECT_TRUE(f.ui.has("button", Target("Send by MeshCore")));
}

TEST_F(ChatWindow, TheToChoicesHoldStillWhileTheListIsOpen) {
  start();
  hear("K1ABC", "", "cq");
  run(0.5);
  settle();
  // A copy of the items, not a reference, so it keeps the choices as they were before the list was
  // opened.
  std::vector<std::string> before = f.ui.at("dropdown", Target("to")).items;
  EXPECT_EQ(before, (std::vector<std::string>{"Everyone", "K1ABC"}));
  f.ui.open_list("to");
  frame();
  // New choices come from two sources here, a line just heard and the station list, and neither
  // may move the items under an open list.
  hear("W9NEW", "", "me too");
  f.link.set_stations({{"G4KLM", "", std::nullopt, f.link.time_ms()}});
  run(0.5);
  settle();
  EXPECT_TRUE(f.ui.at("dropdown", Target("to")).open);
  EXPECT_EQ(f.ui.at("dropdown", Target("to")).items, before);
  f.ui.close_list("to");
  settle();
  // Once the list closes, both additions appear: everyone first, then senders with the latest
  // heard in front, then G4KLM, known from the station list alone.
  EXPECT_EQ(f.ui.at("dropdown", Target("to")).items,
            (std::vector<std::string>{"Everyone", "W9NEW", "K1ABC", "G4KLM"}));
  EXPECT_EQ(f.ui.at("dropdown", Target("to")).tooltip,
            "Who this message is for: everyone, or one station. Everyone on the frequency hears "
            "it either way; only a station named here confirms it.");
  f.ui.pick("to", "W9NEW");
  settle();
  EXPECT_EQ(core().view().to_call, "W9NEW");
  EXPECT_TRUE(f.ui.has("button", Target("Send to W9NEW")));
}

TEST_F(ChatWindow, MutedShowsItsCountAndUnmutes) {
  start();
  hear("K1ABC", "", "noise");
  run(0.5);
  settle();
  EXPECT_EQ(f.ui.at(Target("muted")).label, "Muted (0)");
  // With nobody muted there is nothing to put in a menu, so the press answers with a toast that
  // explains how to mute.
  f.ui.press("muted");
  frame();
  EXPECT_EQ(last_toast(),
            "No station is muted. Right-click a message and choose Mute to hide its station's "
            "messages.");
  EXPECT_EQ(f.ui.toasts().back().tone, "ok");
  EXPECT_TRUE(f.ui.menus_opened().empty());

  f.ui.line_menu(line("noise"));
  frame();
  f.ui.choose("line", "Mute K1ABC (hide its messages)");
  settle();
  EXPECT_EQ(last_toast(),
            "K1ABC muted: its messages are hidden. \"Muted\" above the messages unmutes.");
  EXPECT_TRUE(log().lines.empty());
  EXPECT_EQ(f.ui.at(Target("muted")).label, "Muted (1)");
  f.ui.press("muted");
  frame();
  EXPECT_EQ(menu_items(), (std::vector<std::string>{"Unmute K1ABC", "Unmute all stations"}));
  // The menu of muted stations opens under the same id, "line", as the menu on a message, so both
  // are chosen from in the same way.
  f.ui.choose("line", "Unmute K1ABC");
  settle();
  EXPECT_TRUE(core().state().mute.empty());
  // Muting hides lines without dropping them: the message heard before the mute is back as soon as
  // the station is unmuted.
  EXPECT_EQ(log().lines.size(), 1u);
}

TEST_F(ChatWindow, AnUnavailableThreadShowsWhyAndItsFixButNoTypingRow) {
  pellix::Radio radio;
  radio.tx_inhibited = true;
  f.link.set_radio(radio);
  start();
  hear("K1ABC", "", "cq");
  run(0.5);
  settle();
  const Widget& notice = f.ui.at("notice", {});
  EXPECT_EQ(notice.tone, "warn");
  EXPECT_EQ(notice.text, "Transmit is turned off at this station, so nothing can go on the air.");
  // Only sending is blocked. The typing row goes, but the line already heard stays readable below
  // the notice.
  EXPECT_FALSE(f.ui.has("input", Target("message")));
  EXPECT_EQ(log().lines.size(), 1u);
  f.ui.press("Radio settings");
  frame();
  ASSERT_TRUE(f.link.last_action("navigate"));
  EXPECT_EQ(f.link.last_action("navigate")->args[0], "radio");
}

TEST_F(ChatWindow, TheDividerStaysWhileTheLinesUnderItAreMarkedSeen) {
  // The marker at 2 covers the first two of the four lines heard below, so the divider belongs at
  // n3, the first one not yet seen.
  f.link.answer("get_markers", Value{{"markers", {{"chat:air:0CQCQCQ", 2}}}});
  start();
  for (int i = 1; i <= 4; ++i) hear("K1ABC", "", "n" + std::to_string(i));
  run(0.5);
  settle(639, 500);
  f.ui.pick_chat(EVERYONE);
  settle(639, 500);
  std::string third = line("n3");
  EXPECT_EQ(log().divider, third);
  run(6);
  settle(639, 500);
  EXPECT_EQ(core().markers().seen.at(EVERYONE), 4);  // read as soon as it shows
  // The seen marker has moved from 2 to 4, yet the divider must not follow it while the thread
  // stays open, or it would vanish while the lines are being read.
  EXPECT_EQ(log().divider, third);
  // At this width the thread and the list take turns, so going back and picking the chat again
  // counts as a new opening, which places the divider afresh.
  f.ui.press("<");
  settle(639, 500);
  f.ui.pick_chat(EVERYONE);
  settle(639, 500);
  EXPECT_EQ(log().divider, "");  // opened again: nothing new
}

TEST_F(ChatWindow, MailOpensTheComposerWithTheStationOrUnaddressed) {
  // The fake refuses an address with a slash by throwing, as a station would for a callsign it
  // cannot mail. The window then has to open the composer without an address.
  f.link.action_with("compose_mail", [](const pellix::testing::Action& a) -> pellix::Done {
    if (!a.args[0].empty() && a.args[0].find('/') != std::string::npos)
      throw pellix::LinkError("not a callsign");
    return pellix::Done::yes();
  });
  start({{"started", {"W1AW", "EA8/DL1AB"}}});
  open("air:@W1AW", 1012, 600);
  f.ui.type("message", "a longer story");
  frame(1012, 600);
  f.ui.press("Mail");
  frame(1012, 600);
  EXPECT_EQ(f.link.last_action("compose_mail")->args,
            (std::vector<std::string>{"W1AW", "", "a longer story"}));
  open("air:@EA8/DL1AB", 1012, 600);
  f.ui.press("Mail");
  frame(1012, 600);
  // The words typed in the W1AW thread are still in the field here, and they must survive the
  // refused address; only the addressee is left empty.
  EXPECT_EQ(f.link.last_action("compose_mail")->args,
            (std::vector<std::string>{"", "", "a longer story"}));
  EXPECT_EQ(last_toast(), "EA8/DL1AB is not a callsign the mail can go to: fill in the address.");

  // The same for the button of a line that was never delivered, and the line menu's mail.
  ours("EA8/DL1AB", "gone", "gave_up");
  run(0.5);
  settle(1012, 600);
  // The next toast has the same words as the last one, so the old one is cleared to prove that the
  // button raises its own.
  f.ui.clear_toasts();
  f.ui.line_action(line("gone"));
  frame(1012, 600);
  EXPECT_EQ(f.link.last_action("compose_mail")->args, (std::vector<std::string>{"", "", "gone"}));
  EXPECT_EQ(last_toast(), "EA8/DL1AB is not a callsign the mail can go to: fill in the address.");
  f.ui.line_menu(line("gone"));
  frame(1012, 600);
  f.ui.choose("line", "Mail EA8/DL1AB...");
  frame(1012, 600);
  // Unlike the button, the menu's mail starts a new message: it carries no words from the line,
  // and here no address either.
  EXPECT_EQ(f.link.last_action("compose_mail")->args, (std::vector<std::string>{"", "", ""}));
}
