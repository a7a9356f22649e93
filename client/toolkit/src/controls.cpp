// ImGuiUi: buttons, fields, choices, sliders, progress and tabs.
#include <algorithm>
#include <cmath>

#include "pellix/toolkit/char_filter.h"
#include "pellix/toolkit/theme.h"
#include "ui_state.h"

#include <imgui_stdlib.h>

namespace pellix::toolkit {

namespace {

// Blends every channel, alpha included, in a straight line: t = 0 gives a and t = 1 gives b. With
// t = 0.2 and opaque black as b, each colour channel keeps 80% of its value, and an opaque a stays
// opaque.
ImU32 mix(ImU32 a, ImU32 b, float t) {
  ImVec4 x = ImGui::ColorConvertU32ToFloat4(a), y = ImGui::ColorConvertU32ToFloat4(b);
  return ImGui::ColorConvertFloat4ToU32(
      {x.x + (y.x - x.x) * t, x.y + (y.y - x.y) * t, x.z + (y.z - x.z) * t, x.w + (y.w - x.w) * t});
}

// Limits the text to three characters for large counts: 99 reads "99" and 100 reads "99+". Zero
// and negative numbers would be printed as they are, so button asks for a badge only when the
// count is above zero.
std::string badge_text(int n) { return n > 99 ? "99+" : std::to_string(n); }

// A pill with a count, right-aligned in bb; returns its width.
float draw_badge(ImGuiUi::State& s, ImDrawList* dl, const ImRect& bb, int n, bool alert) {
  ImFont* f = s.bold();
  std::string t = badge_text(n);
  float h = std::min(bb.GetHeight(), std::ceil(s.font_px(f) * 1.15f));
  // The width never falls below the height, and the corner radius is half the height, so a single
  // digit sits in a circle and longer counts stretch it into a pill.
  float w = std::max(h, s.measure_px(f, t) + s.px(10));
  ImVec2 min{bb.Max.x - w, bb.Min.y + (bb.GetHeight() - h) / 2};
  ImVec2 max{bb.Max.x, min.y + h};
  dl->AddRectFilled(min, max, alert ? theme().badge_alert : theme().badge, h / 2);
  float tw = s.measure_px(f, t);
  s.draw_text(dl, f, {min.x + (w - tw) / 2, min.y + (h - s.font_px(f)) / 2}, theme().text_on_accent,
              t);
  return w;
}

// Frame padding that makes an ImGui frame exactly bb's height.
ImVec2 frame_padding(ImGuiUi::State& s, const ImRect& bb) {
  // Half of the spare height goes above the text and half below: a 28 px box with a 16 px font
  // gets 6 px on each side. A box lower than its font gets zero, not a negative padding.
  float pad_y = std::max(0.0f, std::floor((bb.GetHeight() - ImGui::GetFontSize()) / 2));
  return {s.px(8), pad_y};
}

// Counts its pushes so that the destructor pops exactly as many, on an early return or an
// exception too. The overloads follow ImGui's split between two-component and single-number
// variables; the value's type must suit the variable.
struct StyleVars {
  int n = 0;
  ~StyleVars() { ImGui::PopStyleVar(n); }
  void push(ImGuiStyleVar v, ImVec2 val) {
    ImGui::PushStyleVar(v, val);
    ++n;
  }
  void push(ImGuiStyleVar v, float val) {
    ImGui::PushStyleVar(v, val);
    ++n;
  }
};

// The flag is stored because BeginDisabled and EndDisabled must pair up: the destructor may end
// only what the constructor began, so `on` must not change in between.
struct Disabled {
  bool on;
  explicit Disabled(bool d) : on(d) {
    if (on) ImGui::BeginDisabled();
  }
  ~Disabled() {
    if (on) ImGui::EndDisabled();
  }
};

struct FontGuard {
  explicit FontGuard(ImFont* f) { ImGui::PushFont(f); }
  ~FontGuard() { ImGui::PopFont(); }
};

// Reaches field_calls through ImGui's UserData pointer and lives only while the field is being
// drawn. caret_to_end points into the field's lasting slot, so when the callback clears it, it
// stays cleared in later frames.
struct FieldCalls {
  Chars chars;
  bool* caret_to_end;
};

// Filters typed characters to the field's class; puts the caret after the text once the
// field has the keyboard, where ImGui would select it all.
int field_calls(ImGuiInputTextCallbackData* data) {
  // The cast holds only because field passes a FieldCalls as user data. In the character filter,
  // returning 1 makes ImGui drop the typed character; returning 0 keeps it, possibly replaced by
  // the one filter_char gave.
  FieldCalls& calls = *static_cast<FieldCalls*>(data->UserData);
  if (data->EventFlag == ImGuiInputTextFlags_CallbackCharFilter) {
    uint32_t c = filter_char(calls.chars, data->EventChar);
    if (c == 0) return 1;
    data->EventChar = static_cast<ImWchar>(c);
  } else if (data->EventFlag == ImGuiInputTextFlags_CallbackAlways && *calls.caret_to_end) {
    // Setting the caret and both ends of the selection to the text's length leaves nothing
    // selected. The flag is then cleared, so later frames leave the caret where the operator moves
    // it.
    data->CursorPos = data->SelectionStart = data->SelectionEnd = data->BufTextLen;
    *calls.caret_to_end = false;
  }
  return 0;
}

}  // namespace

bool ImGuiUi::button(Rect r, std::string_view label, const ButtonOpts& o) {
  State& s = *state_;
  ImRect bb = s.screen(r);
  // A button with only an icon passes the icon as its name, as an empty label would say nothing
  // about which button it is.
  ImGuiID id = s.id(o.key, label.empty() ? o.icon : label);
  Disabled dis(!o.enabled);
  // ItemAdd is false when the button is clipped away, so nothing is drawn and no press is
  // reported. `dis` already exists here, and its destructor ends the disabled state on this path
  // too.
  if (!ImGui::ItemAdd(bb, id)) return false;
  bool hovered = false, held = false;
  bool pressed = ImGui::ButtonBehavior(bb, id, &hovered, &held) && o.enabled;

  const Theme& t = theme();
  bool toned = o.tone != Tone::normal;
  ImU32 fill = t.frame_bg, edge = t.border, ink = t.text;
  // The order sets which look wins: selected over tone, and tone over plain held or hovered. The
  // disabled colours come afterwards and replace all of them.
  if (o.selected) {
    fill = t.accent_soft;
    edge = t.accent;
    ink = t.accent_active;
  } else if (toned) {
    const ToneStyle& ts = tone_style(o.tone);
    // Held is tested before hovered because a button being pressed is normally under the pointer
    // as well. Pressing darkens the tone's fill by 20%, and hovering moves it 18% towards its ink.
    fill = held ? mix(ts.fill, 0xff000000, 0.2f) : hovered ? mix(ts.fill, ts.ink, 0.18f) : ts.fill;
    edge = hovered ? ts.ink : ts.edge;
    ink = ts.ink;
  } else if (held) {
    fill = t.frame_active;
    edge = t.border_strong;
  } else if (hovered) {
    fill = t.frame_hover;
    edge = t.border_strong;
  }
  if (!o.enabled) {
    fill = t.window_bg;
    edge = t.border;
    ink = t.text_faint;
  }
  ImDrawList* dl = ImGui::GetWindowDrawList();
  float round = s.px(4);
  dl->AddRectFilled(bb.Min, bb.Max, fill, round);
  dl->AddRect(bb.Min, bb.Max, edge, round);

  ImFont* f = o.selected ? s.bold() : s.regular();
  float isz = std::min(s.font_px(f) + s.px(1), bb.GetHeight() - s.px(4));
  bool has_icon = !o.icon.empty();
  // The padding gives way before the label is cut.
  float pad = std::min(s.px(8), bb.GetWidth() / 6);
  float needs = s.measure_px(f, one_line(label)) + (has_icon ? isz + s.px(6) : 0);
  // At scale 1, a 60 px button starts with 8 px of padding and 44 px of room. A label of 50 px
  // brings the padding down to 5 and fits whole; one of 58 px stops at the 2 px minimum and is
  // left to fit().
  if (needs > bb.GetWidth() - 2 * pad) pad = std::max(s.px(2), (bb.GetWidth() - needs) / 2);
  ImRect inner(bb.Min.x + pad, bb.Min.y, bb.Max.x - pad, bb.Max.y);
  // The badge is placed before the label is fitted, because its width depends on the count and the
  // label may use only what remains to its left.
  if (o.badge && *o.badge > 0) {
    float bw = draw_badge(s, dl, inner, *o.badge, o.badge_alert);
    inner.Max.x -= bw + s.px(4);
  }
  std::string text = s.fit(f, label, inner.GetWidth() - (has_icon ? isz + s.px(6) : 0), "button");
  float tw = s.measure_px(f, text);
  // The gap counts only when there is text, so an icon alone is centred by its own width.
  float content = tw + (has_icon ? isz + (text.empty() ? 0 : s.px(6)) : 0);
  // Content wider than the inner area would give a start left of the padding; the max pins it to
  // the left edge instead.
  float x = std::max(inner.Min.x, inner.Min.x + (inner.GetWidth() - content) / 2);
  float cy = bb.Min.y + bb.GetHeight() / 2;
  if (has_icon) {
    s.icon(dl, ImRect(x, cy - isz / 2, x + isz, cy + isz / 2), o.icon, ink);
    x += isz + s.px(6);
  }
  s.draw_text(dl, f, {x, cy - s.font_px(f) / 2}, ink, text);
  if (hovered && o.enabled) ImGui::SetMouseCursor(ImGuiMouseCursor_Hand);
  s.tip(*this, o.tooltip);
  if (pressed) answered();
  return pressed;
}

namespace {

// A placeholder too long for its field ends in "…" instead of running under the edge.
std::string placeholder(ImGuiUi::State& s, const ImRect& bb, std::string_view text) {
  // Reads the frame padding in force, so it must be called after field has pushed its own;
  // otherwise the room would not match the box ImGui draws.
  float room = bb.GetWidth() - 2 * ImGui::GetStyle().FramePadding.x;
  return s.fit(s.regular(), text, std::max(0.0f, room), "placeholder");
}

// Does the work for both input and text_area, which differ only in `multiline`. `press` is called
// during this call when the text is submitted, and the applet's `text` is written only after an
// edit.
InputResult field(ImGuiUi& ui, ImGuiUi::State& s, Rect r, std::string& text, const InputOpts& o,
                  bool multiline, const std::function<void()>& press) {
  InputResult res;
  ImRect bb = s.screen(r);
  std::string_view name = o.placeholder.empty() ? std::string_view("field") : o.placeholder;
  ImGuiID id = s.id(o.key, name);
  // The slot is kept by id between frames: a refocus set on Enter in one frame is acted on in the
  // next, and caret_to_end waits there until the callback has run.
  InputSlot& slot = s.inputs[id];
  slot.used = s.frame;

  // These guards are undone in reverse order of declaration: disabled state, font, then style
  // variables. That holds for every way out of the function.
  StyleVars vars;
  if (multiline) {
    vars.push(ImGuiStyleVar_FramePadding, ImVec2(s.px(6), s.px(5)));
  } else {
    vars.push(ImGuiStyleVar_FramePadding, frame_padding(s, bb));
  }
  FontGuard font(s.regular());
  Disabled dis(!o.enabled);
  ImGui::SetCursorScreenPos(bb.Min);
  // The ImGui widgets below all carry the label "##f"; the pushed id is what keeps one field's
  // editing state apart from another's.
  ImGui::PushOverrideID(id);
  std::string_view known = o.key.empty() ? name : o.key;
  if (o.focus && o.enabled)
    s.pending_focus = ImGuiUi::State::PendingFocus{std::string(known), s.frame};
  // A focus request is matched by name and stays pending until the field reports that it is
  // active, since asking ImGui for the keyboard need not take effect in the same frame. A disabled
  // field does not take it up.
  bool wanted = o.enabled && s.pending_focus && s.pending_focus->field == known;
  if (wanted) slot.caret_to_end = true;
  if ((slot.refocus || wanted) && o.enabled) ImGui::SetKeyboardFocusHere();
  slot.refocus = false;

  ImGuiInputTextFlags flags = ImGuiInputTextFlags_EnterReturnsTrue;
  Chars chars = o.chars;
  FieldCalls calls{chars, &slot.caret_to_end};
  if (chars != Chars::any) flags |= ImGuiInputTextFlags_CallbackCharFilter;
  if (slot.caret_to_end) flags |= ImGuiInputTextFlags_CallbackAlways;
  std::string before = text;
  // What the field shows is what its class and limit allow, without touching the applet's
  // text until the operator edits it.
  std::string shown = filter_text(chars, text, o.max_bytes);
  // A one-line field shows line breaks and tabs as spaces, so "a\nb" appears as "a b". Each is
  // swapped one for one, which leaves the length, and so the byte limit, unaffected.
  if (!multiline) {
    for (char& c : shown) {
      if (c == '\n' || c == '\t') c = ' ';
    }
  }
  bool enter = false;
  if (o.max_bytes > 0) {
    // The extra byte holds the closing null: a limit of 8 needs 9 bytes, and ImGui then cannot
    // type past the limit. The copy relies on filter_text having kept `shown` within max_bytes.
    // With no limit, the other branch uses the overload that grows the string.
    std::vector<char> buf(o.max_bytes + 1, 0);
    std::copy(shown.begin(), shown.end(), buf.begin());
    if (multiline) {
      enter = ImGui::InputTextMultiline("##f", buf.data(), buf.size(), bb.GetSize(), flags,
                                        field_calls, &calls);
    } else {
      ImGui::SetNextItemWidth(bb.GetWidth());
      std::string hint = placeholder(s, bb, o.placeholder);
      enter = ImGui::InputTextWithHint("##f", hint.c_str(), buf.data(), buf.size(), flags,
                                       field_calls, &calls);
    }
    if (ImGui::IsItemEdited()) text.assign(buf.data());
  } else {
    if (multiline) {
      enter = ImGui::InputTextMultiline("##f", &shown, bb.GetSize(), flags, field_calls, &calls);
    } else {
      ImGui::SetNextItemWidth(bb.GetWidth());
      std::string hint = placeholder(s, bb, o.placeholder);
      enter = ImGui::InputTextWithHint("##f", hint.c_str(), &shown, flags, field_calls, &calls);
    }
    if (ImGui::IsItemEdited()) text = shown;
  }
  ImGui::PopID();
  // IsItemActive speaks of the last item submitted, so it has to be read before anything else adds
  // an item.
  res.active = ImGui::IsItemActive();
  if (wanted && res.active) s.pending_focus.reset();
  res.changed = text != before;
  if (enter && o.enabled) {
    res.submitted = true;
    // Enter ends editing in a one-line field, hence the request to take the keyboard back next
    // frame. In a multi-line field ImGui's default is that plain Enter adds a line and Ctrl+Enter
    // submits.
    slot.refocus = !multiline;  // keep typing in the same field after Enter
    press();
  }
  if (res.active) {
    ImDrawList* dl = ImGui::GetWindowDrawList();
    dl->AddRect(bb.Min, bb.Max, theme().accent, s.px(4), 0, s.px(1.5f));
  }
  s.tip(ui, o.tooltip);
  return res;
}

}  // namespace

InputResult ImGuiUi::input(Rect r, std::string& text, const InputOpts& o) {
  return field(*this, *state_, r, text, o, false, [this] { answered(); });
}

InputResult ImGuiUi::text_area(Rect r, std::string& text, const InputOpts& o) {
  return field(*this, *state_, r, text, o, true, [this] { answered(); });
}

DropdownResult ImGuiUi::dropdown(Rect r, const std::vector<std::string>& items, int& index,
                                 const ItemOpts& o) {
  State& s = *state_;
  DropdownResult res;
  ImRect bb = s.screen(r);
  ImGuiID id = s.id(o.key, "dropdown");
  StyleVars vars;
  vars.push(ImGuiStyleVar_FramePadding, frame_padding(s, bb));
  vars.push(ImGuiStyleVar_ItemSpacing, ImVec2(s.px(6), s.px(4)));
  FontGuard font(s.regular());
  Disabled dis(!o.enabled);
  ImGui::SetCursorScreenPos(bb.Min);
  ImGui::SetNextItemWidth(bb.GetWidth());
  ImGui::PushOverrideID(id);
  // An index outside the list, such as -1 for no choice yet, shows an empty box and marks no
  // entry; it is left as it is until the operator picks one.
  bool valid = index >= 0 && index < static_cast<int>(items.size());
  // The arrow is a square as high as the frame, so this needs the font and padding pushed above.
  // The preview is cut to what remains beside it.
  float arrow = ImGui::GetFrameHeight();
  std::string preview =
      valid ? s.fit(s.regular(), items[index],
                    bb.GetWidth() - arrow - 2 * ImGui::GetStyle().FramePadding.x, "dropdown")
            : std::string();
  bool open = ImGui::BeginCombo("##d", preview.c_str(), ImGuiComboFlags_HeightLarge);
  s.tip(*this, open ? std::string_view() : o.tooltip);
  if (open) {
    res.open = true;
    for (int i = 0; i < static_cast<int>(items.size()); ++i) {
      // Ids come from the position, so two entries with the same text remain separate.
      ImGui::PushID(i);
      bool chosen = i == index;
      std::string item = one_line(items[i]);
      if (ImGui::Selectable(item.c_str(), chosen)) {
        // Compared before index is overwritten: picking the entry already chosen closes the list
        // and counts as an answer, but is not reported as a change.
        if (index != i) res.changed = true;
        index = i;
        res.open = false;  // the pick closes the list
        answered();
      }
      if (chosen) ImGui::SetItemDefaultFocus();
      ImGui::PopID();
    }
    ImGui::EndCombo();
  }
  ImGui::PopID();
  return res;
}

bool ImGuiUi::checkbox(Rect r, std::string_view label, bool& value, const ItemOpts& o) {
  State& s = *state_;
  ImRect bb = s.screen(r);
  ImGuiID id = s.id(o.key, label);
  ImFont* f = s.regular();
  float box = std::min(bb.GetHeight(), std::ceil(s.font_px(f) + s.px(2)));
  float tw = s.measure_px(f, one_line(label));
  // Only the box, the gap and the label react, not the empty space after them: with an 18 px box
  // and a 60 px label at scale 1, that is 86 px of a 200 px row.
  ImRect hit(bb.Min, {std::min(bb.Max.x, bb.Min.x + box + s.px(8) + tw), bb.Max.y});
  Disabled dis(!o.enabled);
  if (!ImGui::ItemAdd(hit, id)) return false;
  bool hovered = false, held = false;
  bool pressed = ImGui::ButtonBehavior(hit, id, &hovered, &held) && o.enabled;
  // Flipped before drawing, so the mark shows the new state in the same frame.
  if (pressed) value = !value;

  const Theme& t = theme();
  ImDrawList* dl = ImGui::GetWindowDrawList();
  float cy = bb.Min.y + bb.GetHeight() / 2;
  ImRect b(bb.Min.x, cy - box / 2, bb.Min.x + box, cy + box / 2);
  ImU32 fill = value ? (hovered ? t.accent_hover : t.accent) : hovered ? t.frame_hover : t.frame_bg;
  ImU32 edge = value ? fill : hovered ? t.accent : t.border_strong;
  if (!o.enabled) {
    fill = value ? fade(t.accent, 0.4f) : t.window_bg;
    edge = value ? fill : t.border;
  }
  dl->AddRectFilled(b.Min, b.Max, fill, s.px(3));
  dl->AddRect(b.Min, b.Max, edge, s.px(3));
  if (value) {
    float pad = box * 0.2f;
    ImGui::RenderCheckMark(dl, {b.Min.x + pad, b.Min.y + pad}, t.text_on_accent, box - 2 * pad);
  }
  ImRect lb(b.Max.x + s.px(8), bb.Min.y, bb.Max.x, bb.Max.y);
  s.draw_line_in(dl, f, lb, o.enabled ? t.text : t.text_faint, label, Align::left, "checkbox");
  s.tip(*this, o.tooltip);
  if (pressed) answered();
  return pressed;
}

bool ImGuiUi::choice(Rect r, const std::vector<std::string>& items, int& index, const ItemOpts& o) {
  State& s = *state_;
  if (items.empty()) return false;
  ImRect bb = s.screen(r);
  ImGuiID base = s.id(o.key, "choice");
  ImFont* f = s.regular();
  float dot = std::min(bb.GetHeight(), std::ceil(s.font_px(f) + s.px(2)));
  float spacing = s.px(18);
  std::vector<float> widths;
  float total = 0;
  for (const auto& it : items) {
    widths.push_back(dot + s.px(7) + s.measure_px(f, one_line(it)));
    total += widths.back();
  }
  // There is one gap fewer than there are items: three of 60 px with 18 px gaps need 216 px. The
  // early return for an empty list matters here, as size() - 1 is unsigned and would wrap.
  total += spacing * (items.size() - 1);
  // Side by side at their own widths when they fit, else a dropdown: no label is cut.
  if (total > bb.GetWidth()) {
    std::string key = "choice:" + std::string(o.key);
    return dropdown(r, items, index, {.enabled = o.enabled, .tooltip = o.tooltip, .key = key})
        .changed;
  }
  const Theme& t = theme();
  ImDrawList* dl = ImGui::GetWindowDrawList();
  Disabled dis(!o.enabled);
  bool changed = false;
  float x = bb.Min.x;
  float cy = bb.Min.y + bb.GetHeight() / 2;
  for (size_t i = 0; i < items.size(); ++i) {
    ImRect hit(x, bb.Min.y, std::min(bb.Max.x, x + widths[i]), bb.Max.y);
    ImGuiID id = ImHashData(&i, sizeof(i), base);
    x += widths[i] + spacing;
    // ImGui releases an active id that is not marked alive during a frame. Marking it before
    // ItemAdd keeps a held option active even if it is clipped and skipped.
    ImGui::KeepAliveID(id);
    if (!ImGui::ItemAdd(hit, id)) continue;
    bool hovered = false, held = false;
    if (ImGui::ButtonBehavior(hit, id, &hovered, &held) && o.enabled) {
      if (index != static_cast<int>(i)) changed = true;
      index = static_cast<int>(i);
      answered();
    }
    bool on = index == static_cast<int>(i);
    ImVec2 c(hit.Min.x + dot / 2, cy);
    float rad = dot / 2;
    ImU32 edge = on ? t.accent : hovered ? t.accent : t.border_strong;
    if (!o.enabled) edge = t.border;
    dl->AddCircleFilled(c, rad, hovered && o.enabled ? t.frame_hover : t.frame_bg);
    dl->AddCircle(c, rad, edge, 0, on ? s.px(1.5f) : 1);
    if (on) dl->AddCircleFilled(c, rad * 0.5f, o.enabled ? t.accent : fade(t.accent, 0.4f));
    ImRect lb(hit.Min.x + dot + s.px(7), bb.Min.y, hit.Max.x, bb.Max.y);
    s.draw_line_in(dl, f, lb, o.enabled ? t.text : t.text_faint, items[i], Align::left, "choice");
    s.tip(*this, o.tooltip);
  }
  return changed;
}

namespace {

// `type` and the format must both agree with T, because ImGui receives the value and its bounds as
// untyped pointers. The bounds are copies, so swapping them does not reach the caller.
template <class T>
bool slide(ImGuiUi& ui, ImGuiUi::State& s, Rect r, std::string_view label, T& value, T lo, T hi,
           const SliderOpts& o, ImGuiDataType type, const char* default_format,
           const std::function<void()>& press) {
  ImRect bb = s.screen(r);
  ImGuiID id = s.id(o.key, label);
  ImFont* f = s.regular();
  ImDrawList* dl = ImGui::GetWindowDrawList();
  ImRect frame = bb;
  std::string text = one_line(label);
  if (!text.empty()) {
    // The label whole while the track keeps a useful length; a column's width when given.
    float own = o.label_w > 0 ? s.px(o.label_w) : s.measure_px(f, text);
    // At scale 1 the label may use all but 90 px of a wide row, or 40% of a narrow one: 210 of 300
    // px, but 48 of 120 px. The two rules meet at 150 px.
    float lw = std::min(own, std::max(bb.GetWidth() * 0.4f, bb.GetWidth() - s.px(90)));
    s.draw_line_in(dl, f, ImRect(bb.Min, {bb.Min.x + lw, bb.Max.y}),
                   o.enabled ? theme().text : theme().text_faint, text, Align::left, "slider");
    frame.Min.x += lw + s.px(8);
  }
  if (lo > hi) std::swap(lo, hi);
  // Taken before the value is brought into range. That correction is written to the caller's
  // variable, but alone it is not reported as a change, since `changed` also needs a drag.
  T before = value;
  if (!(value >= lo)) value = lo;  // also catches NaN
  if (value > hi) value = hi;
  std::string format = o.format.empty() ? default_format : std::string(o.format);
  // The value reads at the right, clear of the knob; the track takes the rest.
  char shown[64], widest[64];
  ImFormatString(shown, sizeof shown, format.c_str(), value);
  // Room is kept for the bound of larger magnitude, so the track does not change length as digits
  // come and go: from 0 to 100, a value of 7 still reserves the width of "100".
  ImFormatString(widest, sizeof widest, format.c_str(), std::abs(lo) > std::abs(hi) ? lo : hi);
  float vw = std::max(s.measure_px(f, shown), s.measure_px(f, widest));
  ImRect value_bb(std::max(frame.Min.x, frame.Max.x - vw), frame.Min.y, frame.Max.x, frame.Max.y);
  ImRect track(frame.Min.x, frame.Min.y, std::max(frame.Min.x, value_bb.Min.x - s.px(10)),
               frame.Max.y);
  Disabled dis(!o.enabled);
  bool moved = false;
  bool hovered = false;
  if (ImGui::ItemAdd(track, id)) {
    ImGuiContext& g = *GImGui;
    hovered = ImGui::ItemHoverable(track, id);
    // SliderBehavior follows the mouse only for an id that is already active, so the click has to
    // activate it here first.
    if (hovered && o.enabled && ImGui::IsMouseClicked(ImGuiMouseButton_Left)) {
      ImGui::SetActiveID(id, g.CurrentWindow);
      ImGui::SetFocusID(id, g.CurrentWindow);
      ImGui::FocusWindow(g.CurrentWindow);
    }
    ImRect grab;
    ImGuiStyle& style = ImGui::GetStyle();
    // The grab size is set to the knob's diameter, twice its 7 px radius, so that dragging follows
    // the disc drawn below. The style is shared by all widgets and must be put back straight
    // after.
    float saved = style.GrabMinSize;
    style.GrabMinSize = s.px(14);
    moved = ImGui::SliderBehavior(track, id, type, &value, &lo, &hi, format.c_str(),
                                  ImGuiSliderFlags_AlwaysClamp, &grab);
    style.GrabMinSize = saved;
  }
  if (moved && o.step > 0) {
    // Steps count from lo, not from zero: with lo = 5 and step = 10, 27 snaps to 25. Near the top,
    // 30 would round to 35, so the clamp brings it back to hi = 30. Only a drag snaps; a value set
    // by the applet stays.
    double steps = std::round((static_cast<double>(value) - lo) / o.step);
    double v = std::clamp(lo + steps * o.step, static_cast<double>(lo), static_cast<double>(hi));
    value = static_cast<T>(v);
  }
  bool active = ImGui::GetActiveID() == id;
  const Theme& t = theme();
  double span = static_cast<double>(hi) - static_cast<double>(lo);
  // A range of zero length puts the knob at the left end instead of dividing by zero.
  float frac = span > 0 ? static_cast<float>((static_cast<double>(value) - lo) / span) : 0;
  frac = std::clamp(frac, 0.0f, 1.0f);
  float knob = s.px(7);
  // The line is inset by the knob's radius, so the disc stays inside the track at both ends.
  float x0 = track.Min.x + knob, x1 = track.Max.x - knob;
  float cy = std::floor(track.GetCenter().y) + 0.5f;
  float kx = x0 + (x1 - x0) * frac;
  float th = s.px(2);
  ImU32 fill = o.enabled ? t.accent_hover : t.border_strong;
  dl->AddRectFilled({x0, cy - th}, {x1, cy + th}, t.frame_active, th);
  dl->AddRectFilled({x0, cy - th}, {kx, cy + th}, fill, th);
  dl->AddCircleFilled({kx, cy}, knob + (hovered || active ? s.px(1) : 0),
                      o.enabled ? (active ? t.accent_active : t.text) : t.text_faint);
  dl->AddCircle({kx, cy}, knob, fill, 0, s.px(1.5f));
  // `shown` was formatted before the drag was handled; without this the number would trail the
  // knob by a frame.
  if (moved || value != before) ImFormatString(shown, sizeof shown, format.c_str(), value);
  s.draw_line_in(dl, f, value_bb, o.enabled ? t.text : t.text_faint, shown, Align::right);
  s.tip(ui, o.tooltip);
  // A drag that snaps back to the step it started from moves the slider but changes nothing, so it
  // is not reported.
  bool changed = moved && value != before;
  if (changed) press();
  return changed;
}

}  // namespace

bool ImGuiUi::slider(Rect r, std::string_view label, double& value, double lo, double hi,
                     const SliderOpts& o) {
  // The default format also sets the precision: ImGui rounds a dragged value to what the format
  // shows, here two decimals.
  return slide<double>(*this, *state_, r, label, value, lo, hi, o, ImGuiDataType_Double, "%.2f",
                       [this] { answered(); });
}

bool ImGuiUi::slider_int(Rect r, std::string_view label, int& value, int lo, int hi,
                         const SliderOpts& o) {
  return slide<int>(*this, *state_, r, label, value, lo, hi, o, ImGuiDataType_S32, "%d",
                    [this] { answered(); });
}

void ImGuiUi::progress(Rect r, double fraction, std::string_view text) {
  State& s = *state_;
  ImRect bb = s.screen(r);
  ImGui::ItemAdd(bb, 0);
  // Checked before the clamp because NaN would pass through it. Infinity also counts as 0, not as
  // a full bar.
  if (!std::isfinite(fraction)) fraction = 0;
  fraction = std::clamp(fraction, 0.0, 1.0);
  const Theme& t = theme();
  ImDrawList* dl = ImGui::GetWindowDrawList();
  float round = s.px(4);
  dl->AddRectFilled(bb.Min, bb.Max, t.frame_active, round);
  float fx = bb.Min.x + bb.GetWidth() * static_cast<float>(fraction);
  if (fx > bb.Min.x + 0.5f) dl->AddRectFilled(bb.Min, {fx, bb.Max.y}, t.accent, round);
  dl->AddRect(bb.Min, bb.Max, t.border, round);
  // The text reads dark on the track and light on the filled part.
  ImFont* f = s.regular();
  // The same text is drawn twice in the same rectangle, each time clipped to one side of fx, so
  // the two halves of a letter on the boundary line up. At 0.5 in a 200 px bar the colours change
  // at 100 px.
  dl->PushClipRect(bb.Min, {fx, bb.Max.y}, true);
  s.draw_line_in(dl, f, bb, t.text_on_accent, text, Align::center);
  dl->PopClipRect();
  dl->PushClipRect({fx, bb.Min.y}, bb.Max, true);
  s.draw_line_in(dl, f, bb, t.text, text, Align::center, "progress");
  dl->PopClipRect();
}

bool ImGuiUi::tabs(Rect r, const std::vector<std::string>& items, int& index, const ItemOpts& o) {
  State& s = *state_;
  if (items.empty()) return false;
  ImRect bb = s.screen(r);
  ImGuiID base = s.id(o.key, "tabs");
  ImFont* f = s.regular();
  ImFont* fb = s.bold();
  std::vector<float> widths;
  float total = 0;
  // Roomy tabs when they fit, tighter ones before any label is cut.
  for (float pad : {s.px(12), s.px(6)}) {
    widths.clear();
    total = 0;
    for (const auto& it : items) {
      // Measured in bold even for tabs drawn in the regular face, so that selecting a tab does not
      // shift its neighbours.
      widths.push_back(s.measure_px(fb, one_line(it)) + 2 * pad);
      total += widths.back();
    }
    // Three labels of 50 px need 222 px with the roomy padding and 186 px with the tight one, so a
    // 200 px strip settles on the second. If neither fits, the tight total decides for the
    // dropdown below.
    if (total <= bb.GetWidth()) break;
  }
  if (total > bb.GetWidth()) {
    // Too narrow for every tab whole: the same items as a dropdown.
    std::string key = "tabs:" + std::string(o.key);
    ImRect drop = bb;
    float ch = s.control_px();
    // In a strip taller than a control, the dropdown keeps to the bottom edge. The result is
    // turned back into the applet's units, since dropdown converts its rectangle to screen pixels
    // itself.
    if (drop.GetHeight() > ch) drop.Min.y = drop.Max.y - ch - s.px(2);
    Rect dr{r.x, r.y + s.local(drop.Min.y - bb.Min.y), r.w, s.local(drop.GetHeight())};
    return dropdown(dr, items, index, {.enabled = o.enabled, .tooltip = o.tooltip, .key = key})
        .changed;
  }
  const Theme& t = theme();
  ImDrawList* dl = ImGui::GetWindowDrawList();
  float base_y = std::floor(bb.Max.y) - 0.5f;
  dl->AddLine({bb.Min.x, base_y}, {bb.Max.x, base_y}, t.border, 1);
  Disabled dis(!o.enabled);
  bool changed = false;
  float x = bb.Min.x;
  for (size_t i = 0; i < items.size(); ++i) {
    // Both edges are floored from the same running sum, so one tab's right edge is the next one's
    // left: two widths of 50.6 give 0 to 50 and 50 to 101, with no gap or overlap.
    ImRect tab(std::floor(x), bb.Min.y, std::floor(x + widths[i]), bb.Max.y);
    x += widths[i];
    ImGuiID id = ImHashData(&i, sizeof(i), base);
    ImGui::KeepAliveID(id);
    if (!ImGui::ItemAdd(tab, id)) continue;
    bool hovered = false, held = false;
    if (ImGui::ButtonBehavior(tab, id, &hovered, &held) && o.enabled) {
      if (index != static_cast<int>(i)) changed = true;
      index = static_cast<int>(i);
      answered();
    }
    bool on = index == static_cast<int>(i);
    ImRect face(tab.Min.x + s.px(1), tab.Min.y, tab.Max.x - s.px(1), tab.Max.y);
    if (on) {
      dl->AddRectFilled(face.Min, face.Max, t.panel_bg, s.px(4), ImDrawFlags_RoundCornersTop);
      // The outline runs past the bottom of the strip, and the fill after it covers the base line
      // under this tab, so the tab opens into the panel below. This works only because the base
      // line was drawn before the loop.
      dl->AddRect(face.Min, {face.Max.x, face.Max.y + s.px(4)}, t.border, s.px(4),
                  ImDrawFlags_RoundCornersTop);
      dl->AddRectFilled({face.Min.x + 1, base_y - 0.5f}, {face.Max.x - 1, face.Max.y + 1},
                        t.panel_bg);
      dl->AddRectFilled(face.Min, {face.Max.x, face.Min.y + s.px(2.5f)}, t.accent, s.px(4),
                        ImDrawFlags_RoundCornersTop);
    } else if (hovered) {
      dl->AddRectFilled(face.Min, {face.Max.x, face.Max.y - 1}, t.frame_hover, s.px(4),
                        ImDrawFlags_RoundCornersTop);
    }
    ImU32 ink = on ? t.text : hovered ? t.text : t.text_muted;
    if (!o.enabled) ink = t.text_faint;
    ImRect lb(tab.Min.x + s.px(3), tab.Min.y + s.px(1), tab.Max.x - s.px(3), tab.Max.y);
    s.draw_line_in(dl, on ? fb : f, lb, ink, items[i], Align::center, "tab");
    if (hovered && !on && o.enabled) ImGui::SetMouseCursor(ImGuiMouseCursor_Hand);
    s.tip(*this, o.tooltip);
  }
  return changed;
}

}  // namespace pellix::toolkit
