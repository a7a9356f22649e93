// What the parts of the program share: the window and its icons, the applets' windows,
// the station, the flags of the client's own windows, and the actions that wait for the
// end of the frame.
#pragma once

#include <imgui.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/applet_ui.h"
#include "app/window_places.h"
#include "backend/backend.h"
#include "host/applet_host.h"
#include "icons/icon_draw.h"
#include "pellix/station/client.h"

namespace pellix::client {

// One applet and its window.
struct AppletWindow {
  std::unique_ptr<AppletUi> ui;
  std::unique_ptr<AppletHost> host;
  bool focus = false;           // bring to the front on the next frame
  bool placed = false;          // its first place and size were set
  std::optional<Place> place;   // kept from the last run, then where it is now
  double rate = 0;              // redraws a second it asked on its last frame
  double canvases_at = -1e300;  // when its canvases were last drawn anew
  double next_tick = 0;
  std::string shown_error;
};

// Which of the client's own windows show.
struct Shown {
  bool applets = false;
  bool log = false;
  bool notifications = false;
  std::string applet;  // chosen in the Applets list
};

struct Desk {
  Backend& backend;
  icons::IconCache& icons;
  std::vector<std::unique_ptr<AppletWindow>>& windows;
  std::vector<std::function<void()>>& deferred;
  const std::unique_ptr<station::StationClient>& station;
  const std::unique_ptr<Link>& own_link;  // the client's own, for its places
  std::function<double()> clock;
  std::function<void(std::string text, std::string tone)> toast;
  std::function<void(AppletWindow& w, const Value& args, bool call_opened)> open_window;
  std::function<void(AppletWindow& w)> close_window;
  Shown shown;

  // After this frame, when the applets' callbacks have returned.
  void later(std::function<void()> fn) { deferred.push_back(std::move(fn)); }
  AppletWindow* find(std::string_view name) const;
  // An applet's icon in the current window; a plain square when its text is no icon.
  void draw_icon(const std::string& icon, ImVec2 at, float size) const;
  bool station_up() const { return station && station->connected(); }
};

// Text in the client's tones ("ok", "warn", "alert", "error", "info", "link", "muted").
ImU32 tone_colour(std::string_view tone);
// Wrapped text in a tone; in a colour; muted.
void text_in(std::string_view tone, const std::string& s);
void toned(ImU32 colour, const std::string& s);
void muted(const std::string& s);

constexpr ImU32 kErrorColour = IM_COL32(236, 98, 86, 255);
constexpr ImU32 kOkColour = IM_COL32(96, 196, 120, 255);

}  // namespace pellix::client
