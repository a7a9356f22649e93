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

struct Geometry {
  float pad, star_w, time_w, gap, lh, button_h, head_h, divider_h, vpad;
};

}  // namespace

LineLogResult ImGuiUi::line_log(Rect r, const std::vector<LogRow>& rows, const LineLogOpts& o) {
  State& s = *state_;
  LineLogResult res;
  ImRect bb = s.screen(r);
  if (bb.GetWidth() < 1 || bb.GetHeight() < 1) return res;
  ImGuiID id = s.id(o.key, "line_log");
  LogSlot& slot = s.logs[id];
  slot.used = s.frame;
  const Theme& t = theme();
  ImFont* f = s.regular();
  ImFont* fb = s.bold();
  Offset offset = local_offset_ms;

  Geometry g;
  g.pad = s.px(8);
  g.lh = s.line_px();
  // Without stars the column stays, empty, so times line up as in every other log.
  g.star_w = std::ceil(s.font_px(f) + s.px(4));
  g.time_w = std::ceil(s.measure_px(f, "00:00") + s.px(8));
  g.gap = s.px(6);
  g.button_h = std::ceil(s.control_px() * 0.85f);
  g.head_h = std::ceil(g.lh + s.px(14));
  g.divider_h = std::ceil(g.lh + s.px(4));
  g.vpad = s.px(3);

  // The frame of the log and its scrolling child.
  ImDrawList* pdl = ImGui::GetWindowDrawList();
  pdl->AddRectFilled(bb.Min, bb.Max, t.panel_bg, s.px(4));
  pdl->AddRect(bb.Min, bb.Max, t.border, s.px(4));
  ImRect inner(bb.Min.x + 1, bb.Min.y + 1, bb.Max.x - 1, bb.Max.y - 1);
  float scrollbar = ImGui::GetStyle().ScrollbarSize;

  // Layout, made again when the rows, the width or the options change.
  size_t h = hash_rows(rows, o);
  auto layout = [&](float width) {
    slot.rows.assign(rows.size(), {});
    std::vector<int64_t> times;
    times.reserve(rows.size());
    for (const LogRow& row : rows) times.push_back(row.time_ms);
    std::vector<size_t> breaks;
    if (o.day_breaks) breaks = day_break_rows(times, offset);
    size_t bi = 0;
    int64_t now = s.now_ms();
    float y = s.px(4);
    for (size_t i = 0; i < rows.size(); ++i) {
      const LogRow& row = rows[i];
      LogLayout& L = slot.rows[i];
      L.top = y;
      float extra = 0;
      if (bi < breaks.size() && breaks[bi] == i) {
        L.day_break = true;
        L.day = day_heading(row.time_ms, now, offset);
        extra += g.head_h;
        ++bi;
      }
      if (!o.divider.empty() && row.key == o.divider) {
        L.divider = true;
        extra += g.divider_h;
      }
      L.body_top = extra + g.vpad;
      L.time = shown_time(row.time_ms) ? time_of_day(row.time_ms, offset) : "--:--";
      L.head = one_line(row.who);
      if (row.to && !row.to->empty()) L.head += " \xe2\x86\x92 " + one_line(*row.to);
      L.head_w = s.measure_px(fb, L.head);
      float x_head = g.pad + g.star_w + g.time_w;
      float mark_w = 0;
      if (row.mark && !row.mark->label.empty()) {
        mark_w = s.measure_px(f, one_line(row.mark->label)) + s.px(10);
      }
      float right = width - g.pad;
      L.indent = x_head;
      L.text_x0 = x_head + L.head_w + g.gap;
      float first_w = right - mark_w - L.text_x0;
      float other_w = right - L.indent;
      if (first_w < s.px(48)) {
        // No room beside the names: the text starts under them.
        L.text_x0 = -1;
        L.lines = wrap_text(row.text, other_w, other_w, s.measure(f));
      } else {
        L.lines = wrap_text(row.text, first_w, other_w, s.measure(f));
      }
      size_t n = std::max<size_t>(1, L.lines.size()) + (L.text_x0 < 0 ? 1 : 0);
      float body = n * g.lh + 2 * g.vpad;
      if (!row.button.empty()) body += g.button_h + s.px(4);
      L.height = extra + body;
      y += L.height;
    }
    slot.total = y + s.px(4);
    slot.width = width;
    slot.rows_hash = h;
  };
  // Whether the content needs a scrollbar decides the width, so lay out at the full width
  // first and again without the bar's width when it does not fit.
  float full_w = inner.GetWidth();
  if (slot.rows_hash != h || (slot.width != full_w && slot.width != full_w - scrollbar)) {
    layout(full_w);
    if (slot.total > inner.GetHeight()) layout(full_w - scrollbar);
  }
  float content = slot.total;
  slot.last_count = rows.size();

  if (o.follow) {
    float max_scroll = std::max(0.0f, content - inner.GetHeight());
    // At the bottom it stays there: new rows, a row that grew, or a shorter view (a hint
    // or notice above, a smaller window) never leave the newest line half hidden.
    if (slot.scroll_to_bottom || (slot.at_bottom && !wheel_over(inner))) {
      ImGui::SetNextWindowScroll({-1.0f, max_scroll});
    }
  }
  slot.scroll_to_bottom = false;

  bool open = begin_rows_child(id, inner, content);
  ChildGuard end;
  if (!open) return res;

  ImGuiWindow* win = ImGui::GetCurrentWindow();
  ImDrawList* dl = win->DrawList;
  ImVec2 o0 = ImGui::GetCursorScreenPos();
  float view_top = ImGui::GetScrollY();
  float view_bottom = view_top + inner.GetHeight();
  slot.at_bottom = view_top >= ImGui::GetScrollMaxY() - s.px(2);
  float width = slot.width;
  ImGuiIO& io = ImGui::GetIO();

  // The rows in view.
  auto row_at_y = [&](float y) -> size_t {  // y in content px
    auto it = std::upper_bound(slot.rows.begin(), slot.rows.end(), y,
                               [](float v, const LogLayout& L) { return v < L.top; });
    size_t i = static_cast<size_t>(it - slot.rows.begin());
    return i == 0 ? 0 : i - 1;
  };
  size_t first = rows.empty() ? 0 : row_at_y(view_top);
  size_t last = rows.empty() ? 0 : std::min(rows.size(), row_at_y(view_bottom) + 1);

  // Where a point of the content falls in the text.
  auto pos_at = [&](ImVec2 p) -> LogPos {
    if (rows.empty()) return {};
    float y = p.y - o0.y;
    if (y < 0) return {0, 0};
    size_t i = row_at_y(y);
    const LogLayout& L = slot.rows[i];
    const std::string& text = rows[i].text;
    float ly = y - L.top - L.body_top - (L.text_x0 < 0 ? g.lh : 0);
    if (y >= L.top + L.height) return {i, text.size()};
    if (ly < 0) return {i, 0};
    if (L.lines.empty()) return {i, 0};
    size_t li = std::min(L.lines.size() - 1, static_cast<size_t>(ly / g.lh));
    float x0 = (li == 0 && L.text_x0 >= 0) ? L.text_x0 : L.indent;
    return {i, offset_at(text, L.lines[li], p.x - o0.x - x0, s.measure(f))};
  };

  // Small controls first, so they win the pointer over the log behind them.
  struct RowHit {
    ImRect star, button, mark;
    bool star_hovered = false, button_hovered = false;
  };
  std::vector<RowHit> hits(last > first ? last - first : 0);
  for (size_t i = first; i < last; ++i) {
    const LogRow& row = rows[i];
    const LogLayout& L = slot.rows[i];
    RowHit& hit = hits[i - first];
    float y = o0.y + L.top + L.body_top;
    hit.star = ImRect(o0.x + g.pad, y, o0.x + g.pad + g.star_w, y + g.lh);
    ImGuiID sid = ImHashData(row.key.data(), row.key.size(), id ^ 0x5a);
    bool held = false;
    ImGui::KeepAliveID(sid);
    if (o.stars && ImGui::ItemAdd(hit.star, sid) &&
        ImGui::ButtonBehavior(hit.star, sid, &hit.star_hovered, &held)) {
      res.star = row.key;
      mark_press();
    }
    if (!row.button.empty()) {
      float by = o0.y + L.top + L.height - g.vpad - g.button_h;
      float bw = s.measure_px(f, one_line(row.button)) + s.px(20);
      hit.button = ImRect(o0.x + L.indent, by, o0.x + L.indent + bw, by + g.button_h);
      ImGuiID bid = ImHashData(row.key.data(), row.key.size(), id ^ 0xb7);
      ImGui::KeepAliveID(bid);
      if (ImGui::ItemAdd(hit.button, bid) &&
          ImGui::ButtonBehavior(hit.button, bid, &hit.button_hovered, &held)) {
        res.action = row.key;
        mark_press();
      }
    }
    if (row.mark && !row.mark->label.empty()) {
      float mw = s.measure_px(f, one_line(row.mark->label)) + s.px(10);
      hit.mark = ImRect(o0.x + width - g.pad - mw, y, o0.x + width - g.pad, y + g.lh);
    }
  }

  // The log itself: clicks, right-clicks and dragging a selection.
  ImRect view(o0.x, o0.y + view_top, o0.x + width, o0.y + view_bottom);
  bool hovered = false, held = false;
  ImGui::ItemAdd(view, id);
  ImGui::ButtonBehavior(view, id, &hovered, &held, ImGuiButtonFlags_PressedOnClick);
  auto key_of = [&](size_t i) { return i < rows.size() ? rows[i].key : std::string(); };
  auto on_row = [&](ImVec2 p) -> int {
    if (rows.empty()) return -1;
    float y = p.y - o0.y;
    size_t i = row_at_y(y);
    const LogLayout& L = slot.rows[i];
    if (y < L.top + L.body_top - g.vpad || y >= L.top + L.height) return -1;
    return static_cast<int>(i);
  };
  if (hovered && ImGui::IsMouseClicked(ImGuiMouseButton_Left)) {
    slot.selecting = true;
    slot.has_selection = false;
    slot.anchor = slot.head = pos_at(io.MousePos);
    slot.press_pos = io.MousePos;
  }
  if (slot.selecting && held) {
    ImVec2 d(io.MousePos.x - slot.press_pos.x, io.MousePos.y - slot.press_pos.y);
    slot.head = pos_at(io.MousePos);
    if (d.x * d.x + d.y * d.y > s.px(4) * s.px(4)) slot.has_selection = !(slot.anchor == slot.head);
    // Dragging past an edge scrolls.
    float edge = s.px(16);
    if (io.MousePos.y < inner.Min.y + edge) {
      ImGui::SetScrollY(view_top - g.lh);
      slot.at_bottom = false;  // the drag leaves the bottom
    }
    if (io.MousePos.y > inner.Max.y - edge) ImGui::SetScrollY(view_top + g.lh);
    redraw(30);
  } else if (slot.selecting) {
    slot.selecting = false;
    if (!slot.has_selection) {
      int i = on_row(slot.press_pos);
      if (i >= 0) {
        res.clicked = key_of(i);
        mark_press();
      }
    }
  }
  if (hovered && ImGui::IsMouseClicked(ImGuiMouseButton_Right)) {
    int i = on_row(io.MousePos);
    if (i >= 0) {
      res.menu = key_of(i);
    } else {
      res.menu_empty = true;
    }
  }
  if (o.select_all && !rows.empty()) {
    slot.anchor = {0, 0};
    slot.head = {rows.size() - 1, rows.back().text.size()};
    slot.has_selection = true;
    slot.selecting = false;
  }
  if (slot.has_selection && !rows.empty()) {
    if (slot.anchor.row >= rows.size() || slot.head.row >= rows.size()) slot.has_selection = false;
  }
  LogPos sa = slot.anchor, sb = slot.head;
  if (sb < sa) std::swap(sa, sb);
  if (slot.has_selection) {
    size_t sh = ImHashData(&sa, sizeof(sa), ImHashData(&sb, sizeof(sb), slot.rows_hash));
    if (sh != slot.selection_hash) {
      slot.selection_cache =
          selection_text(rows, sa, sb, [&](int64_t ms) { return time_of_day(ms, offset); });
      slot.selection_hash = sh;
    }
    res.selection = slot.selection_cache;
    bool ctrl = io.KeyCtrl || io.KeySuper;
    if ((hovered || ImGui::IsWindowFocused()) && ctrl &&
        ImGui::IsKeyPressedMap(ImGuiKey_C, false)) {
      copy(res.selection);
    }
  }

  // Drawing.
  if (rows.empty()) {
    if (!o.empty.empty()) {
      ImRect eb(o0.x + g.pad, o0.y + view_top, o0.x + width - g.pad, o0.y + view_bottom);
      std::string e = one_line(o.empty);
      float tw = std::min(s.measure_px(f, e), eb.GetWidth());
      float th = g.lh;
      ImRect tb(eb.Min.x + (eb.GetWidth() - tw) / 2, eb.Min.y + (eb.GetHeight() - th) / 2,
                eb.Min.x + (eb.GetWidth() + tw) / 2, eb.Min.y + (eb.GetHeight() + th) / 2);
      s.draw_line_in(dl, f, tb, t.text_muted, e, Align::center);
    }
    return res;
  }
  for (size_t i = first; i < last; ++i) {
    const LogRow& row = rows[i];
    const LogLayout& L = slot.rows[i];
    const RowHit& hit = hits[i - first];
    float top = o0.y + L.top;
    float y = top;
    if (L.day_break) {
      float cy = y + g.head_h / 2 + s.px(2);
      float tw = s.measure_px(fb, L.day);
      float cx = o0.x + width / 2;
      ImRect pill(cx - tw / 2 - s.px(10), cy - g.lh / 2, cx + tw / 2 + s.px(10), cy + g.lh / 2);
      dl->AddLine({o0.x + g.pad, cy}, {pill.Min.x - s.px(6), cy}, t.border);
      dl->AddLine({pill.Max.x + s.px(6), cy}, {o0.x + width - g.pad, cy}, t.border);
      dl->AddRectFilled(pill.Min, pill.Max, t.window_bg, g.lh / 2);
      dl->AddRect(pill.Min, pill.Max, t.border, g.lh / 2);
      s.draw_line_in(dl, fb, pill, t.text_muted, L.day, Align::center);
      y += g.head_h;
    }
    if (L.divider) {
      float cy = std::floor(y + g.divider_h / 2) + 0.5f;
      std::string label = "New";
      float tw = s.measure_px(fb, label);
      float lx1 = o0.x + width - g.pad - tw - s.px(8);
      dl->AddLine({o0.x + g.pad, cy}, {lx1, cy}, t.divider, s.px(1));
      s.draw_text(dl, fb, {lx1 + s.px(6), cy - s.font_px(fb) / 2}, t.divider, label);
      y += g.divider_h;
    }
    ImRect rb(o0.x, y, o0.x + width, top + L.height);
    bool row_hover = hovered && rb.Contains(io.MousePos);
    if (row.to_me && !row.dim) {
      dl->AddRectFilled(rb.Min, rb.Max, tone_style(Tone::warn).fill);
      dl->AddRectFilled(rb.Min, {rb.Min.x + s.px(3), rb.Max.y}, tone_style(Tone::warn).edge);
    } else if (row.mine) {
      dl->AddRectFilled(rb.Min, rb.Max, fade(t.accent_soft, 0.45f));
    }
    if (row_hover && !slot.selecting) dl->AddRectFilled(rb.Min, rb.Max, fade(t.row_hover, 0.8f));

    bool dim = row.dim;
    ImU32 ink = dim ? t.text_faint : t.text;
    ImU32 who_ink = dim         ? t.text_faint
                    : row.mine  ? t.accent_active
                    : row.known ? tone_ink(Tone::link)
                                : t.text;
    float ty = y + g.vpad;
    float text_pad = (g.lh - s.font_px(f)) / 2;

    // Selection: the part of each line between the two places.
    bool in_sel = slot.has_selection && !(LogPos{i, SIZE_MAX} < sa) && !(sb < LogPos{i, 0});
    size_t from = 0, to = 0;
    if (in_sel) {
      from = i == sa.row ? sa.offset : 0;
      to = i == sb.row ? sb.offset : row.text.size();
      if (sa.row != sb.row) {
        dl->AddRectFilled({o0.x + g.pad + g.star_w, ty},
                          {o0.x + L.indent + L.head_w + g.gap / 2, ty + g.lh},
                          fade(t.selection, 0.55f));
      }
    }

    // Star, time, names.
    bool starred = row.star && o.stars;
    if (o.stars && (starred || hit.star_hovered || row_hover)) {
      ImVec2 c = hit.star.GetCenter();
      float rad = s.font_px(f) * 0.42f;
      ImU32 sc = starred ? t.star : hit.star_hovered ? t.star : t.border_strong;
      draw_star(dl, c, rad, sc, starred);
    }
    if (hit.star_hovered) s.tip(*this, starred ? "Remove from favorites" : "Add to favorites");
    s.draw_text(dl, f, {o0.x + g.pad + g.star_w, ty + text_pad}, dim ? t.text_faint : t.text_muted,
                L.time);
    float hx = o0.x + L.indent;
    float head_max = (L.text_x0 < 0 ? width - g.pad : L.text_x0 - g.gap) + o0.x;
    // The names never run under the mark: on a narrow log they are cut before it.
    if (row.mark && !row.mark->label.empty()) head_max = std::min(head_max, hit.mark.Min.x - g.gap);
    s.draw_line_in(dl, fb, ImRect(hx, ty, head_max + 1, ty + g.lh), who_ink, L.head);
    if (row.mark && !row.mark->label.empty()) {
      Tone tone = row.mark->tone;
      if (tone != Tone::ok && tone != Tone::warn && tone != Tone::alert && tone != Tone::link)
        tone = Tone::muted;
      s.draw_line_in(dl, f, hit.mark, tone_ink(tone), row.mark->label, Align::right);
    }

    // The text, wrapped under the time and names.
    float ly = ty + (L.text_x0 < 0 ? g.lh : 0);
    for (size_t li = 0; li < L.lines.size(); ++li) {
      const LineSpan& ls = L.lines[li];
      float lx = o0.x + ((li == 0 && L.text_x0 >= 0) ? L.text_x0 : L.indent);
      std::string_view part(row.text.data() + ls.begin, ls.end - ls.begin);
      if (in_sel && to > ls.begin && from < ls.end + (li + 1 < L.lines.size() ? 1 : 0)) {
        size_t a = std::max(from, ls.begin), b = std::min(to, ls.end);
        float x0 = lx + s.measure_px(f, row.text.substr(ls.begin, a - ls.begin));
        float x1 = lx + s.measure_px(f, row.text.substr(ls.begin, b - ls.begin));
        if (b < to && li + 1 < L.lines.size()) x1 += s.px(4);  // the selection goes on
        if (x1 > x0) dl->AddRectFilled({x0, ly}, {x1, ly + g.lh}, t.selection);
      }
      s.draw_text(dl, f, {lx, ly + text_pad}, ink, one_line(part));
      ly += g.lh;
    }

    if (!row.button.empty()) {
      bool bh = hit.button_hovered;
      dl->AddRectFilled(hit.button.Min, hit.button.Max, bh ? t.frame_hover : t.frame_bg, s.px(4));
      dl->AddRect(hit.button.Min, hit.button.Max, bh ? t.border_strong : t.border, s.px(4));
      s.draw_line_in(dl, f, hit.button, t.text, row.button, Align::center, "button");
    }

    // Tips: the mark's over the mark, the row's elsewhere on the row.
    if (row_hover && !hit.star_hovered && !hit.button_hovered && !slot.selecting) {
      bool over_mark = hit.mark.Contains(io.MousePos);
      std::string_view tipt = over_mark && row.mark ? std::string_view(row.mark->tip) : row.tip;
      if (!tipt.empty()) {
        ImGui::ItemAdd(over_mark ? hit.mark : rb, 0);
        s.tip(*this, tipt);
      }
    }
  }
  return res;
}

}  // namespace pellix::toolkit
