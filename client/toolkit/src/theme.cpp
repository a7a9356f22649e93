/*
 * Holds one fixed dark palette and offers it in two forms. theme() and tone_style() return
 * references to constants that last as long as the program, while apply_theme writes the palette
 * into an ImGuiStyle for ImGui's own widgets. Colours stay packed as ImU32 and become float
 * vectors only on their way into the style. A few shades that only the style needs are written as
 * literals in apply_theme, so a change of palette has to look there too.
 */
#include "pellix/toolkit/theme.h"

#include <algorithm>

namespace pellix::toolkit {

namespace {

// hex reads as 0xRRGGBB: 0x3a7bc8 gives red 0x3a, green 0x7b and blue 0xc8. IM_COL32 then puts the
// channels in ImGui's own order, so a bare hex literal is no substitute for this call. Alpha is
// not masked and must stay within 0 to 255.
constexpr ImU32 rgb(unsigned hex, unsigned a = 255) {
  return IM_COL32((hex >> 16) & 0xff, (hex >> 8) & 0xff, hex & 0xff, a);
}

// Designated initialisers must keep the order in which Theme declares its fields, or this does not
// compile.
const Theme kTheme = {
    .text = rgb(0xe6e9ee),
    .text_muted = rgb(0x9aa4b1),
    .text_faint = rgb(0x6b7480),
    .text_on_accent = rgb(0xffffff),
    .window_bg = rgb(0x1f2329),
    .panel_bg = rgb(0x1a1e23),
    .frame_bg = rgb(0x2b313a),
    .frame_hover = rgb(0x343c47),
    .frame_active = rgb(0x3b4552),
    .border = rgb(0x3a414b),
    .border_strong = rgb(0x4f5965),
    .accent = rgb(0x3a7bc8),
    .accent_hover = rgb(0x4d8fd6),
    .accent_active = rgb(0x6cb6ff),
    .accent_soft = rgb(0x233a55),
    .row_hover = rgb(0x272d35),
    .row_selected = rgb(0x26394f),
    .selection = rgb(0x2e5f96),
    .divider = rgb(0xe5534b),
    .star = rgb(0xf2c14e),
    .badge = rgb(0x3a7bc8),
    .badge_alert = rgb(0xd9453d),
    .shadow = rgb(0x000000, 110),
};

// The tones carry their own literals. kNormal starts with the same values as text and frame_bg in
// kTheme, so changing those there leaves this one behind.
const ToneStyle kNormal = {rgb(0xe6e9ee), rgb(0x2b313a), rgb(0x3f4751)};
const ToneStyle kOk = {rgb(0x5cc971), rgb(0x1c3023), rgb(0x2f6b3c)};
const ToneStyle kWarn = {rgb(0xe3b341), rgb(0x362d1c), rgb(0x7a6223)};
const ToneStyle kAlert = {rgb(0xf0883e), rgb(0x3a281c), rgb(0x87502a)};
const ToneStyle kError = {rgb(0xf47067), rgb(0x3b2123), rgb(0x8a3a3a)};
const ToneStyle kInfo = {rgb(0x56c2e6), rgb(0x19303c), rgb(0x2d6680)};
const ToneStyle kLink = {rgb(0x6cb6ff), rgb(0x1d2e44), rgb(0x2f5a8a)};
const ToneStyle kMuted = {rgb(0x8b949e), rgb(0x262b33), rgb(0x3a414b)};

}  // namespace

const Theme& theme() { return kTheme; }

const ToneStyle& tone_style(Tone tone) {
  // With no default label, compilers can warn when Tone gains a value that has no case. A value
  // outside the enum ends at kNormal.
  switch (tone) {
    case Tone::ok:
      return kOk;
    case Tone::warn:
      return kWarn;
    case Tone::alert:
      return kAlert;
    case Tone::error:
      return kError;
    case Tone::info:
      return kInfo;
    case Tone::link:
      return kLink;
    case Tone::muted:
      return kMuted;
    case Tone::normal:
      break;
  }
  return kNormal;
}

// Scales only the alpha and keeps the colour bits. Alpha 110 with a = 0.5 gives 55; alpha 255 with
// a = 2 would be 510 and is held to 255, since larger values would not fit the eight alpha bits.
ImU32 fade(ImU32 color, float a) {
  unsigned alpha = (color >> IM_COL32_A_SHIFT) & 0xff;
  alpha = static_cast<unsigned>(std::clamp(alpha * a, 0.0f, 255.0f));
  return (color & ~IM_COL32_A_MASK) | (alpha << IM_COL32_A_SHIFT);
}

void apply_theme(ImGuiStyle& style, float scale) {
  const Theme& t = kTheme;
  auto vec = [](ImU32 c) { return ImGui::ColorConvertU32ToFloat4(c); };
  // Starting from the defaults makes repeated calls give the same result. ScaleAllSizes multiplies
  // what it finds, so a size not set below, such as IndentSpacing, would otherwise double again on
  // each call at scale 2.
  style = ImGuiStyle();
  // Fills the colours that are not assigned further down, such as those of tabs and plots.
  ImGui::StyleColorsDark(&style);
  style.WindowPadding = {10, 10};
  style.FramePadding = {8, 5};
  style.ItemSpacing = {8, 6};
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
  style.FrameBorderSize = 1;
  style.PopupBorderSize = 1;
  style.WindowTitleAlign = {0.0f, 0.5f};
  // Takes the collapse button out of the title bar.
  style.WindowMenuButtonPosition = ImGuiDir_None;
  // Has to follow the sizes above, which are written for scale 1. A scale of zero, below zero or
  // NaN counts as 1, so the sizes cannot collapse.
  style.ScaleAllSizes(scale > 0 ? scale : 1);
  ImVec4* c = style.Colors;
  c[ImGuiCol_Text] = vec(t.text);
  c[ImGuiCol_TextDisabled] = vec(t.text_faint);
  c[ImGuiCol_WindowBg] = vec(t.window_bg);
  // The second argument is the alpha, so this is fully transparent and a child shows the window
  // behind it; rgb(0) would paint it solid black.
  c[ImGuiCol_ChildBg] = vec(rgb(0, 0));
  c[ImGuiCol_PopupBg] = vec(rgb(0x262b33, 250));
  c[ImGuiCol_Border] = vec(t.border);
  c[ImGuiCol_BorderShadow] = vec(rgb(0, 0));
  c[ImGuiCol_FrameBg] = vec(t.frame_bg);
  c[ImGuiCol_FrameBgHovered] = vec(t.frame_hover);
  c[ImGuiCol_FrameBgActive] = vec(t.frame_active);
  c[ImGuiCol_TitleBg] = vec(rgb(0x272c34));
  c[ImGuiCol_TitleBgActive] = vec(rgb(0x2f3a4a));
  c[ImGuiCol_TitleBgCollapsed] = vec(rgb(0x272c34, 220));
  c[ImGuiCol_MenuBarBg] = vec(rgb(0x272c34));
  c[ImGuiCol_ScrollbarBg] = vec(rgb(0, 0));
  c[ImGuiCol_ScrollbarGrab] = vec(rgb(0x444c57));
  c[ImGuiCol_ScrollbarGrabHovered] = vec(rgb(0x545e6b));
  c[ImGuiCol_ScrollbarGrabActive] = vec(rgb(0x626d7b));
  c[ImGuiCol_CheckMark] = vec(t.accent_active);
  c[ImGuiCol_SliderGrab] = vec(t.accent_hover);
  c[ImGuiCol_SliderGrabActive] = vec(t.accent_active);
  c[ImGuiCol_Button] = vec(t.frame_active);
  c[ImGuiCol_ButtonHovered] = vec(rgb(0x3f4a58));
  c[ImGuiCol_ButtonActive] = vec(rgb(0x2f6fb3));
  c[ImGuiCol_Header] = vec(t.row_selected);
  c[ImGuiCol_HeaderHovered] = vec(rgb(0x36475c));
  c[ImGuiCol_HeaderActive] = vec(rgb(0x2f6fb3));
  c[ImGuiCol_Separator] = vec(t.border);
  c[ImGuiCol_SeparatorHovered] = vec(t.accent_hover);
  c[ImGuiCol_SeparatorActive] = vec(t.accent_active);
  c[ImGuiCol_ResizeGrip] = vec(rgb(0x4d8fd6, 50));
  c[ImGuiCol_ResizeGripHovered] = vec(rgb(0x4d8fd6, 150));
  c[ImGuiCol_ResizeGripActive] = vec(rgb(0x6cb6ff, 230));
  c[ImGuiCol_TableHeaderBg] = vec(t.frame_bg);
  c[ImGuiCol_TableBorderStrong] = vec(t.border);
  c[ImGuiCol_TableBorderLight] = vec(rgb(0x30363f));
  c[ImGuiCol_TableRowBg] = vec(rgb(0, 0));
  // White at alpha 8 of 255 slightly lightens every other row, whatever background lies beneath.
  c[ImGuiCol_TableRowBgAlt] = vec(rgb(0xffffff, 8));
  c[ImGuiCol_TextSelectedBg] = vec(rgb(0x2f6fb3, 140));
  c[ImGuiCol_NavHighlight] = vec(t.accent_active);
  c[ImGuiCol_ModalWindowDimBg] = vec(rgb(0x0c0e11, 140));
}

}  // namespace pellix::toolkit
