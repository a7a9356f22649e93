// A Ui that draws nothing, for tests of the client's own parts.
#pragma once

#include "pellix/ui.h"

namespace pellix::client::testing {

// Sizes are fixed numbers, so an applet's layout code runs without a font or a window. Controls
// report that nobody touched them and leave the values passed by reference as they were, so code
// behind a click or a change does not run under this Ui. Functions passed in for a modal, a scroll
// area or a canvas are not called either; a test that needs their contents to run needs another
// Ui.
class NullUi : public Ui {
 public:
  float control_height() override { return 28; }
  float gap() override { return 6; }
  float line_height() override { return 18; }
  // Seven units for each byte, not each character: "abc" is 21 wide, and so is a single "…", which
  // takes three bytes in UTF-8.
  float text_width(std::string_view t, bool) override { return 7.0f * t.size(); }
  float wrapped_height(std::string_view, float) override { return 18; }
  // Hands back the whole text whatever the width, so nothing is ever shortened here.
  std::string fit_text(std::string_view t, float) override { return std::string(t); }
  void push_scope(std::string_view) override {}
  void pop_scope() override {}
  void label(Rect, std::string_view, const TextOpts&) override {}
  float hint(Rect, std::string_view, Tone) override { return 18; }
  float text(Rect, std::string_view, const TextOpts&) override { return 18; }
  void caption(Rect, std::string_view, Tone) override {}
  void heading(Rect, std::string_view) override {}
  void section(Rect, std::string_view) override {}
  float notice(Rect, Tone, std::string_view, std::string_view) override { return 40; }
  void tooltip(std::string_view) override {}
  void icon(Rect, std::string_view, Tone) override {}
  bool button(Rect, std::string_view, const ButtonOpts&) override { return false; }
  InputResult input(Rect, std::string&, const InputOpts&) override { return {}; }
  InputResult text_area(Rect, std::string&, const InputOpts&) override { return {}; }
  DropdownResult dropdown(Rect, const std::vector<std::string>&, int&, const ItemOpts&) override {
    return {};
  }
  bool checkbox(Rect, std::string_view, bool&, const ItemOpts&) override { return false; }
  bool choice(Rect, const std::vector<std::string>&, int&, const ItemOpts&) override {
    return false;
  }
  bool slider(Rect, std::string_view, double&, double, double, const SliderOpts&) override {
    return false;
  }
  bool slider_int(Rect, std::string_view, int&, int, int, const SliderOpts&) override {
    return false;
  }
  void progress(Rect, double, std::string_view) override {}
  bool tabs(Rect, const std::vector<std::string>&, int&, const ItemOpts&) override { return false; }
  SheetResult sheet(Rect, const std::vector<SheetColumn>&,
                    const std::vector<std::vector<std::string>>&, const SheetOpts&) override {
    return {};
  }
  void toast(std::string_view, Tone) override {}
  // Entries count from 0, so -1 says that none was picked; 0 would pick the first.
  int menu(std::string_view, const std::vector<std::string>&) override { return -1; }
  void menu_open(std::string_view) override {}
  bool modal(std::string_view, float, float, const std::function<void(Rect)>&) override {
    // True although the body was not drawn, unlike the false that the buttons and sliders return.
    return true;
  }
  void scroll(Rect, float, const std::function<void(Rect)>&, std::string_view, bool) override {}
  SplitResult splitter(Rect, float share, const SplitOpts&) override {
    // The share goes back as it came in, so a caller that stores the result keeps its split where
    // it was. The other fields keep their defaults.
    SplitResult s;
    s.share = share;
    return s;
  }
  void canvas(Rect, const std::function<void(const CanvasArea&)>&, std::string_view) override {}
  ChatListResult chat_list(Rect, const std::vector<ChatRow>&, const ChatListOpts&) override {
    return {};
  }
  LineLogResult line_log(Rect, const std::vector<LogRow>&, const LineLogOpts&) override {
    return {};
  }
  void copy(std::string_view) override {}
  bool can_share() override { return false; }
  bool share(std::string_view) override { return false; }
  void redraw(double) override {}
};

}  // namespace pellix::client::testing
