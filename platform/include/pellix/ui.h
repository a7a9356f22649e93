// The widget toolkit applets draw with. Rect-based immediate mode: every call takes its
// rectangle and returns what the operator did with that widget this frame.
//
// Coordinates are local to the current area: the applet window's content, a scroll area's
// content, a modal dialog's body and a canvas each start at (0, 0) at their top left.
// A widget is known by its `key` when given, else by its label inside the current scope.
#pragma once

#include <cstdint>
#include <functional>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "pellix/chars.h"
#include "pellix/press_mark.h"
#include "pellix/rect.h"
#include "pellix/tone.h"
#include "pellix/widget_rows.h"

namespace pellix {

struct TextOpts {
  Tone tone = Tone::normal;
  bool strong = false;
  bool mono = false;
  Align align = Align::left;
  std::string_view tooltip = {};
};

struct ButtonOpts {
  bool enabled = true;
  std::string_view tooltip = {};
  std::string_view icon = {};     // an icon name drawn before the label
  std::optional<int> badge = {};  // a count drawn on the button
  bool badge_alert = false;       // the badge is of the alert kind
  Tone tone = Tone::normal;       // normal: the plain look
  bool selected = false;          // drawn pressed in (a chosen tab-like button)
  std::string_view key = {};
};

struct InputOpts {
  std::string_view placeholder = {};
  size_t max_bytes = 0;  // 0: no limit
  Chars chars = Chars::any;
  bool enabled = true;
  std::string_view tooltip = {};
  std::string_view key = {};
  bool focus = false;  // takes the keyboard now, the caret after the text (a reply begun)
};

struct InputResult {
  bool changed = false;
  bool submitted = false;  // Enter was pressed in the field
  bool active = false;     // the field has the keyboard
};

struct ItemOpts {
  bool enabled = true;
  std::string_view tooltip = {};
  std::string_view key = {};
};

struct DropdownResult {
  bool changed = false;
  bool open = false;  // its list of items is open now
};

struct SliderOpts {
  double step = 0;               // 0: continuous
  std::string_view format = {};  // printf format of the value shown ("%.2f", "%d")
  float label_w = 0;             // the label's column, so tracks in a column line up;
                                 // 0: the label's own width
  bool enabled = true;
  std::string_view tooltip = {};
  std::string_view key = {};
};

struct SheetOpts {
  int selected = -1;  // the highlighted row, -1 none
  bool selectable = false;
  std::vector<Tone> row_tones = {};  // a tone per row, when given
  std::string_view key = {};
};

struct SheetResult {
  int clicked = -1;  // the row clicked this frame
  float height = 0;  // the height the whole sheet needs
};

struct SplitOpts {
  float min = 0.05f;  // the bar is held between these shares
  float max = 0.95f;
  std::string_view key = {};
};

struct SplitResult {
  float share = 0.5f;  // where the bar is now
  bool dragging = false;
  bool released = false;  // the drag ended this frame
  Rect first, second;     // the two areas beside the bar
};

struct CanvasArea {
  float w = 0, h = 0;
  bool hovered = false;  // the pointer is over the canvas and nothing covers it
  // Words in the client's own font over the drawing, at the UI scale: x, y the top left in
  // canvas units, size the font's height in canvas units, rgba as 0xRRGGBBAA. Unset where
  // nothing is drawn (a test's toolkit).
  std::function<void(float x, float y, std::string_view words, float size, uint32_t rgba)> text =
      {};
  // The width of words at that size, in canvas units (unset: a rough guess).
  std::function<float(std::string_view words, float size)> measure = {};
  void write(float x, float y, std::string_view words, float size, uint32_t rgba) const {
    if (text) text(x, y, words, size, rgba);
  }
  float width(std::string_view words, float size) const {
    return measure ? measure(words, size) : 0.6f * size * static_cast<float>(words.size());
  }
};

struct ChatListOpts {
  std::string_view key = {};
  std::string_view highlighted = {};  // the row key drawn as chosen
  bool compact = false;               // small rows: icon and title
};

struct ChatListResult {
  std::string picked;         // the row key picked this frame
  std::string right_clicked;  // the row key right-clicked this frame
};

struct LineLogOpts {
  std::string_view key = {};
  bool day_breaks = false;
  std::string_view divider = {};  // row key of the first unread line
  bool follow = false;            // stay with the newest line
  std::string_view empty = {};    // shown when there are no rows
  bool select_all = false;        // select every line, once
  bool stars = true;              // offer each line's favourites star
  std::string_view reveal = {};   // row key of a line to scroll to once and mark while set
};

struct LineLogResult {
  std::string clicked;  // row keys
  std::string star;
  std::string action;
  std::string menu;
  bool menu_empty = false;  // right-click beside the lines
  std::string selection;    // the selected text
};

class Ui {
 public:
  virtual ~Ui() = default;

  // Measures.
  virtual float control_height() = 0;
  virtual float gap() = 0;
  virtual float line_height() = 0;
  virtual float text_width(std::string_view text, bool strong = false) = 0;
  virtual float wrapped_height(std::string_view text, float width) = 0;
  // The text cut with an ellipsis to fit width.
  virtual std::string fit_text(std::string_view text, float width) = 0;

  // Scopes keep repeated labels apart (a list of rows, each with its own "Remove").
  virtual void push_scope(std::string_view id) = 0;
  virtual void pop_scope() = 0;

  // Text. label: one line cut to fit. hint and text: wrapped; they return the height used.
  virtual void label(Rect r, std::string_view text, const TextOpts& o = {}) = 0;
  virtual float hint(Rect r, std::string_view text, Tone tone = Tone::muted) = 0;
  virtual float text(Rect r, std::string_view text, const TextOpts& o = {}) = 0;
  virtual void caption(Rect r, std::string_view text, Tone tone = Tone::muted) = 0;
  virtual void heading(Rect r, std::string_view text) = 0;
  virtual void section(Rect r, std::string_view text) = 0;
  // A boxed message; returns the height it needs at that width.
  virtual float notice(Rect r, Tone tone, std::string_view title, std::string_view body) = 0;
  // A tooltip on the last widget drawn, shown while the pointer rests on it.
  virtual void tooltip(std::string_view text) = 0;
  virtual void icon(Rect r, std::string_view name, Tone tone = Tone::normal) = 0;

  // Controls.
  virtual bool button(Rect r, std::string_view label, const ButtonOpts& o = {}) = 0;
  virtual InputResult input(Rect r, std::string& text, const InputOpts& o = {}) = 0;
  virtual InputResult text_area(Rect r, std::string& text, const InputOpts& o = {}) = 0;
  // index from 0; -1 shows nothing chosen.
  virtual DropdownResult dropdown(Rect r, const std::vector<std::string>& items, int& index,
                                  const ItemOpts& o = {}) = 0;
  virtual bool checkbox(Rect r, std::string_view label, bool& value, const ItemOpts& o = {}) = 0;
  // Radio buttons side by side; index from 0. Too narrow for every label whole, they show
  // as a dropdown of the same items.
  virtual bool choice(Rect r, const std::vector<std::string>& items, int& index,
                      const ItemOpts& o = {}) = 0;
  virtual bool slider(Rect r, std::string_view label, double& value, double lo, double hi,
                      const SliderOpts& o = {}) = 0;
  virtual bool slider_int(Rect r, std::string_view label, int& value, int lo, int hi,
                          const SliderOpts& o = {}) = 0;
  virtual void progress(Rect r, double fraction, std::string_view text) = 0;
  // A row of tabs; index from 0. Too narrow for every label whole, they show as a dropdown
  // of the same items.
  virtual bool tabs(Rect r, const std::vector<std::string>& items, int& index,
                    const ItemOpts& o = {}) = 0;
  virtual SheetResult sheet(Rect r, const std::vector<SheetColumn>& columns,
                            const std::vector<std::vector<std::string>>& rows,
                            const SheetOpts& o = {}) = 0;

  // Passing messages in a corner of the window.
  virtual void toast(std::string_view text, Tone tone = Tone::normal) = 0;

  // A named popup menu: call menu() every frame with its current items; menu_open() shows
  // it at the pointer. Returns the index picked this frame, else -1.
  virtual int menu(std::string_view name, const std::vector<std::string>& items) = 0;
  virtual void menu_open(std::string_view name) = 0;

  // A modal dialog; body draws in its own local area. False once the operator closed it
  // (Escape or its close box); the applet stops calling it to close it itself.
  virtual bool modal(std::string_view title, float w, float h,
                     const std::function<void(Rect body)>& body) = 0;

  // A scroll area of content_h; body draws in the content's local area. With `follow`, a
  // view at the bottom stays at the bottom as the content grows or the area shrinks.
  virtual void scroll(Rect r, float content_h, const std::function<void(Rect content)>& body,
                      std::string_view key = {}, bool follow = false) = 0;
  virtual SplitResult splitter(Rect r, float share, const SplitOpts& o = {}) = 0;
  // raylib drawing in the canvas's own coordinates (see rl.h for input inside it).
  virtual void canvas(Rect r, const std::function<void(const CanvasArea&)>& draw,
                      std::string_view key = {}) = 0;

  // The messenger widgets.
  virtual ChatListResult chat_list(Rect r, const std::vector<ChatRow>& rows,
                                   const ChatListOpts& o = {}) = 0;
  virtual LineLogResult line_log(Rect r, const std::vector<LogRow>& rows,
                                 const LineLogOpts& o = {}) = 0;

  virtual void copy(std::string_view text) = 0;
  virtual bool can_share() = 0;
  virtual bool share(std::string_view text) = 0;
  // Asks for this many frames a second while the window shows (0: only on input).
  virtual void redraw(double rate) = 0;

  // The client attaches the applet's press mark.
  void attach_press_mark(PressMark* mark) { press_mark_ = mark; }

 protected:
  // Implementations call this whenever they report an operator's press.
  void mark_press() {
    if (press_mark_) press_mark_->set = true;
  }

 private:
  PressMark* press_mark_ = nullptr;
};

// Splits r into parts side by side by weights (2:1, 1:2:1), with gap between them.
std::vector<Rect> split_row(Rect r, std::initializer_list<float> weights, float gap);
std::vector<Rect> split_row(Rect r, const std::vector<float>& weights, float gap);

// Places each control under the last and tells the height used.
class Column {
 public:
  Column(Ui& ui, Rect area) : ui_(ui), area_(area), y_(area.y) {}

  // The next control's rectangle: the full width, h high (the control height when < 0).
  Rect next(float h = -1);
  // The next row split by weights.
  std::vector<Rect> row(std::initializer_list<float> weights, float h = -1);
  // Empty space.
  void space(float h);
  // What is left below the last control.
  Rect rest() const;
  float used() const { return y_ - area_.y; }
  float width() const { return area_.w; }
  Ui& ui() { return ui_; }

  // Wrapped texts placed at the next position with the height they need.
  float hint(std::string_view text, Tone tone = Tone::muted);
  float text(std::string_view text, const TextOpts& o = {});

 private:
  Ui& ui_;
  Rect area_;
  float y_;
  bool first_ = true;
};

// Draws straight into `area` when the content fitted on the last frame, else inside a
// scroll area of the height measured then. `last_h` keeps that height between frames;
// `draw` gets the area to draw in and returns the height it used.
void fit_or_scroll(Ui& ui, Rect area, float& last_h, const std::function<float(Rect)>& draw,
                   std::string_view key = {});

// When the window is below min_w by min_h: shows only "Make this window larger to use it."
// (when it is at least 40 by 16) and gives true; the caller then draws nothing else.
bool too_small(Ui& ui, float w, float h, float min_w = 200, float min_h = 120);

}  // namespace pellix
