#include <cstdlib>
#include <cstring>
#include <string>

#include "backend/backend.h"

int main(int argc, char** argv) {
  std::string shot;
  int frames = 0;
  for (int i = 1; i < argc; ++i) {
    if (!std::strcmp(argv[i], "--screenshot") && i + 1 < argc) shot = argv[++i];
    if (!std::strcmp(argv[i], "--frames") && i + 1 < argc) frames = std::atoi(argv[++i]);
  }
  pellix::client::Backend backend;
  int n = 0;
  while (!backend.should_close()) {
    backend.begin_frame();
    if (ImGui::BeginMainMenuBar()) {
      if (ImGui::BeginMenu("Communicate")) ImGui::EndMenu();
      ImGui::EndMainMenuBar();
    }
    ImGui::ShowDemoWindow();
    ImGui::SetNextWindowSize(ImVec2(400, 300), ImGuiCond_FirstUseEver);
    ImGui::Begin("Glyphs · test…");
    ImGui::Text("Middle dot · ellipsis … arrows ← → ↑ ↓ ≤ ≥ − × ÷ ²");
    ImGui::PushFont(backend.fonts().bold);
    ImGui::Text("Bold: Łódź Straße Ærø ĉ ž");
    ImGui::PopFont();
    ImGui::PushFont(backend.fonts().mono);
    ImGui::Text("12:00:01 INFO  cat: mono face");
    ImGui::PopFont();
    ImGui::End();
    ++n;
    bool last = frames > 0 && n >= frames;
    backend.end_frame(last ? shot : std::string());
    if (last) break;
    if (!backend.input_pending()) backend.wait(frames > 0 ? 0.0 : 0.5);
  }
  return 0;
}
