#include "pellix/toolkit/theme.h"

#include <algorithm>

namespace pellix::toolkit {

namespace {

constexpr ImU32 rgb(unsigned hex, unsigned a = 255) {
  return IM_COL32((hex >> 16) & 0xff, (hex >> 8) & 0xff, hex & 0xff, a);
}

ImVec4 vec(ImU32 c) { return ImGui::ColorConvertU32ToFloat4(c); }

const Theme kTheme = {
    .text = rgb(0x1f2933),
    .text_muted = rgb(0x66717f),
    .text_faint = rgb(0x9aa3ae),
    .text_on_accent = rgb(0xffffff),
    .window_bg = rgb(0xf5f6f8),
    .panel_bg = rgb(0xffffff),
    .frame_bg = rgb(0xffffff),
    .frame_hover = rgb(0xf0f3f7),
    .frame_active = rgb(0xe4e9f0),
    .border = rgb(0xcdd3db),
    .border_strong = rgb(0xa9b2bd),
    .accent = rgb(0x2f6db0),
    .accent_hover = rgb(0x3a7cc3),
    .accent_active = rgb(0x25598f),
    .accent_soft = rgb(0xdde9f6),
    .row_hover = rgb(0xeef2f7),
    .row_selected = rgb(0xd9e6f5),
    .selection = rgb(0xb7d3f2),
    .divider = rgb(0xd0453a),
    .star = rgb(0xe0a100),
    .badge = rgb(0x2f6db0),
    .badge_alert = rgb(0xd0453a),
    .shadow = rgb(0x000000, 40),
};

const ToneStyle kNormal = {rgb(0x1f2933), rgb(0xf0f2f5), rgb(0xc3cad3)};
const ToneStyle kOk = {rgb(0x2e7d32), rgb(0xe8f4e9), rgb(0x9fcca2)};
const ToneStyle kWarn = {rgb(0x9a5b00), rgb(0xfff4dc), rgb(0xe6c17a)};
const ToneStyle kAlert = {rgb(0xc4420c), rgb(0xfdeae0), rgb(0xefa886)};
const ToneStyle kError = {rgb(0xb3261e), rgb(0xfbe8e7), rgb(0xe7a29d)};
const ToneStyle kInfo = {rgb(0x0b6e99), rgb(0xe3f1f8), rgb(0x92c6df)};
const ToneStyle kLink = {rgb(0x1f5fbf), rgb(0xe6eefa), rgb(0x9db8e6)};
const ToneStyle kMuted = {rgb(0x66717f), rgb(0xeef0f3), rgb(0xc9ced6)};

}  // namespace

const Theme& theme() { return kTheme; }

const ToneStyle& tone_style(std::string_view tone) {
  if (tone == "ok") return kOk;
  if (tone == "warn") return kWarn;
  if (tone == "alert") return kAlert;
  if (tone == "error") return kError;
  if (tone == "info") return kInfo;
  if (tone == "link") return kLink;
  if (tone == "muted") return kMuted;
  return kNormal;
}

ImU32 fade(ImU32 color, float a) {
  unsigned alpha = (color >> IM_COL32_A_SHIFT) & 0xff;
  alpha = static_cast<unsigned>(std::clamp(alpha * a, 0.0f, 255.0f));
  return (color & ~IM_COL32_A_MASK) | (alpha << IM_COL32_A_SHIFT);
}

void apply_theme(ImGuiStyle& style, float scale) {
  style = ImGuiStyle();
  const Theme& t = kTheme;
  style.WindowPadding = {8, 8};
  style.FramePadding = {8, 4};
  style.ItemSpacing = {6, 6};
  style.ItemInnerSpacing = {6, 4};
  style.ScrollbarSize = 12;
  style.GrabMinSize = 12;
  style.WindowRounding = 6;
  style.ChildRounding = 4;
  style.FrameRounding = 4;
  style.PopupRounding = 5;
  style.ScrollbarRounding = 6;
  style.GrabRounding = 4;
  style.TabRounding = 4;
  style.WindowBorderSize = 1;
  style.ChildBorderSize = 1;
  style.PopupBorderSize = 1;
  style.FrameBorderSize = 1;
  style.WindowTitleAlign = {0.0f, 0.5f};
  style.ScaleAllSizes(scale);

  ImVec4* c = style.Colors;
  c[ImGuiCol_Text] = vec(t.text);
  c[ImGuiCol_TextDisabled] = vec(t.text_faint);
  c[ImGuiCol_WindowBg] = vec(t.window_bg);
  c[ImGuiCol_ChildBg] = vec(rgb(0, 0));
  c[ImGuiCol_PopupBg] = vec(t.panel_bg);
  c[ImGuiCol_Border] = vec(t.border);
  c[ImGuiCol_BorderShadow] = vec(rgb(0, 0));
  c[ImGuiCol_FrameBg] = vec(t.frame_bg);
  c[ImGuiCol_FrameBgHovered] = vec(t.frame_hover);
  c[ImGuiCol_FrameBgActive] = vec(t.frame_active);
  c[ImGuiCol_TitleBg] = vec(rgb(0xe3e7ec));
  c[ImGuiCol_TitleBgActive] = vec(rgb(0xd3dbe5));
  c[ImGuiCol_TitleBgCollapsed] = vec(rgb(0xe3e7ec));
  c[ImGuiCol_MenuBarBg] = vec(rgb(0xe9ecf0));
  c[ImGuiCol_ScrollbarBg] = vec(rgb(0, 0));
  c[ImGuiCol_ScrollbarGrab] = vec(rgb(0xc2c9d2));
  c[ImGuiCol_ScrollbarGrabHovered] = vec(rgb(0xa9b2bd));
  c[ImGuiCol_ScrollbarGrabActive] = vec(rgb(0x8e98a5));
  c[ImGuiCol_CheckMark] = vec(t.accent);
  c[ImGuiCol_SliderGrab] = vec(t.accent);
  c[ImGuiCol_SliderGrabActive] = vec(t.accent_active);
  c[ImGuiCol_Button] = vec(rgb(0xffffff));
  c[ImGuiCol_ButtonHovered] = vec(t.frame_hover);
  c[ImGuiCol_ButtonActive] = vec(t.frame_active);
  c[ImGuiCol_Header] = vec(t.row_selected);
  c[ImGuiCol_HeaderHovered] = vec(t.row_hover);
  c[ImGuiCol_HeaderActive] = vec(t.row_selected);
  c[ImGuiCol_Separator] = vec(t.border);
  c[ImGuiCol_SeparatorHovered] = vec(t.accent_hover);
  c[ImGuiCol_SeparatorActive] = vec(t.accent);
  c[ImGuiCol_ResizeGrip] = vec(rgb(0xa9b2bd, 80));
  c[ImGuiCol_ResizeGripHovered] = vec(rgb(0x3a7cc3, 160));
  c[ImGuiCol_ResizeGripActive] = vec(t.accent);
  c[ImGuiCol_Tab] = vec(rgb(0xe3e7ec));
  c[ImGuiCol_TabHovered] = vec(t.frame_hover);
  c[ImGuiCol_TabActive] = vec(t.panel_bg);
  c[ImGuiCol_TabUnfocused] = vec(rgb(0xe3e7ec));
  c[ImGuiCol_TabUnfocusedActive] = vec(t.panel_bg);
  c[ImGuiCol_TableHeaderBg] = vec(rgb(0xeceff3));
  c[ImGuiCol_TableBorderStrong] = vec(t.border);
  c[ImGuiCol_TableBorderLight] = vec(rgb(0xe3e7ec));
  c[ImGuiCol_TableRowBg] = vec(rgb(0, 0));
  c[ImGuiCol_TableRowBgAlt] = vec(rgb(0xf6f8fa));
  c[ImGuiCol_TextSelectedBg] = vec(t.selection);
  c[ImGuiCol_DragDropTarget] = vec(t.accent);
  c[ImGuiCol_NavHighlight] = vec(t.accent);
  c[ImGuiCol_NavWindowingHighlight] = vec(rgb(0xffffff, 180));
  c[ImGuiCol_NavWindowingDimBg] = vec(rgb(0x1f2933, 50));
  c[ImGuiCol_ModalWindowDimBg] = vec(rgb(0x1f2933, 70));
  c[ImGuiCol_PlotLines] = vec(t.accent);
  c[ImGuiCol_PlotLinesHovered] = vec(t.accent_hover);
  c[ImGuiCol_PlotHistogram] = vec(t.accent);
  c[ImGuiCol_PlotHistogramHovered] = vec(t.accent_hover);
}

}  // namespace pellix::toolkit
