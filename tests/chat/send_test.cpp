// What makes something go out: sending on each link, adding a MeshCore channel, the menu
// of a line, favorites, and the "+ New" form.
#include "window_fixture.h"

using namespace chat_test;

namespace {

// The key of a hashtag channel follows from its name, "#" included, so the test can compute it
// without asking the board.
std::string emcomm_key() { return MC + ":#" + threads::hashtag_secret("#emcomm"); }

}  // namespace

TEST_F(ChatWindow, SendingGoesOutOnTheThreadsOwnLink) {
  f.link.answer("get_status", Value{{"posture", "multi"}, {"callsign", "N0CALL"}});
  // W1AW is given as a chat already started, so its thread can be opened before anything was
  // heard.
  start({{"started", {"W1AW"}}});
  // Each case pairs a thread with the one request it must cause. On-air text goes through the
  // send_chat action, the other links through a station command with its own way of naming the
  // receiver.
  struct Case {
    std::string thread;
    std::string cmd;  // a station command, or "" for send_chat
    Value params;
  } cases[] = {
      {"air:@W1AW", "", {}},
      {"inet:#cq", "chat_post", {{"channel", "cq"}, {"text", "hello"}}},
      {"seat", "send_station_chat", {{"text", "hello"}}},
      {CONTACT, "send_meshcore_text", {{"text", "hello"}, {"contact", "00ff00ff00ff"}}},
      {PUBLIC_KEY,
       "send_meshcore_text",
       {{"text", "hello"}, {"channel", std::string(threads::kPublicSecret)}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.thread);
    open(c.thread);
    // Two cases share send_meshcore_text, so the count is compared with its value before this send
    // and not with a fixed number.
    int before = c.cmd.empty() ? 0 : f.link.count(c.cmd);
    // The last argument submits the line as well, as pressing Enter would.
    f.ui.type("message", "hello", true);
    frame();
    if (c.cmd.empty()) {
      const auto* sent = f.link.last_action("send_chat");
      ASSERT_TRUE(sent);
      EXPECT_EQ(sent->args, (std::vector<std::string>{"W1AW", "hello"}));
      // A private on-air message also offers the contact for the log.
      EXPECT_EQ(f.link.last_action("offer_contact_log")->args[0], "W1AW");
    } else {
      ASSERT_EQ(f.link.count(c.cmd), before + 1);
      EXPECT_EQ(f.link.last_params(c.cmd), c.params);
    }
    // The input is emptied as soon as the send is taken, without waiting for the answer.
    EXPECT_EQ(core().view().typed, "");
  }
  // A MeshCore send reads the MeshCore lines again when its answer comes.
  int reads = f.link.count("get_meshcore_messages");
  run(0.5);
  EXPECT_GT(f.link.count("get_meshcore_messages"), reads);
}

TEST_F(ChatWindow, TheRoomToEveryoneSendsToTheChosenStationThenBackToEveryone) {
  start();
  hear("K1ABC", "", "cq");
  run(0.5);
  settle();
  // Clicking a line in the common room makes its sender the receiver of the next message.
  f.ui.click_line(line("cq"));
  settle();
  f.ui.type("message", "you are 59");
  frame();
  f.ui.press("Send to K1ABC");
  settle();
  EXPECT_EQ(f.link.last_action("send_chat")->args,
            (std::vector<std::string>{"K1ABC", "you are 59"}));
  EXPECT_EQ(f.link.last_action("offer_contact_log")->args[0], "K1ABC");
  EXPECT_EQ(core().view().typed, "");
  // The choice holds for one message only. If it stayed, the next line meant for everyone would go
  // to K1ABC.
  EXPECT_EQ(f.ui.at("dropdown", Target("to")).text, "Everyone");
  f.ui.type("message", "cq cq", true);
  frame();
  // Text to everyone goes out under this fixed address instead of a callsign.
  EXPECT_EQ(f.link.last_action("send_chat")->args, (std::vector<std::string>{"0CQCQCQ", "cq cq"}));
  EXPECT_EQ(f.link.actions("offer_contact_log").size(), 1u);  // not for a room
}

TEST_F(ChatWindow, ARefusedOrFailedSendKeepsOrRestoresTheText) {
  // This one is turned down while sending, so the text never leaves the input.
  f.link.refuse_once("chat_post", "offline", "the link is down");
  // The action fails with an empty reason, which makes the window use its own wording further
  // down.
  f.link.action_result("send_chat", pellix::Done::no(""));
  start();
  open("inet:#cq");
  f.ui.type("message", "first", true);
  frame();
  EXPECT_EQ(last_toast(), "Not sent: the link is down");
  EXPECT_EQ(f.ui.toasts().size(), 1u);  // said once, not again by the reply
  EXPECT_EQ(f.ui.toasts().back().tone, "error");
  EXPECT_EQ(core().view().typed, "first");
  // Taken, then answered with an error: back in the line only while it is empty.
  f.link.fail_once("chat_post", "room is closed", 1);
  // Two failures are prepared, one for each of the two submits that follow.
  f.link.fail_once("chat_post", "room is closed", 1);
  f.ui.submit("message");
  frame();
  // The command was taken, so the line is empty until the error arrives.
  EXPECT_EQ(core().view().typed, "");
  run(1.5);
  EXPECT_EQ(last_toast(), "Not sent: room is closed");
  EXPECT_EQ(core().view().typed, "first");
  f.ui.submit("message");
  frame();
  // Typed before the second error comes. Restoring "first" now would overwrite it, so the new text
  // has to win.
  f.ui.type("message", "something new");
  frame();
  run(1.5);
  EXPECT_EQ(core().view().typed, "something new");

  open(EVERYONE);
  f.ui.type("message", "on air", true);
  frame();
  EXPECT_EQ(last_toast(), "Not sent: the station refused it");
  EXPECT_EQ(core().view().typed, "on air");
}

TEST_F(ChatWindow, ASlotSendChecksTheSlotFirst) {
  start();
  std::string club = MC + ":#s2";  // a private channel whose key Chat never learned
  open(club);
  int reads = f.link.count("get_meshcore_status");
  f.ui.type("message", "meet at 7", true);
  frame();
  run(0.5);
  // The thread knows only a slot number, and a slot can be given to another channel at any time.
  // So the board is read once more before the text goes out.
  EXPECT_EQ(f.link.count("get_meshcore_status"), reads + 1);
  ASSERT_EQ(f.link.count("send_meshcore_text"), 1);
  // Without a known key, the slot number itself is sent as the channel, as a string.
  EXPECT_EQ(f.link.last_params("send_meshcore_text"),
            (Value{{"text", "meet at 7"}, {"channel", "2"}}));

  // Someone put another channel in the slot meanwhile: nothing goes out.
  Value moved = mc_status();
  moved["channels"][2]["name"] = "Hikers";
  // Only one status read sees the changed slot, and the check before the send is the one meant to
  // get it.
  f.link.answer_once("get_meshcore_status", moved);
  f.ui.type("message", "and at 8", true);
  frame();
  run(0.5);
  EXPECT_EQ(last_toast(), "Not sent: the MeshCore radio's slot 2 now holds \"Hikers\", not Club.");
  EXPECT_EQ(f.ui.toasts().back().tone, "error");
  // Still the one message from before: the second was held back, and its text stays in the input.
  EXPECT_EQ(f.link.count("send_meshcore_text"), 1);
  EXPECT_EQ(core().view().typed, "and at 8");
}

TEST_F(ChatWindow, AddingAChannelFromNew) {
  // The station gives the request a numeric id. Chat keeps it as text, so 41 here becomes "41"
  // below.
  f.link.answer("set_meshcore_channel", Value{{"id", 41}});
  start();
  core().view().adding_new = true;
  settle();
  EXPECT_TRUE(f.ui.shows("Channels on the radio Base:"));
  // Looked up inside its slot row, because the test must also prove that each name stands beside
  // the right slot.
  EXPECT_TRUE(f.ui.has("button", Target("Public").in("slot:0")));
  EXPECT_TRUE(f.ui.has("button", Target("Club").in("slot:2")));
  EXPECT_FALSE(f.ui.has("button", Target("#pellixdata")));

  // Refusals that send nothing.
  struct Refusal {
    const char* typed;
    const char* toast;
  } refusals[] = {
      {"#PellixData",
       "#pellixdata carries Pellix's own data between stations; it is not a chat channel."},
      {"two words", "A channel name has no spaces."},
  };
  // Taken before the refusals and the channel that is already there, to show that none of them
  // costs a read of the board.
  int reads = f.link.count("get_meshcore_status");
  for (const Refusal& r : refusals) {
    f.ui.type("#channel", r.typed, true);
    frame();
    EXPECT_EQ(last_toast(), r.toast);
    EXPECT_EQ(f.ui.toasts().back().tone, "warn");
  }
  f.ui.type("#channel", "emcomm", true);  // already on the board: opens it
  frame();
  EXPECT_EQ(core().state().open, emcomm_key());
  EXPECT_EQ(f.link.count("get_meshcore_status"), reads);

  core().view().adding_new = true;
  frame();
  // Typed without "#", which is put in front before the name is used.
  f.ui.type("#channel", "hikers");
  frame();
  f.ui.press("Add channel");
  frame();
  ASSERT_TRUE(core().adding());
  EXPECT_EQ(core().adding()->name, "#hikers");
  frame();
  // The button is off during an add, because only one channel can be added at a time.
  EXPECT_FALSE(f.ui.at("button", Target("Adding...").in("new:mc")).enabled);
  EXPECT_TRUE(f.ui.shows("Adding #hikers to the MeshCore radio..."));
  EXPECT_TRUE(core().open_mc_channel("#emcomm"));  // what the board has still opens
  core().view().adding_new = true;
  // A channel the board does not have would need a second add, so it is refused until the first
  // one has ended.
  EXPECT_FALSE(core().open_mc_channel("#other"));
  EXPECT_EQ(last_toast(), "Still adding #hikers to the MeshCore radio: a moment.");
  run(0.5);
  // The slot comes from a fresh read of the board.
  ASSERT_EQ(f.link.count("set_meshcore_channel"), 1);
  // Slot 4 is the first free one in that read. A slot chosen from older facts might have been
  // taken since.
  EXPECT_EQ(f.link.last_params("set_meshcore_channel"), (Value{{"slot", 4}, {"name", "#hikers"}}));
  EXPECT_EQ(core().adding()->id, "41");

  // The board says yes; the facts read again list the channel, and it opens.
  Value added = mc_status();
  // The new channel must be in the board's list before its thread can open; the yes alone does not
  // open it.
  added["channels"].push_back({{"slot", 4}, {"name", "#hikers"}});
  f.link.answer("get_meshcore_status", added);
  // The event carries the id as a number and is still matched with the stored text.
  f.link.emit("meshcore_request", {{"id", 41}, {"ok", true}});
  EXPECT_EQ(last_toast(), "#hikers is added to the MeshCore radio.");
  EXPECT_EQ(f.ui.toasts().back().tone, "ok");
  run(3.5);
  settle();
  EXPECT_EQ(core().state().open, MC + ":#" + threads::hashtag_secret("#hikers"));
  EXPECT_FALSE(core().adding());
  // Runs past the time limit of an add. A finished add must not report a missing answer
  // afterwards.
  run(20);
  EXPECT_EQ(last_toast(), "#hikers is added to the MeshCore radio.");  // nothing more
}

TEST_F(ChatWindow, AChannelTheBoardRefusesOrNeverAnswers) {
  // This time the id is a string; both forms have to work.
  f.link.answer("set_meshcore_channel", Value{{"id", "r7"}});
  start();
  struct Case {
    Value event;
    std::string toast;
  } cases[] = {
      {{{"id", "r7"}, {"ok", false}, {"reason", "slot locked"}},
       "The MeshCore radio did not add #one: slot locked"},
      {{{"id", "r7"}, {"ok", false}}, "The MeshCore radio did not add #one: no reason given"},
  };
  for (const Case& c : cases) {
    ASSERT_TRUE(core().open_mc_channel("#one"));
    run(0.5);
    // Results of other requests come by the same event, so one with a foreign id must leave the
    // add running.
    f.link.emit("meshcore_request", {{"id", "other"}, {"ok", false}});  // not ours
    ASSERT_TRUE(core().adding());
    f.link.emit("meshcore_request", c.event);
    EXPECT_EQ(last_toast(), c.toast);
    EXPECT_EQ(f.ui.toasts().back().tone, "error");
    EXPECT_FALSE(core().adding());
    // The add and the room waiting for it end together, so the next round can ask for the same
    // channel again.
    EXPECT_FALSE(core().upkeep().waiting_room);
  }
  ASSERT_TRUE(core().open_mc_channel("#one"));
  // The limit lies between this point and one second later: at 19.5 s the add still waits, at 20.5
  // s it has been given up.
  run(19.5);
  EXPECT_TRUE(core().adding());
  run(1);
  EXPECT_EQ(last_toast(),
            "#one is not on the MeshCore radio yet: the radio did not answer. See the MeshCore "
            "Manager.");
  EXPECT_FALSE(core().adding());

  // A board without a free slot.
  Value full = mc_status();
  // The earlier test found slot 4 to be the first free one. With four channels at most, the slots
  // end at 3 and none is left.
  full["max_channels"] = 4;
  f.link.answer("get_meshcore_status", full);
  // Returns true although it cannot succeed, because the lack of a slot shows only after the board
  // has been read. The refusal comes as a toast.
  ASSERT_TRUE(core().open_mc_channel("#two"));
  run(0.5);
  EXPECT_EQ(last_toast(),
            "The MeshCore radio has no free channel slot. Remove a channel in the MeshCore "
            "Manager first.");
  EXPECT_FALSE(core().adding());
}

TEST_F(ChatWindow, TheMenuOfALineOffersWhatFitsIt) {
  f.link.set_friend("K1ABC", true);
  start();
  hear("K1ABC", "", "cq");
  ours("", "qrz?", "queued", {{"id", 0}});
  run(0.5);
  settle();
  // The two entries about selected text depend on this selection; a menu opened without one lacks
  // them.
  f.ui.select_text("cq");
  f.ui.line_menu(line("cq"));
  frame();
  // The whole list is compared, so the order of the entries is checked too. K1ABC is a friend
  // here, which is why the menu offers to show it in friends.
  EXPECT_EQ(
      menu_items(),
      (std::vector<std::string>{
          "Message K1ABC privately", "Reply quoting this message", "Open K1ABC's station card",
          "Show K1ABC on the map", "Mail K1ABC...", "Show K1ABC in friends", "Copy this message",
          "Share this message via mail...", "Add to favorites", "Mute K1ABC (hide its messages)",
          "Copy selected text", "Share selected text via mail...", "Select all"}));
  // Quoting puts the sender and the text into the input and also makes the sender the receiver, so
  // the answer does not go to everyone.
  f.ui.choose("line", "Reply quoting this message");
  settle();
  EXPECT_EQ(core().view().typed, "Re K1ABC \"cq\": ");
  EXPECT_EQ(f.ui.at("dropdown", Target("to")).text, "K1ABC");
  EXPECT_TRUE(f.ui.at("input", Target("message")).active);  // the reply is typed on at once

  // Our own line still being sent: Stop sending only on a client that has it.
  ours("W1AW", "are you there", "queued");
  run(0.5);
  open("air:@W1AW");
  f.ui.line_menu(line("are you there"));
  frame();
  std::vector<std::string> items = menu_items();
  // In a private chat the entry names the other station, not us, though the line is our own.
  EXPECT_EQ(items.front(), "Reply to W1AW");
  EXPECT_NE(std::find(items.begin(), items.end(), "Stop sending"), items.end());
  EXPECT_NE(std::find(items.begin(), items.end(), "Show in Waiting to send"), items.end());
  EXPECT_EQ(std::find(items.begin(), items.end(), "Reply quoting this message"), items.end());
  // An empty reason again, so the toast has to fall back on the window's own words.
  f.link.action_result("stop_message", pellix::Done::no(""));
  f.ui.choose("line", "Stop sending");
  frame();
  EXPECT_EQ(f.link.last_action("stop_message")->args[1], "W1AW");
  EXPECT_EQ(last_toast(), "Not stopped: the station refused it");
  // The same line gets a shorter menu when the client cannot stop messages.
  f.link.set_has_stop_message(false);
  f.ui.line_menu(line("are you there"));
  frame();
  items = menu_items();
  EXPECT_EQ(std::find(items.begin(), items.end(), "Stop sending"), items.end());
}

TEST_F(ChatWindow, MenusOfInternetMeshCoreAndEndedLines) {
  // Takes the entries for sharing by mail out of the menus below.
  f.ui.set_can_share(false);
  start();
  f.link.emit("inet_chat",
              {{"what", "chat_rows"},
               {"channel", "cq"},
               {"ok", true},
               {"rows", {{{"seq", 1}, {"from", "K1ABC"}, {"ts_ms", 0}, {"text", "via net"}}}}});
  mc_line("Bob", "on the mesh");
  ours("W1AW", "lost one", "gave_up");
  run(0.5);
  open("inet:#cq");
  f.ui.line_menu(line("via net"));
  frame();
  EXPECT_EQ(menu_items()[0], "Message K1ABC on air");
  f.ui.choose("line", "Copy this message");
  frame();
  EXPECT_EQ(f.ui.copied().back(), "--:-- <K1ABC> via net");  // a line without a time

  open(PUBLIC_KEY);
  f.ui.line_menu(line("on the mesh"));
  frame();
  // Bob is a name on the mesh and not a callsign, so the entries that need a station, such as
  // mail, map or a private message, are left out.
  EXPECT_EQ(menu_items(),
            (std::vector<std::string>{"Reply quoting this message", "Copy this message",
                                      "Add to favorites", "Select all"}));
  f.ui.dismiss_menu("line");
  frame();
  // A click beside the lines has no message to act on, so only the entry for the whole log
  // remains.
  f.ui.log_menu_empty();
  frame();
  EXPECT_EQ(menu_items(), (std::vector<std::string>{"Select all"}));
  f.ui.choose("line", "Select all");
  frame();
  frame();
  EXPECT_TRUE(log().select_all);

  open("air:@W1AW");
  f.ui.line_menu(line("lost one"));
  frame();
  std::vector<std::string> items = menu_items();
  // Sending again and sending as mail are offered because the station has given this line up.
  EXPECT_NE(std::find(items.begin(), items.end(), "Send again"), items.end());
  EXPECT_NE(std::find(items.begin(), items.end(), "Send as mail"), items.end());
  f.ui.choose("line", "Send again");
  frame();
  // The text and the receiver both come from the old line; nothing has to be typed.
  EXPECT_EQ(f.link.last_action("send_chat")->args, (std::vector<std::string>{"W1AW", "lost one"}));
}

TEST_F(ChatWindow, FavoritesStopAtTwoHundred) {
  Value fav = Value::object();
  // Fills the favorites to exactly the limit, so the next star is the first one too many.
  for (int i = 0; i < 200; ++i)
    fav["f" + std::to_string(i)] = {{"text", "t"}, {"link", "air"}, {"thread", EVERYONE}};
  start({{"fav", fav}});
  hear("K1ABC", "", "one more");
  run(0.5);
  settle();
  f.ui.star_line(line("one more"));
  frame();
  EXPECT_EQ(last_toast(), "200 favorites at most: remove one first.");
  EXPECT_EQ(core().state().fav.size(), 200u);
  // Frees one place directly in the state: 199 and the new star make 200 again.
  core().state().fav.erase("f0");
  f.ui.star_line(line("one more"));
  frame();
  EXPECT_EQ(core().state().fav.size(), 200u);
  // The saved copy has to follow the state, or the new star would be lost at the next start.
  EXPECT_EQ(f.runtime.saved()["fav"].size(), 200u);
  // The star is a switch: on a line that already has one it removes it, and this works at the
  // limit too.
  f.ui.star_line(line("one more"));  // and off again
  frame();
  EXPECT_EQ(core().state().fav.size(), 199u);
}

TEST_F(ChatWindow, TheNewChatFormStartsChatsAndRefusesWhatCannotBe) {
  start();
  f.ui.press("+ New");
  settle();
  EXPECT_TRUE(f.ui.shows("New chat"));
  EXPECT_EQ(f.ui.at("button", Target("Close")).tooltip, "Back to the list of chats");
  EXPECT_TRUE(
      f.ui.shows("Everyone on the air is always at the top of the list: Radio \xc2\xb7 Everyone."));
  EXPECT_EQ(f.ui.at("input", Target("Callsign")).max_bytes, 9u);
  EXPECT_EQ(f.ui.at("input", Target("Room name, like cq")).max_bytes, 33u);
  EXPECT_EQ(f.ui.at("input", Target("#channel")).max_bytes, 31u);
  EXPECT_TRUE(f.ui.shows("A contact, by direct message:"));
  EXPECT_TRUE(f.ui.at("input", Target("Callsign")).active);  // typed into at once

  // Two letters without a digit fail both parts of the rule. The text stays in the field so that
  // it can be corrected.
  f.ui.type("Callsign", "AB", true);
  frame();
  EXPECT_EQ(last_toast(),
            "That does not look like a callsign (letters and a digit, at least 3 characters).");
  EXPECT_EQ(f.ui.at("input", Target("Callsign")).text, "AB");
  // Small letters are accepted, and the thread is opened under the callsign in capitals.
  f.ui.type("Callsign", "w1aw");
  frame();
  // The MeshCore part has a Message button as well, so the button is looked up within its own part
  // of the form.
  f.ui.press(Target("Message").in("new:air"));
  settle();
  EXPECT_EQ(core().state().open, "air:@W1AW");
  EXPECT_FALSE(core().view().adding_new);

  f.ui.press("+ New");
  frame();
  // Accepted with its "#" and in capitals; the thread key has one "#" and small letters.
  f.ui.type("Room name, like cq", "#QRP", true);
  settle();
  EXPECT_EQ(core().state().open, "inet:#qrp");
  f.ui.press("+ New");
  frame();
  f.ui.press(Target("Message").in("new:mc"));
  settle();
  EXPECT_EQ(core().state().open, CONTACT);
  EXPECT_TRUE(f.ui.shows("MeshCore \xc2\xb7 Alice"));
}

TEST_F(ChatWindow, NewShowsALinkThatIsDownWithItsFixAndNoField) {
  Value down = mc_status();
  // The radio is there but not connected, and the text in error becomes the reason shown in the
  // form.
  down["connected"] = false;
  down["error"] = "port busy";
  f.link.answer("get_meshcore_status", down);
  // Not registered and no reason given, which is the case where the user can do something about it
  // by registering.
  f.link.answer("get_mailserver_status", Value{{"registered", false}});
  start();
  f.ui.press("+ New");
  settle();
  // The on-air part does not depend on the other two links, so its field remains.
  EXPECT_TRUE(f.ui.has("input", Target("Callsign")));
  EXPECT_FALSE(f.ui.has("input", Target("Room name, like cq")));
  EXPECT_FALSE(f.ui.has("input", Target("#channel")));
  EXPECT_TRUE(f.ui.shows("Internet chat needs this station registered with the mailserver."));
  EXPECT_TRUE(f.ui.shows("The MeshCore radio is not connected: port busy."));
  EXPECT_EQ(f.ui.at("label", Target::nth("label", 2)).tone, "muted");  // the link's name
  // Each closed link offers the way to its own remedy: the manager applet here, the mailbox page
  // for the internet rooms below.
  f.ui.press(Target("MeshCore Manager").in("new:mc"));
  frame();
  ASSERT_TRUE(f.link.last_action("open_applet"));
  EXPECT_EQ(f.link.last_action("open_applet")->args[0], "meshcore");
  f.ui.press(Target("Register").in("new:inet"));
  frame();
  EXPECT_EQ(f.link.last_action("navigate")->args[0], "mailbox");
}

// Away from an IRC server the room says why, and offers no mailserver to register with.
TEST_F(ChatWindow, AnInternetRoomAwayFromItsIrcServerSaysWhy) {
  // The reason makes the difference. With registered false alone the window asks for a
  // registration; with a reason beside it the window passes that on and says that the station
  // reconnects by itself.
  f.link.answer("get_mailserver_status",
                Value{{"registered", false}, {"reason", "the server closed the connection"}});
  start();
  open("inet:#cq");
  EXPECT_TRUE(
      f.ui.shows("The internet rooms' server is not connected (the server closed the "
                 "connection); the station connects again by itself."));
  EXPECT_FALSE(f.ui.shows("Internet chat needs this station registered with the mailserver."));
  // Registering would not bring this server back, so the button must not appear.
  EXPECT_FALSE(f.ui.has("button", Target("Register")));
}
