// What ImGuiUi keeps between frames, and the drawing helpers its widgets share.
#pragma once

#include <imgui.h>
#include <imgui_internal.h>
#include <raylib.h>

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "icons/icon_draw.h"
#include "pellix/toolkit/imgui_ui.h"
#include "pellix/toolkit/log_selection.h"
#include "pellix/toolkit/text_layout.h"
#include "pellix/toolkit/time_words.h"

namespace pellix::toolkit {

// An area widgets are placed in: its top left on the screen and its size in local units.
struct Area {
  ImVec2 origin;
  ImVec2 size;
};

// A word a canvas writes over its picture, in the client's font.
struct CanvasWord {
  float x, y, size;
  std::string text;
  uint32_t rgba;
};

struct CanvasSlot {
  RenderTexture2D target{};
  int w = 0, h = 0;
  int64_t used = 0;
  bool drawn = false;             // the texture holds a picture at this size
  uint64_t fingerprint = 0;       // of the drawing that made it, when that could be told
  bool straight = false;          // its drawing reaches OpenGL early: never held back
  bool depth = false;             // its drawing is 3D: the texture has a depth buffer
  std::vector<CanvasWord> words;  // written with that picture, drawn again with it
};

struct SplitSlot {
  bool dragging = false;
  float grab = 0;  // the pointer's distance from the bar's centre when the drag began
  float share = 0.5f;
  int64_t used = 0;
};

struct ScrollSlot {
  bool at_bottom = true;  // on the last frame; a following area stays there
  int64_t used = 0;
};

struct InputSlot {
  bool refocus = false;       // take the keyboard again on the next frame (after Enter)
  bool caret_to_end = false;  // given the keyboard by the applet: the caret after the text
  int64_t used = 0;
};

// A row of the line log as laid out at some width.
struct LogLayout {
  std::string time;  // the time drawn
  std::string head;  // "who" or "who → to", drawn after the time
  float head_w = 0;  // px
  std::vector<LineSpan> lines;
  float text_x0 = 0;   // px from the row's left where the first line's text starts
  float indent = 0;    // px from the row's left where later lines start
  float height = 0;    // px, the whole row (heading, divider and button included)
  float top = 0;       // px, the row's top from the log's top
  float body_top = 0;  // px, the first text line's top from the row's top
  bool day_break = false;
  std::string day;
  bool divider = false;
};

struct LogSlot {
  // Layout cache: made again when the rows, the width or the options change.
  std::vector<LogLayout> rows;
  size_t rows_hash = 0;
  float width = -1;
  float total = 0;
  // Scrolling: follow keeps to the bottom until the operator scrolls up.
  bool at_bottom = true;
  bool scroll_to_bottom = true;
  size_t last_count = 0;
  std::string revealed;  // the row last brought into view by `reveal`
  // Selection by dragging.
  bool selecting = false;
  bool has_selection = false;
  LogPos anchor, head;
  ImVec2 press_pos;
  std::string selection_cache;
  size_t selection_hash = 0;
  int64_t used = 0;
};

struct ChatSlot {
  int64_t used = 0;
};

struct PendingMenu {
  ImVec2 at;
  int64_t frame = 0;
};

struct ImGuiUi::State {
  Services* services = nullptr;
  int64_t frame = 0;
  bool in_frame = false;
  ImGuiWindow* window = nullptr;
  ImGuiID window_id = 0;
  std::vector<Area> areas;
  int scopes = 0;
  std::unordered_set<ImGuiID> used_ids;

  // The tooltip of the widget under the pointer shows after a rest.
  ImGuiID tip_item = 0;
  double tip_since = 0;
  bool tip_seen = false;

  std::unordered_map<ImGuiID, CanvasSlot> canvases;
  std::unordered_map<ImGuiID, SplitSlot> splits;
  std::unordered_map<ImGuiID, InputSlot> inputs;
  std::unordered_map<ImGuiID, ScrollSlot> scrolls;
  std::unordered_map<ImGuiID, LogSlot> logs;
  std::map<std::string, PendingMenu, std::less<>> pending_menus;
  // The field the applet gave the keyboard, by its key or placeholder, until it has it: its
  // id changes when its form moves into a scroll area on the next frame (a form that grew).
  struct PendingFocus {
    std::string field;
    int64_t frame = 0;  // when it was asked
  };
  std::optional<PendingFocus> pending_focus;
  std::unordered_set<ImGuiID> modals_open;
  std::unordered_set<ImGuiID> modals_called;

  // Geometry.
  float scale() const { return services->scale > 0 ? services->scale : 1; }
  float px(float local) const { return local * scale(); }
  float local(float px) const { return px / scale(); }
  const Area& area() const { return areas.back(); }
  ImVec2 screen(float x, float y) const {
    return {area().origin.x + px(x), area().origin.y + px(y)};
  }
  ImRect screen(Rect r) const {
    ImVec2 a = screen(r.x, r.y);
    return {a, {a.x + px(std::max(0.0f, r.w)), a.y + px(std::max(0.0f, r.h))}};
  }
  ImVec2 to_local(ImVec2 p) const {
    return {local(p.x - area().origin.x), local(p.y - area().origin.y)};
  }

  // Faces and text.
  ImFont* regular() const;
  ImFont* bold() const;
  ImFont* heading() const;
  ImFont* mono() const;
  ImFont* face(bool strong, bool mono_face) const {
    return mono_face ? mono() : strong ? bold() : regular();
  }
  float font_px(ImFont* f) const { return f->FontSize; }
  float line_px() const;
  float control_px() const;
  float measure_px(ImFont* f, std::string_view s) const;
  Measure measure(ImFont* f) const {
    return [this, f](std::string_view s) { return measure_px(f, s); };
  }
  void draw_text(ImDrawList* dl, ImFont* f, ImVec2 at, ImU32 col, std::string_view s) const;
  // One line cut to fit width px, placed in bb by align, centred vertically.
  // A cut text is reported as `kind` when one is given.
  void draw_line_in(ImDrawList* dl, ImFont* f, const ImRect& bb, ImU32 col, std::string_view s,
                    Align align = Align::left, std::string_view kind = {}) const;
  // The text fitted to w px; a cut one is reported as `kind`.
  std::string fit(ImFont* f, std::string_view text, float w, std::string_view kind) const;
  // Wrapped lines from the top of bb; returns the height used in px.
  float draw_wrapped(ImDrawList* dl, ImFont* f, const ImRect& bb, ImU32 col, std::string_view s,
                     Align align = Align::left) const;

  // Identity: the key when given, else the label, within the current scope. A second widget
  // with the same identity in a frame gets one of its own.
  ImGuiID id(std::string_view key, std::string_view label);

  // The tooltip of the last item, after the pointer rested on it.
  void tip(ImGuiUi& ui, std::string_view text, bool allow_disabled = true);

  void icon(ImDrawList* dl, const ImRect& bb, std::string_view name, ImU32 col);
  icons::IconCache icon_texts;
  int64_t now_ms() const;
};

// The text made safe for one line: line breaks and other control characters become spaces.
std::string one_line(std::string_view s);

// Pushes an area and pops it when it goes out of scope (also when draw code throws).
struct AreaGuard {
  ImGuiUi::State& s;
  AreaGuard(ImGuiUi::State& st, Area a) : s(st) { s.areas.push_back(a); }
  ~AreaGuard() { s.areas.pop_back(); }
};

// The wheel turns over bb this frame: the operator scrolls it, nothing else may.
inline bool wheel_over(const ImRect& bb) {
  const ImGuiIO& io = ImGui::GetIO();
  return io.MouseWheel != 0 && bb.Contains(io.MousePos);
}

// Ends a child window when it goes out of scope, also when the applet's drawing throws.
struct ChildGuard {
  ~ChildGuard() { ImGui::EndChild(); }
};

// A child window over bb without padding, scrolling over `content_h` px of rows that the
// caller draws; a ChildGuard made right after ends it, also when it is not open.
inline bool begin_rows_child(ImGuiID id, const ImRect& bb, float content_h) {
  ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, {0, 0});
  ImGui::SetCursorScreenPos(bb.Min);
  ImGui::SetNextWindowContentSize({0, content_h});
  bool open = ImGui::BeginChild(id, bb.GetSize(), false, ImGuiWindowFlags_NoSavedSettings);
  ImGui::PopStyleVar();
  return open;
}

}  // namespace pellix::toolkit
