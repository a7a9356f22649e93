// The toolkit driven through ImGui without a window: a pointer and keys are fed frame by
// frame, and what the widgets answer is checked.
#include <gtest/gtest.h>
#include <imgui.h>

#include <cmath>
#include <functional>

#include "pellix/toolkit/imgui_ui.h"

namespace pellix::toolkit {
namespace {

constexpr int kEnter = 1, kEscape = 2;

std::vector<LogRow> log_rows(int n);

class Headless : public testing::Test {
 protected:
  Headless() {
    ImGui::CreateContext();
    ImGuiIO& io = ImGui::GetIO();
    io.IniFilename = nullptr;
    io.DisplaySize = {800, 600};
    io.DeltaTime = 1.0f / 60;
    io.KeyMap[ImGuiKey_Enter] = kEnter;
    io.KeyMap[ImGuiKey_Escape] = kEscape;
    io.Fonts->AddFontDefault();
    unsigned char* px = nullptr;
    int w = 0, h = 0;
    io.Fonts->GetTexDataAsAlpha8(&px, &w, &h);
    ui = std::make_unique<ImGuiUi>();
    ui->attach_press_mark(&mark);
  }
  ~Headless() override {
    ui.reset();
    ImGui::DestroyContext();
  }

  // One frame of the applet's window, which fills the display.
  void frame(const std::function<void(Ui&)>& draw) {
    ImGui::NewFrame();
    ImGui::SetNextWindowPos({0, 0});
    ImGui::SetNextWindowSize({800, 600});
    ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, {0, 0});
    ImGui::Begin("applet", nullptr,
                 ImGuiWindowFlags_NoTitleBar | ImGuiWindowFlags_NoScrollbar |
                     ImGuiWindowFlags_NoScrollWithMouse | ImGuiWindowFlags_NoMove);
    ImGui::PopStyleVar();
    mark.set = false;
    ui->begin_frame();
    draw(*ui);
    ui->end_frame();
    ImGui::End();
    ImGui::EndFrame();
    ImGui::GetIO().InputQueueCharacters.resize(0);
  }
  void pointer(float x, float y, bool down = false, bool right = false) {
    ImGuiIO& io = ImGui::GetIO();
    io.MousePos = {x, y};
    io.MouseDown[0] = down && !right;
    io.MouseDown[1] = down && right;
  }
  // A press and release at (x, y); draw runs on every frame, and the answers of the
  // release frame are what the test sees last.
  void click(float x, float y, const std::function<void(Ui&)>& draw, bool right = false) {
    pointer(x, y);
    frame(draw);
    pointer(x, y, true, right);
    frame(draw);
    pointer(x, y, false, right);
    frame(draw);
  }
  // A press at `from`, the pointer moved to `to` over `steps` frames with the button held,
  // then the release; `during(i)` runs after each held frame, as a slow hand drags.
  void drag(ImVec2 from, ImVec2 to, int steps, const std::function<void(Ui&)>& draw,
            const std::function<void(int)>& during = {}) {
    pointer(from.x, from.y);
    frame(draw);
    pointer(from.x, from.y, true);
    frame(draw);
    for (int i = 1; i <= steps; ++i) {
      float t = static_cast<float>(i) / steps;
      pointer(from.x + (to.x - from.x) * t, from.y + (to.y - from.y) * t, true);
      frame(draw);
      if (during) during(i);
    }
    pointer(to.x, to.y);
    frame(draw);
  }
  void key(int k, const std::function<void(Ui&)>& draw) {
    ImGui::GetIO().KeysDown[k] = true;
    frame(draw);
    ImGui::GetIO().KeysDown[k] = false;
    frame(draw);
  }

  std::unique_ptr<ImGuiUi> ui;
  PressMark mark;
};

TEST_F(Headless, ButtonsAnswerOnReleaseAndMarkThePress) {
  int first = 0, second = 0, disabled = 0;
  bool marked = false;
  auto draw = [&](Ui& u) {
    // Two buttons with one label in one scope still answer apart.
    if (u.button({10, 10, 100, 26}, "Message")) ++first;
    if (u.button({10, 50, 100, 26}, "Message")) ++second, marked = mark.set;
    if (u.button({10, 90, 100, 26}, "Off", {.enabled = false})) ++disabled;
  };
  frame(draw);
  click(50, 60, draw);
  EXPECT_EQ(first, 0);
  EXPECT_EQ(second, 1);
  EXPECT_TRUE(marked);
  click(50, 100, draw);
  EXPECT_EQ(disabled, 0);
}

// A person holds the button for a tenth of a second or more: frames pass between the press
// and the release, and the release still answers (a radio choice and a tab alike).
TEST_F(Headless, APressHeldOverManyFramesStillAnswers) {
  int stops = 0, pick = 0, tab = 0;
  auto draw = [&](Ui& u) {
    if (u.button({10, 10, 100, 26}, "Stop")) ++stops;
    u.choice({10, 60, 200, 26}, {"one", "two"}, pick);
    u.tabs({300, 10, 300, 30}, {"A", "B"}, tab);
  };
  for (auto [x, y] : {std::pair{50.0f, 20.0f}, {90.0f, 72.0f}, {350.0f, 25.0f}}) {
    pointer(x, y);
    frame(draw);
    pointer(x, y, true);
    for (int i = 0; i < 8; ++i) frame(draw);
    pointer(x, y);
    frame(draw);
    frame(draw);
  }
  EXPECT_EQ(stops, 1);
  EXPECT_EQ(pick, 1);
  EXPECT_EQ(tab, 1);
}

// A row picks on the first click, whether the pointer rested on it a frame first or came
// with the press itself; the frame that answers asks for the next one at once, where the
// applet draws the pick (that frame may look just like the one before: the row was lit).
TEST_F(Headless, SheetRowsPickOnTheFirstClickAndAskForTheFrameThatShowsIt) {
  int selected = 0, picks = 0;
  bool marked = false;
  auto draw = [&](Ui& u) {
    SheetResult r = u.sheet({10, 10, 300, 200}, {{.title = "Station"}},
                            {{"Alpha"}, {"Bravo"}, {"Charlie"}, {"Delta"}},
                            {.selected = selected, .selectable = true});
    if (r.clicked >= 0) selected = r.clicked, ++picks, marked = mark.set;
  };
  pointer(600, 500);
  frame(draw);
  frame(draw);
  EXPECT_EQ(ui->redraw_rate(), 0);
  float head_h = std::ceil(ui->line_height() + 8), row_h = std::ceil(ui->line_height() + 6);
  auto row_y = [&](int row) { return 10 + head_h + row_h * (row + 0.5f); };
  // Moved there and pressed in one frame, let go in the next.
  pointer(100, row_y(2), true);
  frame(draw);
  pointer(100, row_y(2));
  frame(draw);
  EXPECT_EQ(selected, 2);
  EXPECT_TRUE(marked);
  EXPECT_GT(ui->redraw_rate(), 0);
  frame(draw);
  EXPECT_EQ(ui->redraw_rate(), 0);
  // Moved there, a frame, then the click.
  pointer(600, 500);
  frame(draw);
  click(100, row_y(3), draw);
  EXPECT_EQ(selected, 3);
  EXPECT_GT(ui->redraw_rate(), 0);
  EXPECT_EQ(picks, 2);
}

TEST_F(Headless, ScopesKeepRepeatedLabelsApart) {
  std::string removed;
  auto draw = [&](Ui& u) {
    for (std::string row : {"a", "b", "c"}) {
      u.push_scope(row);
      float y = 10 + 40 * (row[0] - 'a');
      if (u.button({10, y, 80, 26}, "Remove")) removed += row;
      u.pop_scope();
    }
    u.pop_scope();  // one pop too many does no harm
  };
  frame(draw);
  click(40, 100, draw);
  EXPECT_EQ(removed, "c");
}

TEST_F(Headless, FieldsFilterTypingAndSubmitOnEnter) {
  std::string call;
  InputResult last;
  bool marked = false;
  auto draw = [&](Ui& u) {
    last = u.input({10, 10, 200, 26}, call, {.max_bytes = 6, .chars = Chars::callsign});
    if (last.submitted) marked = mark.set;
  };
  frame(draw);
  click(50, 20, draw);
  EXPECT_TRUE(last.active);
  ImGui::GetIO().AddInputCharactersUTF8("n0c a!ll-7");
  frame(draw);
  EXPECT_EQ(call, "N0CALL");  // lower case raised, refused characters dropped, 6 bytes
  key(kEnter, draw);
  EXPECT_TRUE(marked);
}

// A field given the keyboard by the applet (a reply begun with a quote) takes what is typed
// after its text, without a click, and keeps the text.
TEST_F(Headless, AFieldGivenTheKeyboardTypesOnAfterItsText) {
  std::string line = "Re K1ABC: ";
  bool focus = false;
  InputResult last;
  auto draw = [&](Ui& u) { last = u.input({10, 10, 300, 26}, line, {.focus = focus}); };
  frame(draw);
  ImGui::GetIO().AddInputCharactersUTF8("ok");
  frame(draw);
  EXPECT_EQ(line, "Re K1ABC: ");  // nothing has the keyboard yet
  focus = true;
  frame(draw);
  focus = false;
  frame(draw);
  EXPECT_TRUE(last.active);
  ImGui::GetIO().AddInputCharactersUTF8("ok");
  frame(draw);
  EXPECT_EQ(line, "Re K1ABC: ok");

  // A form that grew goes into a scroll area on the frame after it asked: a window of its
  // own, where the field's id is another; the field still takes the keyboard.
  std::string call;
  bool scrolled = false;
  InputResult in;
  auto form = [&](Ui& u) {
    auto field = [&](Rect) {
      in = u.input({10, 10, 200, 26}, call, {.placeholder = "Callsign", .focus = focus});
    };
    if (scrolled) {
      u.scroll({0, 100, 400, 200}, 800, field, "form");
    } else {
      field({});
    }
  };
  focus = true;
  frame(form);
  focus = false;
  scrolled = true;
  for (int i = 0; i < 3; ++i) frame(form);
  EXPECT_TRUE(in.active);
  ImGui::GetIO().AddInputCharactersUTF8("w1aw");
  frame(form);
  EXPECT_EQ(call, "w1aw");
}

TEST_F(Headless, CheckboxChoiceAndTabsSetTheirValues) {
  bool on = false;
  int pick = 0, tab = 0;
  auto draw = [&](Ui& u) {
    u.checkbox({10, 10, 200, 26}, "Shout", on);
    u.choice({10, 50, 400, 26}, {"Simplex", "Repeater", "Net"}, pick);
    u.tabs({10, 90, 400, 26}, {"One", "Two", "Three"}, tab);
  };
  frame(draw);
  click(15, 20, draw);
  EXPECT_TRUE(on);
  click(395, 60, draw);  // beyond the last radio: nothing
  EXPECT_EQ(pick, 0);
  click(100, 60, draw);  // "Repeater" starts after "Simplex"
  EXPECT_EQ(pick, 1);
  click(60, 100, draw);
  EXPECT_EQ(tab, 1);
}

TEST_F(Headless, SlidersFollowTheDragInSteps) {
  int power = 40;
  double level = 0.5;
  bool marked = false;
  auto draw = [&](Ui& u) {
    if (u.slider_int({10, 10, 300, 26}, "", power, 5, 100, {.step = 5, .format = "%d W"}))
      marked = mark.set;
    u.slider({10, 50, 300, 26}, "Level", level, 0, 1);
  };
  frame(draw);
  pointer(120, 20);
  frame(draw);
  pointer(120, 20, true);
  frame(draw);
  EXPECT_EQ(power % 5, 0);
  EXPECT_TRUE(marked);
  pointer(600, 20, true);  // past the end: held at the top
  frame(draw);
  pointer(600, 20);
  frame(draw);
  EXPECT_EQ(power, 100);
  EXPECT_DOUBLE_EQ(level, 0.5);
  level = 7;  // out of range from the applet: shown and kept within it
  frame(draw);
  EXPECT_DOUBLE_EQ(level, 1);
}

// A drag is a press held over many frames: every widget that follows the pointer keeps
// following it until the release, however many frames the hand takes.
TEST_F(Headless, DragsFollowThePointerOverManyFrames) {
  double level = 0;
  int rounds = 1;
  auto sliders = [&](Ui& u) {
    u.slider({0, 10, 400, 26}, "", level, 0, 1, {.format = "%.2f"});
    u.slider_int({0, 50, 400, 26}, "Rounds", rounds, 1, 20);
  };
  frame(sliders);
  // The knob's track runs from 7 px to the value's left edge less 17 px.
  std::vector<double> seen;
  drag({10, 23}, {300, 23}, 12, sliders, [&](int) { seen.push_back(level); });
  ASSERT_EQ(seen.size(), 12u);
  for (size_t i = 1; i < seen.size(); ++i) EXPECT_GT(seen[i], seen[i - 1]) << "frame " << i;
  EXPECT_GT(level, 0.7);
  std::vector<int> counts;
  drag({360, 63}, {100, 63}, 15, sliders, [&](int) { counts.push_back(rounds); });
  EXPECT_GE(counts.front(), 18);
  EXPECT_LT(rounds, 5);
  EXPECT_LT(counts.back(), counts[counts.size() / 2]);

  float share = 0.5f;
  SplitResult split;
  auto splitter = [&](Ui& u) {
    split = u.splitter({0, 0, 800, 400}, share, {.min = 0.1f, .max = 0.9f});
    share = split.share;
  };
  frame(splitter);
  int dragging = 0;
  drag({400, 200}, {160, 200}, 12, splitter, [&](int) { dragging += split.dragging; });
  EXPECT_EQ(dragging, 12);
  EXPECT_TRUE(split.released);
  EXPECT_NEAR(share, 0.2f, 0.01f);

  auto rows = log_rows(6);
  LineLogResult log;
  auto lines = [&](Ui& u) { log = u.line_log({0, 0, 500, 400}, rows); };
  frame(lines);
  float lh = std::ceil(ImGui::GetFontSize() * 1.3f), row_h = lh + 6;
  drag({60, 5 + row_h * 0.5f}, {490, 5 + row_h * 3.5f}, 12, lines);
  EXPECT_EQ(log.selection, "N1ABC: Line 0\nN1ABC: Line 1\nN1ABC: Line 2\nN1ABC: Line 3");
}

TEST_F(Headless, DropdownsSayWhenTheirListIsOpen) {
  int index = 0;
  DropdownResult res;
  auto draw = [&](Ui& u) { res = u.dropdown({10, 10, 150, 26}, {"USB", "LSB", "FM"}, index); };
  frame(draw);
  click(60, 20, draw);
  EXPECT_TRUE(res.open);
  // The list opens under the field, one row per item.
  float row = ImGui::GetFrameHeight() - 2 * ImGui::GetStyle().FramePadding.y +
              ImGui::GetStyle().ItemSpacing.y;
  click(60, 36 + 8 + 2 * row, draw);
  EXPECT_EQ(index, 2);
  EXPECT_FALSE(res.open);  // the pick closes the list
}

// No label is cut: tabs and radio buttons too narrow for theirs become a dropdown of the
// same items, and what still had to be cut is told to the client.
TEST_F(Headless, TabsAndChoicesTooNarrowForTheirLabelsBecomeADropdown) {
  std::vector<std::string> cut;
  ui->services().cut = [&](std::string_view kind, std::string_view text) {
    cut.push_back(std::string(kind) + ": " + std::string(text));
  };
  int tab = 0, pick = 0;
  float width = 120;
  auto draw = [&](Ui& u) {
    u.tabs({10, 10, width, 26}, {"Connection", "Radio", "Identity", "Channels"}, tab);
    u.choice({10, 300, width, 26}, {"USB cable", "Bluetooth"}, pick);
    u.button({10, 400, 40, 26}, "Install from About this build");
  };
  frame(draw);
  click(60, 20, draw);
  float row = ImGui::GetFrameHeight() - 2 * ImGui::GetStyle().FramePadding.y +
              ImGui::GetStyle().ItemSpacing.y;
  click(60, 36 + 8 + 2 * row, draw);
  EXPECT_EQ(tab, 2);
  click(60, 310, draw);
  click(60, 326 + 8 + 1 * row, draw);
  EXPECT_EQ(pick, 1);
  ASSERT_FALSE(cut.empty());  // one a frame, and only the button
  EXPECT_EQ(cut, std::vector<std::string>(cut.size(), "button: Install from About this build"));
  width = 700;  // wide enough: tabs again, a click picks the tab under it
  cut.clear();
  frame(draw);
  click(15, 20, draw);
  EXPECT_EQ(tab, 0);
}

TEST_F(Headless, SplitterFollowsTheDragWithinItsBoundsAndReportsTheRelease) {
  float share = 0.5f;
  SplitResult res;
  auto draw = [&](Ui& u) {
    res = u.splitter({0, 0, 800, 400}, share, {.min = 0.2f, .max = 0.7f});
    share = res.share;
  };
  frame(draw);
  pointer(400, 200);
  frame(draw);
  pointer(400, 200, true);
  frame(draw);
  pointer(50, 200, true);
  frame(draw);
  EXPECT_TRUE(res.dragging);
  EXPECT_FLOAT_EQ(res.share, 0.2f);
  EXPECT_FLOAT_EQ(res.first.w + res.second.w + 6, 800);
  pointer(50, 200);
  frame(draw);
  EXPECT_TRUE(res.released);
  EXPECT_FALSE(res.dragging);
  EXPECT_FLOAT_EQ(res.share, 0.2f);
}

TEST_F(Headless, ChatListAnswersPicksAndRightClicksByKey) {
  std::vector<ChatRow> rows(3);
  rows[0].key = "air";
  rows[0].title = "On air";
  rows[1].key = std::string(200, 'x');  // too long: not drawn, never answered
  rows[2].key = "net";
  rows[2].title = "Tuesday net";
  ChatListResult res;
  std::string right;
  bool marked = false;
  auto draw = [&](Ui& u) {
    res = u.chat_list({0, 0, 300, 400}, rows);
    if (!res.picked.empty()) marked = mark.set;
    if (!res.right_clicked.empty()) right = res.right_clicked;
  };
  frame(draw);
  float row_h = 2 * std::ceil(ImGui::GetFontSize() * 1.3f) + 12;
  click(100, row_h * 1.5f, draw);
  EXPECT_EQ(res.picked, "net");
  EXPECT_TRUE(marked);
  click(100, row_h * 0.5f, draw, true);  // answered on the press
  EXPECT_EQ(right, "air");
  EXPECT_EQ(res.picked, "");
}

std::vector<LogRow> log_rows(int n) {
  std::vector<LogRow> rows(n);
  for (int i = 0; i < n; ++i) {
    rows[i].key = "l" + std::to_string(i);
    rows[i].who = "N1ABC";
    rows[i].text = "Line " + std::to_string(i);
  }
  return rows;
}

TEST_F(Headless, LineLogClicksMenusAndStars) {
  auto rows = log_rows(3);
  LineLogResult res;
  std::string menu;
  bool menu_empty = false;
  auto draw = [&](Ui& u) {
    res = u.line_log({0, 0, 500, 400}, rows);
    if (!res.menu.empty()) menu = res.menu;
    menu_empty |= res.menu_empty;
  };
  frame(draw);
  float lh = std::ceil(ImGui::GetFontSize() * 1.3f), row_h = lh + 6;
  float y1 = 1 + 4 + row_h * 1.5f;  // the middle of the second row
  click(200, y1, draw);
  EXPECT_EQ(res.clicked, "l1");
  click(200, y1, draw, true);
  EXPECT_EQ(menu, "l1");
  EXPECT_FALSE(menu_empty);
  click(200, 350, draw, true);  // below the lines
  EXPECT_TRUE(menu_empty);
  click(12, y1, draw);  // the star at the left of the row
  EXPECT_EQ(res.star, "l1");
  EXPECT_EQ(res.clicked, "");
}

TEST_F(Headless, LineLogSelectsByDraggingAndSelectsAll) {
  auto rows = log_rows(3);
  LineLogResult res;
  bool all = false;
  auto draw = [&](Ui& u) { res = u.line_log({0, 0, 500, 400}, rows, {.select_all = all}); };
  frame(draw);
  float lh = std::ceil(ImGui::GetFontSize() * 1.3f), row_h = lh + 6;
  pointer(60, 5 + row_h * 0.5f);
  frame(draw);
  pointer(60, 5 + row_h * 0.5f, true);  // in the time column: the start of row 0's text
  frame(draw);
  pointer(490, 5 + row_h * 1.5f, true);  // past the end of row 1
  frame(draw);
  pointer(490, 5 + row_h * 1.5f);
  frame(draw);
  EXPECT_EQ(res.selection, "N1ABC: Line 0\nN1ABC: Line 1");
  EXPECT_EQ(res.clicked, "");  // a drag is no click
  all = true;
  frame(draw);
  all = false;
  frame(draw);
  EXPECT_EQ(res.selection, "N1ABC: Line 0\nN1ABC: Line 1\nN1ABC: Line 2");
}

TEST_F(Headless, LineLogFollowsTheNewestLine) {
  auto rows = log_rows(200);
  LineLogResult res;
  auto draw = [&](Ui& u) { res = u.line_log({0, 0, 500, 300}, rows, {.follow = true}); };
  frame(draw);
  frame(draw);
  float lh = std::ceil(ImGui::GetFontSize() * 1.3f), row_h = lh + 6;
  click(200, 300 - 5 - row_h * 0.5f, draw);
  EXPECT_EQ(res.clicked, "l199");
  rows = log_rows(201);  // a new line arrives while the view is at the bottom
  frame(draw);
  click(200, 300 - 5 - row_h * 0.5f, draw);
  EXPECT_EQ(res.clicked, "l200");
}

// A row to reveal is brought to the middle of the view once, even in a following log, and
// stays there while lines arrive; the log follows again once the reveal is dropped and the
// operator is back at the bottom.
TEST_F(Headless, LineLogRevealsARowOnceAndStaysThere) {
  auto rows = log_rows(200);
  LineLogResult res;
  std::string reveal = "l40";
  auto draw = [&](Ui& u) {
    res = u.line_log({0, 0, 500, 300}, rows, {.follow = true, .reveal = reveal});
  };
  frame(draw);
  frame(draw);
  click(200, 150, draw);
  EXPECT_EQ(res.clicked, "l40");
  rows = log_rows(201);  // a new line does not pull the view away
  frame(draw);
  click(200, 150, draw);
  EXPECT_EQ(res.clicked, "l40");
  reveal = "l10";  // another line found: brought into view in its turn
  frame(draw);
  frame(draw);
  click(200, 150, draw);
  EXPECT_EQ(res.clicked, "l10");
}

// At the bottom, a log stays at the bottom when its view gets shorter (a hint above grew,
// the window shrank) and a following scroll area when its content grows; scrolled up, neither
// moves.
TEST_F(Headless, ListsAtTheirBottomKeepTheNewestEntryInView) {
  auto rows = log_rows(100);
  float log_h = 300;
  LineLogResult res;
  auto log = [&](Ui& u) { res = u.line_log({0, 0, 500, log_h}, rows, {.follow = true}); };
  frame(log);
  frame(log);
  float lh = std::ceil(ImGui::GetFontSize() * 1.3f), row_h = lh + 6;
  log_h = 200;  // shorter: the newest line is still whole at the bottom
  frame(log);
  frame(log);
  click(200, log_h - 5 - row_h * 0.5f, log);
  EXPECT_EQ(res.clicked, "l99");

  int moves = 10;
  auto list = [&](Ui& u) {
    u.scroll(
        {0, 0, 300, 100}, 20.0f * moves,
        [&](Rect c) {
          for (int i = 0; i < moves; ++i)
            u.button({c.x, c.y + 20.0f * i, c.w, 20}, "move " + std::to_string(i));
        },
        "moves", true);
  };
  frame(list);
  frame(list);
  moves = 40;  // the list grows past its view while at the bottom
  frame(list);
  frame(list);
  std::string pressed;
  auto pressing = [&](Ui& u) {
    u.scroll(
        {0, 0, 300, 100}, 20.0f * moves,
        [&](Rect c) {
          for (int i = 0; i < moves; ++i)
            if (u.button({c.x, c.y + 20.0f * i, c.w, 20}, "move " + std::to_string(i)))
              pressed = "move " + std::to_string(i);
        },
        "moves", true);
  };
  click(100, 90, pressing);
  EXPECT_EQ(pressed, "move 39");
  ImGui::GetIO().MouseWheel = 5;  // the operator scrolls up: it stays where they put it
  pointer(100, 50);
  frame(pressing);
  ImGui::GetIO().MouseWheel = 0;
  moves = 41;
  frame(pressing);
  frame(pressing);
  click(100, 90, pressing);
  EXPECT_NE(pressed, "move 40");
}

TEST_F(Headless, MenusOpenAtThePointerAndAnswerThePick) {
  int picked = -1;
  bool marked = false;
  bool open_now = false;
  auto draw = [&](Ui& u) {
    if (open_now) u.menu_open("line");
    int p = u.menu("line", {"Copy this line", "Select all"});
    if (p >= 0) picked = p, marked = mark.set;
  };
  pointer(100, 100);
  frame(draw);
  open_now = true;
  frame(draw);
  open_now = false;
  frame(draw);
  float item = ImGui::GetFontSize() + 11 - 4 + 2;
  click(140, 100 + 8 + item * 1.5f, draw);
  EXPECT_EQ(picked, 1);
  EXPECT_TRUE(marked);
}

TEST_F(Headless, ModalsCloseWithEscapeAndWhenNoLongerShown) {
  bool show = true, open = false;
  int pressed = 0;
  auto draw = [&](Ui& u) {
    if (show) {
      open = u.modal("Archive this chat?", 300, 120, [&](Rect body) {
        if (u.button({0, body.h - 26, 100, 26}, "Cancel")) ++pressed;
      });
      show = open;  // the applet stops showing it once it is closed
    }
    // A button under the modal cannot be pressed while it shows.
    if (u.button({0, 0, 800, 600}, "Behind")) pressed += 10;
  };
  frame(draw);
  frame(draw);
  EXPECT_TRUE(open);
  click(5, 5, draw);
  EXPECT_EQ(pressed, 0);
  key(kEscape, draw);
  EXPECT_FALSE(open);
  EXPECT_FALSE(show);
  show = true;
  frame(draw);
  EXPECT_TRUE(open);  // shown again: a new dialog
  show = false;       // the applet drops it: it stops blocking the window
  frame(draw);
  frame(draw);
  click(5, 5, draw);
  EXPECT_EQ(pressed, 10);
}

TEST_F(Headless, MeasuresAgreeWithWhatIsDrawn) {
  const std::string text = "A hint wraps to the width it is given and reports the height.";
  float drawn = 0;
  frame([&](Ui& u) { drawn = u.hint({0, 0, 120, 400}, text); });
  float measured = 0, ch = 0, lh = 0;
  std::string cut;
  frame([&](Ui& u) {
    measured = u.wrapped_height(text, 120);
    cut = u.fit_text(text, 100);
    ch = u.control_height();
    lh = u.line_height();
  });
  EXPECT_FLOAT_EQ(drawn, measured);
  EXPECT_GT(measured, 2 * lh);
  float cut_w = 0;
  frame([&](Ui& u) { cut_w = u.text_width(cut); });
  EXPECT_LE(cut_w, 100.5f);
  EXPECT_GT(ch, lh);
}

TEST_F(Headless, ScaledMeasuresAreInLocalUnits) {
  float ch1 = 0;
  frame([&](Ui& u) { ch1 = u.control_height(); });
  ui->set_scale(2);
  float ch2 = 0, w = 0;
  ImGui::NewFrame();
  ImGui::Begin("applet");
  ImVec2 size = ui->begin_frame({0, 0}, {800, 600});
  ch2 = ui->control_height();
  w = size.x;
  ui->end_frame();
  ImGui::End();
  ImGui::EndFrame();
  EXPECT_FLOAT_EQ(w, 400);
  EXPECT_LT(ch2, ch1);  // the same font at twice the scale is half as many local units
}

}  // namespace
}  // namespace pellix::toolkit
