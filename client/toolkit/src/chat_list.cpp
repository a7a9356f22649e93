// ImGuiUi: the chat list, rows of conversations with their last line and unread count.
#include <algorithm>
#include <cmath>

#include "pellix/toolkit/row_keys.h"
#include "pellix/toolkit/theme.h"
#include "ui_state.h"

namespace pellix::toolkit {

namespace {

struct ListRow {
  const ChatRow* row;
  float top = 0;     // px from the content's top
  float head_h = 0;  // a section heading above the row
  float h = 0;       // the row itself
};

}  // namespace

ChatListResult ImGuiUi::chat_list(Rect r, const std::vector<ChatRow>& rows, const ChatListOpts& o) {
  State& s = *state_;
  ChatListResult res;
  ImRect bb = s.screen(r);
  if (bb.GetWidth() < 1 || bb.GetHeight() < 1) return res;
  ImGuiID id = s.id(o.key, "chat_list");
  const Theme& t = theme();
  ImFont* f = s.regular();
  ImFont* fb = s.bold();
  float lh = s.line_px();
  float row_h = o.compact ? std::ceil(s.control_px() + s.px(4)) : std::ceil(2 * lh + s.px(12));
  float head_h = std::ceil(lh + s.px(10));

  std::vector<ListRow> list;
  list.reserve(rows.size());
  float y = 0;
  for (const ChatRow& row : rows) {
    if (!valid_row_key(row.key)) continue;  // the list answers by key: it takes only good ones
    ListRow lr{&row};
    lr.head_h = row.section.empty() ? 0 : head_h;
    lr.top = y;
    lr.h = row_h;
    y += lr.head_h + lr.h;
    list.push_back(lr);
  }
  float content = y;

  ImDrawList* pdl = ImGui::GetWindowDrawList();
  pdl->AddRectFilled(bb.Min, bb.Max, t.panel_bg, s.px(4));
  pdl->AddRect(bb.Min, bb.Max, t.border, s.px(4));
  ImRect inner(bb.Min.x + 1, bb.Min.y + 1, bb.Max.x - 1, bb.Max.y - 1);
  bool open = begin_rows_child(id, inner, content);
  ChildGuard end;
  if (!open) return res;

  ImDrawList* dl = ImGui::GetWindowDrawList();
  ImVec2 o0 = ImGui::GetCursorScreenPos();
  float w =
      ImGui::GetWindowWidth() - (content > inner.GetHeight() ? ImGui::GetStyle().ScrollbarSize : 0);
  float view_top = ImGui::GetScrollY(), view_bottom = view_top + inner.GetHeight();
  int64_t now = s.now_ms();
  Offset offset = local_offset_ms;
  float pad = s.px(o.compact ? 6 : 8);

  for (const ListRow& lr : list) {
    if (lr.top + lr.head_h + lr.h < view_top || lr.top > view_bottom) continue;
    const ChatRow& row = *lr.row;
    float top = o0.y + lr.top;
    if (lr.head_h > 0) {
      ImRect hb(o0.x + pad, top, o0.x + w - pad, top + lr.head_h);
      std::string title = one_line(row.section);
      ImRect tb(hb.Min.x, hb.Min.y + s.px(4), hb.Max.x, hb.Max.y);
      s.draw_line_in(dl, fb, tb, t.text_muted, title);
      top += lr.head_h;
    }
    ImRect rb(o0.x, top, o0.x + w, top + lr.h);
    ImGuiID rid = ImHashData(row.key.data(), row.key.size(), id);
    bool hovered = false, held = false;
    ImGui::KeepAliveID(rid);
    if (ImGui::ItemAdd(rb, rid)) {
      if (ImGui::ButtonBehavior(rb, rid, &hovered, &held)) {
        res.picked = row.key;
        mark_press();
      }
      if (hovered && ImGui::IsMouseClicked(ImGuiMouseButton_Right)) res.right_clicked = row.key;
    }
    bool chosen = !o.highlighted.empty() && row.key == o.highlighted;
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
    ImU32 title_ink = grey ? t.text_faint : t.text;
    ImU32 sub_ink = grey ? t.text_faint : t.text_muted;

    // The icon in a soft disc.
    float disc =
        o.compact ? std::min(lr.h - s.px(8), s.px(20)) : std::min(lr.h - s.px(12), s.px(32));
    ImVec2 dc(rb.Min.x + pad + disc / 2, rb.Min.y + lr.h / 2);
    dl->AddCircleFilled(dc, disc / 2, grey ? fade(t.accent_soft, 0.5f) : t.accent_soft);
    float isz = disc * 0.6f;
    s.icon(dl, ImRect(dc.x - isz / 2, dc.y - isz / 2, dc.x + isz / 2, dc.y + isz / 2), row.icon,
           grey ? t.text_faint : t.accent_active);
    float x0 = rb.Min.x + pad + disc + s.px(8);
    float x1 = rb.Max.x - pad;

    std::string badge = row.unread > 99 ? "99+" : std::to_string(row.unread);
    float badge_h = std::ceil(s.font_px(fb) * 1.15f);
    float badge_w = row.unread > 0 ? std::max(badge_h, s.measure_px(fb, badge) + s.px(10)) : 0;
    auto draw_badge = [&](float right, float cy) {
      if (row.unread <= 0) return;
      ImVec2 mn(right - badge_w, cy - badge_h / 2);
      dl->AddRectFilled(mn, {right, mn.y + badge_h}, grey ? t.border_strong : t.badge, badge_h / 2);
      float tw = s.measure_px(fb, badge);
      s.draw_text(dl, fb, {mn.x + (badge_w - tw) / 2, mn.y + (badge_h - s.font_px(fb)) / 2},
                  t.text_on_accent, badge);
    };
    ImFont* title_face = row.unread > 0 && !grey ? fb : f;
    if (o.compact) {
      float cy = rb.Min.y + lr.h / 2;
      draw_badge(x1, cy);
      float right = x1 - (badge_w > 0 ? badge_w + s.px(6) : 0);
      s.draw_line_in(dl, title_face, ImRect(x0, rb.Min.y, right, rb.Max.y), title_ink, row.title);
    } else {
      float line1 = rb.Min.y + s.px(6), line2 = line1 + lh;
      std::string time;
      if (row.time_ms && shown_time(*row.time_ms)) time = list_time(*row.time_ms, now, offset);
      float tw = s.measure_px(f, time);
      s.draw_text(dl, f, {x1 - tw, line1 + (lh - s.font_px(f)) / 2},
                  row.unread > 0 && !grey ? t.accent : t.text_faint, time);
      float title_right = x1 - (tw > 0 ? tw + s.px(8) : 0);
      s.draw_line_in(dl, title_face, ImRect(x0, line1, title_right, line1 + lh), title_ink,
                     row.title);
      draw_badge(x1, line2 + lh / 2);
      float right = x1 - (badge_w > 0 ? badge_w + s.px(6) : 0);
      if (row.mark && !row.mark->label.empty()) {
        std::string mark = one_line(row.mark->label);
        float mw = std::min(s.measure_px(f, mark), (right - x0) / 2);
        s.draw_line_in(dl, f, ImRect(right - mw, line2, right, line2 + lh),
                       tone_ink(row.mark->tone), mark, Align::right);
        right -= mw + s.px(6);
      }
      std::string preview = row.dim && row.preview.empty() ? row.reason : row.preview;
      s.draw_line_in(dl, f, ImRect(x0, line2, right, line2 + lh), sub_ink, preview);
    }
    if (hovered) {
      std::string_view tipt = row.dim && !row.reason.empty() ? std::string_view(row.reason)
                              : o.compact                    ? std::string_view(row.title)
                                                             : std::string_view();
      if (row.mark && !row.mark->tip.empty() && tipt.empty()) tipt = row.mark->tip;
      s.tip(*this, tipt);
    }
  }
  return res;
}

}  // namespace pellix::toolkit
