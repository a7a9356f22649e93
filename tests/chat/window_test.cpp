// The Chat window's layouts, the split with the strip and hiding, the list of chats with
// its rows, search and menus, and the question before archiving.
#include "layout.h"
#include "window_fixture.h"

using namespace chat_test;
using pellix::chat::ListPlace;
using pellix::chat::place_at;
using pellix::chat::row_key;
using pellix::chat::shares;

// Drives the Chat window from saved state, simulated traffic and recorded input, then reads back
// the drawn widgets and the core's state. Input set on the recording UI takes effect during the
// next draw, and what it changed is on screen one draw later, so checks of state come after one
// frame and checks of widgets usually after two, or after settle(). Window sizes pick the layout:
// 639 wide shows one page at a time, 640 and wider shows the list and the thread side by side. The
// split's arithmetic and the row keys are plain functions, checked without a window.
TEST_F(ChatWindow, ATooSmallWindowShowsOnlyTheHint) {
  start();
  frame(199, 500);
  ASSERT_EQ(f.ui.widgets().size(), 1u);
  EXPECT_EQ(f.ui.widgets()[0].kind, "hint");
  EXPECT_EQ(f.ui.widgets()[0].text, "Make this window larger to use it.");
  // Either side being short is enough: here the width would do but the height does not, the
  // reverse of 199 by 500 above.
  frame(300, 119);
  EXPECT_TRUE(f.ui.shows("Make this window larger to use it."));
  EXPECT_FALSE(f.ui.has("chat_list", {}));
  // At this size not even the hint is drawn, so the widget list is empty rather than holding one
  // entry.
  frame(30, 10);
  EXPECT_TRUE(f.ui.widgets().empty());
}

TEST_F(ChatWindow, NarrowShowsListOrThreadWideShowsBoth) {
  start();
  frame(639, 500);
  ASSERT_TRUE(list());
  EXPECT_EQ(list()->highlighted, "");  // no thread is open on the list page
  EXPECT_FALSE(f.ui.has("line_log", {}));
  f.ui.pick_chat("inet:#cq");
  frame(639, 500);
  frame(639, 500);
  EXPECT_FALSE(list());
  EXPECT_EQ(log().key, "log:inet:#cq");
  f.ui.press("<");
  frame(639, 500);
  frame(639, 500);
  EXPECT_TRUE(list());

  // One pixel wider and both parts are drawn. Going back to the list page did not close the
  // thread, so the wide layout highlights it again.
  frame(640, 500);
  ASSERT_TRUE(list());
  EXPECT_EQ(list()->highlighted, "inet:#cq");
  EXPECT_TRUE(f.ui.has("splitter", {}));
  EXPECT_EQ(log().key, "log:inet:#cq");
  // Everything 6 in from the edges.
  EXPECT_EQ(f.ui.at("splitter", {}).rect.x, 6);
  // The width loses the margin of 6 on both sides, 12 in all. The shares of the split are
  // therefore of the inside width, not of the window's.
  EXPECT_EQ(f.ui.at("splitter", {}).rect.w, 640 - 12);
}

TEST(ChatSplit, SharesOfAThousandWideInside) {
  auto s = shares(1000, 132.0f);
  EXPECT_FLOAT_EQ(s.narrow, 0.33f);
  EXPECT_FLOAT_EQ(s.widest, 0.7f);
  // The strip's share is its width over the inside width: 132 / 1000 = 0.132. The hiding mark is
  // three quarters of that, 0.099.
  EXPECT_FLOAT_EQ(*s.strip, 0.132f);
  EXPECT_FLOAT_EQ(s.hide, 0.099f);
  EXPECT_FLOAT_EQ(s.fit(0.9), 0.7f);
  EXPECT_FLOAT_EQ(s.fit(0.1), 0.33f);
  // A ratio that is not a number cannot be clamped by comparisons, so it becomes the default share
  // of 0.34.
  EXPECT_FLOAT_EQ(s.fit(std::nan("")), 0.34f);
  // With no share saved the strip takes its natural 0.132; a smaller one is raised to the hiding
  // mark, below which the strip would count as hidden.
  EXPECT_FLOAT_EQ(s.fit_strip(std::nullopt), 0.132f);
  EXPECT_FLOAT_EQ(s.fit_strip(0.01), 0.099f);
  // The three places follow from the two marks: below 0.099 nothing, from there up to 0.33 the
  // strip, and at exactly 0.33 already the whole list.
  EXPECT_EQ(place_at(s, 0.098f), ListPlace::none);
  EXPECT_EQ(place_at(s, 0.2f), ListPlace::strip);
  EXPECT_EQ(place_at(s, 0.33f), ListPlace::whole);
  // Without compact rows: no strip, and the mark is three quarters of the narrowest share.
  auto plain = shares(1000, std::nullopt);
  EXPECT_FLOAT_EQ(plain.hide, 0.2475f);
  EXPECT_EQ(place_at(plain, 0.3f), ListPlace::whole);
  // Three quarters of 132 / 20000 would be about 0.005, so a floor of 0.06 takes over.
  EXPECT_FLOAT_EQ(shares(20000, 132.0f).hide, 0.06f);  // clear of the splitter's own limit
  // The narrowest share grows as the window shrinks: 0.5 of 400 is 200, where 0.33 of 1000 is 330.
  EXPECT_FLOAT_EQ(shares(400, std::nullopt).narrow, 0.5f);
}

TEST_F(ChatWindow, ASavedRatioIsDrawnWithinTheBounds) {
  start({{"ratio", 0.9}});
  // 1012 less the two margins of 6 leaves 1000 inside, so the shares worked out for a thousand
  // apply to the frames of this size.
  frame(1012, 600);
  EXPECT_FLOAT_EQ(f.ui.at("splitter", {}).share, 0.7f);
  EXPECT_DOUBLE_EQ(core().state().ratio, 0.9);  // kept until the bar is let go
}

TEST_F(ChatWindow, LettingTheBarGoHidesNarrowsOrResizesTheList) {
  // One release of the bar: whether the client can draw compact rows, where the bar is let go, and
  // what the state must then hold. When the list is hidden or made a strip, ratio stays at its
  // default 0.34, so the whole list can come back at its former width.
  struct Case {
    bool compact_rows;
    float share;
    bool hidden, strip;
    double ratio;
  };
  const Case cases[] = {
      {true, 0.08f, true, false, 0.34},   // left of the hiding mark (0.099)
      {true, 0.2f, false, true, 0.34},    // between the mark and the narrowest share
      {true, 0.5f, false, false, 0.5},    // the whole list at that share
      {false, 0.2f, true, false, 0.34},   // without the strip the mark is at 0.2475
      {false, 0.3f, false, false, 0.33},  // and no strip is ever made
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.compact_rows << " " << c.share);
    app.reset();  // a new run on a fresh state
    // The runtime restarts after the window built on it is gone, and the saved state is cleared
    // before the next start, so that no case inherits the result of the one before.
    f.runtime.restart();
    f.runtime.set_saved(nullptr);
    f.ui.set_compact_rows(c.compact_rows);
    start();
    frame(1012, 600);
    f.ui.drag_split("split", c.share);
    frame(1012, 600);
    // During the drag the list's place follows the bar; nothing is decided yet.
    bool strip_now = f.ui.has("chat_list", Target("strip"));
    EXPECT_EQ(strip_now, c.strip);
    // list() finds the whole list alone, so it is null both for a strip and for a hidden list.
    EXPECT_EQ(list() != nullptr, !c.hidden && !c.strip);
    EXPECT_FALSE(core().state().list_hidden);
    f.ui.release_split("split");
    frame(1012, 600);
    const auto& s = core().state();
    EXPECT_EQ(s.list_hidden, c.hidden);
    EXPECT_EQ(s.list_compact, c.strip);
    EXPECT_NEAR(s.ratio, c.ratio, 1e-6);
    if (c.strip) {
      // The strip's share goes into a field of its own. Writing it to ratio would lose the width
      // of the whole list.
      EXPECT_NEAR(s.strip_ratio.value_or(0), c.share, 1e-6);
    }
    // The frame before took the release; this one is drawn from the new state, where a hidden list
    // leaves no bar to drag.
    frame(1012, 600);
    EXPECT_EQ(f.ui.has("splitter", {}), !c.hidden);
  }
}

TEST_F(ChatWindow, ASavedStripOnAClientWithoutCompactRowsDrawsTheWholeList) {
  f.ui.set_compact_rows(false);
  // The strip's saved 0.15 must not be used as the width of the whole list, which is drawn at the
  // default 0.34 instead.
  start({{"list_compact", true}, {"strip_ratio", 0.15}});
  frame(1012, 600);
  EXPECT_TRUE(list());
  EXPECT_FALSE(f.ui.has("chat_list", Target("strip")));
  EXPECT_FLOAT_EQ(f.ui.at("splitter", {}).share, 0.34f);
}

TEST_F(ChatWindow, TheListButtonStepsDownAndTheStripButtonsBringItBack) {
  start();
  hear("W1AW", "N0CALL", "to us");
  run(0.5);
  settle();
  EXPECT_EQ(f.ui.at(Target("list_button")).tooltip, "Narrow the list of chats to a strip");
  f.ui.press("list_button");
  settle();
  EXPECT_TRUE(core().state().list_compact);
  const Widget& strip = f.ui.at("chat_list", Target("strip"));
  EXPECT_TRUE(strip.compact);
  EXPECT_EQ(strip.chats[0].title, "Everyone");  // the icon stands for the link
  EXPECT_EQ(f.ui.at(Target("list_button")).tooltip, "Hide the list of chats");
  f.ui.press("list_button");
  settle();
  EXPECT_TRUE(core().state().list_hidden);
  // Traffic elsewhere shows on the button while the list is hidden.
  const Widget& show = f.ui.at(Target("list_button"));
  EXPECT_EQ(show.badge, 1);
  EXPECT_FALSE(show.badge_alert);
  EXPECT_EQ(show.tooltip, "Show the list of chats (1 unread)");
  // From hidden the button goes straight to the whole list and clears both flags, not back through
  // the strip.
  f.ui.press("list_button");
  settle();
  EXPECT_FALSE(core().state().list_hidden);
  EXPECT_FALSE(core().state().list_compact);
  EXPECT_TRUE(list());

  // A line of ours that did not get through counts too, and makes the badge an alert.
  open(PUBLIC_KEY);
  // The flag is set directly, which skips the button's steps and gets to the hidden list at once.
  core().state().list_hidden = true;
  ours("K9ZZZ", "73", "gave_up");
  run(0.5);
  settle();
  const Widget& alert = f.ui.at(Target("list_button"));
  EXPECT_TRUE(alert.badge_alert);
  // The badge adds both kinds: the line from W1AW, still unread, and the one to K9ZZZ that was
  // given up.
  EXPECT_EQ(alert.badge, 2);
  EXPECT_EQ(alert.tooltip, "Show the list of chats (1 unread, 1 not delivered)");
  core().state().list_hidden = false;

  core().state().list_compact = true;
  frame();
  // Pressed on the strip, this button also widens the list again, and the form for a new chat with
  // its callsign field is shown.
  f.ui.press("+");
  settle();
  EXPECT_FALSE(core().state().list_compact);
  EXPECT_TRUE(f.ui.shows("New chat"));
  EXPECT_TRUE(f.ui.has(Target("Callsign")));
}

TEST(ChatRows, KeysTheListCannotTakeAreHashed) {
  std::string key = MC + ":#" + std::string(130, 'a');
  std::string got = row_key(key);
  EXPECT_EQ(got.rfind("thread:", 0), 0u);
  // The parts are "thread:" (7), a hash of 8 characters, a colon and the key's length in three
  // digits. The hash ends at offset 15, which is where the next check cuts.
  EXPECT_EQ(got.size(), 7 + 8 + 1 + 3u);
  EXPECT_EQ(got.substr(15), ":147");
  EXPECT_EQ(row_key("air:@W1AW"), "air:@W1AW");
  // The result has to be the same on each call, as the list finds a row again by its key. A
  // control character or a byte that is not UTF-8 causes hashing too, however short the key.
  EXPECT_EQ(row_key("inet:#a\x01"), row_key("inet:#a\x01"));
  EXPECT_NE(row_key("inet:#a\x01"), "inet:#a\x01");
  EXPECT_NE(row_key(std::string("inet:#\xff")), std::string("inet:#\xff"));
}

TEST_F(ChatWindow, AHashedRowKeyOpensTheRightThread) {
  // A saved room of 130 characters makes a thread key the list cannot take as it is.
  std::string room(130, 'q');
  start({{"rooms", {"cq", room}}});
  run(0.5);
  settle(639, 500);
  std::string key = "inet:#" + room;
  std::string rk = row_key(key);
  // Guards the test itself: were the key left as it is, the rest would pass without touching the
  // hashing.
  ASSERT_NE(rk, key);
  f.ui.pick_chat(rk);
  settle(639, 500);
  // The state keeps the real thread key; the hashed form is used for the widgets' keys, the log's
  // included.
  EXPECT_EQ(core().state().open, key);
  EXPECT_EQ(log().key, "log:" + rk);
}

TEST_F(ChatWindow, RowsSectionsAndTheArchivedRowCountOnlyWhatTheSearchFinds) {
  start({{"archived", {{"air:@K1ABC", 0}, {"air:@W2XYZ", 0}}}, {"started", {"K1ABC", "W2XYZ"}}});
  hear("G4KLM", "N0CALL", "to us");
  run(0.5);
  settle();
  const auto& rows = list()->chats;
  ASSERT_GE(rows.size(), 4u);
  EXPECT_EQ(rows[0].section, "Rooms");
  EXPECT_EQ(rows[0].title, "Radio \xc2\xb7 Everyone");
  // A section's name stands on the first row of its run, and the rows after it leave the field
  // empty.
  EXPECT_EQ(rows[1].section, "");
  auto direct = std::find_if(rows.begin(), rows.end(),
                             [](const pellix::ChatRow& r) { return r.key == "air:@G4KLM"; });
  ASSERT_NE(direct, rows.end());
  EXPECT_EQ(direct->section, "Conversations");
  EXPECT_EQ(direct->preview, "G4KLM: to us");
  EXPECT_EQ(direct->unread, 1);
  const pellix::ChatRow& archived = rows.back();
  EXPECT_EQ(archived.key, "archived:");
  EXPECT_EQ(archived.title, "Show archived chats (2)");
  EXPECT_EQ(archived.preview, "Right-click one to unarchive it.");
  EXPECT_EQ(archived.section, "Archived");
  EXPECT_TRUE(archived.muted);

  f.ui.type("Search chats", "k1a");
  frame();
  frame();
  // The search finds K1ABC but not W2XYZ, so the count drops from 2 to 1.
  EXPECT_EQ(list()->chats.back().title, "Show archived chats (1)");
  // This key names the row that folds the archived chats in and out, not a thread, so picking it
  // opens nothing but the rows below it.
  f.ui.pick_chat("archived:");
  frame();
  frame();
  const auto& open = list()->chats;
  EXPECT_EQ(open[open.size() - 2].title, "Hide archived chats (1)");
  EXPECT_EQ(open.back().key, "air:@K1ABC");
  EXPECT_EQ(open.back().section, "Conversations");  // a run starts again after the row
  EXPECT_TRUE(open.back().muted);
}

TEST_F(ChatWindow, TheMenuOfAChatOffersWhatFitsIt) {
  start({{"archived", {{"air:@K1ABC", 0}, {"air:@G4KLM", 1}}}, {"started", {"K1ABC"}}});
  hear("G4KLM", "N0CALL", "back again");
  hear("W1AW", "N0CALL", "hello");
  run(0.5);
  settle();
  // Archived chats have no rows until they are unfolded, and the last case needs one to click on.
  f.ui.pick_chat("archived:");
  settle();
  struct Case {
    std::string row;
    std::vector<std::string> items;
  } cases[] = {
      {"inet:#cq", {"Mark as read", "Leave this room"}},
      {EVERYONE, {"Mark as read"}},
      {"air:@W1AW", {"Mark as read", "Archive this chat"}},
      // Archived with no lines: removed, not unarchived.
      {"air:@K1ABC", {"Mark as read", "Remove this chat"}},
  };
  for (const Case& c : cases) {
    f.ui.right_click_chat(c.row);
    frame();
    EXPECT_EQ(menu_items(), c.items) << c.row;
    EXPECT_TRUE(f.ui.menu_is_open("line"));
    f.ui.dismiss_menu("line");
    frame();
  }
  f.ui.right_click_chat("air:@W1AW");
  frame();
  f.ui.choose("line", "Mark as read");
  frame();
  // Marking as read moves the chat's seen marker up to the thread's newest id.
  EXPECT_EQ(core().markers().seen.at("air:@W1AW"), thread("air:@W1AW")->top_id);
  f.ui.right_click_chat("air:@K1ABC");
  frame();
  f.ui.choose("line", "Remove this chat");
  settle();
  // A chat with no lines exists through its entry in started, so removing it takes that entry away
  // and the thread goes with it.
  EXPECT_TRUE(core().state().started.empty());
  EXPECT_FALSE(thread("air:@K1ABC"));
}

TEST_F(ChatWindow, ArchivingAChatWithLinesStillSendingAsksFirst) {
  start();
  ours("W1AW", "one", "queued");
  // A line waiting to be retried counts as still being sent, just as a queued one does, which
  // gives the 2 in the question.
  ours("W1AW", "two", "retry", {{"tries", 2}});
  run(0.5);
  open("air:@W1AW");
  f.ui.right_click_chat("air:@W1AW");
  frame();
  f.ui.choose("line", "Archive this chat");
  frame();
  frame();
  const Widget& modal = f.ui.at("modal", Target("Archive this chat?"));
  EXPECT_LE(modal.rect.w, 440);
  EXPECT_TRUE(f.ui.shows(
      "2 messages to W1AW are still being sent. Archiving the chat hides them; the station goes "
      "on sending, and a reply from W1AW brings the chat back."));
  // Nothing is archived while the question is open, nor after Cancel.
  EXPECT_TRUE(core().state().archived.empty());
  f.ui.press("Cancel");
  frame();
  frame();
  EXPECT_FALSE(f.ui.has("modal", Target("Archive this chat?")));
  EXPECT_TRUE(core().state().archived.empty());

  f.ui.right_click_chat("air:@W1AW");
  frame();
  f.ui.choose("line", "Archive this chat");
  frame();
  f.ui.press("Archive anyway");
  frame();
  EXPECT_TRUE(core().state().archived.count("air:@W1AW"));
  EXPECT_EQ(core().state().open, EVERYONE);  // it was the open thread
  // The archived chat is in the saved record after the same frame, so it would survive a restart.
  EXPECT_EQ(f.runtime.saved()["archived"].count("air:@W1AW"), 1u);
}

TEST_F(ChatWindow, ArchivingAQuietChatIsAtOnceAndANewerLineBringsItBack) {
  start();
  hear("W1AW", "N0CALL", "hi");
  run(0.5);
  settle(639, 500);
  f.ui.pick_chat("air:@W1AW");
  settle(639, 500);
  // archive_now skips the menu and its question. In a narrow window the page must also turn back
  // to the list, since the thread on show is the one that went.
  core().archive_now("air:@W1AW");
  settle(639, 500);
  EXPECT_EQ(core().state().open, EVERYONE);
  EXPECT_EQ(core().view().page, "list");
  ASSERT_TRUE(list());
  EXPECT_EQ(list()->chats.back().title, "Show archived chats (1)");
  // The clock moves on so that the second line is later than the archiving.
  f.advance(1);
  hear("W1AW", "N0CALL", "again");
  run(0.5);
  settle(639, 500);
  EXPECT_TRUE(core().state().archived.empty());
  // With nothing archived any more, the row that counts archived chats is gone as well.
  EXPECT_NE(list()->chats.back().key, "archived:");
}
