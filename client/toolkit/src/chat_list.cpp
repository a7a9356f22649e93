// ImGuiUi: the chat list, rows of conversations with their last line and unread count.
#include <algorithm>
#include <cmath>

#include "pellix/toolkit/row_keys.h"
#include "pellix/toolkit/theme.h"
#include "ui_state.h"

namespace pellix::toolkit {

namespace {

// Points into the caller's rows instead of copying them, so a layout is good only while that
// vector stands unchanged; chat_list makes a new one on every call.
struct ListRow {
  const ChatRow* row;
  // Where the heading begins if there is one; the row itself then starts head_h lower.
  float top = 0;     // px from the content's top
  float head_h = 0;  // a section heading above the row
  float h = 0;       // the row itself
};

// What a row draws with: the list's faces, measures and clock.
struct RowPainter {
  ImGuiUi::State& s;
  const Theme& t;
  ImDrawList* dl;
  ImFont* f;   // regular
  ImFont* fb;  // bold
  float lh;    // a line's height
  float pad;
  bool compact;
  int64_t now;
  Offset offset = local_offset_ms;

  void draw(const ChatRow& row, const ImRect& rb, float row_h, bool hovered, bool chosen) const;
  // The icon in a soft disc at the row's left; gives where the texts start.
  float draw_icon(const ChatRow& row, const ImRect& rb, float row_h, bool grey) const;
  void draw_badge(const ChatRow& row, float right, float cy, bool grey) const;
  float badge_w(const ChatRow& row) const;
  void draw_texts(const ChatRow& row, const ImRect& rb, float row_h, float x0, bool grey) const;
};

// Stacks the rows from 0 downwards and gives the summed height through content. With row_h 40 and
// head_h 24, a row with a section followed by one without get tops 0 and 64, and content is 104.
std::vector<ListRow> lay_out(const std::vector<ChatRow>& rows, float row_h, float head_h,
                             float& content) {
  std::vector<ListRow> list;
  list.reserve(rows.size());
  float y = 0;
  for (const ChatRow& row : rows) {
    // A skipped row takes no height, and a section it carries goes with it.
    if (!valid_row_key(row.key)) continue;  // the list answers by key: it takes only good ones
    ListRow lr{&row};
    // Sections are not compared with the row before: each row that carries one gets a heading, so
    // a group's name belongs on its first row only.
    lr.head_h = row.section.empty() ? 0 : head_h;
    lr.top = y;
    lr.h = row_h;
    y += lr.head_h + lr.h;
    list.push_back(lr);
  }
  content = y;
  return list;
}

void RowPainter::draw(const ChatRow& row, const ImRect& rb, float row_h, bool hovered,
                      bool chosen) const {
  if (chosen) {
    dl->AddRectFilled(rb.Min, rb.Max, t.row_selected);
    dl->AddRectFilled(rb.Min, {rb.Min.x + s.px(3), rb.Max.y}, t.accent);
  } else if (hovered) {
    dl->AddRectFilled(rb.Min, rb.Max, t.row_hover);
  }
  if (!chosen) {
    dl->AddLine({rb.Min.x + pad, rb.Max.y - 0.5f}, {rb.Max.x - pad, rb.Max.y - 0.5f},
                fade(t.border, 0.6f));
  }
  bool grey = row.muted || row.dim;
  float x0 = draw_icon(row, rb, row_h, grey);
  draw_texts(row, rb, row_h, x0, grey);
}

float RowPainter::draw_icon(const ChatRow& row, const ImRect& rb, float row_h, bool grey) const {
  // The disc shrinks with the row but stops growing at a cap. At scale 1 a full row 40 px high
  // gives min(28, 32) = 28.
  float disc = compact ? std::min(row_h - s.px(8), s.px(20)) : std::min(row_h - s.px(12), s.px(32));
  ImVec2 dc(rb.Min.x + pad + disc / 2, rb.Min.y + row_h / 2);
  dl->AddCircleFilled(dc, disc / 2, grey ? fade(t.accent_soft, 0.5f) : t.accent_soft);
  float isz = disc * 0.6f;
  s.icon(dl, ImRect(dc.x - isz / 2, dc.y - isz / 2, dc.x + isz / 2, dc.y + isz / 2), row.icon,
         grey ? t.text_faint : t.accent_active);
  return rb.Min.x + pad + disc + s.px(8);
}

// Gives 0 when nothing is unread, which draw_texts reads as no room to reserve. Otherwise the
// width is at least the height, so a single digit sits in a circle and "99+" in a longer pill.
float RowPainter::badge_w(const ChatRow& row) const {
  if (row.unread <= 0) return 0;
  std::string badge = row.unread > 99 ? "99+" : std::to_string(row.unread);
  float badge_h = std::ceil(s.font_px(fb) * 1.15f);
  return std::max(badge_h, s.measure_px(fb, badge) + s.px(10));
}

// Works out the text and height again just as badge_w does; change both together, or the room
// draw_texts reserves no longer matches the badge. right is the badge's right edge, cy its middle.
void RowPainter::draw_badge(const ChatRow& row, float right, float cy, bool grey) const {
  if (row.unread <= 0) return;
  std::string badge = row.unread > 99 ? "99+" : std::to_string(row.unread);
  float badge_h = std::ceil(s.font_px(fb) * 1.15f);
  float w = badge_w(row);
  ImVec2 mn(right - w, cy - badge_h / 2);
  dl->AddRectFilled(mn, {right, mn.y + badge_h}, grey ? t.border_strong : t.badge, badge_h / 2);
  float tw = s.measure_px(fb, badge);
  s.draw_text(dl, fb, {mn.x + (w - tw) / 2, mn.y + (badge_h - s.font_px(fb)) / 2}, t.text_on_accent,
              badge);
}

// Compact: the title and the badge on one line. Otherwise the title and the time, then the
// last line with its mark and the badge.
void RowPainter::draw_texts(const ChatRow& row, const ImRect& rb, float row_h, float x0,
                            bool grey) const {
  ImU32 title_ink = grey ? t.text_faint : t.text;
  ImU32 sub_ink = grey ? t.text_faint : t.text_muted;
  float x1 = rb.Max.x - pad;
  float badge = badge_w(row);
  ImFont* title_face = row.unread > 0 && !grey ? fb : f;
  if (compact) {
    float cy = rb.Min.y + row_h / 2;
    draw_badge(row, x1, cy, grey);
    float right = x1 - (badge > 0 ? badge + s.px(6) : 0);
    s.draw_line_in(dl, title_face, ImRect(x0, rb.Min.y, right, rb.Max.y), title_ink, row.title);
    return;
  }
  float line1 = rb.Min.y + s.px(6), line2 = line1 + lh;
  std::string time;
  // Stays empty for a row without a time or with one not worth showing; the title then runs on to
  // the right edge.
  if (row.time_ms && shown_time(*row.time_ms)) time = list_time(*row.time_ms, now, offset);
  float tw = s.measure_px(f, time);
  s.draw_text(dl, f, {x1 - tw, line1 + (lh - s.font_px(f)) / 2},
              row.unread > 0 && !grey ? t.accent : t.text_faint, time);
  float title_right = x1 - (tw > 0 ? tw + s.px(8) : 0);
  s.draw_line_in(dl, title_face, ImRect(x0, line1, title_right, line1 + lh), title_ink, row.title);
  draw_badge(row, x1, line2 + lh / 2, grey);
  float right = x1 - (badge > 0 ? badge + s.px(6) : 0);
  if (row.mark && !row.mark->label.empty()) {
    std::string mark = one_line(row.mark->label);
    // A long mark is held to half of what the badge left, so the preview keeps room. With x0 at 50
    // and right at 250 the mark gets at most 100, and at scale 1 the preview ends at 250 - 100 - 6
    // = 144.
    float mw = std::min(s.measure_px(f, mark), (right - x0) / 2);
    s.draw_line_in(dl, f, ImRect(right - mw, line2, right, line2 + lh), tone_ink(row.mark->tone),
                   mark, Align::right);
    right -= mw + s.px(6);
  }
  std::string preview = row.dim && row.preview.empty() ? row.reason : row.preview;
  s.draw_line_in(dl, f, ImRect(x0, line2, right, line2 + lh), sub_ink, preview);
}

// A dimmed row tells why; a compact one its whole title; else the mark's tip.
std::string_view row_tip(const ChatRow& row, bool compact) {
  // A dimmed compact row gives its reason, not its title. The result is a view into the row, and
  // is empty when there is nothing to tell.
  std::string_view tip = row.dim && !row.reason.empty() ? std::string_view(row.reason)
                         : compact                      ? std::string_view(row.title)
                                                        : std::string_view();
  if (row.mark && !row.mark->tip.empty() && tip.empty()) tip = row.mark->tip;
  return tip;
}

}  // namespace

ChatListResult ImGuiUi::chat_list(Rect r, const std::vector<ChatRow>& rows, const ChatListOpts& o) {
  State& s = *state_;
  ChatListResult res;
  ImRect bb = s.screen(r);
  if (bb.GetWidth() < 1 || bb.GetHeight() < 1) return res;
  ImGuiID id = s.id(o.key, "chat_list");
  const Theme& t = theme();
  float lh = s.line_px();
  // The 12 is split by draw_texts into 6 above the first line and 6 below the second; a change
  // here needs one there.
  float row_h = o.compact ? std::ceil(s.control_px() + s.px(4)) : std::ceil(2 * lh + s.px(12));
  float head_h = std::ceil(lh + s.px(10));
  float content = 0;
  std::vector<ListRow> list = lay_out(rows, row_h, head_h, content);

  ImDrawList* pdl = ImGui::GetWindowDrawList();
  pdl->AddRectFilled(bb.Min, bb.Max, t.panel_bg, s.px(4));
  pdl->AddRect(bb.Min, bb.Max, t.border, s.px(4));
  // One pixel in on each side, so that the rows do not paint over the border.
  ImRect inner(bb.Min.x + 1, bb.Min.y + 1, bb.Max.x - 1, bb.Max.y - 1);
  bool open = begin_rows_child(id, inner, content);
  // Stands before the early return because ImGui wants a child window ended even when beginning it
  // reported nothing to show.
  ChildGuard end;
  if (!open) return res;

  // Already moved by the scroll, so a row's top is added to it as it is.
  ImVec2 o0 = ImGui::GetCursorScreenPos();
  // Leaves room for the scrollbar when the content is taller than the view; otherwise times and
  // badges would lie under it.
  float w =
      ImGui::GetWindowWidth() - (content > inner.GetHeight() ? ImGui::GetStyle().ScrollbarSize : 0);
  float view_top = ImGui::GetScrollY(), view_bottom = view_top + inner.GetHeight();
  RowPainter painter{s,         t,  ImGui::GetWindowDrawList(), s.regular(),
                     s.bold(),  lh, s.px(o.compact ? 6 : 8),    o.compact,
                     s.now_ms()};
  for (const ListRow& lr : list) {
    // Compares in content coordinates, heading included, so a row stays while any part of it
    // shows. Rows out of view cost no drawing and no hit test.
    if (lr.top + lr.head_h + lr.h < view_top || lr.top > view_bottom) continue;
    const ChatRow& row = *lr.row;
    float top = o0.y + lr.top;
    if (lr.head_h > 0) {
      ImRect tb(o0.x + painter.pad, top + s.px(4), o0.x + w - painter.pad, top + lr.head_h);
      s.draw_line_in(painter.dl, painter.fb, tb, t.text_muted, one_line(row.section));
      top += lr.head_h;
    }
    ImRect rb(o0.x, top, o0.x + w, top + lr.h);
    // Made from the key, not the index, so a press stays with its conversation when the rows
    // change order between mouse down and release. Keys must differ within a list, since equal
    // ones would share an id.
    ImGuiID rid = ImHashData(row.key.data(), row.key.size(), id);
    bool hovered = false, held = false;
    ImGui::KeepAliveID(rid);
    if (ImGui::ItemAdd(rb, rid)) {
      // True on release over the row that was pressed; letting go elsewhere picks nothing.
      if (ImGui::ButtonBehavior(rb, rid, &hovered, &held)) {
        res.picked = row.key;
        answered();
      }
      if (hovered && ImGui::IsMouseClicked(ImGuiMouseButton_Right)) res.right_clicked = row.key;
    }
    // The highlight follows what the caller passes, not the pick just made, so a picked row lights
    // up once the applet hands its key back; answered() asks for that next frame.
    painter.draw(row, rb, lr.h, hovered, !o.highlighted.empty() && row.key == o.highlighted);
    if (hovered) s.tip(*this, row_tip(row, o.compact));
  }
  return res;
}

}  // namespace pellix::toolkit
