// A widget toolkit for tests: draws nothing, records every widget of a frame, and plays
// the operator's part on the next frame.
//
//   RecordingUi ui;
//   ui.draw(applet, 640, 480);               // one frame: begin_frame, draw, end_frame
//   EXPECT_TRUE(ui.shows("Hello"));
//   ui.type("your name", "Ann");             // on the next frame
//   ui.press("Greet");
//   ui.draw(applet, 640, 480);
//   EXPECT_EQ(ui.toasts().back().text, "Hello, Ann.");
//
// Finding widgets. A Target names a widget by its key when it has one, else by its label:
// the label of a button, checkbox or slider, the placeholder of a field, the title of a
// modal, the name of a menu. `Target("Remove").in("row:3")` looks only inside that scope (the
// innermost scopes pushed); `Target::label(...)` goes by the visible label whatever the key;
// `Target::nth("dropdown", 1)` is the second dropdown of the frame; `Target::with_item("Net")`
// is the dropdown, choice or tabs showing that item; an empty Target is the one widget of the
// kinds an action works on. Each action looks only at the kinds it works on (press: buttons).
//
// Actions apply to the next frame begun, however many the test gives. end_frame() throws
// std::logic_error when an action found no widget or more than one; an action on a disabled widget
// is spent and does nothing. Every action that is a press (a button, box, pick, row, menu item,
// Enter in a field) sets the press mark while the frame goes on, as the real toolkit does.
//
// Measures, fixed so that tests can work out layouts:
//   control height 24, gap 6, line height 18, text width 7 per UTF-8 character (strong too);
//   wrapped height: words wrapped greedily at floor(width / 7) characters a line, "\n" starts
//   a line, a longer word is broken; 18 per line; an empty text is 0 high;
//   fit_text: the text when it fits, else the longest start that fits with "…" after it;
//   notice: 8 + 18 for a title + the body wrapped at width - 16 + 8;
//   sheet: 24 per row, the title row included;
//   scroll area: content width is the area's minus 12 when the content is higher than it;
//   modal: centred in the window (800 by 600 unless begin_frame says), title bar 24, body
//     inset by the gap: body w - 12 by h - 24 - 12;
//   splitter: a bar as wide as the gap centred on the share.
#pragma once

#include <functional>
#include <map>
#include <optional>
#include <set>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "pellix/applet.h"
#include "pellix/ui.h"

namespace pellix::testing {

// One widget call of a frame. Fields not used by a kind keep their defaults.
struct Widget {
  // "label", "hint", "text", "caption", "heading", "section", "notice", "icon", "button",
  // "input", "text_area", "dropdown", "checkbox", "choice", "slider", "progress", "tabs",
  // "sheet", "menu", "modal", "scroll", "splitter", "canvas", "chat_list", "line_log".
  std::string kind;
  Rect rect;          // as the applet passed it, in its area's coordinates
  Rect abs;           // in the window's coordinates, through scroll areas and modals
  std::string scope;  // the scopes pushed, joined by "/"
  std::string area;   // innermost area: "" the window, "scroll:KEY", "modal:TITLE"
  int ordinal = 0;    // how many of its kind came before it this frame

  std::string key;
  std::string label;    // button, checkbox, slider; a modal's title; a menu's name
  std::string text;     // what it shows: the text of the text kinds, a notice's body, a field's
                        // text, a progress bar's text, a dropdown's chosen item, an icon's name
  std::string title;    // a notice's title
  std::string tone;     // its text form ("warn"); "normal" for a plain button
  std::string tooltip;  // from its options or a tooltip() call after it
  std::string icon;     // a button's icon
  bool strong = false;
  bool mono = false;
  std::string align;  // "left", "center" or "right"
  bool enabled = true;
  bool selected = false;
  std::optional<int> badge;
  bool badge_alert = false;

  std::string placeholder;
  size_t max_bytes = 0;
  Chars chars = Chars::any;
  bool active = false;  // a field with the keyboard

  std::vector<std::string> items;  // dropdown, choice, tabs, menu
  int index = -1;
  bool open = false;  // a dropdown's list, a menu, a modal

  double value = 0, lo = 0, hi = 0, step = 0;  // slider; a checkbox's value is value != 0
  bool whole = false;                          // slider_int
  std::string format;
  double fraction = 0;  // progress

  std::vector<SheetColumn> columns;
  std::vector<std::vector<std::string>> cells;
  std::vector<std::string> row_tones;  // text forms, as tone
  bool selectable = false;

  float content_h = 0;  // scroll
  float share = 0;      // splitter, as drawn (after a drag)
  bool dragging = false;

  std::vector<ChatRow> chats;
  std::string highlighted;
  bool compact = false;

  std::vector<LogRow> lines;
  bool day_breaks = false;
  std::string divider;
  bool follow = false;  // line log; also a scroll area that keeps to its bottom
  std::string empty;
  bool select_all = false;
  std::string reveal;  // line log: the row brought into view and marked
  bool stars = true;   // a line log that offers its stars
  std::string selection;

  bool acted = false;  // an action of the test reached it this frame

  // The name an action finds it by: its key, else its label (see the top of this file).
  const std::string& id() const { return key.empty() ? label : key; }
  bool checked() const { return value != 0; }
};

class Target {
 public:
  Target() = default;
  Target(const char* name) : name_(name) {}  // NOLINT: a name is the usual target
  Target(std::string name) : name_(std::move(name)) {}
  Target(std::string_view name) : name_(name) {}

  static Target label(std::string_view text);
  static Target nth(std::string_view kind, int n);
  static Target with_item(std::string_view item);
  Target in(std::string_view scope) const;

  bool matches(const Widget& w) const;
  std::string describe() const;
  const std::string& name() const { return name_; }

 private:
  enum class By { id, label, nth, item };
  By by_ = By::id;
  std::string name_;
  std::string scope_;
  std::string kind_;
  int n_ = 0;
};

struct Toast {
  std::string text;
  std::string tone;  // its text form
  int frame = 0;     // the frame it came in (0 before the first)
};

class RecordingUi : public Ui {
 public:
  static constexpr float kControl = 24, kGap = 6, kLine = 18, kChar = 7;
  static constexpr float kScrollbar = 12, kNoticePad = 8, kSheetRow = 24;

  RecordingUi();

  // --- Frames ---------------------------------------------------------------------------
  // w and h: the window's content size (for modals); 0 keeps the last (800 by 600 at first).
  void begin_frame(float w = 0, float h = 0);
  void end_frame();
  void frame(float w, float h, const std::function<void()>& draw);
  void draw(Applet& applet, float w, float h);
  int frames() const { return frames_; }

  // --- The operator, on the next frame ---------------------------------------------------
  void press(Target t);  // a button
  void tick(Target t);   // a checkbox: one click
  // A field's whole text, filtered as the field's class and byte limit take it (callsign
  // letters in upper case); with enter, then submitted (Enter in a field, Ctrl+Enter in a
  // text area).
  void type(Target t, std::string text, bool enter = false);
  void submit(Target t);
  void blur();                     // no field has the keyboard
  void pick(Target t, int index);  // dropdown, choice, tabs
  void pick(Target t, std::string item);
  void pick_item(std::string item) { pick(Target::with_item(item), item); }
  void open_list(Target t);   // a dropdown's list opens (and stays open)
  void close_list(Target t);  // and closes without a pick
  void slide(Target t, double value);
  void click_row(Target t, int row);  // a sheet's row
  // The chat list.
  void pick_chat(std::string row_key, Target t = {});
  void right_click_chat(std::string row_key, Target t = {});
  // The line log.
  void click_line(std::string row_key, Target t = {});
  void star_line(std::string row_key, Target t = {});
  void line_action(std::string row_key, Target t = {});
  void line_menu(std::string row_key, Target t = {});
  void log_menu_empty(Target t = {});
  void select_text(std::string text, Target t = {});  // stays selected; "" clears
  // A menu's item, by index or text; the menu must be open.
  void choose(std::string menu, int index);
  void choose(std::string menu, std::string item);
  void dismiss_menu(std::string menu);
  void close_modal(std::string title);
  // A splitter's bar: dragged (and held there on later frames), then let go.
  void drag_split(Target t, float share);
  void release_split(Target t);
  void scroll_to(Target t, float y);

  // --- Settings --------------------------------------------------------------------------
  // An older toolkit: the chat list refuses the `compact` option (throws).
  void set_compact_rows(bool has) { compact_rows_ = has; }
  void set_can_share(bool can) { can_share_ = can; }
  void set_share_result(bool ok) { share_ok_ = ok; }
  PressMark& press_mark() { return mark_; }

  // --- What the last frame drew ----------------------------------------------------------
  const std::vector<Widget>& widgets() const { return widgets_; }
  std::vector<const Widget*> find(std::string_view kind) const;
  // The first widget the target names (of any kind), or nullptr.
  const Widget* get(const Target& t) const;
  const Widget* get(std::string_view kind, const Target& t) const;
  // The same, throwing std::out_of_range with what was drawn when there is none.
  const Widget& at(const Target& t) const;
  const Widget& at(std::string_view kind, const Target& t) const;
  bool has(const Target& t) const { return get(t) != nullptr; }
  bool has(std::string_view kind, const Target& t) const { return get(kind, t) != nullptr; }
  // Every text shown, in drawing order: texts, labels, notice titles and bodies, fields'
  // texts, items, sheet cells, chat titles and previews, log lines.
  std::vector<std::string> texts() const;
  bool shows(std::string_view text) const;       // a text equal to it
  bool shows_part(std::string_view part) const;  // a text containing it
  const Widget* with_text(std::string_view text) const;
  // The box around the window's own widgets (not those of modals), or of one scope.
  Rect bounds() const;
  Rect bounds_in(std::string_view scope) const;
  // Menus opened with menu_open() during the last frame.
  const std::vector<std::string>& menus_opened() const { return menus_opened_; }
  bool menu_is_open(std::string_view name) const { return open_menus_.count(name) != 0; }

  // --- Outside frames too ---------------------------------------------------------------
  const std::vector<Toast>& toasts() const { return toasts_; }
  bool toasted(std::string_view text) const;
  void clear_toasts() { toasts_.clear(); }
  const std::vector<std::string>& copied() const { return copied_; }
  const std::vector<std::string>& shared() const { return shared_; }
  double redraw_rate() const { return redraw_; }

  // --- Ui ---------------------------------------------------------------------------------
  float control_height() override { return kControl; }
  float gap() override { return kGap; }
  float line_height() override { return kLine; }
  float text_width(std::string_view text, bool strong) override;
  float wrapped_height(std::string_view text, float width) override;
  std::string fit_text(std::string_view text, float width) override;
  void push_scope(std::string_view id) override;
  void pop_scope() override;
  void label(Rect r, std::string_view text, const TextOpts& o) override;
  float hint(Rect r, std::string_view text, Tone tone) override;
  float text(Rect r, std::string_view text, const TextOpts& o) override;
  void caption(Rect r, std::string_view text, Tone tone) override;
  void heading(Rect r, std::string_view text) override;
  void section(Rect r, std::string_view text) override;
  float notice(Rect r, Tone tone, std::string_view title, std::string_view body) override;
  void tooltip(std::string_view text) override;
  void icon(Rect r, std::string_view name, Tone tone) override;
  bool button(Rect r, std::string_view label, const ButtonOpts& o) override;
  InputResult input(Rect r, std::string& text, const InputOpts& o) override;
  InputResult text_area(Rect r, std::string& text, const InputOpts& o) override;
  DropdownResult dropdown(Rect r, const std::vector<std::string>& items, int& index,
                          const ItemOpts& o) override;
  bool checkbox(Rect r, std::string_view label, bool& value, const ItemOpts& o) override;
  bool choice(Rect r, const std::vector<std::string>& items, int& index,
              const ItemOpts& o) override;
  bool slider(Rect r, std::string_view label, double& value, double lo, double hi,
              const SliderOpts& o) override;
  bool slider_int(Rect r, std::string_view label, int& value, int lo, int hi,
                  const SliderOpts& o) override;
  void progress(Rect r, double fraction, std::string_view text) override;
  bool tabs(Rect r, const std::vector<std::string>& items, int& index, const ItemOpts& o) override;
  SheetResult sheet(Rect r, const std::vector<SheetColumn>& columns,
                    const std::vector<std::vector<std::string>>& rows, const SheetOpts& o) override;
  void toast(std::string_view text, Tone tone) override;
  int menu(std::string_view name, const std::vector<std::string>& items) override;
  void menu_open(std::string_view name) override;
  bool modal(std::string_view title, float w, float h,
             const std::function<void(Rect body)>& body) override;
  void scroll(Rect r, float content_h, const std::function<void(Rect content)>& body,
              std::string_view key, bool follow) override;
  SplitResult splitter(Rect r, float share, const SplitOpts& o) override;
  void canvas(Rect r, const std::function<void(const CanvasArea&)>& draw,
              std::string_view key) override;
  ChatListResult chat_list(Rect r, const std::vector<ChatRow>& rows,
                           const ChatListOpts& o) override;
  LineLogResult line_log(Rect r, const std::vector<LogRow>& rows, const LineLogOpts& o) override;
  void copy(std::string_view text) override { copied_.emplace_back(text); }
  bool can_share() override { return can_share_; }
  bool share(std::string_view text) override;
  void redraw(double rate) override { redraw_ = rate; }

 private:
  enum class Op {
    press,
    tick,
    type,
    submit,
    pick,
    pick_text,
    open_list,
    close_list,
    slide,
    click_row,
    pick_chat,
    right_click_chat,
    click_line,
    star_line,
    line_action,
    line_menu,
    menu_empty,
    choose,
    choose_text,
    dismiss,
    close_modal,
    drag,
    release,
    scroll_to,
    select
  };
  struct Pending {
    Op op;
    Target target;
    std::vector<std::string_view> kinds;
    std::string text;
    double number = 0;
    bool flag = false;
    int hits = 0;
    std::string error;
  };
  struct Origin {
    float x = 0, y = 0;
    std::string area;
  };

  void act(Op op, Target t, std::vector<std::string_view> kinds, std::string text = {},
           double number = 0, bool flag = false);
  // The pending actions of these ops that name w, marked as spent.
  std::vector<Pending*> actions_for(const Widget& w, std::initializer_list<Op> ops);
  Widget& add(std::string_view kind, Rect r, std::string_view key = {},
              std::string_view label = {});
  std::string state_key(const Widget& w) const { return w.kind + "|" + w.scope + "|" + w.id(); }
  void press_reported() { mark_press(); }
  InputResult field(std::string_view kind, Rect r, std::string& text, const InputOpts& o);
  bool pick_among(std::string_view kind, Rect r, const std::vector<std::string>& items, int& index,
                  const ItemOpts& o, Widget** out = nullptr);

  PressMark mark_;
  float win_w_ = 800, win_h_ = 600;
  int frames_ = 0;
  bool in_frame_ = false;

  std::vector<Widget> widgets_;
  std::map<std::string, int, std::less<>> ordinals_;
  std::vector<std::string> scopes_;
  std::vector<Origin> origins_;

  std::vector<Pending> next_;     // actions for the next frame
  std::vector<Pending> current_;  // actions of this frame

  std::set<std::string, std::less<>> open_lists_;               // dropdowns, by state key
  std::set<std::string, std::less<>> open_menus_;               // by menu name
  std::set<std::string, std::less<>> menus_drawn_;              // this frame
  std::set<std::string, std::less<>> menus_new_;                // opened this frame
  std::map<std::string, float, std::less<>> drags_;             // splitters being dragged
  std::map<std::string, float, std::less<>> scrolls_;           // scroll offsets
  std::map<std::string, std::string, std::less<>> selections_;  // line logs
  std::string active_field_;                                    // state key
  std::vector<std::string> menus_opened_;

  bool compact_rows_ = true;
  bool can_share_ = true;
  bool share_ok_ = true;
  std::vector<Toast> toasts_;
  std::vector<std::string> copied_;
  std::vector<std::string> shared_;
  double redraw_ = 0;
};

// Whether the chat list and the line log take this row key: 1 to 127 bytes of valid UTF-8
// without control characters.
bool valid_row_key(std::string_view key);

}  // namespace pellix::testing
