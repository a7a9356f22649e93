// Test-only applet plugins, one source built several ways (see CMakeLists.txt).
#include <stdexcept>
#include <string>

#include "pellix/applet.h"
#include "pellix/link.h"
#if defined(TEST_STEADY) || defined(TEST_PULSE) || defined(TEST_KEYS)
#include "pellix/rl.h"
#endif
#include "pellix/runtime.h"
#include "pellix/ui.h"

#ifndef PELLIX_RULES_VERSION
#define PELLIX_RULES_VERSION "test"
#endif

namespace {

using namespace pellix;

AppletInfo info() {
  AppletInfo i;
  i.name = "counter";
  i.title = "Counter";
  i.icon = "v1 #336699 #000 B01 C1WWK";
  i.menu = "Tools";
  i.width = 320;
  i.height = 200;
  i.asks = {"background"};
  return i;
}

// Counts its draws; hands the count over a reload and shows it as its badge.
class Counter : public Applet {
 public:
  explicit Counter(Host& host) : host_(host) {}
  void load(const Value& saved) override {
    if (saved.is_object() && saved.contains("count")) count_ = saved["count"].get<int>();
    host_.runtime.log("loaded with count " + std::to_string(count_));
    host_.runtime.attention(count_);
    events_ = host_.link.on("chat", [this](const Value& data) {
#ifdef TEST_THROW_ON_EVENT
      (void)data;
      throw std::runtime_error("event went wrong");
#else
      host_.runtime.log("chat " + data.dump());
#endif
    });
  }
  void draw(float w, float h) override {
#ifdef TEST_THROW_IN_DRAW
    throw std::runtime_error("boom in draw");
#endif
#if defined(TEST_STEADY) || defined(TEST_PULSE)
    // Ten draws a second of a page that never changes, but for the pulse's canvas colour.
    Ui& page = host_.ui;
    page.redraw(10);
    Column steady(page, Rect{16, 16, w - 32, h - 32});
    page.heading(steady.next(), "Steady");
    ++count_;
    bool lit = false;
#ifdef TEST_PULSE
    lit = count_ % 2 == 0;
#endif
    page.canvas(steady.rest(), [lit](const CanvasArea&) {
      rl::ClearBackground(lit ? rl::Color{200, 60, 60, 255} : rl::Color{40, 40, 40, 255});
    });
    return;
#endif
#ifdef TEST_FIELD
    // One text field; what it holds goes to the file field.txt as it changes.
    Ui& form = host_.ui;
    Column fields(form, Rect{16, 16, w - 32, h - 32});
    if (form.input(fields.next(), text_).changed) host_.runtime.fs().write("field.txt", text_);
    return;
#endif
#ifdef TEST_KEYS
    // A canvas that counts the Up key's presses and repeats into the file keys.txt.
    Ui& board = host_.ui;
    int before = count_;
    board.canvas(Rect{16, 16, w - 32, h - 32}, [this](const CanvasArea&) {
      rl::ClearBackground(rl::Color{40, 40, 40, 255});
      if (rl::IsKeyPressed(KEY_UP) || rl::IsKeyPressedRepeat(KEY_UP)) ++count_;
    });
    if (count_ != before) host_.runtime.fs().write("keys.txt", std::to_string(count_));
    return;
#endif
#ifdef TEST_SHEET
    // A list of four rows; a click picks one, and the pick shows as the selected row.
    Ui& list = host_.ui;
    SheetResult picked = list.sheet(Rect{16, 16, w - 32, h - 32},
                                    {{ "Station" }},
                                    {{"Alpha"},
                                     {"Bravo"},
                                     {"Charlie"},
                                     { "Delta" }},
                                    {.selected = selected_, .selectable = true});
    if (picked.clicked >= 0) selected_ = picked.clicked;
    return;
#endif
    host_.runtime.attention(++count_);
    Ui& ui = host_.ui;
    Column col(ui, Rect{16, 16, w - 32, h - 32});
    ui.heading(col.next(), "Counter · a test applet");
    col.text(
        "This window belongs to a plugin built only for the client's tests. It counts "
        "the frames it was drawn in and hands the count over when it is reloaded.");
    ui.label(col.next(), "Frames drawn: " + std::to_string(count_), TextOpts{.strong = true});
    if (ui.button(col.next(), "Say hello")) ui.toast("Hello from the counter.", Tone::ok);
  }
  Value save() override { return Value{{"count", count_}}; }

 private:
  Host& host_;
  int count_ = 0;
  int selected_ = 0;
  std::string text_;
  Handle events_;
};

}  // namespace

#ifdef TEST_NO_ENTRY
extern "C" __attribute__((visibility("default"))) int not_the_entry_point() { return 1; }
#elif defined(TEST_BAD_ABI)
extern "C" __attribute__((visibility("default"))) const PluginEntry* pellix_applet_entry() {
  static const PluginEntry entry{kPluginAbi + 98, "x", info, nullptr, nullptr};
  return &entry;
}
#else
#ifdef TEST_UNRESOLVED
extern "C" int a_function_no_library_has(void);
static int force = a_function_no_library_has();
#endif
PELLIX_APPLET(Counter, info)
#endif
