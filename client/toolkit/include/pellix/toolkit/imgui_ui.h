// The widget toolkit on Dear ImGui: the real implementation of pellix::Ui.
//
// The client makes one ImGuiUi per applet and, every frame the applet's window shows,
// calls, inside that applet's ImGui window:
//
//   ImVec2 size = ui.begin_frame();   // the window's content region becomes the area
//   applet.draw(size.x, size.y);      // local units: pixels at scale 1
//   ui.end_frame();                   // also after draw threw
//
// and then reads what the frame asked of it: redraw_rate(), take_toasts().
// Local coordinates are screen pixels divided by the UI scale.
#pragma once

#include <imgui.h>
#include <raylib.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "pellix/ui.h"

namespace pellix::toolkit {

class CanvasCapture;

// The faces of the client's font atlas, at pixel sizes already multiplied by the scale.
// Any left null falls back to `regular`, and that to ImGui's current font.
struct Faces {
  ImFont* regular = nullptr;
  ImFont* bold = nullptr;
  ImFont* heading = nullptr;
  ImFont* mono = nullptr;
};

// What the toolkit needs from the client.
struct Services {
  Faces faces;
  float scale = 1;  // screen pixels per local unit
  // The clipboard; unset: ImGui's own (which the backend hands to the window system).
  std::function<void(std::string_view text)> copy;
  // Sharing as mail through the applet's link (compose_mail); unset: can_share() is false.
  std::function<bool(std::string_view text)> share;
  // Draws an applet icon text ("v1 ..."); unset or false: the client's icon module draws it.
  std::function<bool(ImDrawList* list, ImVec2 min, ImVec2 max, std::string_view icon)>
      draw_icon_text;
  // The ImTextureID of a texture a canvas drew anew in this frame; `pixels`, a hash of what
  // it now holds, 0 when unknown. Unset: its OpenGL id.
  std::function<ImTextureID(const Texture2D& texture, uint64_t pixels)> texture_id;
  // Holds back canvases' drawings that are like their last (owned by the client, outliving
  // every ImGuiUi); unset: every drawing goes straight into its texture.
  CanvasCapture* capture = nullptr;
  // The wall clock in ms for the chat list's times and the log's day headings; unset: the
  // system clock.
  std::function<int64_t()> now_ms;
  // Told of every text drawn cut to fit (with "…"): what kind of text and the whole text.
  // Unset in the client; a test walks the applets with it.
  std::function<void(std::string_view kind, std::string_view text)> cut;
};

struct Toast {
  std::string text;
  Tone tone = Tone::normal;
};

// ImGui settings the toolkit relies on: windows move only by their title bar (a drag in a
// canvas or a list must not move the window) and the text cursor does not blink (an idle
// window asks for no frames).
void configure_io(ImGuiIO& io);

class ImGuiUi final : public Ui {
 public:
  explicit ImGuiUi(Services services = {});
  ~ImGuiUi() override;
  ImGuiUi(const ImGuiUi&) = delete;
  ImGuiUi& operator=(const ImGuiUi&) = delete;

  // Starts the applet's frame in the current ImGui window; its content region is the area.
  // Returns the area's size in local units.
  ImVec2 begin_frame();
  // The same with an explicit area in screen pixels.
  ImVec2 begin_frame(ImVec2 screen_min, ImVec2 screen_size);
  // Closes what the frame left open (scopes; modals the applet stopped showing) and drops
  // the state of widgets that went away. Safe to call after draw threw.
  void end_frame();

  // The highest redraw rate asked during the last frame (0: only on input).
  double redraw_rate() const { return rate_; }
  // For the frames to come: a canvas that neither the pointer nor the keyboard is at keeps
  // the picture it has instead of drawing again (a frame drawn only for input elsewhere).
  void keep_canvases(bool keep) { keep_canvases_ = keep; }
  // The toasts the applet posted since the last call, oldest first.
  std::vector<Toast> take_toasts();

  Services& services() { return services_; }
  void set_scale(float scale);

  // pellix::Ui
  float control_height() override;
  float gap() override;
  float line_height() override;
  float text_width(std::string_view text, bool strong) override;
  float wrapped_height(std::string_view text, float width) override;
  std::string fit_text(std::string_view text, float width) override;

  void push_scope(std::string_view id) override;
  void pop_scope() override;

  void label(Rect r, std::string_view text, const TextOpts& o) override;
  float hint(Rect r, std::string_view text, Tone tone) override;
  float text(Rect r, std::string_view text, const TextOpts& o) override;
  void caption(Rect r, std::string_view text, Tone tone) override;
  void heading(Rect r, std::string_view text) override;
  void section(Rect r, std::string_view text) override;
  float notice(Rect r, Tone tone, std::string_view title, std::string_view body) override;
  void tooltip(std::string_view text) override;
  void icon(Rect r, std::string_view name, Tone tone) override;

  bool button(Rect r, std::string_view label, const ButtonOpts& o) override;
  InputResult input(Rect r, std::string& text, const InputOpts& o) override;
  InputResult text_area(Rect r, std::string& text, const InputOpts& o) override;
  DropdownResult dropdown(Rect r, const std::vector<std::string>& items, int& index,
                          const ItemOpts& o) override;
  bool checkbox(Rect r, std::string_view label, bool& value, const ItemOpts& o) override;
  bool choice(Rect r, const std::vector<std::string>& items, int& index,
              const ItemOpts& o) override;
  bool slider(Rect r, std::string_view label, double& value, double lo, double hi,
              const SliderOpts& o) override;
  bool slider_int(Rect r, std::string_view label, int& value, int lo, int hi,
                  const SliderOpts& o) override;
  void progress(Rect r, double fraction, std::string_view text) override;
  bool tabs(Rect r, const std::vector<std::string>& items, int& index, const ItemOpts& o) override;
  SheetResult sheet(Rect r, const std::vector<SheetColumn>& columns,
                    const std::vector<std::vector<std::string>>& rows, const SheetOpts& o) override;

  void toast(std::string_view text, Tone tone) override;
  int menu(std::string_view name, const std::vector<std::string>& items) override;
  void menu_open(std::string_view name) override;
  bool modal(std::string_view title, float w, float h,
             const std::function<void(Rect body)>& body) override;
  void scroll(Rect r, float content_h, const std::function<void(Rect content)>& body,
              std::string_view key, bool follow) override;
  SplitResult splitter(Rect r, float share, const SplitOpts& o) override;
  void canvas(Rect r, const std::function<void(const CanvasArea&)>& draw,
              std::string_view key) override;

  ChatListResult chat_list(Rect r, const std::vector<ChatRow>& rows,
                           const ChatListOpts& o) override;
  LineLogResult line_log(Rect r, const std::vector<LogRow>& rows, const LineLogOpts& o) override;

  void copy(std::string_view text) override;
  bool can_share() override;
  bool share(std::string_view text) override;
  void redraw(double rate) override;

  struct State;  // widget state kept between frames (src/ui_state.h)

 private:
  // Reports an operator's press to the applet: marks it, and asks for the next frame at once,
  // because the applet draws what it made of the press only then. Without that frame a pick
  // whose frame looked like the one before (a row already lit by the hover) stayed unseen
  // until the next input, and the operator clicked again.
  void answered();
  // Asks for the next frame at once, through the rate the frame asks.
  void next_frame();

  Services services_;
  std::unique_ptr<State> state_;
  double rate_ = 0;
  bool keep_canvases_ = false;
  std::vector<Toast> toasts_;
};

}  // namespace pellix::toolkit
