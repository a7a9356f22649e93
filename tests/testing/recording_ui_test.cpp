/*
 * Runs drawing code against a recorder in place of a screen. Actions such as press() or type() are
 * queued first, then frame() runs the draw callback, and the matching widget call returns the
 * outcome to that callback. An action that matches no widget, or more than one, makes frame()
 * throw, so a wrong name in a test cannot pass unnoticed. Actions last for one frame, while
 * keyboard focus, open lists and selections carry over to the next. The widgets drawn stay
 * available for checks on text, place and state.
 */
#include "pellix/testing/recording_ui.h"

#include <gtest/gtest.h>

#include "pellix/testing/fake_link.h"

using namespace pellix;
using namespace pellix::testing;

namespace {

TEST(RecordingUi, KeyBeatsLabelAndScopesKeepRowsApart) {
  RecordingUi ui;
  int removed = -1;
  bool saved = false;
  auto draw = [&] {
    for (int row = 0; row < 3; ++row) {
      ui.push_scope("row:" + std::to_string(row));
      // The three buttons share a label, so the pushed scope is what tells them apart.
      if (ui.button({0, 30.0f * row, 80, 24}, "Remove", {})) removed = row;
      ui.pop_scope();
    }
    if (ui.button({0, 100, 80, 24}, "Save", {.key = "save-key"})) saved = true;
  };
  ui.frame(400, 300, draw);

  ui.press(Target("Remove").in("row:1"));
  ui.frame(400, 300, draw);
  EXPECT_EQ(removed, 1);

  ui.press("Remove");  // three buttons answer to it
  EXPECT_THROW(ui.frame(400, 300, draw), std::logic_error);

  ui.press("Save");  // a keyed widget is known by its key only
  EXPECT_THROW(ui.frame(400, 300, draw), std::logic_error);
  EXPECT_FALSE(saved);
  // Asking for the label outright reaches a keyed widget, which the bare name above did not.
  ui.press(Target::label("Save"));
  ui.frame(400, 300, draw);
  EXPECT_TRUE(saved);

  EXPECT_EQ(ui.at("button", Target("Remove").in("row:2")).rect.y, 60);
}

TEST(RecordingUi, ActionsNameTheNextFrameAndMissesAreLoud) {
  RecordingUi ui;
  bool pressed = false;
  // Assigned on every frame, so it tells about the latest frame only.
  auto draw = [&] { pressed = ui.button({0, 0, 50, 24}, "Go", {.enabled = false}); };
  ui.press("Go");
  ui.frame(400, 300, draw);
  EXPECT_FALSE(pressed);  // disabled: spent, nothing happens
  // Shows that the press did find the button, although the button returned false.
  EXPECT_TRUE(ui.at("Go").acted);

  ui.press("Stop");
  EXPECT_THROW(ui.frame(400, 300, draw), std::logic_error);
  ui.frame(400, 300, draw);  // the failed action is gone
}

TEST(RecordingUi, PressMarkIsSetWhileThePressIsHandled) {
  RecordingUi ui;
  FakeLink link;
  link.watch_press(&ui.press_mark());
  auto draw = [&] {
    // Drawn ahead of the pressed button, so it must go out unmarked: the mark is raised at the
    // button and not at the start of the frame.
    link.request("before", {}, nullptr);
    if (ui.button({0, 0, 50, 24}, "Tune", {})) link.request("set_rig_freq", {}, nullptr);
  };
  ui.press("Tune");
  ui.frame(400, 300, draw);
  EXPECT_FALSE(link.last("before")->pressed);
  EXPECT_TRUE(link.last("set_rig_freq")->pressed);
  EXPECT_FALSE(ui.press_mark().set);  // cleared when the frame ends
  link.request("later", {}, nullptr);
  EXPECT_FALSE(link.last("later")->pressed);
}

TEST(RecordingUi, FieldsFilterTypedTextAndSubmit) {
  RecordingUi ui;
  std::string call, freq;
  InputResult r1, r2;
  auto draw = [&] {
    // The field edits the string in place. It has no key, so its placeholder is the name that
    // type() finds it by.
    r1 = ui.input({0, 0, 100, 24}, call,
                  {.placeholder = "Callsign", .max_bytes = 6, .chars = Chars::callsign});
    r2 = ui.input({0, 30, 100, 24}, freq, {.chars = Chars::decimal, .key = "freq"});
  };
  // Upper-cased first and then held to six bytes: "K1ABC/" is full before the P is reached.
  ui.type("Callsign", "k1abc/p 9");
  ui.frame(400, 300, draw);
  EXPECT_EQ(call, "K1ABC/");
  EXPECT_TRUE(r1.changed);
  EXPECT_FALSE(r1.submitted);
  EXPECT_TRUE(r1.active);

  // The space and the letters are not decimal characters and are dropped. The third argument
  // submits, and typing here takes the keyboard from the first field.
  ui.type("freq", "14.074 MHz", true);
  ui.frame(400, 300, draw);
  EXPECT_EQ(freq, "14.074");
  EXPECT_TRUE(r2.submitted);
  EXPECT_TRUE(r2.active);
  EXPECT_FALSE(r1.active);
  EXPECT_EQ(ui.at("freq").text, "14.074");

  // With no action queued, changed falls back to false while the focus remains.
  ui.frame(400, 300, draw);
  EXPECT_FALSE(r2.changed);
  EXPECT_TRUE(r2.active);  // it keeps the keyboard
}

TEST(RecordingUi, DropdownOpensPicksAndCloses) {
  RecordingUi ui;
  int sort = 0;
  DropdownResult r;
  std::vector<std::string> items = {"Sort: time", "Sort: station"};
  auto draw = [&] { r = ui.dropdown({0, 0, 112, 24}, items, sort, {}); };
  // The dropdown has neither key nor label, so it is named by its kind and its position among
  // those drawn.
  ui.open_list(Target::nth("dropdown", 0));
  ui.frame(400, 300, draw);
  EXPECT_TRUE(r.open);
  ui.frame(400, 300, draw);
  EXPECT_TRUE(r.open);  // stays open
  ui.pick_item("Sort: station");
  // Picking writes the new index through sort and closes the list in the same frame.
  ui.frame(400, 300, draw);
  EXPECT_TRUE(r.changed);
  EXPECT_FALSE(r.open);
  EXPECT_EQ(sort, 1);
  EXPECT_EQ(ui.find("dropdown")[0]->text, "Sort: station");
}

TEST(RecordingUi, MenusPickOnlyWhenOpen) {
  RecordingUi ui;
  int picked = -1;
  bool open_it = false;
  auto draw = [&] {
    if (open_it) ui.menu_open("line");
    picked = ui.menu("line", {"Copy this message", "Select all"});
  };
  // The menu is drawn but not open, so the choice finds nothing to act on.
  ui.choose("line", "Select all");
  EXPECT_THROW(ui.frame(400, 300, draw), std::logic_error);  // never opened

  open_it = true;
  ui.frame(400, 300, draw);
  EXPECT_EQ(ui.menus_opened(), std::vector<std::string>{"line"});
  // Opening takes one call; the menu stays open into the next frame, where the choice is made.
  open_it = false;
  ui.choose("line", "Select all");
  ui.frame(400, 300, draw);
  // The index of the item in the list passed to menu(), counted from 0.
  EXPECT_EQ(picked, 1);
  EXPECT_FALSE(ui.menu_is_open("line"));
}

TEST(RecordingUi, ScrollAndModalBodiesRunInTheirOwnCoordinates) {
  RecordingUi ui;
  bool closed_seen = false;
  auto draw = [&] {
    ui.scroll(
        {10, 50, 200, 100}, 300,
        [&](Rect content) {
          // The body gets the width left beside the scrollbar, so content laid out to content.w
          // does not run under it.
          EXPECT_EQ(content.w, 200 - RecordingUi::kScrollbar);
          ui.label({0, 20, content.w, 18}, "inside", {});
        },
        "list", false);
    bool open = ui.modal("Archive this chat?", 440, 200, [&](Rect body) {
      EXPECT_EQ(body.w, 440 - 2 * RecordingUi::kGap);
      ui.button({0, 0, 80, 24}, "Cancel", {});
    });
    // modal() returns false in the frame where it is closed, which is how the drawing code learns
    // of it.
    if (!open) closed_seen = true;
  };
  ui.frame(800, 600, draw);
  const Widget& inside = *ui.with_text("inside");
  EXPECT_EQ(inside.rect.y, 20);
  EXPECT_EQ(inside.abs.x, 10);
  // The area's top at 50 plus 20 inside it; rect keeps the local 20 while abs is on the screen.
  EXPECT_EQ(inside.abs.y, 70);
  EXPECT_EQ(inside.area, "scroll:list");
  const Widget& cancel = ui.at("Cancel");
  // The modal is centred: (800 - 440) / 2 = 180, then one gap in from its edge.
  EXPECT_EQ(cancel.abs.x, (800 - 440) / 2 + RecordingUi::kGap);
  // (600 - 200) / 2 = 200, then a title row of kControl and a gap before the body starts.
  EXPECT_EQ(cancel.abs.y, (600 - 200) / 2 + RecordingUi::kControl + RecordingUi::kGap);

  ui.scroll_to(Target("list"), 50);
  ui.close_modal("Archive this chat?");
  ui.frame(800, 600, draw);
  // Scrolled by 50, the label moves up from 70 to 20.
  EXPECT_EQ(ui.with_text("inside")->abs.y, 20);
  EXPECT_TRUE(closed_seen);
  EXPECT_FALSE(ui.has("button", "Cancel"));  // a closed modal's body is not run
}

TEST(RecordingUi, SplitterDragsThenReleases) {
  RecordingUi ui;
  SplitResult r;
  // The share passed in stays at 0.34 on every frame, so any other value in the result comes from
  // the drag.
  auto draw = [&] { r = ui.splitter({0, 0, 1000, 400}, 0.34f, {.key = "split"}); };
  ui.frame(1000, 400, draw);
  EXPECT_FLOAT_EQ(r.share, 0.34f);
  // 34% of 1000 is 340, and each side gives up half of the gap between them.
  EXPECT_FLOAT_EQ(r.first.w, 340 - RecordingUi::kGap / 2);
  ui.drag_split("split", 0.01f);
  ui.frame(1000, 400, draw);
  EXPECT_TRUE(r.dragging);
  EXPECT_FLOAT_EQ(r.share, 0.05f);  // held at the default minimum
  // A drag lasts through frames without a new action until it is released.
  ui.frame(1000, 400, draw);
  EXPECT_TRUE(r.dragging);
  ui.release_split("split");
  ui.frame(1000, 400, draw);
  // True for this one frame, with the final share beside it, so this is the frame in which to
  // store the share.
  EXPECT_TRUE(r.released);
  EXPECT_FALSE(r.dragging);
  EXPECT_FLOAT_EQ(r.share, 0.05f);
  ui.frame(1000, 400, draw);
  EXPECT_FALSE(r.released);
  EXPECT_FLOAT_EQ(r.share, 0.34f);  // back to what the applet passes
}

TEST(RecordingUi, ChatListAndLineLogAnswers) {
  RecordingUi ui;
  std::vector<ChatRow> chats = {{.key = "air:0CQCQCQ", .title = "Radio"},
                                {.key = "archived:", .title = "Show archived chats (2)"}};
  std::vector<LogRow> lines = {
      {.key = "l1", .who = "K1ABC", .text = "hi"},
      {.key = "l2", .who = "N0CALL", .text = "hello", .button = "Send as mail"}};
  ChatListResult c;
  LineLogResult l;
  bool select_all = false;
  auto draw = [&] {
    c = ui.chat_list({0, 0, 300, 400}, chats, {});
    l = ui.line_log({300, 0, 300, 400}, lines, {.key = "log:air", .select_all = select_all});
  };
  ui.right_click_chat("archived:");
  ui.line_action("l2");
  ui.select_text("hi");
  ui.frame(800, 600, draw);
  EXPECT_EQ(c.right_clicked, "archived:");
  // A right click does not also pick the chat.
  EXPECT_EQ(c.picked, "");
  EXPECT_EQ(l.action, "l2");
  EXPECT_EQ(l.selection, "hi");

  ui.frame(800, 600, draw);
  // An action is reported for one frame only.
  EXPECT_EQ(l.action, "");
  EXPECT_EQ(l.selection, "hi");  // a selection stays

  select_all = true;
  ui.line_action("l1");  // no button on that line
  EXPECT_THROW(ui.frame(800, 600, draw), std::logic_error);
  // l holds this frame's result although frame() threw, so the unmatched action is reported after
  // line_log() has returned. Selecting all gives "who: text" for each line, joined by line breaks.
  EXPECT_EQ(l.selection, "K1ABC: hi\nN0CALL: hello");

  // One byte over the longest key allowed, 127.
  chats.push_back({.key = std::string(128, 'k')});
  EXPECT_THROW(ui.frame(800, 600, draw), std::invalid_argument);
  chats.pop_back();
  ui.set_compact_rows(false);
  // Asking for compact rows is an error once they are switched off, even with no rows to draw.
  EXPECT_THROW(ui.chat_list({0, 0, 1, 1}, {}, {.compact = true}), std::invalid_argument);
}

TEST(RecordingUi, RowKeys) {
  EXPECT_TRUE(valid_row_key("mc:0a1b2c3d4e5f:#chat"));
  // Spaces and characters beyond ASCII are allowed as long as the UTF-8 is well formed.
  EXPECT_TRUE(valid_row_key("air:N0CALL \xc3\xa9"));
  EXPECT_TRUE(valid_row_key(std::string(127, 'k')));
  EXPECT_FALSE(valid_row_key(""));
  EXPECT_FALSE(valid_row_key(std::string(128, 'k')));
  EXPECT_FALSE(valid_row_key("a\tb"));
  // DEL is a control character although it lies above the printable range.
  EXPECT_FALSE(valid_row_key("a\x7f"));
  EXPECT_FALSE(valid_row_key("a\xc2\x85"));  // a C1 control
  // The byte 0xff never occurs in UTF-8.
  EXPECT_FALSE(valid_row_key("a\xff"));
}

TEST(RecordingUi, Measures) {
  RecordingUi ui;
  // Each character is 7 wide, so six make 42.
  EXPECT_EQ(ui.text_width("N0CALL", false), 42);
  EXPECT_EQ(ui.text_width("h\xc3\xa9", false), 14);  // characters, not bytes
  // Dividing the width by 7 gives the characters per line: 63 holds 9 and 70 holds 10. A width of
  // 0 still places one character, so wrapping always moves on.
  struct Case {
    const char* text;
    float width;
    int lines;
  } cases[] = {
      {"", 100, 0},
      {"short", 100, 1},
      {"aaaa bbbb", 63, 1},             // 9 characters on a 9-wide line
      {"aaaa bbbbb", 63, 2},            // 10 do not fit
      {"aaaa\nbb", 700, 2},             // a new line starts a line
      {"aaaaaaaaaaaaaaaaaaaa", 70, 2},  // a long word breaks
      {"x", 0, 1},
  };
  for (const auto& c : cases)
    EXPECT_EQ(ui.wrapped_height(c.text, c.width), c.lines * RecordingUi::kLine) << c.text;
  EXPECT_EQ(ui.fit_text("N0CALL", 42), "N0CALL");
  // 41 has room for five characters, so four letters stay and the ellipsis takes the fifth place.
  EXPECT_EQ(ui.fit_text("N0CALL", 41), "N0CA\xe2\x80\xa6");
  // Too narrow even for the ellipsis, so nothing is left.
  EXPECT_EQ(ui.fit_text("N0CALL", 3), "");
}

TEST(RecordingUi, ToastsAndTextsAreRecorded) {
  RecordingUi ui;
  ui.toast("outside a frame", Tone::warn);
  ui.frame(400, 300, [&] {
    ui.notice({0, 0, 200, 50}, Tone::warn, "Not connected", "Connect to the station.");
    ui.hint({0, 60, 200, 18}, "a hint", Tone::muted);
    ui.tooltip("the hint's tip");
  });
  EXPECT_TRUE(ui.toasted("outside a frame"));
  EXPECT_EQ(ui.toasts()[0].tone, "warn");
  EXPECT_TRUE(ui.shows("Not connected"));
  EXPECT_TRUE(ui.shows("Connect to the station."));
  EXPECT_TRUE(ui.shows_part("the station"));
  // shows() wants the whole text of a widget; shows_part() accepts a piece of it.
  EXPECT_FALSE(ui.shows("the station"));
  // The tooltip belongs to the widget drawn just before it.
  EXPECT_EQ(ui.with_text("a hint")->tooltip, "the hint's tip");
  // The hint reaches lowest, at 60 + 18.
  EXPECT_EQ(ui.bounds().bottom(), 78);
}

}  // namespace
