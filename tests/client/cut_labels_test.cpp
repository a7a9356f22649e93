// Every applet drawn by the real toolkit in a real window under a display of its own, at its
// first size and at the narrowest size it still draws, at UI scale 1 and 1.5: no control's
// label is cut to fit ("Fil…", "Co…"). Texts that are the operator's or the station's may be
// cut; the labels the applets write themselves may not.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "../support/program_services.h"
#include "../support/station_applet.h"
#include "../support/xvfb.h"
#include "backend/backend.h"
#include "host/applet_host.h"
#include "loader/plugin.h"
#include "pellix/station/client.h"
#include "pellix/toolkit/imgui_ui.h"
#include "pellix/toolkit/theme.h"

namespace pellix::client {
namespace {

// The kinds of text that are the applet's own labels. A placeholder or a dropdown's item
// (often a device's or a station's name) may be cut, and then ends in "…".
const std::set<std::string, std::less<>> kLabels = {"button", "checkbox", "choice", "tab",
                                                    "slider", "section",  "heading"};

// Below these an applet shows only "Make this window larger to use it.".
float narrowest(const std::string& applet) {
  return applet == "diagnostics" || applet == "updates" ? 240 : 200;
}

struct Cut {
  std::string where, kind, text;
};

std::vector<Cut> walk(float scale) {
  test::Xvfb x(300 + static_cast<int>(scale * 10));
  EXPECT_TRUE(x.ok());
  setenv("DISPLAY", x.display().c_str(), 1);
  std::vector<Cut> cuts;
  BackendOptions bo;
  bo.scale = scale;
  Backend backend(bo);
  toolkit::apply_theme(ImGui::GetStyle(), scale);
  toolkit::configure_io(ImGui::GetIO());

  test::ProgramServices ps;
  ps.wire(test::case_dir("pellix-cuts") / std::to_string(static_cast<int>(scale * 10)));
  test::NoPlaces places;
  station::SimOptions sim = test::quiet_station();
  std::unique_ptr<station::StationClient> station = station::in_process(sim);
  ps.services.make_link = [&](const std::string& name, std::function<bool(std::string_view)>,
                              const PressMark* press) {
    station::AppletAccess a = test::granted_all(name, press);
    a.bundled = true;
    return station->link_for(a, places);
  };

  for (const AppletFolder& folder : find_applets(APPLETS_DIR)) {
    if (folder.library.empty()) continue;
    std::string where;
    toolkit::Services ts;
    const Fonts& f = backend.fonts();
    ts.faces = {f.regular, f.bold, f.heading, f.mono};
    ts.scale = backend.scale();
    ts.texture_id = [](const Texture2D& t, uint64_t) { return Backend::texture_id(t); };
    bool record = false;
    ts.cut = [&](std::string_view kind, std::string_view text) {
      if (record && kLabels.count(kind))
        cuts.push_back({where, std::string(kind), std::string(text)});
    };
    toolkit::ImGuiUi ui(ts);
    AppletHost host(folder, ps.services, ui);
    if (!host.start()) {
      ADD_FAILURE() << folder.name << " did not start";
      continue;
    }
    for (const std::string& entry : host.info().asks) ps.permissions->set(folder.name, entry, true);
    host.set_open(true);
    const AppletInfo& info = host.info();
    for (float w : {static_cast<float>(info.width), narrowest(folder.name)}) {
      float h = static_cast<float>(info.height);
      where = folder.name + " at " + std::to_string(static_cast<int>(w)) + " by " +
              std::to_string(static_cast<int>(h)) + ", scale " + std::to_string(scale).substr(0, 3);
      // Time for the station's answers, then the frames that are looked at.
      for (int frame = 0; frame < 30; ++frame) {
        record = frame >= 27;
        station->poll();
        host.run_timers();
        if (frame % 5 == 0) host.tick();
        backend.begin_frame();
        ImGui::SetNextWindowPos({0, 0});
        // As the client opens it: within a 1280 by 800 screen, below the menu bar.
        float fh = ImGui::GetFrameHeight();
        ImGui::SetNextWindowSize({std::min(w * scale, 1280.0f), std::min(h * scale, 800 - 3 * fh)});
        ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, {0, 0});
        ImGui::Begin(folder.name.c_str(), nullptr,
                     ImGuiWindowFlags_NoTitleBar | ImGuiWindowFlags_NoScrollbar |
                         ImGuiWindowFlags_NoScrollWithMouse);
        ImGui::PopStyleVar();
        ImVec2 size = ui.begin_frame();
        host.draw(size.x, size.y);
        ui.end_frame();
        ImGui::End();
        backend.end_frame();
        EXPECT_TRUE(host.error().empty()) << where << ": " << host.error();
      }
      record = false;
    }
  }
  return cuts;
}

void expect_none(const std::vector<Cut>& cuts) {
  std::set<std::string> seen;
  for (const Cut& c : cuts) {
    std::string line = c.where + ": " + c.kind + " \"" + c.text + "\"";
    if (seen.insert(line).second) ADD_FAILURE() << "cut: " << line;
  }
}

TEST(CutLabels, NoneAtScaleOne) { expect_none(walk(1)); }
TEST(CutLabels, NoneAtScaleOneAndAHalf) { expect_none(walk(1.5f)); }

}  // namespace
}  // namespace pellix::client
