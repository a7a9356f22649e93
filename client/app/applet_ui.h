// The widget toolkit as the program drives it for one applet window: begin a frame in an
// area of the current ImGui window, let the applet draw, end it, then read what it asked.
#pragma once

#include <imgui.h>

#include <memory>
#include <string>
#include <vector>

#include "backend/backend.h"
#include "pellix/ui.h"

namespace pellix::toolkit {
class CanvasCapture;
}

namespace pellix::client {

struct UiToast {
  std::string text;
  std::string tone;
};

// What the program lends the toolkit.
struct UiServices {
  Backend* backend = nullptr;
  std::function<bool(ImDrawList*, ImVec2 min, ImVec2 max, std::string_view icon)> draw_icon;
  std::function<bool(std::string_view text)> share;  // as mail; unset: no sharing
  toolkit::CanvasCapture* capture = nullptr;         // shared by every window's canvases
};

class AppletUi {
 public:
  virtual ~AppletUi() = default;
  virtual Ui& ui() = 0;
  // The area in screen pixels; gives its size in the applet's units.
  virtual ImVec2 begin(ImVec2 min, ImVec2 size) = 0;
  virtual void end() = 0;  // also after draw threw
  virtual double redraw_rate() const = 0;
  // Canvases nothing reaches may keep their last picture in the frames to come.
  virtual void keep_canvases(bool keep) = 0;
  virtual std::vector<UiToast> take_toasts() = 0;
};

// The toolkit's ImGuiUi for one applet window.
std::unique_ptr<AppletUi> make_applet_ui(const UiServices& services);
// ImGui's style and io as the toolkit wants them.
void apply_toolkit_theme(float scale);

}  // namespace pellix::client
