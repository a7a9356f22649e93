// toolkit-demo: one of each widget of the toolkit in a few applet-like windows.
//   toolkit-demo                          an interactive window
//   toolkit-demo --screenshot out.png     draws a few frames, saves the last, exits
//   options: --frames N, --modal, --menu, --scale S
#include <raylib.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "backend/backend.h"
#include "pellix/rl.h"
#include "pellix/toolkit/imgui_ui.h"
#include "pellix/toolkit/theme.h"

using namespace pellix;
using pellix::toolkit::ImGuiUi;

namespace {

// Wall-clock time, as the rows carry calendar times; it may jump when the system clock is set.
int64_t now_ms() {
  using namespace std::chrono;
  return duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count();
}

// The values behind the widgets of all four windows. The widgets are called anew each frame and
// edit these by reference, so one Demo has to live as long as the main loop.
struct Demo {
  std::string name = "world";
  std::string call = "N0CALL";
  std::string freq = "14074";
  bool shout = false;
  double level = 0.62;
  int power = 40;
  int choice = 0;
  int mode = 1;
  // An index into the tab names in sheet_page(); 5 is "Messenger".
  int tab = 5;
  int sheet_row = 1;
  float share = 0.36f;
  std::string notes = "Type here.\nThe text area keeps lines.";
  std::string typed;
  // The key of the open row in chat_rows(), not its title.
  std::string open = "air";
  std::vector<Vector2> dots{{40, 60}, {90, 120}, {160, 80}, {230, 150}};
  bool show_modal = false;
  bool open_menu = false;
  int64_t t0 = now_ms();
};

// Lays the widgets out from top to bottom: col hands out the next free rectangle, so the order of
// calls is the order on screen. Inserting a widget moves all that follow it, and the text area at
// the end gets whatever height is left.
void widgets_page(Ui& ui, Demo& d, float w, float h) {
  float g = ui.gap();
  Column col(ui, Rect{g, g, w - 2 * g, h - 2 * g});
  ui.heading(col.next(ui.line_height() + 4), "Station settings");
  ui.section(col.next(), "Fields and buttons");
  auto r = col.row({2, 1});
  ui.input(r[0], d.name, {.placeholder = "your name"});
  // The input above has already run in this frame, so the greeting uses the name as it now stands
  // in the field.
  if (ui.button(r[1], "Greet", {.icon = "chat"})) {
    ui.toast((d.shout ? "Hello, " + d.name + "!" : "Hello, " + d.name + "."), Tone::ok);
  }
  r = col.row({1, 1});
  ui.input(r[0], d.call, {.placeholder = "Callsign", .max_bytes = 9, .chars = Chars::callsign});
  ui.input(r[1], d.freq, {.placeholder = "kHz", .max_bytes = 8, .chars = Chars::decimal});
  ui.checkbox(col.next(), "Shout", d.shout);
  r = col.row({1, 1});
  ui.slider(r[0], "Level", d.level, 0, 1);
  // Comes after the slider so that the bar and its text show this frame's level. Adding 0.5 before
  // floor rounds to the nearest percent: 0.62 gives 62 and 0.626 gives 63.
  ui.progress(r[1], d.level,
              std::to_string(static_cast<int>(std::floor(d.level * 100 + 0.5))) + " %");
  ui.choice(col.next(), {"Simplex", "Repeater", "Net"}, d.choice);
  r = col.row({1, 1});
  ui.dropdown(r[0], {"USB", "LSB", "FM", "CW", "Pellix FM"}, d.mode);
  ui.slider_int(r[1], "Power", d.power, 5, 100, {.step = 5, .format = "%d W"});
  r = col.row({1, 1, 1});
  // The results of these six buttons are ignored: they are here to show icons, badges, tones and
  // states.
  ui.button(r[0], "Refresh", {.tooltip = "Ask the station again", .icon = "refresh"});
  ui.button(r[1], "Inbox", {.icon = "mail", .badge = 3});
  ui.button(r[2], "Waiting", {.badge = 2, .badge_alert = true});
  r = col.row({1, 1, 1});
  ui.button(r[0], "Transmit", {.tone = Tone::ok});
  ui.button(r[1], "Chosen", {.selected = true});
  ui.button(r[2], "Disabled", {.enabled = false});
  col.space(2);
  ui.section(col.next(), "Texts and tones");
  // A notice's height is known only once its text has wrapped. It therefore gets a rectangle of
  // height 0 for its place and width, returns the height it took, and col.space() moves the column
  // past it. Without that step the next widget would be drawn over it.
  float nh = ui.notice(col.next(0), Tone::warn, "Radio not keyed",
                       "Transmit inhibit is on: the station will not key the radio.");
  col.space(nh);
  nh = ui.notice(col.next(0), Tone::ok, "", "The rig file is up to date.");
  col.space(nh);
  // Needs no space() after it, unlike the notices.
  col.hint(
      "A hint wraps to the width it is given and reports the height it used, so the "
      "next control sits right under it.");
  const Tone tones[] = {Tone::normal, Tone::ok,   Tone::warn, Tone::alert,
                        Tone::error,  Tone::info, Tone::link, Tone::muted};
  for (int half = 0; half < 2; ++half) {
    r = col.row({1, 1, 1, 1}, ui.line_height());
    for (int i = 0; i < 4; ++i) {
      // Two rows of four: half 1 and i 2 give index 6, Tone::link.
      Tone tone = tones[half * 4 + i];
      ui.label(r[i], tone_name(tone), {.tone = tone, .strong = true});
    }
  }
  Rect icons = col.next();
  const char* names[] = {"radio", "chat", "net",  "internet", "menu", "back", "seat", "meshcore",
                         "star",  "mail", "plus", "search",   "gear", "warn", "info", "trash"};
  // Sixteen icons share the row's width, less 4 each, up to a size of 20. A row 414 wide gives
  // about 21.9, so the cap applies; below a width of 384 the icons shrink.
  float isz = std::min(20.0f, icons.w / 16 - 4);
  for (int i = 0; i < 16; ++i) {
    ui.icon({icons.x + i * (isz + 5), icons.y + 3, isz, isz}, names[i],
            i % 3 == 0 ? Tone::link : Tone::normal);
  }
  ui.section(col.next(), "Text");
  Rect rest = col.rest();
  ui.text_area(rest, d.notes);
}

// Sample conversations, one for each look a row can have: unread, a three-digit count, muted,
// marked as failed, and dimmed with a reason. Times are offsets from now, so the rows keep the
// same age however long the demo runs. The keys must be distinct, because a picked row is
// remembered by its key.
std::vector<ChatRow> chat_rows(int64_t now) {
  std::vector<ChatRow> rows;
  ChatRow air;
  air.key = "air";
  air.icon = "radio";
  air.title = "On air";
  air.preview = "N1ABC: see you on 40 m tonight";
  air.time_ms = now - 2 * 60000;
  air.unread = 3;
  // Set on the first row of a group alone; the rows after it carry no section until "Rooms" starts
  // the next group.
  air.section = "Conversations";
  rows.push_back(air);
  ChatRow dm;
  dm.key = "dm";
  dm.icon = "chat";
  dm.title = "N1ABC";
  dm.preview = "Got your mail, thanks";
  dm.time_ms = now - 2 * 3600000;
  dm.unread = 120;
  rows.push_back(dm);
  ChatRow net;
  net.key = "net";
  net.icon = "net";
  net.title = "Tuesday net";
  net.preview = "Roll call in 10 minutes";
  net.time_ms = now - 25 * 3600000;
  net.muted = true;
  net.unread = 2;
  rows.push_back(net);
  ChatRow mc;
  mc.key = "mc";
  mc.icon = "meshcore";
  mc.title = "#hamradio";
  mc.preview = "K2XYZ: qrv?";
  mc.time_ms = now - 4 * 86400000LL;
  mc.mark = RowMark{"failed", Tone::alert, "One line was not delivered"};
  rows.push_back(mc);
  ChatRow inet;
  inet.key = "inet";
  inet.icon = "internet";
  inet.title = "#cq";
  inet.dim = true;
  inet.reason = "Register with the mailserver first";
  inet.section = "Rooms";
  rows.push_back(inet);
  return rows;
}

// Sample log lines, oldest first, where the remainders of n spread the features over the rows so
// that they also meet in combination. Row 24, for instance, is the user's own, has the long text
// and carries both a mark and a button.
std::vector<LogRow> log_rows(int64_t now) {
  std::vector<LogRow> rows;
  for (int n = 1; n <= 24; ++n) {
    LogRow r;
    // messenger_page() names "l20" as its divider, so the key format and the row count have to fit
    // that.
    r.key = "l" + std::to_string(n);
    // Rows are two hours apart: row 24 is now and row 1 is 46 hours ago. The span is longer than a
    // day, so it crosses at least one midnight and gives the day breaks something to show.
    r.time_ms = now - (24 - n) * 2 * 3600000LL;
    bool mine = n % 3 == 0;
    r.who = mine ? "N0CALL" : "N1ABC";
    r.mine = mine;
    if (n % 5 == 0) r.to = "W2DEF";
    r.text = n % 4 == 0 ? "A longer line that wraps under its time and name when the window is "
                          "narrow, so the indent shows."
                        : "Line " + std::to_string(n);
    r.star = n == 3;
    r.known = !mine && n % 2 == 0;
    r.to_me = n == 22;
    if (!mine) r.tip = "heard at +3.0 dB SNR";
    if (n == 24) {
      r.mark = RowMark{"sent", Tone::ok, "Aired; a broadcast has no acknowledgment."};
      r.button = "Send as mail";
    }
    if (n == 6) r.mark = RowMark{"waiting", Tone::warn, "Waiting for the channel"};
    rows.push_back(r);
  }
  return rows;
}

// A chat list on the left; a title, the log and an input row on the right. The rows are built
// again each frame, and what has to survive, such as the split, the open chat and the typed text,
// goes back into d.
void messenger_page(ImGuiUi& ui, Demo& d, float w, float h) {
  float g = ui.gap();
  int64_t now = now_ms();
  auto split = ui.splitter({g, g, w - 2 * g, h - 2 * g}, d.share, {.min = 0.2f, .max = 0.7f});
  // Kept for the next frame; without this a dragged divider would jump back.
  d.share = split.share;
  auto answer = ui.chat_list(split.first, chat_rows(now), {.highlighted = d.open});
  if (!answer.picked.empty()) d.open = answer.picked;
  Rect right = split.second;
  // The gap is taken from the right pane alone, moving its left edge while its right edge stays.
  right.x += g;
  right.w -= g;
  float ch = ui.control_height();
  ui.icon({right.x, right.y + 3, ch - 6, ch - 6}, "radio", Tone::link);
  // The two escapes are the UTF-8 bytes of a middle dot. The space after them matters: a hex digit
  // directly behind would be read as part of the escape.
  ui.label({right.x + ch, right.y, right.w - ch, ch}, "On air \xc2\xb7 everyone on 14.105 MHz",
           {.strong = true});
  // Leaves a control's height and a gap both above and below. With a pane 400 high, controls of 28
  // and a gap of 8, the log runs from 36 to 364 and the input row starts at 372.
  Rect logr{right.x, right.y + ch + g, right.w, right.h - 2 * (ch + g)};
  auto log = ui.line_log(logr, log_rows(now),
                         {.key = "log:air",
                          .day_breaks = true,
                          .divider = "l20",
                          .follow = true,
                          .empty = "Empty Chat"});
  // Opening and drawing are separate steps joined by the id "line". The menu call below runs each
  // frame, whether or not it was opened in this one; main() uses the same id for --menu.
  if (log.menu_empty || !log.menu.empty()) ui.menu_open("line");
  int picked = ui.menu("line", {"Copy this line", "Copy the selection", "Select all"});
  (void)picked;
  auto row = split_row({right.x, right.bottom() - ch, right.w, ch}, {4, 1}, g);
  auto typed = ui.input(row[0], d.typed, {.placeholder = "Message to everyone", .max_bytes = 120});
  // The button must stay on the left of ||. With typed.submitted first, pressing Enter would skip
  // the call and the button would be missing for that frame. Sending just empties the field here.
  if (ui.button(row[1], "Send", {.tone = Tone::link}) || typed.submitted) d.typed.clear();
}

// A tab bar above a table of stations. Choosing a tab changes d.tab and nothing else: the table
// below stays the same.
void sheet_page(Ui& ui, Demo& d, float w, float h) {
  float g = ui.gap();
  Column col(ui, {g, g, w - 2 * g, h - 2 * g});
  ui.tabs(col.next(), {"Widgets", "Drawing", "3D", "Station", "Files", "Messenger"}, d.tab);
  col.space(g);
  std::vector<SheetColumn> cols = {
      {"Call"}, {"Grid"}, {"km", 0, true, Align::right}, {"SNR", 0, true, Align::right}, {"Heard"}};
  // Each row has five cells, in the order of cols. The numbers are ready-made strings; their
  // columns are set to the right so that the digits line up.
  std::vector<std::vector<std::string>> rows = {
      {"N1ABC", "FN42", "5 312", "12", "2 minutes ago"},
      {"W2DEF", "FN31", "5 530", "7", "5 minutes ago"},
      {"DL1XYZ", "JO62", "612", "3", "an hour ago"},
      {"G4ABC", "IO91", "1 204", "-4", "3 hours ago"},
      {"F5KLM", "JN18", "980", "-9", "?"},
      {"OH2QRS", "KP20", "1 402", "-12", "2 days ago"},
  };
  // One tone for each row, by position, so a new row above needs a new tone here too.
  std::vector<Tone> tones = {Tone::normal, Tone::normal, Tone::normal,
                             Tone::muted,  Tone::muted,  Tone::warn};
  auto res = ui.sheet(col.rest(), cols, rows,
                      {.selected = d.sheet_row, .selectable = true, .row_tones = tones});
  // A negative value means no row was clicked in this frame, and the old selection stays.
  if (res.clicked >= 0) d.sheet_row = res.clicked;
}

void canvas_page(Ui& ui, Demo& d, float w, float h) {
  float g = ui.gap();
  // The hint goes first because the canvas starts below the height it returns. With h 300, a gap
  // of 8 and a hint of 20, the canvas starts at 36 and is 256 high, ending a gap above the bottom.
  float hh = ui.hint({g, g, w - 2 * g, 40}, "Click to drop a dot. The canvas is raw raylib.");
  ui.canvas({g, g + hh + g, w - 2 * g, h - 3 * g - hh}, [&](const CanvasArea& a) {
    rl::ClearBackground(RAYWHITE);
    for (int x = 0; x < a.w; x += 20) rl::DrawLine(x, 0, x, static_cast<int>(a.h), LIGHTGRAY);
    for (int y = 0; y < a.h; y += 20) rl::DrawLine(0, y, static_cast<int>(a.w), y, LIGHTGRAY);
    // True for just the frame in which the button goes down, so holding it adds a single dot. The
    // position is stored as it comes and used unchanged for drawing, so both calls must share one
    // origin.
    if (rl::IsMouseButtonPressed(MOUSE_BUTTON_LEFT)) d.dots.push_back(rl::GetMousePosition());
    for (size_t i = 0; i < d.dots.size(); ++i) {
      rl::DrawCircle(static_cast<int>(d.dots[i].x), static_cast<int>(d.dots[i].y), 6,
                     i + 1 == d.dots.size() ? RED : DARKBLUE);
    }
    rl::DrawText((std::to_string(d.dots.size()) + " dots").c_str(), 8, 8, 20, DARKGRAY);
  });
}

// Called each frame while show_modal is set. There are two ways out: a button clears the flag
// inside the callback, or ui.modal() returns false. Both buttons just close it; no chat is
// archived.
void modal(Ui& ui, Demo& d) {
  if (!d.show_modal) return;
  bool open = ui.modal("Archive this chat?", 440, 150, [&](Rect body) {
    float g = ui.gap();
    ui.text({0, 0, body.w, body.h},
            "2 messages to N1ABC are still being sent. Archiving the chat hides them; the "
            "station goes on sending, and a reply from N1ABC brings the chat back.");
    float ch = ui.control_height();
    // A strip 260 wide in the bottom right corner, in coordinates that start at the body's own
    // corner.
    auto b = split_row({body.w - 260, body.h - ch, 260, ch}, {1, 1}, g);
    if (ui.button(b[0], "Cancel")) d.show_modal = false;
    if (ui.button(b[1], "Archive anyway", {.tone = Tone::alert})) d.show_modal = false;
  });
  if (!open) d.show_modal = false;
}

// Wraps one ImGui window around a page. The page gets the size that ui.begin_frame() returns and
// draws between that call and ui.end_frame().
void window(ImGuiUi& ui, const char* title, ImVec2 pos, ImVec2 size,
            const std::function<void(ImGuiUi&, float, float)>& draw) {
  // Once applies the position and size the first time alone, so the user can then move and resize
  // the window.
  ImGui::SetNextWindowPos(pos, ImGuiCond_Once);
  ImGui::SetNextWindowSize(size, ImGuiCond_Once);
  // Begin reads the padding for this window. It is popped right after, so that popups and child
  // windows opened by the page keep the normal one.
  ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, {0, 0});
  bool shown = ImGui::Begin(title, nullptr,
                            ImGuiWindowFlags_NoScrollbar | ImGuiWindowFlags_NoScrollWithMouse |
                                ImGuiWindowFlags_NoCollapse);
  ImGui::PopStyleVar();
  if (shown) {
    ImVec2 s = ui.begin_frame();
    draw(ui, s.x, s.y);
    ui.end_frame();
  }
  // ImGui wants End after each Begin, even when Begin returned false and nothing was drawn.
  ImGui::End();
}

// The client shows toasts in its own corner; the demo's stand-in.
void draw_toasts(const std::vector<toolkit::Toast>& toasts) {
  ImGuiIO& io = ImGui::GetIO();
  // The foreground list is drawn over all windows.
  ImDrawList* dl = ImGui::GetForegroundDrawList();
  float y = io.DisplaySize.y - 16;
  // From the newest toast to the oldest, stacking upwards from the bottom. The test comes before
  // the decrement, so the unsigned index does not wrap at 0 and an empty list is fine.
  for (size_t i = toasts.size(); i-- > 0;) {
    const auto& t = toasts[i];
    const auto& ts = toolkit::tone_style(t.tone);
    ImVec2 sz = ImGui::CalcTextSize(t.text.c_str());
    // The text plus 16 left, 12 right and 8 above and below. On 1280 x 800 a text of 100 x 15
    // gives a box from (1136, 753) to (1264, 784), and the next one ends at 745. max has to be
    // declared first, as min is computed from it.
    ImVec2 max(io.DisplaySize.x - 16, y), min(max.x - sz.x - 28, y - sz.y - 16);
    // Later shapes cover earlier ones: shadow, fill, edge, the coloured strip, then the text.
    dl->AddRectFilled({min.x + 2, min.y + 3}, {max.x + 2, max.y + 3}, toolkit::theme().shadow, 6);
    dl->AddRectFilled(min, max, ts.fill, 6);
    dl->AddRect(min, max, ts.edge, 6);
    dl->AddRectFilled(min, {min.x + 4, max.y}, ts.ink, 6, ImDrawFlags_RoundCornersLeft);
    dl->AddText({min.x + 16, min.y + 8}, toolkit::theme().text, t.text.c_str());
    y = min.y - 8;
  }
}

}  // namespace

// Reads the options, opens the backend and runs the four windows in one loop. Returns 2 for a bad
// command line, before any window is opened, 1 when a frame could not be saved and 0 otherwise.
int main(int argc, char** argv) {
  std::string shot;
  int frames = 4;
  Demo d;
  client::BackendOptions bo;
  bo.width = 1280;
  bo.height = 800;
  bo.title = "Pellix toolkit";
  bo.scale = 1;
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    // An option at the end without its value fails this test and falls through to the usage text.
    if (a == "--screenshot" && i + 1 < argc) {
      shot = argv[++i];
    } else if (a == "--frames" && i + 1 < argc) {
      // atoi gives 0 for text that is no number, which becomes one frame. The count matters only
      // together with --screenshot.
      frames = std::max(1, std::atoi(argv[++i]));
    } else if (a == "--modal") {
      d.show_modal = true;
    } else if (a == "--menu") {
      d.open_menu = true;
    } else if (a == "--scale" && i + 1 < argc) {
      bo.scale = static_cast<float>(std::atof(argv[++i]));
    } else {
      std::fprintf(stderr,
                   "usage: toolkit-demo [--screenshot FILE] [--frames N] [--modal] [--menu] "
                   "[--scale S]\n");
      return 2;
    }
  }
  client::Backend backend(bo);
  const client::Fonts& fonts = backend.fonts();
  toolkit::Services sv;
  sv.faces = {fonts.regular, fonts.bold, fonts.heading, fonts.mono};
  sv.scale = backend.scale();
  sv.share = [](std::string_view) { return true; };
  // Holds a reference to backend, which is declared earlier than the widgets and so is destroyed
  // after them.
  sv.texture_id = [&backend](const Texture2D& t, uint64_t pixels) {
    return backend.fresh_texture(t, pixels);
  };
  // One for each window, so what a page leaves behind, such as its toasts, is collected from each
  // of them below.
  ImGuiUi widgets(sv), messenger(sv), sheet(sv), canvas(sv);
  std::vector<toolkit::Toast> toasts = {{"Hello, world.", Tone::ok},
                                        {"Not sent: the station refused it", Tone::error}};
  float k = backend.scale();
  // Without a screenshot the loop runs until the window is closed; with one it runs a fixed number
  // of frames and does not look at should_close().
  for (int frame = 0; shot.empty() ? !backend.should_close() : frame < frames; ++frame) {
    backend.begin_frame();
    // Positions are for scale 1 and multiplied by k. They tile 1280 x 800 with margins of 12: this
    // window ends at 442, the next column starts at 454 and ends at 1268.
    window(widgets, "Widgets", {12 * k, 12 * k}, {430 * k, 776 * k},
           [&](ImGuiUi& ui, float w, float hh) { widgets_page(ui, d, w, hh); });
    window(messenger, "Messenger", {454 * k, 12 * k}, {814 * k, 440 * k},
           [&](ImGuiUi& ui, float w, float hh) {
             // Just once, on the second frame, so that the menu can be closed again. A screenshot
             // with --menu or --modal therefore needs at least two frames.
             if (d.open_menu && frame == 1) ui.menu_open("line");
             messenger_page(ui, d, w, hh);
             // A modal first shown while other windows are still being made trips an
             // assertion of ImGui 1.86: the demo opens it once they exist.
             if (frame >= 1) modal(ui, d);
           });
    window(sheet, "Station", {454 * k, 464 * k}, {420 * k, 324 * k},
           [&](ImGuiUi& ui, float w, float hh) { sheet_page(ui, d, w, hh); });
    window(canvas, "Drawing", {886 * k, 464 * k}, {382 * k, 324 * k},
           [&](ImGuiUi& ui, float w, float hh) { canvas_page(ui, d, w, hh); });
    double rate = 0;
    // Gathers the toasts of all windows into one list, of which the newest four are kept, and
    // takes the highest redraw rate so that the most demanding window sets the pace.
    for (ImGuiUi* ui : {&widgets, &messenger, &sheet, &canvas}) {
      for (auto& t : ui->take_toasts()) toasts.push_back(t);
      rate = std::max(rate, ui->redraw_rate());
    }
    while (toasts.size() > 4) toasts.erase(toasts.begin());
    draw_toasts(toasts);
    // The path is passed on the final frame alone, when the layout has had the earlier frames to
    // settle.
    bool last = !shot.empty() && frame + 1 == frames;
    if (!backend.end_frame(last ? shot : std::string()).saved) {
      std::fprintf(stderr, "toolkit-demo: could not save %s\n", shot.c_str());
      return 1;
    }
    // A rate of 20 waits 0.05 s; with nothing asking for redraws the wait is a second. Screenshot
    // runs do not wait.
    if (shot.empty()) backend.wait(rate > 0 ? 1.0 / rate : 1.0);
  }
  return 0;
}
