/*
 * Records an applet's drawing as a list of widgets and plays an operator's queued actions back
 * into it. An action waits in next_ until begin_frame() moves it to current_; the control it
 * matches then consumes it while being drawn and answers its caller as if really clicked or typed
 * into. end_frame() throws if an action met no widget, met several, or was refused with an error.
 * The widgets stay readable through the queries until the next begin_frame(), while open lists,
 * scroll offsets, drags, selections and the active field carry over from frame to frame under each
 * control's state key.
 */
#include "pellix/testing/recording_ui.h"

#include <algorithm>
#include <cmath>

#include "pellix/util.h"

namespace pellix::testing {

namespace {

// Counts UTF-8 characters by skipping continuation bytes, those of the form 10xxxxxx, so a
// two-byte letter counts once. The input is not checked for validity.
size_t chars_in(std::string_view s) {
  size_t n = 0;
  for (char c : s)
    if ((static_cast<unsigned char>(c) & 0xC0) != 0x80) ++n;
  return n;
}

// The byte length of the first n characters of s.
size_t bytes_of_chars(std::string_view s, size_t n) {
  // The loop stops at the lead byte of character n + 1, so the cut never splits a character. With
  // a one-byte, a two-byte and a one-byte character and n = 2, it passes bytes 0 to 2 and returns
  // 3. If s has n characters or fewer, the result is its whole size.
  size_t i = 0, seen = 0;
  for (; i < s.size(); ++i) {
    if ((static_cast<unsigned char>(s[i]) & 0xC0) != 0x80) {
      if (seen == n) break;
      ++seen;
    }
  }
  return i;
}

// Matches scope against the tail of the path, on whole parts: "a/b/c" is in "c" and in "b/c", but
// "a/bc" is not in "c", because the byte before the tail must be a slash.
bool in_scope(const std::string& path, std::string_view scope) {
  if (path == scope) return true;
  return path.size() > scope.size() &&
         path.compare(path.size() - scope.size(), scope.size(), scope) == 0 &&
         path[path.size() - scope.size() - 1] == '/';
}

// The opposite end from in_scope(): scope must be the head of the path. "a/b" is under "a", while
// "ab" and "x/a" are not.
bool under_scope(const std::string& path, std::string_view scope) {
  return path == scope || (path.size() > scope.size() && util::starts_with(path, scope) &&
                           path[scope.size()] == '/');
}

Rect united(Rect a, Rect b) {
  // A rect without size at the origin means that nothing has been gathered yet. Without this case
  // the box of a first widget at {50, 50} would be stretched back to {0, 0}.
  if (a.w <= 0 && a.h <= 0 && a.x == 0 && a.y == 0) return b;
  float x = std::min(a.x, b.x), y = std::min(a.y, b.y);
  // Width and height are taken from the far edges: {10, 10, 20, 20} with {20, 5, 30, 10} gives
  // {10, 5, 40, 25}.
  return {x, y, std::max(a.right(), b.right()) - x, std::max(a.bottom(), b.bottom()) - y};
}

template <typename Row>
void check_keys(const char* widget, const std::vector<Row>& rows) {
  // The views point into the keys of rows, which outlives this set. Callers run the check before
  // add(), so a bad key throws without leaving a half-filled widget behind.
  std::set<std::string_view> seen;
  for (const Row& r : rows) {
    if (!valid_row_key(r.key))
      throw std::invalid_argument(std::string(widget) + ": row key not taken: \"" + r.key + "\"");
    if (!seen.insert(r.key).second)
      throw std::invalid_argument(std::string(widget) + ": two rows with the key \"" + r.key +
                                  "\"");
  }
}

template <typename Row>
bool has_key(const std::vector<Row>& rows, std::string_view key) {
  return std::any_of(rows.begin(), rows.end(), [&](const Row& r) { return r.key == key; });
}

}  // namespace

// Accepts 1 to 127 bytes of valid UTF-8 without control characters. The limit is in bytes, so a
// key of two-byte letters may hold at most 63 of them.
bool valid_row_key(std::string_view key) {
  if (key.empty() || key.size() > 127 || !util::valid_utf8(key)) return false;
  for (size_t i = 0; i < key.size(); ++i) {
    auto b = static_cast<unsigned char>(key[i]);
    if (b < 0x20 || b == 0x7F) return false;
    // C1 controls, U+0080 to U+009F, are C2 80 to C2 9F
    if (b == 0xC2 && i + 1 < key.size() && static_cast<unsigned char>(key[i + 1]) < 0xA0)
      return false;
  }
  return true;
}

// --- Target ----------------------------------------------------------------------------

Target Target::label(std::string_view text) {
  Target t(text);
  t.by_ = By::label;
  return t;
}

// n counts from 0 among the widgets of that kind in one frame, in drawing order, since add() hands
// out ordinals that way and begin_frame() restarts them.
Target Target::nth(std::string_view kind, int n) {
  Target t;
  t.by_ = By::nth;
  t.kind_ = kind;
  t.n_ = n;
  return t;
}

Target Target::with_item(std::string_view item) {
  Target t(item);
  t.by_ = By::item;
  return t;
}

// Returns a narrowed copy and leaves the target it is called on as it was, so one target can be
// reused for several scopes.
Target Target::in(std::string_view scope) const {
  Target t = *this;
  t.scope_ = scope;
  return t;
}

bool Target::matches(const Widget& w) const {
  // The scope filters first, whichever way the target names its widget.
  if (!scope_.empty() && !in_scope(w.scope, scope_)) return false;
  switch (by_) {
    case By::id:
      // An empty name matches any widget. For an action the accepted kinds still narrow the
      // choice, so a default target works as long as one widget of those kinds is drawn; a second
      // one makes the action ambiguous in end_frame().
      return name_.empty() || w.id() == name_;
    case By::label:
      return w.label == name_;
    case By::nth:
      return w.kind == kind_ && w.ordinal == n_;
    case By::item:
      return std::find(w.items.begin(), w.items.end(), name_) != w.items.end();
  }
  return false;
}

std::string Target::describe() const {
  std::string s;
  switch (by_) {
    case By::id:
      s = name_.empty() ? "(the only one)" : "\"" + name_ + "\"";
      break;
    case By::label:
      s = "label \"" + name_ + "\"";
      break;
    case By::nth:
      s = kind_ + " #" + std::to_string(n_);
      break;
    case By::item:
      s = "with item \"" + name_ + "\"";
      break;
  }
  if (!scope_.empty()) s += " in scope \"" + scope_ + "\"";
  return s;
}

// --- Frames ----------------------------------------------------------------------------

RecordingUi::RecordingUi() {
  attach_press_mark(&mark_);
  // add() reads origins_.back() without a check, so the window's own origin must stay at the
  // bottom of the stack. Scrolls and modals push theirs above it and pop them again.
  origins_.push_back({});
}

void RecordingUi::begin_frame(float w, float h) {
  // A width or height of zero or less keeps the size of the frame before.
  if (w > 0) win_w_ = w;
  if (h > 0) win_h_ = h;
  widgets_.clear();
  ordinals_.clear();
  scopes_.clear();
  origins_.assign(1, Origin{});
  // Taking the queue over here means that an action queued while the frame is being drawn waits
  // for the next frame instead of changing current_, into which actions_for() hands out pointers.
  current_ = std::move(next_);
  next_.clear();
  // The operator's click lands before anything is drawn: the field typed into (if any)
  // takes the keyboard from the one that had it.
  for (const Pending& p : current_)
    if (p.op != Op::scroll_to && p.op != Op::select) active_field_.clear();
  menus_drawn_.clear();
  menus_new_.clear();
  menus_opened_.clear();
  // The mark is cleared at both ends of a frame, and when drawing throws, so a press is not seen
  // outside the frame it belongs to.
  mark_.set = false;
  in_frame_ = true;
  ++frames_;
}

static const char* op_name(int op) {
  // Indexed by the numeric value of Op, so the names must stand in the enum's order and a new Op
  // needs its name in the same place. Picking and choosing appear twice because by index and by
  // text are separate ops.
  static const char* names[] = {"press",          "tick",       "type",          "submit",
                                "pick",           "pick",       "open_list",     "close_list",
                                "slide",          "click_row",  "pick_chat",     "right_click_chat",
                                "click_line",     "star_line",  "line_action",   "line_menu",
                                "log_menu_empty", "choose",     "choose",        "dismiss_menu",
                                "close_modal",    "drag_split", "release_split", "scroll_to",
                                "select_text"};
  return names[op];
}

// Gathers all complaints into one message and throws last, after the frame's state has been put
// away. A test that catches the error can therefore go on with another frame.
void RecordingUi::end_frame() {
  std::string errors;
  for (const Pending& p : current_) {
    std::string what = std::string(op_name(static_cast<int>(p.op))) + " " + p.target.describe();
    // The list of drawn widgets is limited to the kinds the action accepts, which helps to spot a
    // misspelt name or a wrong scope.
    if (p.hits == 0) {
      errors += "\n  " + what + ": no such widget this frame; drawn:";
      for (const Widget& w : widgets_)
        if (std::find(p.kinds.begin(), p.kinds.end(), w.kind) != p.kinds.end())
          errors += " " + w.kind + " \"" + w.id() + "\"" + (w.scope.empty() ? "" : "@" + w.scope);
    } else if (p.hits > 1) {
      errors += "\n  " + what + ": " + std::to_string(p.hits) + " widgets answer to it";
    } else if (!p.error.empty()) {
      errors += "\n  " + what + ": " + p.error;
    }
  }
  if (!scopes_.empty()) errors += "\n  push_scope(\"" + scopes_.back() + "\") never popped";
  current_.clear();
  // A popup menu closes when its window stops drawing it.
  for (auto it = open_menus_.begin(); it != open_menus_.end();) {
    // menus_new_ gives a menu one frame of grace: it may be opened after the place where it would
    // have been drawn. From the next frame on it must be drawn to stay open.
    if (!menus_drawn_.count(*it) && !menus_new_.count(*it))
      it = open_menus_.erase(it);
    else
      ++it;
  }
  mark_.set = false;
  in_frame_ = false;
  if (!errors.empty()) throw std::logic_error("RecordingUi:" + errors);
}

void RecordingUi::frame(float w, float h, const std::function<void()>& draw) {
  begin_frame(w, h);
  try {
    draw();
  } catch (...) {
    // The actions are dropped and end_frame() is skipped, so the drawing code's own exception
    // reaches the caller instead of a report of actions that had no chance to meet their widget.
    current_.clear();
    mark_.set = false;
    in_frame_ = false;
    throw;
  }
  end_frame();
}

void RecordingUi::draw(Applet& applet, float w, float h) {
  frame(w, h, [&] { applet.draw(w, h); });
}

// --- Actions ---------------------------------------------------------------------------

void RecordingUi::act(Op op, Target t, std::vector<std::string_view> kinds, std::string text,
                      double number, bool flag) {
  // Nothing happens until the next begin_frame(). hits starts at 0 and is counted up by
  // actions_for(); error is filled by the control that refuses the action.
  next_.push_back({op, std::move(t), std::move(kinds), std::move(text), number, flag, 0, {}});
}

void RecordingUi::press(Target t) { act(Op::press, std::move(t), {"button"}); }
void RecordingUi::tick(Target t) { act(Op::tick, std::move(t), {"checkbox"}); }
void RecordingUi::type(Target t, std::string text, bool enter) {
  // The text replaces the field's whole content rather than being added to it. enter travels as
  // the flag and makes field() report a submission as well.
  act(Op::type, std::move(t), {"input", "text_area"}, std::move(text), 0, enter);
}
void RecordingUi::submit(Target t) { act(Op::submit, std::move(t), {"input", "text_area"}); }
// Takes effect at once, unlike the queued actions around it.
void RecordingUi::blur() { active_field_.clear(); }
void RecordingUi::pick(Target t, int index) {
  // Indexes, rows and shares travel in the one double field and are cast back by the control. An
  // int passes through a double unchanged.
  act(Op::pick, std::move(t), {"dropdown", "choice", "tabs"}, {}, index);
}
void RecordingUi::pick(Target t, std::string item) {
  act(Op::pick_text, std::move(t), {"dropdown", "choice", "tabs"}, std::move(item));
}
void RecordingUi::open_list(Target t) { act(Op::open_list, std::move(t), {"dropdown"}); }
void RecordingUi::close_list(Target t) { act(Op::close_list, std::move(t), {"dropdown"}); }
void RecordingUi::slide(Target t, double value) {
  act(Op::slide, std::move(t), {"slider"}, {}, value);
}
void RecordingUi::click_row(Target t, int row) {
  act(Op::click_row, std::move(t), {"sheet"}, {}, row);
}
void RecordingUi::pick_chat(std::string key, Target t) {
  act(Op::pick_chat, std::move(t), {"chat_list"}, std::move(key));
}
void RecordingUi::right_click_chat(std::string key, Target t) {
  act(Op::right_click_chat, std::move(t), {"chat_list"}, std::move(key));
}
void RecordingUi::click_line(std::string key, Target t) {
  act(Op::click_line, std::move(t), {"line_log"}, std::move(key));
}
void RecordingUi::star_line(std::string key, Target t) {
  act(Op::star_line, std::move(t), {"line_log"}, std::move(key));
}
void RecordingUi::line_action(std::string key, Target t) {
  act(Op::line_action, std::move(t), {"line_log"}, std::move(key));
}
void RecordingUi::line_menu(std::string key, Target t) {
  act(Op::line_menu, std::move(t), {"line_log"}, std::move(key));
}
void RecordingUi::log_menu_empty(Target t) { act(Op::menu_empty, std::move(t), {"line_log"}); }
void RecordingUi::select_text(std::string text, Target t) {
  act(Op::select, std::move(t), {"line_log"}, std::move(text));
}
void RecordingUi::choose(std::string menu, int index) {
  act(Op::choose, Target(std::move(menu)), {"menu"}, {}, index);
}
void RecordingUi::choose(std::string menu, std::string item) {
  act(Op::choose_text, Target(std::move(menu)), {"menu"}, std::move(item));
}
void RecordingUi::dismiss_menu(std::string menu) {
  act(Op::dismiss, Target(std::move(menu)), {"menu"});
}
void RecordingUi::close_modal(std::string title) {
  act(Op::close_modal, Target(std::move(title)), {"modal"});
}
void RecordingUi::drag_split(Target t, float share) {
  // The share is kept in drags_ under the splitter's state key, so the drag goes on over later
  // frames until release_split().
  act(Op::drag, std::move(t), {"splitter"}, {}, share);
}
void RecordingUi::release_split(Target t) { act(Op::release, std::move(t), {"splitter"}); }
void RecordingUi::scroll_to(Target t, float y) {
  act(Op::scroll_to, std::move(t), {"scroll"}, {}, y);
}

std::vector<RecordingUi::Pending*> RecordingUi::actions_for(const Widget& w,
                                                            std::initializer_list<Op> ops) {
  // The pointers stay good for the frame because current_ is not resized while drawing; new
  // actions go to next_.
  std::vector<Pending*> out;
  for (Pending& p : current_) {
    if (std::find(ops.begin(), ops.end(), p.op) == ops.end()) continue;
    if (std::find(p.kinds.begin(), p.kinds.end(), w.kind) == p.kinds.end()) continue;
    if (!p.target.matches(w)) continue;
    // Each match is counted but only the first widget gets the action. A target that fits two
    // buttons therefore presses the first one, and end_frame() still throws because hits is 2.
    if (++p.hits == 1) out.push_back(&p);
  }
  return out;
}

Widget& RecordingUi::add(std::string_view kind, Rect r, std::string_view key,
                         std::string_view label) {
  // Coordinates come in relative to the innermost open area. rect keeps them as given and abs adds
  // the area's origin: in a scroll area at y 50, scrolled by 30, a widget at y 100 stands at 50 -
  // 30 + 100 = 120.
  const Origin& o = origins_.back();
  Widget w;
  w.kind = kind;
  w.rect = r;
  w.abs = {o.x + r.x, o.y + r.y, r.w, r.h};
  // Open scopes are joined from the outermost inwards, so push_scope("a") and then push_scope("b")
  // give "a/b", the form that in_scope() and under_scope() take apart.
  for (const std::string& s : scopes_) w.scope += (w.scope.empty() ? "" : "/") + s;
  w.area = o.area;
  w.ordinal = ordinals_[w.kind]++;
  w.key = key;
  w.label = label;
  widgets_.push_back(std::move(w));
  return widgets_.back();
}

// --- Measures --------------------------------------------------------------------------

float RecordingUi::text_width(std::string_view text, bool) {
  // A fixed width for each character makes layouts repeatable without a font. The second argument
  // is ignored, so it does not change the measure.
  return kChar * static_cast<float>(chars_in(text));
}

// Counts lines by greedy word wrap, paragraph by paragraph. With 5 columns "aa bbb c" takes 2
// lines: "aa" fills 2, "bbb" would need 2 + 1 + 3 = 6 and wraps, and "c" ends exactly at 3 + 1 + 1
// = 5. Empty text has no height, but a trailing newline adds an empty line.
float RecordingUi::wrapped_height(std::string_view text, float width) {
  if (text.empty()) return 0;
  // At least one column, or the loop that breaks long words would subtract 0 and not end when the
  // width is below one character.
  size_t cols = std::max<size_t>(1, static_cast<size_t>(std::floor(std::max(0.0f, width) / kChar)));
  size_t lines = 0;
  size_t start = 0;
  while (start <= text.size()) {
    size_t nl = text.find('\n', start);
    std::string_view para = text.substr(start, nl == std::string_view::npos ? nl : nl - start);
    size_t col = 0;
    lines += 1;
    size_t i = 0;
    while (i <= para.size()) {
      size_t sp = para.find(' ', i);
      std::string_view word = para.substr(i, sp == std::string_view::npos ? sp : sp - i);
      size_t len = chars_in(word);
      // The 1 is the space before the word. It is charged only when the line already holds
      // something, so a wrapped word starts at column 0.
      if (col > 0 && col + 1 + len > cols) {
        lines += 1;
        col = 0;
      } else if (col > 0) {
        col += 1;
      }
      col += len;
      // With 5 columns a word of 12 goes 12, 7, 2 and takes two extra lines. A word of exactly 10
      // stops at 5 and takes one, since a full line does not wrap until more follows.
      while (col > cols) {  // a word longer than a line breaks
        lines += 1;
        col -= cols;
      }
      if (sp == std::string_view::npos) break;
      i = sp + 1;
    }
    if (nl == std::string_view::npos) break;
    start = nl + 1;
  }
  return kLine * static_cast<float>(lines);
}

std::string RecordingUi::fit_text(std::string_view text, float width) {
  if (text_width(text, false) <= width) return std::string(text);
  // This must come before the subtraction below: at least one column has to fit, or n would wrap
  // round as an unsigned number. At exactly one column n is 0 and the result is the ellipsis
  // alone.
  if (width < kChar) return "";
  size_t n = static_cast<size_t>(std::floor(width / kChar)) - 1;  // room for the ellipsis
  return std::string(text.substr(0, bytes_of_chars(text, n))) + "\xe2\x80\xa6";
}

void RecordingUi::push_scope(std::string_view id) { scopes_.emplace_back(id); }

void RecordingUi::pop_scope() {
  // A missing pop_scope() is found later, by end_frame(); a surplus one is caught here, at the
  // call itself.
  if (scopes_.empty()) throw std::logic_error("RecordingUi: pop_scope() without push_scope()");
  scopes_.pop_back();
}

// --- Text ------------------------------------------------------------------------------

void RecordingUi::label(Rect r, std::string_view text, const TextOpts& o) {
  Widget& w = add("label", r);
  w.text = text;
  w.tone = tone_name(o.tone);
  w.strong = o.strong;
  w.mono = o.mono;
  w.align = align_name(o.align);
  w.tooltip = o.tooltip;
}

float RecordingUi::hint(Rect r, std::string_view text, Tone tone) {
  Widget& w = add("hint", r);
  w.text = text;
  w.tone = tone_name(tone);
  // The height is returned so that the caller can place what follows; it depends on the width of r
  // and not on its height.
  return wrapped_height(text, r.w);
}

float RecordingUi::text(Rect r, std::string_view text, const TextOpts& o) {
  Widget& w = add("text", r);
  w.text = text;
  w.tone = tone_name(o.tone);
  w.strong = o.strong;
  w.mono = o.mono;
  w.align = align_name(o.align);
  w.tooltip = o.tooltip;
  return wrapped_height(text, r.w);
}

void RecordingUi::caption(Rect r, std::string_view text, Tone tone) {
  Widget& w = add("caption", r);
  w.text = text;
  w.tone = tone_name(tone);
}

void RecordingUi::heading(Rect r, std::string_view text) { add("heading", r).text = text; }
void RecordingUi::section(Rect r, std::string_view text) { add("section", r).text = text; }

float RecordingUi::notice(Rect r, Tone tone, std::string_view title, std::string_view body) {
  Widget& w = add("notice", r);
  w.tone = tone_name(tone);
  w.title = title;
  w.text = body;
  // The body wraps within the width left between both pads, and the title adds a line only when
  // there is one. The height of r plays no part.
  return 2 * kNoticePad + (title.empty() ? 0 : kLine) + wrapped_height(body, r.w - 2 * kNoticePad);
}

void RecordingUi::tooltip(std::string_view text) {
  // Belongs to the widget added last, so it must directly follow the control it explains. It
  // replaces a tooltip given in the options, and does nothing before the first widget.
  if (!widgets_.empty()) widgets_.back().tooltip = text;
}

void RecordingUi::icon(Rect r, std::string_view name, Tone tone) {
  Widget& w = add("icon", r);
  w.text = name;
  w.tone = tone_name(tone);
}

// --- Controls --------------------------------------------------------------------------

bool RecordingUi::button(Rect r, std::string_view label, const ButtonOpts& o) {
  Widget& w = add("button", r, o.key, label);
  w.enabled = o.enabled;
  w.tooltip = o.tooltip;
  w.icon = o.icon;
  w.badge = o.badge;
  w.badge_alert = o.badge_alert;
  w.tone = tone_name(o.tone);
  w.selected = o.selected;
  bool pressed = false;
  // A press on a disabled button still finds its widget and sets acted, so end_frame() raises no
  // error. The caller just gets false, as from a real click on a greyed button.
  for (Pending* p : actions_for(w, {Op::press})) {
    (void)p;
    w.acted = true;
    pressed = w.enabled;
  }
  if (pressed) mark_press();
  return pressed;
}

// Shared by input() and text_area(), which differ in the recorded kind and in line breaks: a
// single-line input drops them, a text area keeps them.
InputResult RecordingUi::field(std::string_view kind, Rect r, std::string& text,
                               const InputOpts& o) {
  Widget& w = add(kind, r, o.key, o.placeholder);
  w.placeholder = o.placeholder;
  w.max_bytes = o.max_bytes;
  w.chars = o.chars;
  w.enabled = o.enabled;
  w.tooltip = o.tooltip;
  std::string me = state_key(w);
  InputResult res;
  for (Pending* p : actions_for(w, {Op::type, Op::submit})) {
    w.acted = true;
    if (!w.enabled) continue;
    active_field_ = me;
    if (p->op == Op::type) {
      std::string typed = keep_chars(p->text, o.chars);
      if (kind == "input") std::erase_if(typed, [](char c) { return c == '\n' || c == '\r'; });
      // The cut comes after the filters so that dropped characters do not use up the limit. With 4
      // bytes allowed, "ab", a line break and "cd" become "abcd" in an input; cut first, the "d"
      // would be lost.
      if (o.max_bytes > 0) typed = util::cut_utf8(typed, o.max_bytes);
      // Typing what the field already holds is no change, though it still makes the field active
      // and can still submit.
      if (typed != text) {
        text = typed;
        res.changed = true;
      }
      if (p->flag) res.submitted = true;
    } else {
      res.submitted = true;
    }
  }
  if (res.submitted) mark_press();
  // A focus request takes the keyboard in each frame that carries it, even from a field the
  // operator has just typed into. Without one, the field stays active over frames until another
  // takes over, blur() is called or a clicking action begins a frame.
  if (o.focus && o.enabled) active_field_ = me;
  res.active = active_field_ == me;
  w.text = text;
  w.active = res.active;
  return res;
}

InputResult RecordingUi::input(Rect r, std::string& text, const InputOpts& o) {
  return field("input", r, text, o);
}

InputResult RecordingUi::text_area(Rect r, std::string& text, const InputOpts& o) {
  return field("text_area", r, text, o);
}

// Common to dropdowns, choices and tabs. index belongs to the caller and is written only when a
// valid, different item is picked; out, if given, receives the recorded widget.
bool RecordingUi::pick_among(std::string_view kind, Rect r, const std::vector<std::string>& items,
                             int& index, const ItemOpts& o, Widget** out) {
  Widget& w = add(kind, r, o.key);
  w.items = items;
  w.enabled = o.enabled;
  w.tooltip = o.tooltip;
  std::string me = state_key(w);
  bool changed = false;
  for (Pending* p : actions_for(w, {Op::pick, Op::pick_text, Op::open_list, Op::close_list})) {
    w.acted = true;
    if (!w.enabled) continue;
    if (p->op == Op::open_list) {
      // The open state outlives the frame under the widget's state key, so a list stays open until
      // it is closed or an item is picked.
      open_lists_.insert(me);
      continue;
    }
    if (p->op == Op::close_list) {
      open_lists_.erase(me);
      continue;
    }
    int i = static_cast<int>(p->number);
    if (p->op == Op::pick_text) {
      // Text that is not among the items becomes -1 and falls into the same range check as a bad
      // index. Of equal items the first is taken.
      auto it = std::find(items.begin(), items.end(), p->text);
      i = it == items.end() ? -1 : static_cast<int>(it - items.begin());
    }
    if (i < 0 || i >= static_cast<int>(items.size())) {
      p->error = "no such item (" + std::to_string(items.size()) + " items)";
      continue;
    }
    // Picking closes the list and counts as a press even when the item was already chosen; changed
    // is set only when index moves.
    open_lists_.erase(me);
    mark_press();
    if (i != index) {
      index = i;
      changed = true;
    }
  }
  w.index = index;
  // An index outside the items, such as -1 for no choice, is recorded as it is and leaves the text
  // empty.
  if (index >= 0 && index < static_cast<int>(items.size())) w.text = items[index];
  w.open = open_lists_.count(me) != 0;
  if (out) *out = &w;
  return changed;
}

DropdownResult RecordingUi::dropdown(Rect r, const std::vector<std::string>& items, int& index,
                                     const ItemOpts& o) {
  Widget* w = nullptr;
  bool changed = pick_among("dropdown", r, items, index, o, &w);
  return {changed, w->open};
}

bool RecordingUi::checkbox(Rect r, std::string_view label, bool& value, const ItemOpts& o) {
  Widget& w = add("checkbox", r, o.key, label);
  w.enabled = o.enabled;
  w.tooltip = o.tooltip;
  bool changed = false;
  for (Pending* p : actions_for(w, {Op::tick})) {
    (void)p;
    w.acted = true;
    if (!w.enabled) continue;
    value = !value;
    changed = true;
    mark_press();
  }
  w.value = value ? 1 : 0;
  return changed;
}

bool RecordingUi::choice(Rect r, const std::vector<std::string>& items, int& index,
                         const ItemOpts& o) {
  return pick_among("choice", r, items, index, o);
}

bool RecordingUi::slider(Rect r, std::string_view label, double& value, double lo, double hi,
                         const SliderOpts& o) {
  Widget& w = add("slider", r, o.key, label);
  w.lo = lo;
  w.hi = hi;
  w.step = o.step;
  w.format = o.format;
  w.enabled = o.enabled;
  w.tooltip = o.tooltip;
  bool changed = false;
  for (Pending* p : actions_for(w, {Op::slide})) {
    w.acted = true;
    if (!w.enabled) continue;
    double v = std::clamp(p->number, std::min(lo, hi), std::max(lo, hi));
    // Steps are counted from lo, not from 0: with lo 1, hi 10 and step 4, 7 goes to 1 + 2 * 4 = 9.
    // The second clamp is needed because rounding can pass the end: with lo 0, hi 10 and step 4,
    // 10 rounds to 12 and comes back to 10.
    if (o.step > 0) v = std::clamp(lo + std::round((v - lo) / o.step) * o.step, lo, hi);
    mark_press();
    if (v != value) {
      value = v;
      changed = true;
    }
  }
  w.value = value;
  return changed;
}

bool RecordingUi::slider_int(Rect r, std::string_view label, int& value, int lo, int hi,
                             const SliderOpts& o) {
  SliderOpts whole = o;
  // Snapping to at least 1 keeps the slider on whole numbers when lo is whole and the caller gave
  // no step or a fraction.
  if (whole.step < 1) whole.step = 1;
  double v = value;
  bool changed = slider(r, label, v, lo, hi, whole);
  widgets_.back().whole = true;
  // slider() has recorded the adjusted step. The widget gets back the one the caller passed, so a
  // test sees the options as given. back() is still that slider, because slider() adds one widget
  // and runs no callbacks.
  widgets_.back().step = o.step;
  value = static_cast<int>(std::lround(v));
  return changed;
}

void RecordingUi::progress(Rect r, double fraction, std::string_view text) {
  Widget& w = add("progress", r);
  w.fraction = fraction;
  w.text = text;
}

bool RecordingUi::tabs(Rect r, const std::vector<std::string>& items, int& index,
                       const ItemOpts& o) {
  return pick_among("tabs", r, items, index, o);
}

SheetResult RecordingUi::sheet(Rect r, const std::vector<SheetColumn>& columns,
                               const std::vector<std::vector<std::string>>& rows,
                               const SheetOpts& o) {
  Widget& w = add("sheet", r, o.key);
  w.columns = columns;
  w.cells = rows;
  for (Tone t : o.row_tones) w.row_tones.emplace_back(tone_name(t));
  w.selectable = o.selectable;
  w.index = o.selected;
  SheetResult res;
  for (Pending* p : actions_for(w, {Op::click_row})) {
    w.acted = true;
    int row = static_cast<int>(p->number);
    // The range is checked before selectable, so a click on a missing row is reported even on a
    // sheet that ignores clicks.
    if (row < 0 || row >= static_cast<int>(rows.size())) {
      p->error = "no such row (" + std::to_string(rows.size()) + " rows)";
      continue;
    }
    if (!o.selectable) continue;
    res.clicked = row;
    mark_press();
  }
  // One row more than the data, for the header: 3 rows are 4 * kSheetRow high, and an empty sheet
  // is one row high.
  res.height = kSheetRow * static_cast<float>(rows.size() + 1);
  return res;
}

void RecordingUi::toast(std::string_view text, Tone tone) {
  // Toasts are not cleared by begin_frame(). They pile up over frames, each stamped with the frame
  // count at which it came.
  toasts_.push_back({std::string(text), std::string(tone_name(tone)), frames_});
}

bool RecordingUi::toasted(std::string_view text) const {
  return std::any_of(toasts_.begin(), toasts_.end(),
                     [&](const Toast& t) { return t.text == text; });
}

// To be called in each frame, open or not: the call marks the menu as drawn, and end_frame()
// closes an open menu without that mark. Returns the chosen index, or -1 if nothing was chosen.
int RecordingUi::menu(std::string_view name, const std::vector<std::string>& items) {
  Widget& w = add("menu", {}, {}, name);
  w.items = items;
  menus_drawn_.insert(std::string(name));
  int picked = -1;
  for (Pending* p : actions_for(w, {Op::choose, Op::choose_text, Op::dismiss})) {
    w.acted = true;
    // Choosing or dismissing closes the menu at once, so a second choice on the same menu in one
    // frame ends here with an error.
    if (!open_menus_.count(name)) {
      p->error = "the menu is not open (no menu_open(\"" + std::string(name) + "\") before)";
      continue;
    }
    if (p->op == Op::dismiss) {
      open_menus_.erase(open_menus_.find(name));
      continue;
    }
    int i = static_cast<int>(p->number);
    if (p->op == Op::choose_text) {
      auto it = std::find(items.begin(), items.end(), p->text);
      i = it == items.end() ? -1 : static_cast<int>(it - items.begin());
    }
    if (i < 0 || i >= static_cast<int>(items.size())) {
      p->error = "no such item \"" + p->text + "\"";
      continue;
    }
    picked = i;
    open_menus_.erase(open_menus_.find(name));
    mark_press();
  }
  w.open = open_menus_.count(name) != 0;
  return picked;
}

void RecordingUi::menu_open(std::string_view name) {
  open_menus_.insert(std::string(name));
  // Marks the menu as just opened, so that end_frame() does not close it if it has not been drawn
  // yet.
  menus_new_.insert(std::string(name));
  menus_opened_.emplace_back(name);
}

bool RecordingUi::modal(std::string_view title, float w, float h,
                        const std::function<void(Rect body)>& body) {
  // A modal is cut to the window and centred. In a window of 800 by 600 a request for 1000 by 300
  // becomes {0, 150, 800, 300}.
  float mw = std::min(w, win_w_), mh = std::min(h, win_h_);
  Rect placed{(win_w_ - mw) / 2, (win_h_ - mh) / 2, mw, mh};
  Widget& m = add("modal", placed, {}, title);
  m.abs = placed;  // modals stand over the window, wherever they are called from
  bool closed = false;
  for (Pending* p : actions_for(m, {Op::close_modal})) {
    (void)p;
    m.acted = true;
    closed = true;
  }
  m.open = !closed;
  // A modal closed in this frame does not run its body, so the widgets inside are not recorded and
  // an action aimed at them is reported as unmatched.
  if (closed) return false;
  // The origin skips the gap and a title strip kControl high, so the body can draw from {0, 0}.
  // The "modal:" prefix is what bounds() looks for to leave these widgets out.
  origins_.push_back({placed.x + kGap, placed.y + kControl + kGap, "modal:" + std::string(title)});
  try {
    body({0, 0, mw - 2 * kGap, mh - kControl - 2 * kGap});
  } catch (...) {
    // Popped on this path too, so that drawing code which catches the exception goes on with the
    // right origin.
    origins_.pop_back();
    throw;
  }
  origins_.pop_back();
  return true;
}

void RecordingUi::scroll(Rect r, float content_h, const std::function<void(Rect content)>& body,
                         std::string_view key, bool follow) {
  Widget& s = add("scroll", r, key);
  s.content_h = content_h;
  s.follow = follow;
  std::string me = state_key(s);
  for (Pending* p : actions_for(s, {Op::scroll_to})) {
    s.acted = true;
    scrolls_[me] = static_cast<float>(p->number);
  }
  // The offset is stored as asked and clamped anew in each frame, as the content may grow or
  // shrink. With content 500 high in a view of 200, a request for 900 gives 300; content that fits
  // gives 0.
  float offset =
      std::clamp(scrolls_.count(me) ? scrolls_[me] : 0.0f, 0.0f, std::max(0.0f, content_h - r.h));
  // The content gives up width for the scrollbar only when it is taller than the view, so text
  // measured for the full width may wrap differently once it overflows.
  float cw = r.w - (content_h > r.h ? kScrollbar : 0);
  // Copied before the body runs, since the body adds widgets of its own.
  Rect abs = s.abs;
  origins_.push_back({abs.x, abs.y - offset, "scroll:" + std::string(key)});
  try {
    body({0, 0, cw, content_h});
  } catch (...) {
    origins_.pop_back();
    throw;
  }
  origins_.pop_back();
}

SplitResult RecordingUi::splitter(Rect r, float share, const SplitOpts& o) {
  Widget& w = add("splitter", r, o.key);
  std::string me = state_key(w);
  SplitResult res;
  // Raising the upper limit to o.min keeps the clamp valid if the two limits are given in the
  // wrong order.
  auto hold = [&](float s) { return std::clamp(s, o.min, std::max(o.min, o.max)); };
  // An infinite or NaN share falls back to the middle, since clamping leaves NaN as it is.
  res.share = hold(std::isfinite(share) ? share : 0.5f);
  for (Pending* p : actions_for(w, {Op::drag, Op::release})) {
    w.acted = true;
    mark_press();
    if (p->op == Op::drag) {
      drags_[me] = static_cast<float>(p->number);
    } else {
      // Release hands back the last dragged share once, with released set, and forgets the drag.
      // After that the caller's own share counts again, so it must store the returned one. A
      // release without a drag returns the caller's share.
      auto it = drags_.find(me);
      if (it != drags_.end()) {
        res.share = hold(it->second);
        drags_.erase(it);
      }
      res.released = true;
    }
  }
  if (auto it = drags_.find(me); it != drags_.end()) {
    res.share = hold(it->second);
    res.dragging = true;
  }
  // The gap lies half on each side of the bar. For x 0, width 400 and share 0.25 the bar is at
  // 100; the first pane ends kGap / 2 before it and the second starts kGap / 2 after it.
  float bar = r.x + r.w * res.share;
  res.first = {r.x, r.y, bar - kGap / 2 - r.x, r.h};
  res.second = {bar + kGap / 2, r.y, r.right() - (bar + kGap / 2), r.h};
  w.share = res.share;
  w.dragging = res.dragging;
  return res;
}

void RecordingUi::canvas(Rect r, const std::function<void(const CanvasArea&)>&,
                         std::string_view key) {
  add("canvas", r, key);  // no raylib here: the drawing is not run
}

ChatListResult RecordingUi::chat_list(Rect r, const std::vector<ChatRow>& rows,
                                      const ChatListOpts& o) {
  // Without compact_rows_ this UI refuses the option by throwing, before anything is recorded.
  if (o.compact && !compact_rows_) throw std::invalid_argument("chat_list: no option compact");
  check_keys("chat_list", rows);
  Widget& w = add("chat_list", r, o.key);
  w.chats = rows;
  w.highlighted = o.highlighted;
  w.compact = o.compact;
  ChatListResult res;
  for (Pending* p : actions_for(w, {Op::pick_chat, Op::right_click_chat})) {
    w.acted = true;
    // The key must be among the rows drawn in this frame, so an action on a chat that has since
    // gone is an error. Picks and right clicks have separate results; of two of the same sort the
    // later one wins.
    if (!has_key(rows, p->text)) {
      p->error = "no row with the key \"" + p->text + "\"";
      continue;
    }
    (p->op == Op::pick_chat ? res.picked : res.right_clicked) = p->text;
    mark_press();
  }
  return res;
}

LineLogResult RecordingUi::line_log(Rect r, const std::vector<LogRow>& rows, const LineLogOpts& o) {
  check_keys("line_log", rows);
  Widget& w = add("line_log", r, o.key);
  w.lines = rows;
  w.day_breaks = o.day_breaks;
  w.divider = o.divider;
  w.follow = o.follow;
  w.empty = o.empty;
  w.select_all = o.select_all;
  w.stars = o.stars;
  w.reveal = o.reveal;
  std::string me = state_key(w);
  // Rebuilt in each frame that asks for it, as one "who: text" line per row, and put in place
  // before the actions run, so a select_text() in the same frame overrides it.
  if (o.select_all) {
    std::string all;
    for (const LogRow& row : rows) all += (all.empty() ? "" : "\n") + row.who + ": " + row.text;
    selections_[me] = all;
  }
  LineLogResult res;
  for (Pending* p : actions_for(w, {Op::click_line, Op::star_line, Op::line_action, Op::line_menu,
                                    Op::menu_empty, Op::select})) {
    w.acted = true;
    // Selecting and the menu on empty space name no row, so both must be handled before the key
    // lookup below. The selected text is taken as given and not looked for in the rows.
    if (p->op == Op::select) {
      selections_[me] = p->text;
      continue;
    }
    if (p->op == Op::menu_empty) {
      res.menu_empty = true;
      mark_press();
      continue;
    }
    auto row =
        std::find_if(rows.begin(), rows.end(), [&](const LogRow& x) { return x.key == p->text; });
    if (row == rows.end()) {
      p->error = "no line with the key \"" + p->text + "\"";
      continue;
    }
    // Unlike a disabled button, which swallows its press, a star or line button that is not
    // offered is an error.
    if (p->op == Op::star_line && !o.stars) {
      p->error = "the log offers no stars";
      continue;
    }
    if (p->op == Op::line_action && row->button.empty()) {
      p->error = "the line has no button";
      continue;
    }
    std::string& slot = p->op == Op::click_line    ? res.clicked
                        : p->op == Op::star_line   ? res.star
                        : p->op == Op::line_action ? res.action
                                                   : res.menu;
    slot = p->text;
    mark_press();
  }
  // The selection is kept under the log's state key and reported in each frame until another
  // replaces it, not just in the frame that made it.
  if (auto it = selections_.find(me); it != selections_.end()) res.selection = it->second;
  w.selection = res.selection;
  return res;
}

bool RecordingUi::share(std::string_view text) {
  // The text is kept even when share_ok_ makes the answer false, so a test can see failed attempts
  // too.
  shared_.emplace_back(text);
  return share_ok_;
}

// --- Queries ---------------------------------------------------------------------------

std::vector<const Widget*> RecordingUi::find(std::string_view kind) const {
  // The pointers lead into widgets_, so they are good until the next begin_frame() at the latest,
  // as are those from get() and at().
  std::vector<const Widget*> out;
  for (const Widget& w : widgets_)
    if (w.kind == kind) out.push_back(&w);
  return out;
}

const Widget* RecordingUi::get(const Target& t) const {
  // Takes the first match in drawing order and does not complain about further ones, unlike an
  // action with the same target.
  for (const Widget& w : widgets_)
    if (t.matches(w)) return &w;
  return nullptr;
}

const Widget* RecordingUi::get(std::string_view kind, const Target& t) const {
  for (const Widget& w : widgets_)
    if (w.kind == kind && t.matches(w)) return &w;
  return nullptr;
}

const Widget& RecordingUi::at(const Target& t) const { return at({}, t); }

const Widget& RecordingUi::at(std::string_view kind, const Target& t) const {
  // An empty kind means any kind. A miss throws with the ids of what was drawn, so use get() where
  // absence is an expected answer.
  const Widget* w = kind.empty() ? get(t) : get(kind, t);
  if (w) return *w;
  std::string drawn;
  for (const Widget& x : widgets_)
    if (kind.empty() || x.kind == kind) drawn += " " + x.kind + " \"" + x.id() + "\"";
  throw std::out_of_range("RecordingUi: no " + (kind.empty() ? "widget" : std::string(kind)) + " " +
                          t.describe() + " in the last frame; drawn:" + drawn);
}

// Collects the texts a viewer would read, in drawing order and without empty ones. Items of a
// closed menu are left out, and a dropdown gives its chosen item but not its list.
std::vector<std::string> RecordingUi::texts() const {
  std::vector<std::string> out;
  auto put = [&](const std::string& s) {
    if (!s.empty()) out.push_back(s);
  };
  for (const Widget& w : widgets_) {
    const std::string& k = w.kind;
    if (k == "notice") put(w.title);
    if (k == "button" || k == "checkbox" || k == "slider" || k == "modal") put(w.label);
    if (k == "choice" || k == "tabs" || (k == "menu" && w.open))
      for (const auto& i : w.items) put(i);
    if (k == "sheet") {
      for (const auto& c : w.columns) put(c.title);
      for (const auto& row : w.cells)
        for (const auto& cell : row) put(cell);
    }
    if (k == "chat_list")
      for (const ChatRow& row : w.chats) put(row.title), put(row.preview), put(row.reason);
    if (k == "line_log") {
      for (const LogRow& row : w.lines) put(row.text);
      // The placeholder for an empty log counts as shown only when there are no lines.
      if (w.lines.empty()) put(w.empty);
    }
    // An icon's text is the name of a picture, not words on screen. Choices and tabs have already
    // listed their items, so their chosen one would come twice.
    if (k != "icon" && k != "choice" && k != "tabs") put(w.text);
  }
  return out;
}

bool RecordingUi::shows(std::string_view text) const {
  // One string must equal the text as a whole; shows_part() looks inside each string but does not
  // join neighbours.
  for (const std::string& s : texts())
    if (s == text) return true;
  return false;
}

bool RecordingUi::shows_part(std::string_view part) const {
  for (const std::string& s : texts())
    if (s.find(part) != std::string::npos) return true;
  return false;
}

const Widget* RecordingUi::with_text(std::string_view text) const {
  for (const Widget& w : widgets_)
    if (w.text == text || (!w.label.empty() && w.label == text)) return &w;
  return nullptr;
}

// Leaves out widgets drawn directly in a modal's body, which stand over the layout, and menus,
// whose empty rect would stretch the box to the origin of their area. Scrolled content counts at
// its full, unclipped place.
Rect RecordingUi::bounds() const {
  Rect box;
  for (const Widget& w : widgets_)
    if (!util::starts_with(w.area, "modal:") && w.kind != "menu") box = united(box, w.abs);
  return box;
}

// The scope is read from the outermost part, unlike in Target::in(): "a" covers "a" and "a/b" but
// not "x/a". If nothing matches, the box stays as constructed.
Rect RecordingUi::bounds_in(std::string_view scope) const {
  Rect box;
  for (const Widget& w : widgets_)
    if (under_scope(w.scope, scope) && w.kind != "menu") box = united(box, w.abs);
  return box;
}

}  // namespace pellix::testing
