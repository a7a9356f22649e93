#include "backend/frame_damage.h"

#include <gtest/gtest.h>
#include <imgui.h>

#include <string>

namespace pellix::client {
namespace {

// ImGui without a window: a context, its default font, frames drawn into draw data.
class Frames : public ::testing::Test {
 protected:
  void SetUp() override {
    ImGui::CreateContext();
    ImGuiIO& io = ImGui::GetIO();
    io.IniFilename = nullptr;
    io.DisplaySize = ImVec2(400, 300);
    unsigned char* px = nullptr;
    int w = 0, h = 0;
    io.Fonts->GetTexDataAsRGBA32(&px, &w, &h);
    io.Fonts->SetTexID(reinterpret_cast<ImTextureID>(1));
  }
  void TearDown() override { ImGui::DestroyContext(); }

  // A window of two lines at a fixed place and, with `image`, a canvas texture below them.
  const ImDrawData& draw(const std::string& second, bool image = false) {
    for (int settle = 0; settle < 3; ++settle) {
      ImGui::GetIO().DeltaTime = 1.0f / 60;
      ImGui::NewFrame();
      ImGui::SetNextWindowPos(ImVec2(10, 10));
      ImGui::SetNextWindowSize(ImVec2(300, 250));
      ImGui::Begin("Panel", nullptr, ImGuiWindowFlags_NoDecoration);
      ImGui::TextUnformatted("The first line stays");
      ImGui::TextUnformatted(second.c_str());
      if (image) {
        ImGui::SetCursorScreenPos(ImVec2(50, 150));
        ImGui::Image(reinterpret_cast<ImTextureID>(42), ImVec2(64, 32));
      }
      ImGui::End();
      ImGui::Render();
    }
    return *ImGui::GetDrawData();
  }

  // "Panel" with a changing line, and a window drawn after it over all of it or only its
  // left part; with `bg_alpha` below 1 the front window lets what is behind show through.
  const ImDrawData& draw_behind(const std::string& line, float front_w, float bg_alpha = 1) {
    ImGui::GetStyle().Colors[ImGuiCol_WindowBg].w = 1;  // as the client's theme has it
    for (int settle = 0; settle < 3; ++settle) {
      ImGui::GetIO().DeltaTime = 1.0f / 60;
      ImGui::NewFrame();
      ImGui::SetNextWindowPos(ImVec2(10, 10));
      ImGui::SetNextWindowSize(ImVec2(200, 150));
      ImGui::Begin("Panel");
      ImGui::TextUnformatted(line.c_str());
      ImGui::End();
      ImGui::SetNextWindowPos(ImVec2(0, 0));
      ImGui::SetNextWindowSize(ImVec2(front_w, 200));
      if (bg_alpha < 1) ImGui::SetNextWindowBgAlpha(bg_alpha);
      ImGui::Begin("Front");
      ImGui::TextUnformatted("in front");
      ImGui::End();
      ImGui::Render();
    }
    return *ImGui::GetDrawData();
  }
  // `n` small windows spread over the display, each with its own line.
  static ImVec2 apart(int i) {
    const ImVec2 at[] = {{10, 10}, {320, 10}, {10, 250}, {320, 250}, {160, 130}, {160, 10}};
    return at[i % 6];
  }
  const ImDrawData& draw_apart(int n, const std::string& line) {
    for (int settle = 0; settle < 3; ++settle) {
      ImGui::GetIO().DeltaTime = 1.0f / 60;
      ImGui::NewFrame();
      for (int i = 0; i < n; ++i) {
        ImGui::SetNextWindowPos(apart(i));
        ImGui::SetNextWindowSize(ImVec2(60, 40));
        ImGui::Begin(("w" + std::to_string(i)).c_str(), nullptr, ImGuiWindowFlags_NoDecoration);
        ImGui::TextUnformatted(line.c_str());
        ImGui::End();
      }
      ImGui::Render();
    }
    return *ImGui::GetDrawData();
  }
  Damage changed_behind(float front_w, float bg_alpha = 1) {
    FrameDamage damage;
    const ImDrawData& was = draw_behind("12:00:01", front_w, bg_alpha);
    damage.compare(was, {}, opaque_covers(was));
    damage.keep();
    const ImDrawData& now = draw_behind("12:00:02", front_w, bg_alpha);
    return damage.compare(now, {}, opaque_covers(now));
  }
};

TEST_F(Frames, AChangeUnderAnOpaqueWindowIsNoChangeOnTheScreen) {
  EXPECT_TRUE(changed_behind(300).empty()) << "hidden wholly under the front window";
  EXPECT_FALSE(changed_behind(40).empty()) << "the front window covers only its left part";
  EXPECT_FALSE(changed_behind(300, 0.9f).empty()) << "the front window lets it show through";
}

TEST_F(Frames, AnUnchangedFrameHasNoDamageAndTheFirstIsDamagedEverywhere) {
  FrameDamage damage;
  Damage first = damage.compare(draw("second"));
  EXPECT_EQ(first.x0, 0);
  EXPECT_EQ(first.y0, 0);
  EXPECT_EQ(first.x1, 400);
  EXPECT_EQ(first.y1, 300);
  damage.keep();
  EXPECT_TRUE(damage.compare(draw("second")).empty());
  // A frame compared but never presented leaves the kept one in place.
  EXPECT_FALSE(damage.compare(draw("changed")).empty());
  EXPECT_TRUE(damage.compare(draw("second")).empty());
  damage.forget();  // the screen lost its picture
  EXPECT_EQ(damage.compare(draw("second")).x1, 400);
  damage.keep();
  ImGui::GetIO().DisplaySize = ImVec2(500, 300);  // a resized window
  EXPECT_EQ(damage.compare(draw("second")).x1, 500);
}

TEST_F(Frames, ChangedTextIsDamagedWhereItStandsAlone) {
  FrameDamage damage;
  damage.compare(draw("second 4 s ago"));
  damage.keep();
  Damage d = damage.compare(draw("second 5 s ago"));
  ASSERT_FALSE(d.empty());
  float line = ImGui::GetTextLineHeightWithSpacing();
  // Only the second line, and only the end of it, which changed.
  EXPECT_GT(d.y0, 10 + line);
  EXPECT_LT(d.y1, 10 + 3 * line + 8);
  EXPECT_GT(d.x0, 10 + ImGui::CalcTextSize("second ").x);
  EXPECT_LT(d.x1 - d.x0, 40);
  damage.keep();
  EXPECT_TRUE(damage.compare(draw("second 5 s ago")).empty());
}

TEST_F(Frames, ACanvasWhosePixelsChangedIsDamagedOverItsImage) {
  FrameDamage damage;
  uint64_t pixels = 7;
  auto hash = [&](ImTextureID id) { return id == reinterpret_cast<ImTextureID>(42) ? pixels : 0; };
  damage.compare(draw("second", true), hash);
  damage.keep();
  EXPECT_TRUE(damage.compare(draw("second", true), hash).empty());
  pixels = 8;
  Damage d = damage.compare(draw("second", true), hash);
  EXPECT_LE(d.x0, 50);
  EXPECT_LE(d.y0, 150);
  EXPECT_GE(d.x1, 114);
  EXPECT_GE(d.y1, 182);
  EXPECT_LT(d.x1 - d.x0, 70);
  EXPECT_LT(d.y1 - d.y0, 40);
}

TEST_F(Frames, ChangesInWindowsApartArePartsOfTheirOwn) {
  for (int n : {2, 3, 6}) {
    SCOPED_TRACE(n);
    FrameDamage damage;
    damage.compare(draw_apart(n, "1"));
    damage.keep();
    Damage all = damage.compare(draw_apart(n, "2"));
    const std::vector<Damage>& parts = damage.parts();
    ASSERT_EQ(parts.size(), std::min<size_t>(n, FrameDamage::kMaxParts));
    float covered = 0;
    for (size_t i = 0; i < parts.size(); ++i) {
      const Damage& p = parts[i];
      EXPECT_TRUE(p.x0 >= all.x0 && p.y0 >= all.y0 && p.x1 <= all.x1 && p.y1 <= all.y1);
      for (size_t j = i + 1; j < parts.size(); ++j) {
        const Damage& q = parts[j];
        EXPECT_FALSE(p.x0 < q.x1 && q.x0 < p.x1 && p.y0 < q.y1 && q.y0 < p.y1) << "overlap";
      }
      covered += (p.x1 - p.x0) * (p.y1 - p.y0);
    }
    // Each window's digit is one part, far less than the box around them all.
    if (n <= static_cast<int>(FrameDamage::kMaxParts)) {
      EXPECT_LT(covered, 0.25f * (all.x1 - all.x0) * (all.y1 - all.y0));
    }
    // Every changed digit lies in some part.
    for (int i = 0; i < n; ++i) {
      ImVec2 at(apart(i).x + 11, apart(i).y + 14);
      bool in = false;
      for (const Damage& p : parts)
        in = in || (at.x >= p.x0 && at.x <= p.x1 && at.y >= p.y0 && at.y <= p.y1);
      EXPECT_TRUE(in) << "window " << i;
    }
  }
}

}  // namespace
}  // namespace pellix::client
