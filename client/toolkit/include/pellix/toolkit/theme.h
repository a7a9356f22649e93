// The toolkit's one theme: a calm light-on-dark desktop look that matches the ImGui style
// the client's backend sets, and the tones applets name. Every applet window draws with
// these, so a warning looks the same everywhere.
#pragma once

#include <imgui.h>

#include "pellix/tone.h"

namespace pellix::toolkit {

struct Theme {
  ImU32 text, text_muted, text_faint, text_on_accent;
  ImU32 window_bg, panel_bg, frame_bg, frame_hover, frame_active, border, border_strong;
  ImU32 accent, accent_hover, accent_active, accent_soft;
  ImU32 row_hover, row_selected, selection, divider, star, badge, badge_alert, shadow;
};
const Theme& theme();

// How a tone is drawn: its ink for text and marks, and the fill and edge of a boxed notice.
struct ToneStyle {
  ImU32 ink, fill, edge;
};
const ToneStyle& tone_style(Tone tone);
inline ImU32 tone_ink(Tone tone) { return tone_style(tone).ink; }

// ImGui's own colours and sizes in the same look, at a UI scale: for the parts of windows
// ImGui draws itself (title bars, scrollbars, popups, fields).
void apply_theme(ImGuiStyle& style, float scale);

// A colour with its alpha multiplied by a.
ImU32 fade(ImU32 color, float a);

}  // namespace pellix::toolkit
