// The tour of docs/ARCHITECTURE.md, drawn with RecordingUi: keep the two in step.
#include <gtest/gtest.h>

#include "pellix/applet.h"
#include "pellix/testing/fakes.h"
#include "pellix/ui.h"
#include "pellix/util.h"

namespace {

// Draws the whole page anew on each call and keeps only what the user can change. The controls get
// those members by reference and write to them, so a value typed in one frame is there in the
// next.
class Greeter : public pellix::Applet {
 public:
  explicit Greeter(pellix::Host& host) : ui_(host.ui) {}

  void draw(float w, float h) override {
    if (pellix::too_small(ui_, w, h)) return;  // only the hint below 200 by 120
    pellix::Column col(ui_, pellix::Rect{0, 0, w, h}.inset(ui_.gap()));
    ui_.section(col.next(), "Fields and buttons");
    auto row = col.row({2, 1});  // a field and its button, 2 : 1
    // Has to run before the toast is built: input() updates name_ in the same frame, so the
    // greeting uses the new text.
    auto typed = ui_.input(row[0], name_, {.placeholder = "your name", .max_bytes = 32});
    // Pressing the button and submitting the field both lead to the same greeting.
    if (ui_.button(row[1], "Greet") || typed.submitted)
      ui_.toast(pellix::util::format("Hello, %s.", name_.c_str()), pellix::Tone::ok);
    ui_.checkbox(col.next(), "Shout", shout_);
    auto halves = col.row({1, 1});
    ui_.slider(halves[0], "Level", level_, 0, 1);
    // Adding 0.5 before the cut to int rounds to the nearest percent: 0.5 * 100 + 0.5 gives 50.
    ui_.progress(halves[1], level_, pellix::util::format("%d %%", int(level_ * 100 + 0.5)));
    col.hint("Each control sits under the last; a hint takes the height its words need.");
    ui_.text_area(col.rest(), notes_);  // everything left below
  }

 private:
  // Refers to the host's Ui, so the host must outlive the applet.
  pellix::Ui& ui_;
  std::string name_ = "world", notes_;
  bool shout_ = false;
  double level_ = 0.5;
};

TEST(Tour, AColumnOfControls) {
  pellix::testing::Fakes f;
  auto& ui = f.ui;
  Greeter g(f.host);
  ui.draw(g, 640, 480);

  auto y = [&](const pellix::testing::Widget& w) { return w.rect.y; };
  EXPECT_EQ(y(ui.at("section", {})), 6);
  // The inset of 6, the section's 24 and a gap of 6 put this row at 36. The column is 640 - 12 =
  // 628 wide, and the field gets two thirds of what the gap leaves.
  const auto& field = ui.at("your name");
  EXPECT_EQ(field.rect.y, 36);
  EXPECT_FLOAT_EQ(field.rect.w, (628 - 6) * 2 / 3.0f);
  EXPECT_FLOAT_EQ(ui.at("Greet").rect.right(), 634);
  EXPECT_EQ(y(ui.at("Shout")), 66);
  EXPECT_EQ(y(ui.at("Level")), 96);
  EXPECT_EQ(ui.find("progress")[0]->text, "50 %");
  const auto& notes = ui.at("text_area", {});
  // Level's row at 96 is 24 high, then come a gap, one hint line of 18 and another gap. The text
  // area fills the rest down to 480 - 6.
  EXPECT_EQ(notes.rect.y, 96 + 24 + 6 + 18 + 6);
  EXPECT_EQ(notes.rect.bottom(), 474);

  // Typing and pressing take effect in the next draw, where the applet's own code reacts to them.
  ui.type("your name", "Ann");
  ui.press("Greet");
  ui.draw(g, 640, 480);
  ASSERT_EQ(ui.toasts().size(), 1u);
  EXPECT_EQ(ui.toasts()[0].text, "Hello, Ann.");
  EXPECT_EQ(ui.toasts()[0].tone, "ok");

  // One unit under the minimum width: the hint must be the only text left.
  ui.draw(g, 199, 480);
  EXPECT_EQ(ui.texts(), std::vector<std::string>{"Make this window larger to use it."});
}

}  // namespace
