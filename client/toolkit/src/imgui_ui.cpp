// ImGuiUi: the frame, measures, identity, and the text widgets.
#include "pellix/toolkit/imgui_ui.h"

#include <algorithm>
#include <chrono>
#include <cmath>

#include "pellix/toolkit/icons.h"
#include "pellix/toolkit/theme.h"
#include "ui_state.h"

namespace pellix::toolkit {

namespace {
constexpr double kHighestRate = 120;  // frames a second an applet may ask for; the display caps it
}  // namespace

// Changes the settings of the whole ImGui context. Moving windows by the title bar only leaves
// drags in the body to the widgets, and a cursor that does not blink needs no frames of its own.
void configure_io(ImGuiIO& io) {
  io.ConfigWindowsMoveFromTitleBarOnly = true;
  io.ConfigInputTextCursorBlink = false;
}

// ---- State helpers

ImFont* ImGuiUi::State::regular() const {
  // Missing faces fall back step by step: heading to bold, bold and mono to regular, and regular
  // to ImGui's current font.
  return services->faces.regular ? services->faces.regular : ImGui::GetFont();
}
ImFont* ImGuiUi::State::bold() const {
  return services->faces.bold ? services->faces.bold : regular();
}
ImFont* ImGuiUi::State::heading() const {
  return services->faces.heading ? services->faces.heading : bold();
}
ImFont* ImGuiUi::State::mono() const {
  return services->faces.mono ? services->faces.mono : regular();
}

// Rounded up to whole pixels and always taken from the regular face, so bold and mono text keep
// the same row height.
float ImGuiUi::State::line_px() const { return std::ceil(font_px(regular()) * 1.3f); }
float ImGuiUi::State::control_px() const { return std::ceil(font_px(regular()) + px(11)); }

float ImGuiUi::State::measure_px(ImFont* f, std::string_view s) const {
  if (s.empty()) return 0;
  // FLT_MAX and 0 switch off the width limit and wrapping, so this is the width of the text on one
  // line.
  return f->CalcTextSizeA(f->FontSize, FLT_MAX, 0, s.data(), s.data() + s.size()).x;
}

void ImGuiUi::State::draw_text(ImDrawList* dl, ImFont* f, ImVec2 at, ImU32 col,
                               std::string_view s) const {
  if (s.empty()) return;
  // Whole pixel positions keep the glyphs sharp, even when centring gives a fraction.
  dl->AddText(f, f->FontSize, {std::floor(at.x), std::floor(at.y)}, col, s.data(),
              s.data() + s.size());
}

// Flattens the text to one line, then shortens it to w pixels. The result is compared with the
// flattened text, so a replaced line break alone is not reported as a cut. An empty kind turns
// reporting off.
std::string ImGuiUi::State::fit(ImFont* f, std::string_view text, float w,
                                std::string_view kind) const {
  std::string whole = one_line(text);
  std::string line = toolkit::fit_text(whole, w, measure(f));
  if (line != whole && !kind.empty() && services->cut) services->cut(kind, whole);
  return line;
}

void ImGuiUi::State::draw_line_in(ImDrawList* dl, ImFont* f, const ImRect& bb, ImU32 col,
                                  std::string_view s, Align align, std::string_view kind) const {
  std::string line = fit(f, s, bb.GetWidth(), kind);
  float w = measure_px(f, line);
  float x = bb.Min.x;
  // With a box 100 wide and text 60 wide, centring starts the text at 20 and right alignment at
  // 40.
  if (align == Align::center) x += (bb.GetWidth() - w) / 2;
  if (align == Align::right) x = bb.Max.x - w;
  float y = bb.Min.y + (bb.GetHeight() - font_px(f)) / 2;
  draw_text(dl, f, {x, y}, col, line);
}

// Draws from the top of bb and does not stop at its bottom edge; only the width of bb limits the
// text.
float ImGuiUi::State::draw_wrapped(ImDrawList* dl, ImFont* f, const ImRect& bb, ImU32 col,
                                   std::string_view s, Align align) const {
  float w = bb.GetWidth();
  auto lines = wrap_text(s, w, w, measure(f));
  float lh = line_px();
  float y = bb.Min.y;
  // Centres the glyphs within the row, which is taller than the font.
  float pad = (lh - font_px(f)) / 2;
  for (const LineSpan& l : lines) {
    std::string_view t = s.substr(l.begin, l.end - l.begin);
    float x = bb.Min.x;
    if (align != Align::left) {
      float tw = measure_px(f, t);
      x += align == Align::center ? (w - tw) / 2 : w - tw;
    }
    // Lines out of view cost nothing to skip.
    if (y + lh >= dl->GetClipRectMin().y && y <= dl->GetClipRectMax().y) {
      draw_text(dl, f, {x, y + pad}, col, t);
    }
    y += lh;
  }
  // Counts the skipped lines too, so the height does not change as the text scrolls.
  return lines.size() * lh;
}

// Makes the widget's id from its key, or its label when there is no key, seeded with the top of
// the window's id stack so that equal names in different scopes differ. A name repeated within a
// frame is hashed again until it is unused. Such ids depend on call order, so widgets that share a
// label and come and go should have keys.
ImGuiID ImGuiUi::State::id(std::string_view key, std::string_view label) {
  std::string_view name = key.empty() ? label : key;
  ImGuiWindow* w = ImGui::GetCurrentWindow();
  ImGuiID seed = w->IDStack.back();
  // A widget without a label or key still needs an id of its own, never the window's.
  if (name.empty()) name = "\x01unnamed";
  ImGuiID id = ImHashData(name.data(), name.size(), seed);
  // ImGui takes 0 to mean no id, and the seed belongs to the enclosing scope.
  if (id == 0 || id == seed) id = ImHashData("#", 1, seed + 1);
  while (!used_ids.insert(id).second) id = ImHashData("+", 1, id);
  // ImGui keeps a held widget active only while its id is kept alive each frame, which its
  // own GetID does; ours must too, or a press held over two frames never comes.
  ImGui::KeepAliveID(id);
  return id;
}

// Works on the last item submitted, so it must be called right after that item and before any
// other.
void ImGuiUi::State::tip(ImGuiUi& ui, std::string_view text, bool allow_disabled) {
  if (text.empty()) return;
  ImGuiHoveredFlags flags = allow_disabled ? ImGuiHoveredFlags_AllowWhenDisabled : 0;
  if (!ImGui::IsItemHovered(flags)) return;
  ImGuiContext& g = *GImGui;
  ImRect r = g.LastItemData.Rect;
  // Plain text items are registered with id 0, so the rectangle and window identify the item
  // instead. An item that moves starts its wait again.
  ImGuiID item = ImHashData(&r, sizeof(r), g.CurrentWindow->ID);
  double now = ImGui::GetTime();
  if (item != tip_item) {
    tip_item = item;
    tip_since = now;
  }
  // Set before the wait is over, or end_frame would clear tip_item and the wait would never
  // finish.
  tip_seen = true;
  constexpr double kRest = 0.45;
  if (now - tip_since < kRest) {
    // Asks for about 4.4 frames a second, one every 0.225 seconds, enough to notice the end of the
    // rest without drawing at full speed.
    ui.redraw(1.0 / (kRest / 2));  // a frame to show it once the rest is over
    return;
  }
  ImGui::BeginTooltip();
  ImGui::PushTextWrapPos(px(340));
  ImGui::PushFont(regular());
  ImGui::TextUnformatted(text.data(), text.data() + text.size());
  ImGui::PopFont();
  ImGui::PopTextWrapPos();
  ImGui::EndTooltip();
}

void ImGuiUi::State::icon(ImDrawList* dl, const ImRect& bb, std::string_view name, ImU32 col) {
  if (name.empty()) return;
  // Such a name holds the drawing itself. The host's drawer is tried first, then icon_texts, and a
  // plain block stands in if both decline; col is not used on this path.
  if (name.substr(0, 2) == "v1") {
    // An applet's own icon text, in the client's icon language.
    float side = std::min(bb.GetWidth(), bb.GetHeight());
    ImVec2 at((bb.Min.x + bb.Max.x - side) / 2, (bb.Min.y + bb.Max.y - side) / 2);
    if (services->draw_icon_text &&
        services->draw_icon_text(dl, at, {at.x + side, at.y + side}, name))
      return;
    if (icon_texts.draw(dl, name, at, side)) return;
    dl->AddRectFilled(bb.Min, bb.Max, fade(theme().border_strong, 0.6f), side / 5);
    return;
  }
  if (!draw_named_icon(dl, bb.Min, bb.Max, name, col)) {
    // An unknown name shows as a ring, so the space is not left blank.
    float s = std::min(bb.GetWidth(), bb.GetHeight());
    dl->AddCircle(bb.GetCenter(), s * 0.3f, col, 0, std::max(1.0f, s / 10));
  }
}

int64_t ImGuiUi::State::now_ms() const {
  // The host's clock takes precedence; otherwise this is wall clock time, which can jump when the
  // system clock is set.
  if (services->now_ms) return services->now_ms();
  using namespace std::chrono;
  return duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count();
}

// Swaps each control byte for one space, so the length and byte offsets stay the same: "a\r\nb"
// becomes a, two spaces, b.
std::string one_line(std::string_view s) {
  std::string out(s);
  for (char& c : out) {
    // Without the cast, UTF-8 bytes from 0x80 up would be negative where char is signed, and would
    // be blanked too.
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) c = ' ';
  }
  return out;
}

// ---- The frame

ImGuiUi::ImGuiUi(Services services) : services_(std::move(services)), state_(new State) {
  // The state points into this object, so later changes such as set_scale reach it, and the object
  // must stay at its address.
  state_->services = &services_;
  // Without a context nothing is set here, and whoever creates one later has to call configure_io.
  if (ImGui::GetCurrentContext()) configure_io(ImGui::GetIO());
}

// Unloading a render texture needs the graphics context, so this object must be destroyed before
// the window is closed.
ImGuiUi::~ImGuiUi() {
  for (auto& [id, slot] : state_->canvases) {
    if (slot.target.id) UnloadRenderTexture(slot.target);
  }
}

// Zero, negative and NaN scales all become 1.
void ImGuiUi::set_scale(float scale) { services_.scale = scale > 0 ? scale : 1; }

ImVec2 ImGuiUi::begin_frame() {
  ImVec2 min = ImGui::GetCursorScreenPos();
  ImVec2 avail = ImGui::GetContentRegionAvail();
  return begin_frame(min, avail);
}

// Opens a frame in the current ImGui window and returns its size in applet units, rounded down and
// never negative. Widgets are to be called between this and end_frame.
ImVec2 ImGuiUi::begin_frame(ImVec2 screen_min, ImVec2 screen_size) {
  State& s = *state_;
  // Closes a frame that was left open, so its scopes and modals are settled before the state is
  // reset.
  if (s.in_frame) end_frame();
  s.in_frame = true;
  ++s.frame;
  s.window = ImGui::GetCurrentWindow();
  s.window_id = s.window->ID;
  s.areas.clear();
  float w = std::max(0.0f, std::floor(s.local(screen_size.x)));
  float h = std::max(0.0f, std::floor(s.local(screen_size.y)));
  // The outermost area covers the whole frame.
  s.areas.push_back({screen_min, {w, h}});
  s.scopes = 0;
  s.used_ids.clear();
  s.modals_called.clear();
  s.tip_seen = false;
  // Redraw requests last for one frame, so an animation has to ask again each time.
  rate_ = 0;
  return {w, h};
}

namespace {

// Removes entries last used more than keep frames ago; one exactly keep frames old stays. It frees
// nothing beyond the entry itself, which is why canvases have their own loop.
template <class Map>
void drop_unused(Map& map, int64_t frame, int64_t keep) {
  for (auto it = map.begin(); it != map.end();) {
    if (frame - it->second.used > keep) {
      it = map.erase(it);
    } else {
      ++it;
    }
  }
}

}  // namespace

void ImGuiUi::end_frame() {
  State& s = *state_;
  // Makes a second call harmless.
  if (!s.in_frame) return;
  s.in_frame = false;
  // Pops the scopes the applet left open, so ImGui's id stack is balanced again for whatever the
  // window draws next.
  while (s.scopes > 0) {
    ImGui::PopID();
    --s.scopes;
  }
  // A modal the applet no longer shows is closed, so it stops blocking the window.
  for (auto it = s.modals_open.begin(); it != s.modals_open.end();) {
    if (s.modals_called.count(*it)) {
      ++it;
      continue;
    }
    ImGuiContext& g = *GImGui;
    for (int n = 0; n < g.OpenPopupStack.Size; ++n) {
      if (g.OpenPopupStack[n].PopupId == *it) {
        // Closes this popup and those stacked above it; false leaves the focus where it is.
        ImGui::ClosePopupToLevel(n, false);
        break;
      }
    }
    it = s.modals_open.erase(it);
  }
  // A field asked for that is not drawn within a few frames does not take the keyboard later.
  if (s.pending_focus && s.frame - s.pending_focus->frame > 3) s.pending_focus.reset();
  for (auto it = s.pending_menus.begin(); it != s.pending_menus.end();) {
    // An entry survives the frame it was made in and the one after.
    if (s.frame - it->second.frame > 1) {
      it = s.pending_menus.erase(it);
    } else {
      ++it;
    }
  }
  for (auto it = s.canvases.begin(); it != s.canvases.end();) {
    if (s.frame - it->second.used > 2) {
      // The texture must go before the entry, which holds its handle.
      if (it->second.target.id) UnloadRenderTexture(it->second.target);
      it = s.canvases.erase(it);
    } else {
      ++it;
    }
  }
  // Ages are counted in frames, not seconds: 600 is ten seconds at 60 frames a second, and longer
  // when fewer are drawn.
  drop_unused(s.splits, s.frame, 600);
  drop_unused(s.inputs, s.frame, 600);
  drop_unused(s.scrolls, s.frame, 600);
  drop_unused(s.logs, s.frame, 3600);
  // No item with a tooltip was hovered this frame, so coming back to the same one starts the wait
  // afresh.
  if (!s.tip_seen) s.tip_item = 0;
  s.areas.clear();
}

std::vector<Toast> ImGuiUi::take_toasts() {
  std::vector<Toast> out;
  // The swap empties the queue, so each toast is handed out once.
  out.swap(toasts_);
  return out;
}

// ---- Measures

float ImGuiUi::control_height() { return state_->local(state_->control_px()); }
float ImGuiUi::gap() { return 6; }
float ImGuiUi::line_height() { return state_->local(state_->line_px()); }

float ImGuiUi::text_width(std::string_view text, bool strong) {
  State& s = *state_;
  // Flattened as label does it, so the width matches what is drawn.
  return s.local(s.measure_px(strong ? s.bold() : s.regular(), one_line(text)));
}

// Wraps with the same face, width and row height as text() uses by default, so a caller can
// reserve the space beforehand.
float ImGuiUi::wrapped_height(std::string_view text, float width) {
  State& s = *state_;
  float w = s.px(width);
  return s.local(wrap_text(text, w, w, s.measure(s.regular())).size() * s.line_px());
}

std::string ImGuiUi::fit_text(std::string_view text, float width) {
  State& s = *state_;
  // Unlike State::fit, this neither flattens line breaks nor reports a cut.
  return toolkit::fit_text(text, s.px(width), s.measure(s.regular()));
}

void ImGuiUi::push_scope(std::string_view id) {
  ImGui::PushID(id.data(), id.data() + id.size());
  ++state_->scopes;
}

void ImGuiUi::pop_scope() {
  // A surplus pop is ignored, since it would remove an id that this object did not push.
  if (state_->scopes == 0) return;
  ImGui::PopID();
  --state_->scopes;
}

// ---- Text

namespace {

// Registers a plain rectangle as the last item, so tooltip() can find it.
void add_item(const ImRect& bb) { ImGui::ItemAdd(bb, 0); }

}  // namespace

void ImGuiUi::label(Rect r, std::string_view text, const TextOpts& o) {
  State& s = *state_;
  ImRect bb = s.screen(r);
  add_item(bb);
  ImFont* f = s.face(o.strong, o.mono);
  s.draw_line_in(ImGui::GetWindowDrawList(), f, bb, tone_ink(o.tone), text, o.align, "label");
  s.tip(*this, o.tooltip);
}

float ImGuiUi::hint(Rect r, std::string_view text, Tone tone) {
  TextOpts o;
  o.tone = tone;
  // The parameter hides the method of the same name, so this-> is needed.
  return this->text(r, text, o);
}

// Draws wrapped text and returns the height it took. The height of r is not a limit: the text runs
// on below it when it needs more rows.
float ImGuiUi::text(Rect r, std::string_view text, const TextOpts& o) {
  State& s = *state_;
  ImRect bb = s.screen(r);
  ImFont* f = s.face(o.strong, o.mono);
  float w = bb.GetWidth();
  size_t lines = wrap_text(text, w, w, s.measure(f)).size();
  // The item covers the rows really used, so the tooltip answers over all of the text.
  ImRect used(bb.Min, {bb.Max.x, bb.Min.y + lines * s.line_px()});
  add_item(used);
  s.draw_wrapped(ImGui::GetWindowDrawList(), f, bb, tone_ink(o.tone), text, o.align);
  s.tip(*this, o.tooltip);
  return s.local(used.GetHeight());
}

// Stays on one line and is cut to fit, where hint wraps.
void ImGuiUi::caption(Rect r, std::string_view text, Tone tone) {
  TextOpts o;
  o.tone = tone;
  label(r, text, o);
}

void ImGuiUi::heading(Rect r, std::string_view text) {
  State& s = *state_;
  ImRect bb = s.screen(r);
  add_item(bb);
  s.draw_line_in(ImGui::GetWindowDrawList(), s.heading(), bb, theme().text, text, Align::left,
                 "heading");
}

void ImGuiUi::section(Rect r, std::string_view text) {
  State& s = *state_;
  ImRect bb = s.screen(r);
  add_item(bb);
  ImDrawList* dl = ImGui::GetWindowDrawList();
  // Bold when it fits, else the regular face before the title is cut.
  ImFont* f = s.bold();
  if (s.measure_px(f, one_line(text)) > bb.GetWidth()) f = s.regular();
  std::string t = s.fit(f, text, bb.GetWidth(), "section");
  float tw = s.measure_px(f, t);
  float y = bb.Min.y + (bb.GetHeight() - s.font_px(f)) / 2;
  s.draw_text(dl, f, {bb.Min.x, y}, theme().text, t);
  // A hairline runs from the title to the right edge, so sections read as parts of a form.
  float ly = std::floor(bb.Min.y + bb.GetHeight() / 2) + 0.5f;
  float lx = bb.Min.x + tw + s.px(8);
  // A title that fills the row leaves no space for the line.
  if (lx < bb.Max.x) dl->AddLine({lx, ly}, {bb.Max.x, ly}, theme().border, 1);
}

// Draws a box as tall as its text needs and returns that height; the height of r is ignored.
float ImGuiUi::notice(Rect r, Tone tone, std::string_view title, std::string_view body) {
  State& s = *state_;
  ImRect bb = s.screen(r);
  const ToneStyle& ts = tone_style(tone);
  float pad = s.px(8), bar = s.px(3);
  // Keeps the wrapping width positive in a very narrow box.
  float inner_w = std::max(1.0f, bb.GetWidth() - 2 * pad - bar);
  float lh = s.line_px();
  size_t body_lines =
      body.empty() ? 0 : wrap_text(body, inner_w, inner_w, s.measure(s.regular())).size();
  // Measured in bold because it is drawn in bold; a different face could wrap into another number
  // of rows and no longer fit the box.
  size_t title_lines =
      title.empty() ? 0 : wrap_text(title, inner_w, inner_w, s.measure(s.bold())).size();
  // At scale 1 with 20 pixel rows, one title row and two body rows give 16 + 60 = 76.
  float h = 2 * pad + (title_lines + body_lines) * lh;
  ImRect box(bb.Min, {bb.Max.x, bb.Min.y + h});
  add_item(box);
  ImDrawList* dl = ImGui::GetWindowDrawList();
  float round = s.px(4);
  dl->AddRectFilled(box.Min, box.Max, ts.fill, round);
  dl->AddRect(box.Min, box.Max, ts.edge, round);
  dl->AddRectFilled(box.Min, {box.Min.x + bar, box.Max.y}, ts.ink, round,
                    ImDrawFlags_RoundCornersLeft);
  ImRect inner({box.Min.x + bar + pad, box.Min.y + pad}, {box.Max.x - pad, box.Max.y - pad});
  float y = inner.Min.y;
  if (title_lines) {
    // Moves y past the title, so the body starts on the row below it.
    y += s.draw_wrapped(dl, s.bold(), ImRect({inner.Min.x, y}, inner.Max), ts.ink, title);
  }
  if (body_lines) {
    s.draw_wrapped(dl, s.regular(), ImRect({inner.Min.x, y}, inner.Max), theme().text, body);
  }
  return s.local(h);
}

void ImGuiUi::tooltip(std::string_view text) { state_->tip(*this, text); }

void ImGuiUi::icon(Rect r, std::string_view name, Tone tone) {
  State& s = *state_;
  ImRect bb = s.screen(r);
  add_item(bb);
  s.icon(ImGui::GetWindowDrawList(), bb, name, tone_ink(tone));
}

// ---- Services

void ImGuiUi::toast(std::string_view text, Tone tone) {
  toasts_.push_back({std::string(text), tone});
}

void ImGuiUi::copy(std::string_view text) {
  if (services_.copy) {
    services_.copy(text);
    return;
  }
  std::string t(text);
  // ImGui expects zero-terminated text, which a string_view does not promise, hence the copy.
  ImGui::SetClipboardText(t.c_str());
}

bool ImGuiUi::can_share() { return static_cast<bool>(services_.share); }

bool ImGuiUi::share(std::string_view text) {
  // Without a share service the answer is false; can_share tells beforehand.
  return services_.share ? services_.share(text) : false;
}

void ImGuiUi::redraw(double rate) {
  // The highest request in a frame wins: 30, then 500, then 60 leaves 120. NaN and infinity are
  // ignored.
  if (std::isfinite(rate) && rate > rate_) rate_ = std::min(rate, kHighestRate);
}

void ImGuiUi::answered() {
  mark_press();
  next_frame();
}

void ImGuiUi::next_frame() { redraw(kHighestRate); }

}  // namespace pellix::toolkit
