// The widget toolkit as the program drives it for one applet window.
#include <imgui.h>

#include "app/applet_ui.h"
#include "pellix/toolkit/imgui_ui.h"
#include "pellix/toolkit/theme.h"

namespace pellix::client {

namespace {

// Forwards the frame calls to one toolkit::ImGuiUi, which is built from what services fills in.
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
    // The toolkit's tones become names here, the form UiToast holds.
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
    // Captures the backend pointer, not the reference s, so the backend has to outlive ui_. A
    // nonzero pixels serves as the texture's hash and spares the backend reading the texture back
    // to compare frames.
    t.texture_id = [b = s.backend](const Texture2D& tex, uint64_t pixels) {
      return b->fresh_texture(tex, pixels);
    };
    t.capture = s.capture;
    return t;
  }
  toolkit::ImGuiUi ui_;
};
}  // namespace

std::unique_ptr<AppletUi> make_applet_ui(const UiServices& services) {
  return std::make_unique<ToolkitUi>(services);
}

// Needs a live ImGui context, and overrides style values set earlier, such as those from Backend's
// constructor.
void apply_toolkit_theme(float scale) {
  toolkit::apply_theme(ImGui::GetStyle(), scale);
  toolkit::configure_io(ImGui::GetIO());
}

}  // namespace pellix::client
