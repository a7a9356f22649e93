// A plain Ui on ImGui for builds without the widget toolkit: enough to see and work an
// applet, with none of the toolkit's care for looks.
#include <imgui.h>
#include <imgui_stdlib.h>

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "app/applet_ui.h"

#ifdef PELLIX_HAVE_TOOLKIT
#include "pellix/toolkit/imgui_ui.h"
#include "pellix/toolkit/theme.h"
#endif

namespace pellix::client {

namespace {

// Names not matched here, such as the "normal" that notice passes for its body, take the style's
// own text colour.
ImU32 tone_colour(std::string_view tone) {
  if (tone == "ok") return IM_COL32(110, 200, 120, 255);
  if (tone == "warn") return IM_COL32(230, 180, 80, 255);
  if (tone == "alert" || tone == "error") return IM_COL32(235, 100, 90, 255);
  if (tone == "info" || tone == "link") return IM_COL32(110, 170, 240, 255);
  if (tone == "muted") return IM_COL32(140, 148, 160, 255);
  return ImGui::GetColorU32(ImGuiCol_Text);
}

// Serves as both the Ui an applet draws with and the AppletUi its host drives. A widget moves the
// ImGui cursor with put and then submits ImGui items, so its calls belong between begin and end.
// Rects count from the last entry of origins_, which begin sets and which modal and scroll push
// and pop around their bodies.
class StandInUi final : public Ui, public AppletUi {
 public:
  explicit StandInUi(const UiServices& s) : services_(s) {}

  Ui& ui() override { return *this; }
  ImVec2 begin(ImVec2 min, ImVec2 size) override {
    origins_.assign(1, min);
    // The rate starts from nothing in each frame, so whatever needs redraws has to ask again every
    // time. It stays readable after end.
    rate_ = 0;
    return size;
  }
  // Closes the scopes still open, since ImGui's ID stack has to be balanced before the window
  // around the applet ends.
  void end() override {
    while (scopes_ > 0) pop_scope();
    origins_.clear();
  }
  double redraw_rate() const override { return rate_; }
  void keep_canvases(bool) override {}
  // Hands the queue over by move, so a toast is given out once.
  std::vector<UiToast> take_toasts() override { return std::move(toasts_); }

  float control_height() override { return ImGui::GetFrameHeight(); }
  float gap() override { return 6; }
  float line_height() override { return ImGui::GetTextLineHeightWithSpacing(); }
  float text_width(std::string_view t, bool) override {
    return ImGui::CalcTextSize(t.data(), t.data() + t.size()).x;
  }
  // ImGui wraps only for a width above zero, so the floor of 1 keeps a zero or negative w from
  // measuring the text as unwrapped.
  float wrapped_height(std::string_view t, float w) override {
    return ImGui::CalcTextSize(t.data(), t.data() + t.size(), false, std::max(1.0f, w)).y;
  }
  // Text that fits comes back unchanged. When not even the ellipsis fits, the loop ends on the
  // empty string and the ellipsis alone is returned.
  std::string fit_text(std::string_view t, float w) override {
    std::string s(t);
    if (text_width(s, false) <= w) return s;
    while (!s.empty() && text_width(s + "…", false) > w) s.pop_back();
    return s + "…";
  }
  void push_scope(std::string_view id) override {
    ImGui::PushID(id.data(), id.data() + id.size());
    ++scopes_;
  }
  void pop_scope() override {
    // An extra pop is ignored: it would take an ID that was pushed outside this class.
    if (scopes_ == 0) return;
    ImGui::PopID();
    --scopes_;
  }

  void label(Rect r, std::string_view t, const TextOpts& o) override {
    put(r);
    ImGui::PushStyleColor(ImGuiCol_Text, tone_colour(tone_name(o.tone)));
    std::string s = fit_text(t, r.w);
    ImGui::TextUnformatted(s.c_str());
    ImGui::PopStyleColor();
    // ImGui's hover test looks at the last item submitted, so this has to follow the text
    // directly.
    if (!o.tooltip.empty()) tooltip(o.tooltip);
  }
  float hint(Rect r, std::string_view t, Tone tone) override {
    return wrapped(r, t, tone_name(tone));
  }
  float text(Rect r, std::string_view t, const TextOpts& o) override {
    return wrapped(r, t, tone_name(o.tone));
  }
  void caption(Rect r, std::string_view t, Tone tone) override {
    label(r, t, TextOpts{.tone = tone});
  }
  void heading(Rect r, std::string_view t) override { label(r, t, {}); }
  void section(Rect r, std::string_view t) override { label(r, t, TextOpts{.tone = Tone::info}); }
  // Returns the height used, which does not depend on r.h: the title's line, the wrapped body,
  // then 8 of space. With a line height of 20 and a body 36 tall that is 64.
  float notice(Rect r, Tone tone, std::string_view title, std::string_view body) override {
    put(r);
    ImGui::PushStyleColor(ImGuiCol_Text, tone_colour(tone_name(tone)));
    ImGui::TextUnformatted(title.data(), title.data() + title.size());
    ImGui::PopStyleColor();
    float h = line_height() + wrapped(Rect{r.x, r.y + line_height(), r.w, r.h}, body, "normal");
    return h + 8;
  }
  void tooltip(std::string_view t) override {
    // The precision carries the length, as a string_view need not end in a zero, and the fixed
    // format keeps percent signs in the text literal.
    if (ImGui::IsItemHovered()) ImGui::SetTooltip("%.*s", static_cast<int>(t.size()), t.data());
  }
  void icon(Rect r, std::string_view name, Tone) override {
    ImVec2 a = screen(r.x, r.y), b = screen(r.right(), r.bottom());
    // The box below is drawn when no icon drawer is set or when it returns false for this name.
    if (services_.draw_icon && services_.draw_icon(ImGui::GetWindowDrawList(), a, b, name)) return;
    ImGui::GetWindowDrawList()->AddRect(a, b, ImGui::GetColorU32(ImGuiCol_Border), 3);
  }

  bool button(Rect r, std::string_view l, const ButtonOpts& o) override {
    put(r);
    ImGui::BeginDisabled(!o.enabled);
    // ImGui shows only what precedes "##" but hashes the whole string, so two "Send" buttons with
    // keys "a" and "b" stay distinct.
    std::string id = std::string(l) + "##" + std::string(o.key);
    bool hit = ImGui::Button(id.c_str(), ImVec2(r.w, r.h));
    ImGui::EndDisabled();
    if (!o.tooltip.empty()) tooltip(o.tooltip);
    if (hit) mark_press();
    return hit;
  }
  InputResult input(Rect r, std::string& t, const InputOpts& o) override {
    put(r);
    ImGui::SetNextItemWidth(r.w);
    // The row is part of the ID, so fields sharing a key at different heights stay apart: key
    // "name" at y 40.7 gives "##inname40".
    std::string id = "##in" + std::string(o.key) + std::to_string(static_cast<int>(r.y));
    InputResult res;
    res.changed = ImGui::InputTextWithHint(id.c_str(), std::string(o.placeholder).c_str(), &t,
                                           ImGuiInputTextFlags_EnterReturnsTrue);
    // EnterReturnsTrue makes the call return true on Enter instead of on each edit, so both
    // results report Enter.
    res.submitted = res.changed;
    res.active = ImGui::IsItemActive();
    // A max_bytes of 0 sets no limit.
    if (o.max_bytes && t.size() > o.max_bytes) t.resize(o.max_bytes);
    return res;
  }
  InputResult text_area(Rect r, std::string& t, const InputOpts& o) override {
    put(r);
    std::string id = "##area" + std::string(o.key) + std::to_string(static_cast<int>(r.y));
    InputResult res;
    // Without the Enter flag this returns true on each edit, and submitted keeps its initial
    // value.
    res.changed = ImGui::InputTextMultiline(id.c_str(), &t, ImVec2(r.w, r.h));
    res.active = ImGui::IsItemActive();
    return res;
  }
  DropdownResult dropdown(Rect r, const std::vector<std::string>& items, int& index,
                          const ItemOpts& o) override {
    put(r);
    ImGui::SetNextItemWidth(r.w);
    DropdownResult res;
    std::string id = "##dd" + std::string(o.key) + std::to_string(static_cast<int>(r.y));
    // An index outside the list, such as -1, shows an empty box instead of reading past items.
    const char* shown =
        index >= 0 && index < static_cast<int>(items.size()) ? items[index].c_str() : "";
    if (ImGui::BeginCombo(id.c_str(), shown)) {
      res.open = true;
      for (int i = 0; i < static_cast<int>(items.size()); ++i) {
        if (ImGui::Selectable(items[i].c_str(), i == index)) {
          // Compared before index is overwritten: with index 2, picking row 2 leaves changed
          // false, while picking row 0 makes it true.
          res.changed = i != index;
          index = i;
          mark_press();
        }
      }
      ImGui::EndCombo();
    }
    return res;
  }
  // The label doubles as the ImGui ID, so boxes with equal labels need different scopes.
  bool checkbox(Rect r, std::string_view l, bool& v, const ItemOpts&) override {
    put(r);
    bool hit = ImGui::Checkbox(std::string(l).c_str(), &v);
    if (hit) mark_press();
    return hit;
  }
  bool choice(Rect r, const std::vector<std::string>& items, int& index, const ItemOpts&) override {
    put(r);
    bool hit = false;
    for (int i = 0; i < static_cast<int>(items.size()); ++i) {
      if (i) ImGui::SameLine();
      if (ImGui::RadioButton(items[i].c_str(), index == i)) {
        // Clicking the button already chosen counts as a press but returns false, since nothing
        // changed.
        hit = index != i;
        index = i;
        mark_press();
      }
    }
    return hit;
  }
  bool slider(Rect r, std::string_view l, double& v, double lo, double hi,
              const SliderOpts& o) override {
    put(r);
    ImGui::SetNextItemWidth(r.w);
    float f = static_cast<float>(v);
    std::string id = "##" + std::string(l);
    std::string fmt = o.format.empty() ? "%.2f" : std::string(o.format);
    bool hit = ImGui::SliderFloat(id.c_str(), &f, static_cast<float>(lo), static_cast<float>(hi),
                                  fmt.c_str());
    // Written back only when the slider moved, so an untouched v keeps its double precision and
    // does not pick up float rounding.
    if (hit) v = f;
    return hit;
  }
  bool slider_int(Rect r, std::string_view l, int& v, int lo, int hi, const SliderOpts&) override {
    put(r);
    ImGui::SetNextItemWidth(r.w);
    return ImGui::SliderInt(("##" + std::string(l)).c_str(), &v, lo, hi);
  }
  void progress(Rect r, double f, std::string_view t) override {
    put(r);
    // An empty text still replaces ImGui's own percentage, which appears only for a null overlay.
    ImGui::ProgressBar(static_cast<float>(f), ImVec2(r.w, r.h), std::string(t).c_str());
  }
  bool tabs(Rect r, const std::vector<std::string>& items, int& index, const ItemOpts&) override {
    put(r);
    bool hit = false;
    for (int i = 0; i < static_cast<int>(items.size()); ++i) {
      if (i) ImGui::SameLine();
      // A Selectable of width 0 would take the rest of the line, so each tab gets its text's width
      // and leaves room for the next.
      if (ImGui::Selectable(items[i].c_str(), i == index, 0, ImVec2(text_width(items[i], 0), 0))) {
        hit = i != index;
        index = i;
        mark_press();
      }
    }
    return hit;
  }
  SheetResult sheet(Rect r, const std::vector<SheetColumn>& columns,
                    const std::vector<std::vector<std::string>>& rows, const SheetOpts&) override {
    SheetResult res;
    // Counted as a header line and one line per row, not measured from the drawn table: 9 rows at
    // a line height of 20 give 200.
    res.height = line_height() * static_cast<float>(rows.size() + 1);
    put(r);
    // ImGui's tables need at least one column, even when the caller names none.
    int n = std::max(1, static_cast<int>(columns.size()));
    // The ID is fixed, so sheets in the same scope share ImGui's table state.
    if (ImGui::BeginTable("##sheet", n, ImGuiTableFlags_RowBg, ImVec2(r.w, 0))) {
      for (const auto& c : columns) ImGui::TableSetupColumn(c.title.c_str());
      ImGui::TableHeadersRow();
      for (const auto& row : rows) {
        ImGui::TableNextRow();
        // Short rows leave blank cells and long ones are cut: with 3 columns, a row of 5 draws its
        // first three.
        for (int c = 0; c < n && c < static_cast<int>(row.size()); ++c) {
          ImGui::TableSetColumnIndex(c);
          ImGui::TextUnformatted(row[c].c_str());
        }
      }
      ImGui::EndTable();
    }
    return res;
  }
  void toast(std::string_view t, Tone tone) override {
    toasts_.push_back({std::string(t), std::string(tone_name(tone))});
  }
  // Has to be called in every frame while the menu is up, as ImGui keeps a popup only while it is
  // submitted. The result is -1 except in the frame an item is clicked.
  int menu(std::string_view name, const std::vector<std::string>& items) override {
    int picked = -1;
    if (ImGui::BeginPopup(std::string(name).c_str())) {
      for (int i = 0; i < static_cast<int>(items.size()); ++i) {
        if (ImGui::MenuItem(items[i].c_str())) picked = i;
      }
      ImGui::EndPopup();
    }
    return picked;
  }
  // ImGui hashes the name with the current ID stack, so this and menu must be called in the same
  // scope.
  void menu_open(std::string_view name) override { ImGui::OpenPopup(std::string(name).c_str()); }
  bool modal(std::string_view title, float w, float h,
             const std::function<void(Rect)>& body) override {
    std::string id(title);
    // The first call opens the modal, so the caller shows it by calling each frame and must stop
    // once false comes back, or it opens again.
    if (!ImGui::IsPopupOpen(id.c_str())) ImGui::OpenPopup(id.c_str());
    ImGui::SetNextWindowSize(ImVec2(w, h), ImGuiCond_Appearing);
    bool open = true;
    // ImGui clears open when the close button is clicked.
    if (ImGui::BeginPopupModal(id.c_str(), &open)) {
      ImVec2 size = ImGui::GetContentRegionAvail();
      // Rects given to body count from the modal's content corner. The pop below restores the
      // outer origin for what is drawn next.
      origins_.push_back(ImGui::GetCursorScreenPos());
      body(Rect{0, 0, size.x, size.y});
      origins_.pop_back();
      ImGui::EndPopup();
    }
    return open;
  }
  void scroll(Rect r, float content_h, const std::function<void(Rect)>& body, std::string_view key,
              bool) override {
    put(r);
    std::string id = "##scroll" + std::string(key);
    if (ImGui::BeginChild(id.c_str(), ImVec2(r.w, r.h))) {
      // Taken before Dummy moves the cursor. The position includes the scroll offset, so the
      // body's widgets move with it.
      origins_.push_back(ImGui::GetCursorScreenPos());
      // Gives the child its full content height, which ImGui needs for the scroll range.
      ImGui::Dummy(ImVec2(1, content_h));
      // Room for the scrollbar is kept free whether or not it shows: a width of 300 with a 14 wide
      // bar leaves 286.
      body(Rect{0, 0, r.w - ImGui::GetStyle().ScrollbarSize, content_h});
      origins_.pop_back();
    }
    // Unlike EndCombo and EndPopup, EndChild is due even when its Begin returned false.
    ImGui::EndChild();
  }
  // Draws nothing and returns share as given. A 6 wide gap is centred on the split: width 406 at
  // share 0.5 gives two parts 200 wide, the second starting 206 from the left.
  SplitResult splitter(Rect r, float share, const SplitOpts&) override {
    SplitResult s;
    s.share = share;
    s.first = Rect{r.x, r.y, r.w * share - 3, r.h};
    s.second = Rect{r.x + r.w * share + 3, r.y, r.w * (1 - share) - 3, r.h};
    return s;
  }
  // The drawing callback is not called; a pale box marks the canvas's place.
  void canvas(Rect r, const std::function<void(const CanvasArea&)>&, std::string_view) override {
    ImGui::GetWindowDrawList()->AddRectFilled(screen(r.x, r.y), screen(r.right(), r.bottom()),
                                              IM_COL32(250, 250, 250, 255));
  }
  ChatListResult chat_list(Rect r, const std::vector<ChatRow>& rows, const ChatListOpts&) override {
    ChatListResult res;
    put(r);
    for (const ChatRow& row : rows) {
      // The key keeps rows with equal titles apart, and picked stays at its initial value unless a
      // row is clicked.
      if (ImGui::Selectable((row.title + "##" + row.key).c_str())) res.picked = row.key;
    }
    return res;
  }
  LineLogResult line_log(Rect r, const std::vector<LogRow>& rows, const LineLogOpts&) override {
    put(r);
    for (const LogRow& row : rows) ImGui::TextWrapped("%s: %s", row.who.c_str(), row.text.c_str());
    return {};
  }
  void copy(std::string_view t) override { ImGui::SetClipboardText(std::string(t).c_str()); }
  bool can_share() override { return static_cast<bool>(services_.share); }
  bool share(std::string_view t) override { return services_.share && services_.share(t); }
  void redraw(double rate) override {
    // The highest rate asked for in the frame wins: 10, 60 and 30 leave 60. Infinity and NaN are
    // ignored.
    if (std::isfinite(rate)) rate_ = std::max(rate_, rate);
  }

 private:
  ImVec2 screen(float x, float y) const {
    // Outside begin and end there is no origin, and ImGui's cursor stands in for it.
    ImVec2 o = origins_.empty() ? ImGui::GetCursorScreenPos() : origins_.back();
    return ImVec2(o.x + x, o.y + y);
  }
  void put(Rect r) { ImGui::SetCursorScreenPos(screen(r.x, r.y)); }
  float wrapped(Rect r, std::string_view t, std::string_view tone) {
    put(r);
    ImGui::PushStyleColor(ImGuiCol_Text, tone_colour(tone));
    // ImGui takes the wrap position in window coordinates, not as a width, so the cursor's x is
    // added.
    ImGui::PushTextWrapPos(ImGui::GetCursorPosX() + std::max(1.0f, r.w));
    ImGui::TextUnformatted(t.data(), t.data() + t.size());
    ImGui::PopTextWrapPos();
    ImGui::PopStyleColor();
    // Uses the same floor of 1 on the width as the drawing above, so the height matches the
    // wrapping.
    return wrapped_height(t, r.w);
  }

  UiServices services_;
  std::vector<ImVec2> origins_;
  int scopes_ = 0;
  double rate_ = 0;
  std::vector<UiToast> toasts_;
};

#ifdef PELLIX_HAVE_TOOLKIT
class ToolkitUi final : public AppletUi {
 public:
  explicit ToolkitUi(const UiServices& s) : ui_(services(s)) {}
  Ui& ui() override { return ui_; }
  ImVec2 begin(ImVec2 min, ImVec2 size) override { return ui_.begin_frame(min, size); }
  void end() override { ui_.end_frame(); }
  double redraw_rate() const override { return ui_.redraw_rate(); }
  void keep_canvases(bool keep) override { ui_.keep_canvases(keep); }
  std::vector<UiToast> take_toasts() override {
    std::vector<UiToast> out;
    for (auto& t : ui_.take_toasts())
      out.push_back({std::move(t.text), std::string(tone_name(t.tone))});
    return out;
  }

 private:
  static toolkit::Services services(const UiServices& s) {
    toolkit::Services t;
    const Fonts& f = s.backend->fonts();
    t.faces = {f.regular, f.bold, f.heading, f.mono};
    t.scale = s.backend->scale();
    t.share = s.share;
    t.draw_icon_text = s.draw_icon;
    // Captures the backend pointer itself, as s is only a reference to the caller's struct. The
    // backend has to outlive ui_.
    t.texture_id = [b = s.backend](const Texture2D& tex) { return b->fresh_texture(tex); };
    return t;
  }
  toolkit::ImGuiUi ui_;
};
#endif

}  // namespace

std::unique_ptr<AppletUi> make_applet_ui(const UiServices& services) {
#ifdef PELLIX_HAVE_TOOLKIT
  return std::make_unique<ToolkitUi>(services);
#else
  return std::make_unique<StandInUi>(services);
#endif
}

// Without the toolkit this leaves ImGui's style as it already is.
void apply_toolkit_theme(float scale) {
#ifdef PELLIX_HAVE_TOOLKIT
  toolkit::apply_theme(ImGui::GetStyle(), scale);
  toolkit::configure_io(ImGui::GetIO());
#else
  (void)scale;
#endif
}

}  // namespace pellix::client
