// ImGuiUi: sheets, menus, modal dialogs, scroll areas, splitters and canvases.
#include <algorithm>
#include <cmath>

#include <raylib.h>

#include "pellix/rl.h"
#include "pellix/toolkit/canvas_capture.h"
#include "pellix/toolkit/split_layout.h"
#include "pellix/toolkit/theme.h"
#include "ui_state.h"

namespace pellix::toolkit {

namespace {

// Ends what was begun when it goes out of scope, also when the applet's drawing throws.
struct PopupGuard {
  ~PopupGuard() { ImGui::EndPopup(); }
};
struct PopIdGuard {
  ~PopIdGuard() { ImGui::PopID(); }
};
struct StyleGuard {
  int n;
  ~StyleGuard() { ImGui::PopStyleVar(n); }
};

// A child window over bb with its own scrolling; returns its content origin on the screen.
bool begin_child(ImGuiID id, const ImRect& bb, float content_h_px, ImGuiWindowFlags flags = 0) {
  ImGui::SetCursorScreenPos(bb.Min);
  if (content_h_px > 0) ImGui::SetNextWindowContentSize({0, content_h_px});
  return ImGui::BeginChild(id, bb.GetSize(), false, flags | ImGuiWindowFlags_NoSavedSettings);
}

// Column widths in px: fixed, as narrow as the widest cell, or a share of what is left
// of `width`.
std::vector<float> column_widths(const ImGuiUi::State& s, const std::vector<SheetColumn>& columns,
                                 const std::vector<std::vector<std::string>>& rows, float width,
                                 float pad) {
  ImFont* f = s.regular();
  ImFont* fb = s.bold();
  std::vector<float> widths(columns.size(), 0);
  float used = 0;
  int flex = 0;
  for (size_t c = 0; c < columns.size(); ++c) {
    const SheetColumn& col = columns[c];
    if (col.width > 0) {
      widths[c] = s.px(col.width);
    } else if (col.narrow) {
      float w = s.measure_px(fb, col.title);
      for (const auto& row : rows) {
        if (c < row.size()) w = std::max(w, s.measure_px(f, one_line(row[c])));
      }
      widths[c] = w + 2 * pad;
    } else {
      ++flex;
      continue;
    }
    used += widths[c];
  }
  float left = std::max(0.0f, width - used);
  for (size_t c = 0; c < columns.size(); ++c) {
    if (columns[c].width <= 0 && !columns[c].narrow) widths[c] = flex ? left / flex : 0;
  }
  return widths;
}

// A line of cells from `at`, each cut to its column; text_of(c) gives column c's text.
template <typename TextOf>
void draw_cells(const ImGuiUi::State& s, ImDrawList* list, ImFont* face, ImVec2 at, float h,
                ImU32 ink, const std::vector<SheetColumn>& columns,
                const std::vector<float>& widths, float pad, TextOf text_of) {
  float x = at.x;
  for (size_t c = 0; c < columns.size(); ++c) {
    ImRect cb(x + pad, at.y, x + widths[c] - pad, at.y + h);
    if (cb.GetWidth() > 0) s.draw_line_in(list, face, cb, ink, text_of(c), columns[c].align);
    x += widths[c];
  }
}

}  // namespace

SheetResult ImGuiUi::sheet(Rect r, const std::vector<SheetColumn>& columns,
                           const std::vector<std::vector<std::string>>& rows, const SheetOpts& o) {
  State& s = *state_;
  SheetResult res;
  ImFont* f = s.regular();
  ImFont* fb = s.bold();
  float pad = s.px(8);
  float head_h = std::ceil(s.line_px() + s.px(8));
  float row_h = std::ceil(s.line_px() + s.px(6));
  res.height = s.local(head_h + row_h * rows.size());
  if (columns.empty()) return res;
  ImRect bb = s.screen(r);
  ImGuiID id = s.id(o.key, "sheet");

  float scrollbar = res.height > r.h ? ImGui::GetStyle().ScrollbarSize : 0;
  std::vector<float> widths = column_widths(s, columns, rows, bb.GetWidth() - scrollbar, pad);

  const Theme& t = theme();
  ImDrawList* dl = ImGui::GetWindowDrawList();
  float round = s.px(4);
  dl->AddRectFilled(bb.Min, bb.Max, t.panel_bg, round);
  ImRect head(bb.Min, {bb.Max.x, std::min(bb.Max.y, bb.Min.y + head_h)});
  dl->AddRectFilled(head.Min, head.Max, ImGui::GetColorU32(ImGuiCol_TableHeaderBg), round,
                    ImDrawFlags_RoundCornersTop);
  draw_cells(s, dl, fb, head.Min, head.GetHeight(), t.text_muted, columns, widths, pad,
             [&](size_t c) -> const std::string& { return columns[c].title; });
  dl->AddLine({bb.Min.x, head.Max.y - 0.5f}, {bb.Max.x, head.Max.y - 0.5f}, t.border);

  ImRect body(bb.Min.x, head.Max.y, bb.Max.x, bb.Max.y);
  if (body.GetHeight() > 0) {
    StyleGuard sg{2};
    ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, {0, 0});
    ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, {0, 0});
    bool open = begin_child(id, body, row_h * rows.size());
    ChildGuard cg;
    if (open) {
      ImDrawList* cl = ImGui::GetWindowDrawList();
      ImVec2 o0 = ImGui::GetCursorScreenPos();
      float top = ImGui::GetScrollY();
      size_t first = static_cast<size_t>(std::max(0.0f, std::floor(top / row_h)));
      size_t last =
          std::min(rows.size(), first + static_cast<size_t>(body.GetHeight() / row_h) + 2);
      float rw = ImGui::GetWindowWidth();
      for (size_t i = first; i < last; ++i) {
        float y = o0.y + i * row_h;
        ImRect rb(o0.x, y, o0.x + rw, y + row_h);
        bool chosen = static_cast<int>(i) == o.selected;
        if (i % 2 == 1)
          cl->AddRectFilled(rb.Min, rb.Max, ImGui::GetColorU32(ImGuiCol_TableRowBgAlt));
        if (o.selectable) {
          ImGuiID rid = ImHashData(&i, sizeof(i), id);
          ImGui::KeepAliveID(rid);
          if (ImGui::ItemAdd(rb, rid)) {
            bool hovered = false, held = false;
            if (ImGui::ButtonBehavior(rb, rid, &hovered, &held)) {
              res.clicked = static_cast<int>(i);
              answered();
            }
            if (hovered && !chosen) cl->AddRectFilled(rb.Min, rb.Max, t.row_hover);
          }
        }
        if (chosen) {
          cl->AddRectFilled(rb.Min, rb.Max, t.row_selected);
          cl->AddRectFilled(rb.Min, {rb.Min.x + s.px(3), rb.Max.y}, t.accent);
        }
        ImU32 ink = i < o.row_tones.size() ? tone_ink(o.row_tones[i]) : t.text;
        const std::vector<std::string>& cells = rows[i];
        draw_cells(s, cl, f, {o0.x, y}, row_h, ink, columns, widths, pad,
                   [&](size_t c) { return c < cells.size() ? std::string_view(cells[c]) : ""; });
      }
    }
  }
  dl->AddRect(bb.Min, bb.Max, t.border, round);
  return res;
}

// ---- Menus

int ImGuiUi::menu(std::string_view name, const std::vector<std::string>& items) {
  State& s = *state_;
  ImGuiID id = ImHashData(name.data(), name.size(), ImHashStr("pellix.menu", 0, s.window_id));
  auto pending = s.pending_menus.find(name);
  if (pending != s.pending_menus.end()) {
    ImGui::OpenPopupEx(id);
    ImGui::SetNextWindowPos(pending->second.at);
    s.pending_menus.erase(pending);
  }
  int picked = -1;
  StyleGuard sg{2};
  ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, {s.px(6), s.px(6)});
  ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, {s.px(6), s.px(2)});
  if (!ImGui::BeginPopupEx(id, ImGuiWindowFlags_AlwaysAutoResize | ImGuiWindowFlags_NoTitleBar |
                                   ImGuiWindowFlags_NoSavedSettings)) {
    return -1;
  }
  PopupGuard pg;
  ImGui::PushFont(s.regular());
  float min_w = s.px(180);
  for (int i = 0; i < static_cast<int>(items.size()); ++i) {
    ImGui::PushID(i);
    std::string item = one_line(items[i]);
    ImVec2 size(std::max(min_w, s.measure_px(s.regular(), item) + s.px(16)),
                s.control_px() - s.px(4));
    ImGui::PushStyleVar(ImGuiStyleVar_SelectableTextAlign, {0, 0.5f});
    if (ImGui::Selectable(item.c_str(), false, 0, size)) {
      picked = i;
      answered();
    }
    ImGui::PopStyleVar();
    ImGui::PopID();
  }
  ImGui::PopFont();
  if (ImGui::IsKeyPressedMap(ImGuiKey_Escape)) ImGui::CloseCurrentPopup();
  return picked;
}

void ImGuiUi::menu_open(std::string_view name) {
  State& s = *state_;
  ImVec2 at = ImGui::GetIO().MousePos;
  if (!ImGui::IsMousePosValid(&at)) at = s.window ? s.window->Rect().GetCenter() : ImVec2(0, 0);
  s.pending_menus[std::string(name)] = {at, s.frame};
}

// ---- Modal dialogs

bool ImGuiUi::modal(std::string_view title, float w, float h,
                    const std::function<void(Rect body)>& body) {
  State& s = *state_;
  std::string name = one_line(title) + "###pellix.modal." + std::string(title);
  ImGui::PushOverrideID(s.window_id);
  PopIdGuard pid;
  ImGuiID id = ImGui::GetID(name.c_str());
  s.modals_called.insert(id);
  if (!ImGui::IsPopupOpen(id, 0)) {
    ImGui::OpenPopupEx(id);
    s.modals_open.insert(id);
  }
  ImVec2 display = ImGui::GetIO().DisplaySize;
  ImVec2 size(std::min(s.px(std::max(1.0f, w)), display.x - s.px(12)),
              std::min(s.px(std::max(1.0f, h)), display.y - s.px(12)));
  // Centred on the applet's window, kept on the screen.
  ImVec2 c = s.window ? s.window->Rect().GetCenter() : ImVec2(display.x / 2, display.y / 2);
  ImVec2 pos(std::clamp(c.x - size.x / 2, 0.0f, std::max(0.0f, display.x - size.x)),
             std::clamp(c.y - size.y / 2, 0.0f, std::max(0.0f, display.y - size.y)));
  ImGui::SetNextWindowPos(pos, ImGuiCond_Appearing);
  ImGui::SetNextWindowSize(size, ImGuiCond_Always);
  bool open = true;
  StyleGuard sg{1};
  ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, {s.px(12), s.px(10)});
  if (!ImGui::BeginPopupModal(name.c_str(), &open,
                              ImGuiWindowFlags_NoResize | ImGuiWindowFlags_NoSavedSettings |
                                  ImGuiWindowFlags_NoCollapse | ImGuiWindowFlags_NoScrollbar)) {
    s.modals_open.erase(id);
    return false;
  }
  PopupGuard pg;
  if (ImGui::IsWindowFocused(ImGuiFocusedFlags_RootAndChildWindows) &&
      ImGui::IsKeyPressedMap(ImGuiKey_Escape, false)) {
    ImGui::CloseCurrentPopup();
    s.modals_open.erase(id);
    return false;
  }
  ImVec2 origin = ImGui::GetCursorScreenPos();
  ImVec2 avail = ImGui::GetContentRegionAvail();
  Rect inner{0, 0, std::floor(s.local(avail.x)), std::floor(s.local(avail.y))};
  {
    AreaGuard ag(s, {origin, {inner.w, inner.h}});
    body(inner);
  }
  if (!open) {
    s.modals_open.erase(id);
    return false;
  }
  return true;
}

// ---- Scroll areas

void ImGuiUi::scroll(Rect r, float content_h, const std::function<void(Rect content)>& body,
                     std::string_view key, bool follow) {
  State& s = *state_;
  ImRect bb = s.screen(r);
  if (bb.GetWidth() < 1 || bb.GetHeight() < 1) return;
  ImGuiID id = s.id(key, "scroll");
  if (!std::isfinite(content_h) || content_h < 0) content_h = 0;
  float content_px = s.px(content_h);
  ScrollSlot& slot = s.scrolls[id];
  slot.used = s.frame;
  if (follow && slot.at_bottom && !wheel_over(bb)) {
    ImGui::SetNextWindowScroll({-1.0f, std::max(0.0f, content_px - bb.GetHeight())});
  }
  ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, {0, 0});
  bool open = begin_child(id, bb, content_px);
  ImGui::PopStyleVar();  // popups opened in the body keep their padding
  ChildGuard cg;
  if (!open) return;
  slot.at_bottom = ImGui::GetScrollY() >= ImGui::GetScrollMaxY() - s.px(2);
  float w = bb.GetWidth();
  if (content_px > bb.GetHeight()) w -= ImGui::GetStyle().ScrollbarSize;
  ImVec2 origin = ImGui::GetCursorScreenPos();
  Rect content{0, 0, std::floor(s.local(w)), content_h};
  AreaGuard ag(s, {origin, {content.w, content.h}});
  body(content);
}

// ---- Splitters

SplitResult ImGuiUi::splitter(Rect r, float share, const SplitOpts& o) {
  State& s = *state_;
  SplitResult res;
  ImGuiID id = s.id(o.key, "splitter");
  SplitSlot& slot = s.splits[id];
  slot.used = s.frame;
  float bar_w = 6;
  res.share = clamp_share(share, o.min, o.max);
  SplitAreas a = split_areas(r, res.share, bar_w);
  ImRect bar = s.screen(a.bar);
  bool hovered = false, held = false;
  if (ImGui::ItemAdd(bar, id)) ImGui::ButtonBehavior(bar, id, &hovered, &held);
  float mouse_x = s.to_local(ImGui::GetIO().MousePos).x;
  if (held) {
    if (!slot.dragging) slot.grab = mouse_x - (a.bar.x + bar_w / 2);
    slot.dragging = true;
    slot.share = share_at(r, mouse_x - slot.grab, o.min, o.max);
    res.share = slot.share;
    res.dragging = true;
  } else if (slot.dragging) {
    slot.dragging = false;
    res.share = slot.share;
    res.released = true;
  }
  if (hovered || held) ImGui::SetMouseCursor(ImGuiMouseCursor_ResizeEW);
  a = split_areas(r, res.share, bar_w);
  res.first = a.first;
  res.second = a.second;

  const Theme& t = theme();
  ImDrawList* dl = ImGui::GetWindowDrawList();
  ImRect b = s.screen(a.bar);
  float cx = std::floor(b.GetCenter().x) + 0.5f;
  if (held || hovered) {
    dl->AddRectFilled({cx - s.px(1.5f), b.Min.y}, {cx + s.px(1.5f), b.Max.y},
                      held ? t.accent : fade(t.accent, 0.6f));
  } else {
    dl->AddLine({cx, b.Min.y}, {cx, b.Max.y}, t.border);
  }
  // A grip in the middle shows the bar can be moved.
  float cy = b.GetCenter().y;
  for (int i = -1; i <= 1; ++i) {
    dl->AddCircleFilled({cx, cy + i * s.px(5)}, s.px(1.4f), held ? t.accent : t.border_strong);
  }
  return res;
}

// ---- Canvases

// The applet's drawing for the canvas, with its input, and the words it writes.
static void run_drawing(ImGuiUi::State& s, CanvasSlot& slot, const rl::CanvasInput& in,
                        bool hovered, const std::function<void(const CanvasArea&)>& draw) {
  slot.words.clear();
  CanvasArea area;
  area.w = static_cast<float>(slot.w);
  area.h = static_cast<float>(slot.h);
  area.hovered = hovered;
  area.text = [&](float x, float y, std::string_view t, float size, uint32_t rgba) {
    if (slot.words.size() < 512 && std::isfinite(x) && std::isfinite(y) && size > 0 && size < 400)
      slot.words.push_back({x, y, size, one_line(t), rgba});
  };
  area.measure = [&](std::string_view t, float size) {
    ImFont* f = s.regular();
    std::string line = one_line(t);
    if (size <= 0 || line.empty()) return 0.0f;
    return s.local(f->CalcTextSizeA(s.px(size), FLT_MAX, 0, line.c_str()).x);
  };
  struct InputGuard {
    explicit InputGuard(const rl::CanvasInput& in) { rl::set_canvas_input(in); }
    ~InputGuard() { rl::set_canvas_input({}); }
  } input(in);
  draw(area);
  slot.depth = slot.depth || rl::canvas_asked_depth();
}

// Draws the canvas into its texture. Whether the texture changed: `*pixels` then says what
// it holds, 0 when only its pixels can tell.
static bool draw_canvas(ImGuiUi::State& s, CanvasSlot& slot, const rl::CanvasInput& in,
                        bool hovered, const std::function<void(const CanvasArea&)>& draw,
                        CanvasCapture* capture, uint64_t* pixels) {
  *pixels = 0;
  if (!capture || slot.straight || !capture->usable()) {
    struct TextureGuard {
      ~TextureGuard() { EndTextureMode(); }
    };
    BeginTextureMode(slot.target);
    TextureGuard tg;
    run_drawing(s, slot, in, hovered, draw);
    slot.drawn = true;
    return true;
  }
  capture->begin(slot.target);
  try {
    run_drawing(s, slot, in, hovered, draw);
  } catch (...) {
    capture->abandon();
    throw;
  }
  CanvasCapture::Outcome out = capture->end(slot.fingerprint);
  switch (out.result) {
    case CanvasCapture::Result::same:
      return false;
    case CanvasCapture::Result::spilled:
      // Its picture stands one frame more and the next draws it straight, with a depth
      // buffer: a 3D mode flushes the batch, however it was begun.
      slot.straight = true;
      slot.depth = true;
      slot.drawn = false;
      return false;
    case CanvasCapture::Result::drawn:
      break;
  }
  slot.fingerprint = out.fingerprint;
  slot.drawn = true;
  *pixels = out.fingerprint;
  return true;
}

void ImGuiUi::canvas(Rect r, const std::function<void(const CanvasArea&)>& draw,
                     std::string_view key) {
  State& s = *state_;
  ImRect bb = s.screen(r);
  int w = static_cast<int>(std::floor(r.w)), h = static_cast<int>(std::floor(r.h));
  if (w < 1 || h < 1) return;
  ImGuiID id = s.id(key, "canvas");
  // The canvas takes the pointer as an item, so a press in it never drags the window and
  // nothing under a popup or another window reaches it.
  bool visible = ImGui::ItemAdd(bb, id);
  bool hovered = false, held = false;
  if (visible) {
    ImGui::ButtonBehavior(bb, id, &hovered, &held,
                          ImGuiButtonFlags_MouseButtonLeft | ImGuiButtonFlags_MouseButtonRight |
                              ImGuiButtonFlags_MouseButtonMiddle);
  }
  CanvasSlot& slot = s.canvases[id];
  slot.used = s.frame;
  if (!visible) return;  // scrolled out of view: nothing to see and no input
  if (slot.target.id == 0 || slot.w != w || slot.h != h || (slot.depth && !slot.target.depth.id)) {
    if (slot.target.id) UnloadRenderTexture(slot.target);
    // A depth buffer only for drawing in 3D: a 2D canvas would clear and keep one as large
    // as its picture for nothing.
    slot.target = slot.depth ? LoadRenderTexture(w, h) : rl::LoadRenderTextureNoDepth(w, h);
    slot.w = w;
    slot.h = h;
    slot.drawn = false;
    slot.fingerprint = 0;
    if (s.scale() != 1) SetTextureFilter(slot.target.texture, TEXTURE_FILTER_BILINEAR);
  }
  if (slot.target.id == 0) return;

  rl::CanvasInput in;
  in.origin_x = bb.Min.x;
  in.origin_y = bb.Min.y;
  in.scale = s.scale();
  in.pointer = hovered;
  in.keys = ImGui::IsWindowFocused(ImGuiFocusedFlags_RootAndChildWindows) &&
            !ImGui::GetIO().WantTextInput;
  // raylib's button order (left, right, middle) is ImGui's.
  for (int b = 0; b < 3; ++b) {
    in.pressed[b] = ImGui::IsMouseClicked(b);
    in.down[b] = ImGui::IsMouseDown(b);
    in.released[b] = ImGui::IsMouseReleased(b);
  }
  in.buttons_given = true;
  // The backend indexes ImGui's keys by raylib key code; ImGui keeps the repeat of a held key
  // over frames, however often the window is polled between them.
  if (in.keys) {
    int keys = std::min<int>(rl::CanvasInput::kKeys, IM_ARRAYSIZE(ImGui::GetIO().KeysDown));
    for (int k = 0; k < keys; ++k) {
      bool first = ImGui::IsKeyPressed(k, false);
      in.key_pressed[k] = first;
      in.key_repeated[k] = !first && ImGui::IsKeyPressed(k, true);
    }
  }
  in.keys_given = true;
  // Nothing reaches it and nothing asked for it: the last picture stands.
  bool keep = keep_canvases_ && slot.drawn && !in.pointer && !in.keys && !held;
  uint64_t pixels = 0;
  bool changed = !keep && draw_canvas(s, slot, in, hovered, draw, services_.capture, &pixels);
  // 3D drawn without a depth buffer: drawn again with one.
  if (slot.depth && !slot.target.depth.id) slot.drawn = false;
  // A picture this frame could not draw is drawn in the next, at once.
  if (!slot.drawn) next_frame();
  // A picture drawn anew goes through texture_id, which tells the frame its pixels changed.
  ImTextureID tex =
      services_.texture_id && changed
          ? services_.texture_id(slot.target.texture, pixels)
          : reinterpret_cast<ImTextureID>(static_cast<uintptr_t>(slot.target.texture.id));
  // Render textures are stored bottom up.
  ImDrawList* dl = ImGui::GetWindowDrawList();
  dl->AddImage(tex, bb.Min, bb.Max, {0, 1}, {1, 0});
  // The canvas's words, in the client's font over its picture, clipped to it.
  dl->PushClipRect(bb.Min, bb.Max, true);
  for (const CanvasWord& t : slot.words) {
    // Large words from the bigger heading face: less blur than the body face scaled up.
    ImFont* f = s.px(t.size) > s.font_px(s.regular()) * 1.15f ? s.heading() : s.regular();
    ImU32 col = IM_COL32(t.rgba >> 24, (t.rgba >> 16) & 0xff, (t.rgba >> 8) & 0xff, t.rgba & 0xff);
    dl->AddText(f, s.px(t.size),
                {std::floor(bb.Min.x + s.px(t.x)), std::floor(bb.Min.y + s.px(t.y))}, col,
                t.text.c_str());
  }
  dl->PopClipRect();
}

}  // namespace pellix::toolkit
