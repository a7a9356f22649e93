// ImGuiUi: the line log. Rows of time, names and text wrapped under them, with day
// headings, the unread divider, marks, stars, a row button, following the newest line, and
// a selection made by dragging across lines.
#include <algorithm>
#include <cmath>

#include "pellix/toolkit/icons.h"
#include "pellix/toolkit/theme.h"
#include "ui_state.h"

namespace pellix::toolkit {

namespace {

using State = ImGuiUi::State;

size_t hash_rows(const std::vector<LogRow>& rows, const LineLogOpts& o) {
  ImGuiID h = ImHashData(o.divider.data(), o.divider.size(), o.day_breaks ? 1 : 2);
  for (const LogRow& r : rows) {
    h = ImHashData(r.key.data(), r.key.size(), h);
    h = ImHashData(r.text.data(), r.text.size(), h);
    h = ImHashData(r.who.data(), r.who.size(), h);
    if (r.to) h = ImHashData(r.to->data(), r.to->size(), h ^ 0x55);
    h = ImHashData(r.button.data(), r.button.size(), h);
    if (r.mark) h = ImHashData(r.mark->label.data(), r.mark->label.size(), h ^ 0x77);
    h = ImHashData(&r.time_ms, sizeof(r.time_ms), h);
  }
  return h;
}

// The log's measures in screen pixels.
struct Geometry {
  float pad = 0;        // left and right of the rows
  float star_w = 0;     // the favourites star's column
  float time_w = 0;     // the time's column
  float gap = 0;        // between the names and the text
  float line_h = 0;     // one line of text
  float button_h = 0;   // a row's button
  float heading_h = 0;  // a day heading above a row
  float divider_h = 0;  // the unread divider above a row
  float row_pad = 0;    // above and below a row's text
};

Geometry log_geometry(const State& s, ImFont* regular) {
  Geometry g;
  g.pad = s.px(8);
  g.line_h = s.line_px();
  // Without stars the column stays, empty, so times line up as in every other log.
  g.star_w = std::ceil(s.font_px(regular) + s.px(4));
  g.time_w = std::ceil(s.measure_px(regular, "00:00") + s.px(8));
  g.gap = s.px(6);
  g.button_h = std::ceil(s.control_px() * 0.85f);
  g.heading_h = std::ceil(g.line_h + s.px(14));
  g.divider_h = std::ceil(g.line_h + s.px(4));
  g.row_pad = s.px(3);
  return g;
}

bool has_mark(const LogRow& row) { return row.mark && !row.mark->label.empty(); }

// A row to reveal is scrolled to once, to the middle of the view; following then waits
// until the operator is back at the bottom. Whether it scrolled this frame.
bool reveal_row(LogSlot& slot, const std::vector<LogRow>& rows, std::string_view reveal,
                float view_h) {
  if (reveal.empty()) {
    slot.revealed.clear();
    return false;
  }
  if (slot.revealed == reveal) return false;
  for (size_t i = 0; i < rows.size() && i < slot.rows.size(); ++i) {
    if (rows[i].key != reveal) continue;
    const LogLayout& layout = slot.rows[i];
    float max_scroll = std::max(0.0f, slot.total - view_h);
    float at = layout.top + layout.height / 2 - view_h / 2;
    ImGui::SetNextWindowScroll({-1.0f, std::clamp(at, 0.0f, max_scroll)});
    slot.revealed = std::string(reveal);
    slot.at_bottom = false;
    slot.scroll_to_bottom = false;
    return true;
  }
  return false;
}

// Where a row's small controls are on the screen this frame, and whether the pointer is at
// them.
struct RowHit {
  ImRect star, button, mark;
  bool star_hovered = false, button_hovered = false;
};

// The selection as two places in reading order.
struct Selection {
  bool shown = false;
  LogPos from, to;
};

// One frame of one line log: its layout, what the pointer does to it, and its drawing.
class LogPass {
 public:
  LogPass(ImGuiUi& ui, State& s, LogSlot& slot, ImGuiID id, const std::vector<LogRow>& rows,
          const LineLogOpts& o)
      : ui_(ui),
        s_(s),
        slot_(slot),
        id_(id),
        rows_(rows),
        o_(o),
        theme_(theme()),
        regular_(s.regular()),
        bold_(s.bold()),
        g_(log_geometry(s, regular_)) {}

  void lay_out_if_changed(float full_w, float view_h, float scrollbar);
  // Inside the rows' child window: the rows in view, their controls and the pointer.
  void begin_view(float view_h);
  void hit_test_controls();
  void follow_pointer(const ImRect& inner);
  Selection update_selection();
  void draw(const Selection& sel);

  LineLogResult result;
  bool pressed = false;  // the operator pressed something this frame

 private:
  void lay_out(float width);
  float lay_out_row(LogLayout& layout, const LogRow& row, float width) const;
  size_t row_at_y(float y) const;
  LogPos text_pos_at(ImVec2 p) const;
  int row_under(ImVec2 p) const;
  void draw_empty();
  void draw_row(size_t i, const Selection& sel);
  float draw_headings(const LogLayout& layout, float y);
  void draw_background(const LogRow& row, const ImRect& row_box, bool row_hover);
  void draw_head(size_t i, float text_y, bool row_hover);
  void draw_text(size_t i, float text_y, const Selection& sel);
  void draw_button(size_t i);
  void show_tips(size_t i, const ImRect& row_box);

  ImGuiUi& ui_;
  State& s_;
  LogSlot& slot_;
  ImGuiID id_;
  const std::vector<LogRow>& rows_;
  const LineLogOpts& o_;
  const Theme& theme_;
  ImFont* regular_;
  ImFont* bold_;
  Offset offset_ = local_offset_ms;
  Geometry g_;

  // In the rows' child window.
  ImDrawList* dl_ = nullptr;
  ImVec2 origin_;                         // the content's top left on the screen
  float view_top_ = 0, view_bottom_ = 0;  // content px
  float width_ = 0;
  size_t first_ = 0, last_ = 0;  // the rows in view
  std::vector<RowHit> hits_;     // for the rows in view
  bool hovered_ = false;         // the pointer is over the log
};

// --- Layout ---------------------------------------------------------------------------

// The rows laid out at `width` px; the text of each wrapped beside or under its names.
void LogPass::lay_out(float width) {
  slot_.rows.assign(rows_.size(), {});
  std::vector<int64_t> times;
  times.reserve(rows_.size());
  for (const LogRow& row : rows_) times.push_back(row.time_ms);
  std::vector<size_t> breaks;
  if (o_.day_breaks) breaks = day_break_rows(times, offset_);
  size_t next_break = 0;
  int64_t now = s_.now_ms();
  float y = s_.px(4);
  for (size_t i = 0; i < rows_.size(); ++i) {
    const LogRow& row = rows_[i];
    LogLayout& layout = slot_.rows[i];
    layout.top = y;
    float above = 0;
    if (next_break < breaks.size() && breaks[next_break] == i) {
      layout.day_break = true;
      layout.day = day_heading(row.time_ms, now, offset_);
      above += g_.heading_h;
      ++next_break;
    }
    if (!o_.divider.empty() && row.key == o_.divider) {
      layout.divider = true;
      above += g_.divider_h;
    }
    layout.body_top = above + g_.row_pad;
    layout.height = above + lay_out_row(layout, row, width);
    y += layout.height;
  }
  slot_.total = y + s_.px(4);
  slot_.width = width;
}

// The row's time, names and wrapped text; gives the height of its body.
float LogPass::lay_out_row(LogLayout& layout, const LogRow& row, float width) const {
  layout.time = shown_time(row.time_ms) ? time_of_day(row.time_ms, offset_) : "--:--";
  layout.head = one_line(row.who);
  if (row.to && !row.to->empty()) layout.head += " \xe2\x86\x92 " + one_line(*row.to);
  layout.head_w = s_.measure_px(bold_, layout.head);
  float head_x = g_.pad + g_.star_w + g_.time_w;
  float mark_w = has_mark(row) ? s_.measure_px(regular_, one_line(row.mark->label)) + s_.px(10) : 0;
  float right = width - g_.pad;
  layout.indent = head_x;
  layout.text_x0 = head_x + layout.head_w + g_.gap;
  float first_w = right - mark_w - layout.text_x0;
  float other_w = right - layout.indent;
  if (first_w < s_.px(48)) {
    // No room beside the names: the text starts under them.
    layout.text_x0 = -1;
    layout.lines = wrap_text(row.text, other_w, other_w, s_.measure(regular_));
  } else {
    layout.lines = wrap_text(row.text, first_w, other_w, s_.measure(regular_));
  }
  size_t lines = std::max<size_t>(1, layout.lines.size()) + (layout.text_x0 < 0 ? 1 : 0);
  float body = lines * g_.line_h + 2 * g_.row_pad;
  if (!row.button.empty()) body += g_.button_h + s_.px(4);
  return body;
}

// Made again when the rows, the width or the options change. Whether the content needs a
// scrollbar decides the width, so it is laid out at the full width first and again without
// the bar's width when it does not fit.
void LogPass::lay_out_if_changed(float full_w, float view_h, float scrollbar) {
  size_t hash = hash_rows(rows_, o_);
  if (slot_.rows_hash == hash && (slot_.width == full_w || slot_.width == full_w - scrollbar))
    return;
  lay_out(full_w);
  if (slot_.total > view_h) lay_out(full_w - scrollbar);
  slot_.rows_hash = hash;
}

// --- Hit testing ------------------------------------------------------------------------

size_t LogPass::row_at_y(float y) const {  // y in content px
  auto it = std::upper_bound(slot_.rows.begin(), slot_.rows.end(), y,
                             [](float v, const LogLayout& layout) { return v < layout.top; });
  size_t i = static_cast<size_t>(it - slot_.rows.begin());
  return i == 0 ? 0 : i - 1;
}

void LogPass::begin_view(float view_h) {
  dl_ = ImGui::GetCurrentWindow()->DrawList;
  origin_ = ImGui::GetCursorScreenPos();
  view_top_ = ImGui::GetScrollY();
  view_bottom_ = view_top_ + view_h;
  slot_.at_bottom = view_top_ >= ImGui::GetScrollMaxY() - s_.px(2);
  width_ = slot_.width;
  first_ = rows_.empty() ? 0 : row_at_y(view_top_);
  last_ = rows_.empty() ? 0 : std::min(rows_.size(), row_at_y(view_bottom_) + 1);
}

// Where a point on the screen falls in the text.
LogPos LogPass::text_pos_at(ImVec2 p) const {
  if (rows_.empty()) return {};
  float y = p.y - origin_.y;
  if (y < 0) return {0, 0};
  size_t i = row_at_y(y);
  const LogLayout& layout = slot_.rows[i];
  const std::string& text = rows_[i].text;
  float line_y = y - layout.top - layout.body_top - (layout.text_x0 < 0 ? g_.line_h : 0);
  if (y >= layout.top + layout.height) return {i, text.size()};
  if (line_y < 0) return {i, 0};
  if (layout.lines.empty()) return {i, 0};
  size_t line = std::min(layout.lines.size() - 1, static_cast<size_t>(line_y / g_.line_h));
  float line_x = (line == 0 && layout.text_x0 >= 0) ? layout.text_x0 : layout.indent;
  return {i, offset_at(text, layout.lines[line], p.x - origin_.x - line_x, s_.measure(regular_))};
}

// The row whose body is under a point on the screen, else -1 (its heading, between rows).
int LogPass::row_under(ImVec2 p) const {
  if (rows_.empty()) return -1;
  float y = p.y - origin_.y;
  size_t i = row_at_y(y);
  const LogLayout& layout = slot_.rows[i];
  if (y < layout.top + layout.body_top - g_.row_pad || y >= layout.top + layout.height) return -1;
  return static_cast<int>(i);
}

// Small controls first, so they win the pointer over the log behind them.
void LogPass::hit_test_controls() {
  hits_.assign(last_ > first_ ? last_ - first_ : 0, {});
  for (size_t i = first_; i < last_; ++i) {
    const LogRow& row = rows_[i];
    const LogLayout& layout = slot_.rows[i];
    RowHit& hit = hits_[i - first_];
    float y = origin_.y + layout.top + layout.body_top;
    hit.star = ImRect(origin_.x + g_.pad, y, origin_.x + g_.pad + g_.star_w, y + g_.line_h);
    ImGuiID star_id = ImHashData(row.key.data(), row.key.size(), id_ ^ 0x5a);
    bool held = false;
    ImGui::KeepAliveID(star_id);
    if (o_.stars && ImGui::ItemAdd(hit.star, star_id) &&
        ImGui::ButtonBehavior(hit.star, star_id, &hit.star_hovered, &held)) {
      result.star = row.key;
      pressed = true;
    }
    if (!row.button.empty()) {
      float by = origin_.y + layout.top + layout.height - g_.row_pad - g_.button_h;
      float bw = s_.measure_px(regular_, one_line(row.button)) + s_.px(20);
      hit.button =
          ImRect(origin_.x + layout.indent, by, origin_.x + layout.indent + bw, by + g_.button_h);
      ImGuiID button_id = ImHashData(row.key.data(), row.key.size(), id_ ^ 0xb7);
      ImGui::KeepAliveID(button_id);
      if (ImGui::ItemAdd(hit.button, button_id) &&
          ImGui::ButtonBehavior(hit.button, button_id, &hit.button_hovered, &held)) {
        result.action = row.key;
        pressed = true;
      }
    }
    if (has_mark(row)) {
      float mark_w = s_.measure_px(regular_, one_line(row.mark->label)) + s_.px(10);
      float right = origin_.x + width_ - g_.pad;
      hit.mark = ImRect(right - mark_w, y, right, y + g_.line_h);
    }
  }
}

// --- Selection ------------------------------------------------------------------------

// The log itself: clicks, right-clicks and dragging a selection.
void LogPass::follow_pointer(const ImRect& inner) {
  ImGuiIO& io = ImGui::GetIO();
  ImRect view(origin_.x, origin_.y + view_top_, origin_.x + width_, origin_.y + view_bottom_);
  bool held = false;
  ImGui::ItemAdd(view, id_);
  ImGui::ButtonBehavior(view, id_, &hovered_, &held, ImGuiButtonFlags_PressedOnClick);
  auto key_of = [&](size_t i) { return i < rows_.size() ? rows_[i].key : std::string(); };
  if (hovered_ && ImGui::IsMouseClicked(ImGuiMouseButton_Left)) {
    slot_.selecting = true;
    slot_.has_selection = false;
    slot_.anchor = slot_.head = text_pos_at(io.MousePos);
    slot_.press_pos = io.MousePos;
  }
  if (slot_.selecting && held) {
    ImVec2 moved(io.MousePos.x - slot_.press_pos.x, io.MousePos.y - slot_.press_pos.y);
    slot_.head = text_pos_at(io.MousePos);
    if (moved.x * moved.x + moved.y * moved.y > s_.px(4) * s_.px(4))
      slot_.has_selection = !(slot_.anchor == slot_.head);
    // Dragging past an edge scrolls.
    float edge = s_.px(16);
    if (io.MousePos.y < inner.Min.y + edge) {
      ImGui::SetScrollY(view_top_ - g_.line_h);
      slot_.at_bottom = false;  // the drag leaves the bottom
    }
    if (io.MousePos.y > inner.Max.y - edge) ImGui::SetScrollY(view_top_ + g_.line_h);
    ui_.redraw(30);
  } else if (slot_.selecting) {
    slot_.selecting = false;
    if (!slot_.has_selection) {
      int i = row_under(slot_.press_pos);
      if (i >= 0) {
        result.clicked = key_of(i);
        pressed = true;
      }
    }
  }
  if (hovered_ && ImGui::IsMouseClicked(ImGuiMouseButton_Right)) {
    int i = row_under(io.MousePos);
    if (i >= 0) {
      result.menu = key_of(i);
    } else {
      result.menu_empty = true;
    }
  }
}

// The selection after this frame's select-all, with its text in the result (and copied on
// Ctrl+C).
Selection LogPass::update_selection() {
  if (o_.select_all && !rows_.empty()) {
    slot_.anchor = {0, 0};
    slot_.head = {rows_.size() - 1, rows_.back().text.size()};
    slot_.has_selection = true;
    slot_.selecting = false;
  }
  if (slot_.has_selection && !rows_.empty()) {
    if (slot_.anchor.row >= rows_.size() || slot_.head.row >= rows_.size())
      slot_.has_selection = false;
  }
  Selection sel{slot_.has_selection, slot_.anchor, slot_.head};
  if (sel.to < sel.from) std::swap(sel.from, sel.to);
  if (!sel.shown) return sel;
  size_t hash =
      ImHashData(&sel.from, sizeof(sel.from), ImHashData(&sel.to, sizeof(sel.to), slot_.rows_hash));
  if (hash != slot_.selection_hash) {
    slot_.selection_cache = selection_text(rows_, sel.from, sel.to,
                                           [&](int64_t ms) { return time_of_day(ms, offset_); });
    slot_.selection_hash = hash;
  }
  result.selection = slot_.selection_cache;
  ImGuiIO& io = ImGui::GetIO();
  bool ctrl = io.KeyCtrl || io.KeySuper;
  if ((hovered_ || ImGui::IsWindowFocused()) && ctrl && ImGui::IsKeyPressedMap(ImGuiKey_C, false)) {
    ui_.copy(result.selection);
  }
  return sel;
}

// --- Drawing --------------------------------------------------------------------------

void LogPass::draw(const Selection& sel) {
  if (rows_.empty()) {
    draw_empty();
    return;
  }
  for (size_t i = first_; i < last_; ++i) draw_row(i, sel);
}

void LogPass::draw_empty() {
  if (o_.empty.empty()) return;
  ImRect box(origin_.x + g_.pad, origin_.y + view_top_, origin_.x + width_ - g_.pad,
             origin_.y + view_bottom_);
  std::string empty = one_line(o_.empty);
  float text_w = std::min(s_.measure_px(regular_, empty), box.GetWidth());
  float text_h = g_.line_h;
  ImRect text_box(
      box.Min.x + (box.GetWidth() - text_w) / 2, box.Min.y + (box.GetHeight() - text_h) / 2,
      box.Min.x + (box.GetWidth() + text_w) / 2, box.Min.y + (box.GetHeight() + text_h) / 2);
  s_.draw_line_in(dl_, regular_, text_box, theme_.text_muted, empty, Align::center);
}

void LogPass::draw_row(size_t i, const Selection& sel) {
  const LogRow& row = rows_[i];
  const LogLayout& layout = slot_.rows[i];
  float top = origin_.y + layout.top;
  float y = draw_headings(layout, top);
  ImRect row_box(origin_.x, y, origin_.x + width_, top + layout.height);
  bool row_hover = hovered_ && row_box.Contains(ImGui::GetIO().MousePos);
  draw_background(row, row_box, row_hover);
  float text_y = y + g_.row_pad;

  // Selection: a row wholly inside a selection over several rows shows its head selected.
  if (sel.shown && !(LogPos{i, SIZE_MAX} < sel.from) && !(sel.to < LogPos{i, 0}) &&
      sel.from.row != sel.to.row) {
    dl_->AddRectFilled({origin_.x + g_.pad + g_.star_w, text_y},
                       {origin_.x + layout.indent + layout.head_w + g_.gap / 2, text_y + g_.line_h},
                       fade(theme_.selection, 0.55f));
  }
  draw_head(i, text_y, row_hover);
  draw_text(i, text_y, sel);
  draw_button(i);
  if (row_hover) show_tips(i, row_box);
}

// The day heading and the unread divider above the row; gives where its body starts.
float LogPass::draw_headings(const LogLayout& layout, float y) {
  const Theme& t = theme_;
  if (layout.day_break) {
    float cy = y + g_.heading_h / 2 + s_.px(2);
    float text_w = s_.measure_px(bold_, layout.day);
    float cx = origin_.x + width_ / 2;
    ImRect pill(cx - text_w / 2 - s_.px(10), cy - g_.line_h / 2, cx + text_w / 2 + s_.px(10),
                cy + g_.line_h / 2);
    dl_->AddLine({origin_.x + g_.pad, cy}, {pill.Min.x - s_.px(6), cy}, t.border);
    dl_->AddLine({pill.Max.x + s_.px(6), cy}, {origin_.x + width_ - g_.pad, cy}, t.border);
    dl_->AddRectFilled(pill.Min, pill.Max, t.window_bg, g_.line_h / 2);
    dl_->AddRect(pill.Min, pill.Max, t.border, g_.line_h / 2);
    s_.draw_line_in(dl_, bold_, pill, t.text_muted, layout.day, Align::center);
    y += g_.heading_h;
  }
  if (layout.divider) {
    float cy = std::floor(y + g_.divider_h / 2) + 0.5f;
    std::string label = "New";
    float text_w = s_.measure_px(bold_, label);
    float line_end = origin_.x + width_ - g_.pad - text_w - s_.px(8);
    dl_->AddLine({origin_.x + g_.pad, cy}, {line_end, cy}, t.divider, s_.px(1));
    s_.draw_text(dl_, bold_, {line_end + s_.px(6), cy - s_.font_px(bold_) / 2}, t.divider, label);
    y += g_.divider_h;
  }
  return y;
}

void LogPass::draw_background(const LogRow& row, const ImRect& row_box, bool row_hover) {
  if (row.to_me && !row.dim) {
    dl_->AddRectFilled(row_box.Min, row_box.Max, tone_style(Tone::warn).fill);
    dl_->AddRectFilled(row_box.Min, {row_box.Min.x + s_.px(3), row_box.Max.y},
                       tone_style(Tone::warn).edge);
  } else if (row.mine) {
    dl_->AddRectFilled(row_box.Min, row_box.Max, fade(theme_.accent_soft, 0.45f));
  }
  if (!o_.reveal.empty() && row.key == o_.reveal) {
    dl_->AddRectFilled(row_box.Min, row_box.Max, tone_style(Tone::info).fill);
    dl_->AddRect(row_box.Min, row_box.Max, tone_style(Tone::info).edge, 0, 0, s_.px(2));
  }
  if (row_hover && !slot_.selecting)
    dl_->AddRectFilled(row_box.Min, row_box.Max, fade(theme_.row_hover, 0.8f));
}

// The star, the time, the names and the mark.
void LogPass::draw_head(size_t i, float text_y, bool row_hover) {
  const Theme& t = theme_;
  const LogRow& row = rows_[i];
  const LogLayout& layout = slot_.rows[i];
  const RowHit& hit = hits_[i - first_];
  bool starred = row.star && o_.stars;
  if (o_.stars && (starred || hit.star_hovered || row_hover)) {
    ImU32 colour = starred ? t.star : hit.star_hovered ? t.star : t.border_strong;
    draw_star(dl_, hit.star.GetCenter(), s_.font_px(regular_) * 0.42f, colour, starred);
  }
  if (hit.star_hovered) s_.tip(ui_, starred ? "Remove from favorites" : "Add to favorites");
  float text_pad = (g_.line_h - s_.font_px(regular_)) / 2;
  s_.draw_text(dl_, regular_, {origin_.x + g_.pad + g_.star_w, text_y + text_pad},
               row.dim ? t.text_faint : t.text_muted, layout.time);
  ImU32 who_ink = row.dim     ? t.text_faint
                  : row.mine  ? t.accent_active
                  : row.known ? tone_ink(Tone::link)
                              : t.text;
  float head_x = origin_.x + layout.indent;
  float head_max = (layout.text_x0 < 0 ? width_ - g_.pad : layout.text_x0 - g_.gap) + origin_.x;
  // The names never run under the mark: on a narrow log they are cut before it.
  if (has_mark(row)) head_max = std::min(head_max, hit.mark.Min.x - g_.gap);
  s_.draw_line_in(dl_, bold_, ImRect(head_x, text_y, head_max + 1, text_y + g_.line_h), who_ink,
                  layout.head);
  if (has_mark(row)) {
    Tone tone = row.mark->tone;
    if (tone != Tone::ok && tone != Tone::warn && tone != Tone::alert && tone != Tone::link)
      tone = Tone::muted;
    s_.draw_line_in(dl_, regular_, hit.mark, tone_ink(tone), row.mark->label, Align::right);
  }
}

// The text, wrapped under the time and names, with the selected part of each line.
void LogPass::draw_text(size_t i, float text_y, const Selection& sel) {
  const LogRow& row = rows_[i];
  const LogLayout& layout = slot_.rows[i];
  bool in_sel = sel.shown && !(LogPos{i, SIZE_MAX} < sel.from) && !(sel.to < LogPos{i, 0});
  size_t sel_begin = 0, sel_end = 0;  // byte offsets in this row's text
  if (in_sel) {
    sel_begin = i == sel.from.row ? sel.from.offset : 0;
    sel_end = i == sel.to.row ? sel.to.offset : row.text.size();
  }
  ImU32 ink = row.dim ? theme_.text_faint : theme_.text;
  float text_pad = (g_.line_h - s_.font_px(regular_)) / 2;
  float line_y = text_y + (layout.text_x0 < 0 ? g_.line_h : 0);
  for (size_t li = 0; li < layout.lines.size(); ++li) {
    const LineSpan& span = layout.lines[li];
    bool more_lines = li + 1 < layout.lines.size();
    float line_x = origin_.x + ((li == 0 && layout.text_x0 >= 0) ? layout.text_x0 : layout.indent);
    std::string_view part(row.text.data() + span.begin, span.end - span.begin);
    if (in_sel && sel_end > span.begin && sel_begin < span.end + (more_lines ? 1 : 0)) {
      size_t a = std::max(sel_begin, span.begin), b = std::min(sel_end, span.end);
      float x0 = line_x + s_.measure_px(regular_, row.text.substr(span.begin, a - span.begin));
      float x1 = line_x + s_.measure_px(regular_, row.text.substr(span.begin, b - span.begin));
      if (b < sel_end && more_lines) x1 += s_.px(4);  // the selection goes on
      if (x1 > x0) dl_->AddRectFilled({x0, line_y}, {x1, line_y + g_.line_h}, theme_.selection);
    }
    s_.draw_text(dl_, regular_, {line_x, line_y + text_pad}, ink, one_line(part));
    line_y += g_.line_h;
  }
}

void LogPass::draw_button(size_t i) {
  const LogRow& row = rows_[i];
  if (row.button.empty()) return;
  const RowHit& hit = hits_[i - first_];
  bool hover = hit.button_hovered;
  const Theme& t = theme_;
  dl_->AddRectFilled(hit.button.Min, hit.button.Max, hover ? t.frame_hover : t.frame_bg, s_.px(4));
  dl_->AddRect(hit.button.Min, hit.button.Max, hover ? t.border_strong : t.border, s_.px(4));
  s_.draw_line_in(dl_, regular_, hit.button, t.text, row.button, Align::center, "button");
}

// Tips: the mark's over the mark, the row's elsewhere on the row.
void LogPass::show_tips(size_t i, const ImRect& row_box) {
  const LogRow& row = rows_[i];
  const RowHit& hit = hits_[i - first_];
  if (hit.star_hovered || hit.button_hovered || slot_.selecting) return;
  bool over_mark = hit.mark.Contains(ImGui::GetIO().MousePos);
  std::string_view tip = over_mark && row.mark ? std::string_view(row.mark->tip) : row.tip;
  if (tip.empty()) return;
  ImGui::ItemAdd(over_mark ? hit.mark : row_box, 0);
  s_.tip(ui_, tip);
}

}  // namespace

LineLogResult ImGuiUi::line_log(Rect r, const std::vector<LogRow>& rows, const LineLogOpts& o) {
  State& s = *state_;
  ImRect bb = s.screen(r);
  if (bb.GetWidth() < 1 || bb.GetHeight() < 1) return {};
  ImGuiID id = s.id(o.key, "line_log");
  LogSlot& slot = s.logs[id];
  slot.used = s.frame;
  LogPass pass(*this, s, slot, id, rows, o);

  // The frame of the log and its scrolling child.
  const Theme& t = theme();
  ImDrawList* frame_dl = ImGui::GetWindowDrawList();
  frame_dl->AddRectFilled(bb.Min, bb.Max, t.panel_bg, s.px(4));
  frame_dl->AddRect(bb.Min, bb.Max, t.border, s.px(4));
  ImRect inner(bb.Min.x + 1, bb.Min.y + 1, bb.Max.x - 1, bb.Max.y - 1);
  pass.lay_out_if_changed(inner.GetWidth(), inner.GetHeight(), ImGui::GetStyle().ScrollbarSize);
  slot.last_count = rows.size();

  bool revealing = reveal_row(slot, rows, o.reveal, inner.GetHeight());
  if (o.follow && !revealing) {
    float max_scroll = std::max(0.0f, slot.total - inner.GetHeight());
    // At the bottom it stays there: new rows, a row that grew, or a shorter view (a hint
    // or notice above, a smaller window) never leave the newest line half hidden.
    if (slot.scroll_to_bottom || (slot.at_bottom && !wheel_over(inner))) {
      ImGui::SetNextWindowScroll({-1.0f, max_scroll});
    }
  }
  slot.scroll_to_bottom = false;

  bool open = begin_rows_child(id, inner, slot.total);
  ChildGuard end;
  if (!open) return {};
  pass.begin_view(inner.GetHeight());
  pass.hit_test_controls();
  pass.follow_pointer(inner);
  Selection sel = pass.update_selection();
  if (pass.pressed) answered();
  pass.draw(sel);
  return pass.result;
}

}  // namespace pellix::toolkit
