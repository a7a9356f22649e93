/*
 * Draws the whole window each frame: upkeep, the tab strip, then either a notice alone or the page
 * with any notice under it, and last the settings preview and the pending question. Most pages
 * report the height they used, which sizes their scroll area one frame later. A page that needs
 * consent leaves a question in the core, and draw_confirm shows it and runs its action.
 */
#include "applet.h"

#include <algorithm>

#include "parts_view.h"

namespace pellix::meshcore {

using pellix::Rect;
using pellix::Value;

pellix::AppletInfo info() {
  pellix::AppletInfo i;
  i.name = "meshcore";
  i.title = "MeshCore Manager";
  i.icon =
      "v1 #24506a #000 #80d0ff #fff B01 L23GIkEoiImGI,GIWWoi,kEWWIm C3GI5 C3kE5 C3oi5 C3Im5 C3WW6";
  i.menu = "Radio";
  i.width = 780;
  i.height = 600;
  return i;
}

// A missing, non-integer or out of range tab leaves the present one alone. Since opened comes
// through here too, opening without a tab does not change the page.
void Manager::load(const Value& saved) {
  auto tab = pellix::as_integer(pellix::field(saved, "tab"));
  if (tab && *tab >= 1 && *tab <= kTabs) tab_ = static_cast<int>(*tab);
}

Value Manager::save() { return Value{{"tab", tab_}}; }

void Manager::draw(float w, float h) {
  pellix::Ui& ui = host_.ui;
  core_.upkeep(tab_);
  // Asked for before the size check, so it also holds while the window is too small to draw in.
  ui.redraw(2);
  if (pellix::too_small(ui, w, h)) return;

  float g = ui.gap(), ch = ui.control_height();
  float refresh_w = button_width(ui, "Refresh") + ch;
  int index = tab_ - 1;
  // Three gaps: the left edge, before the button and the right edge. With w 780, a gap of 8 and a
  // button of 100, the tabs get 656.
  Rect tabs{g, g, std::max(0.0f, w - 3 * g - refresh_w), ch};
  if (ui.tabs(tabs, tab_names(), index, {.key = "tabs"}) && index >= 0 && index < kTabs)
    tab_ = index + 1;
  if (ui.button({w - g - refresh_w, g, refresh_w, ch}, "Refresh", {.icon = "refresh"}))
    core_.refresh();

  float y = tabs.bottom() + g;
  bool link_up = false;
  try {
    link_up = host_.link.connected();
  } catch (const std::exception&) {
    // Before the station's state is known the link cannot say: it counts as down.
  }
  auto notice = page_notice(link_up, core_.status(), core_.status_error(), tab_);
  auto shown = notice ? notice : away_notice(core_.status(), tab_);
  bool error = notice && notice->tone == pellix::Tone::error;
  // connection_page dereferences the status, so this test has to pass before draw_page is called.
  bool drawn = tab_ == kConnection ? core_.status() != nullptr : core_.has_data();
  if (!drawn || error) {
    if (shown) ui.notice({g, y, w - 2 * g, 0}, shown->tone, shown->title, shown->body);
  } else {
    // Under the page, so a notice coming or going never moves a control the operator is
    // about to press; the page gives up the height the notice took on the last frame.
    float below = shown ? notice_h_ + g : 0;
    draw_page({g, y, w - 2 * g, std::max(0.0f, h - y - g - below)});
    if (shown) {
      notice_h_ =
          ui.notice({g, h - g - notice_h_, w - 2 * g, 0}, shown->tone, shown->title, shown->body);
    }
  }
  // A notice's height is known only after it is drawn, so its first frame places it with 0 and the
  // next one corrects that.
  if (!shown) notice_h_ = 0;
  settings_preview(core_, settings_, w, h);
  draw_confirm();
}

void Manager::draw_page(Rect area) {
  pellix::Ui& ui = host_.ui;
  if (tab_ == kChannels) return channels_page(core_, channels_, area);
  if (tab_ == kContacts) return contacts_page(core_, contacts_, area);
  // Slots are indexed by the tab number from 1, so slot 0 goes unused. The old height sizes the
  // scroll before the callback writes the new one; a page drawn for the first time has 0 and gets
  // the area's height.
  float& used = used_[tab_];
  ui.scroll(
      area, std::max(area.h, used),
      [&](Rect r) {
        switch (tab_) {
          case kConnection:
            used = connection_page(core_, connection_, r);
            break;
          case kRadio:
            used = radio_page(core_, r);
            break;
          case kIdentity:
            used = identity_page(core_, r);
            break;
          case kStatistics:
            used = statistics_page(core_, r);
            break;
          case kActions:
            used = actions_page(core_, settings_, r);
            break;
        }
      },
      tab_names()[tab_ - 1]);
}

void Manager::draw_confirm() {
  auto& pending = core_.confirm();
  if (!pending) return;
  pellix::Ui& ui = host_.ui;
  // A copy, because the question is cleared before its action runs. In that order an action may
  // ask a new question without having it wiped afterwards.
  Confirm c = *pending;
  float g = ui.gap(), ch = ui.control_height(), w = 460;
  float h = ui.wrapped_height(c.body, w - 2 * g) + 2 * ch + 6 * g;
  bool yes = false, no = false;
  bool open = ui.modal(c.title, w, h, [&](Rect body) {
    float text_h = ui.wrapped_height(c.body, body.w);
    ui.text({0, 0, body.w, text_h}, c.body);
    float yes_w = button_width(ui, c.yes), no_w = button_width(ui, "Cancel");
    float top = std::max(text_h + g, body.h - ch);
    Rect cancel{body.w - no_w, top, no_w, ch};
    Rect accept{cancel.x - g - yes_w, top, yes_w, ch};
    yes = ui.button(accept, c.yes);
    no = ui.button(cancel, "Cancel");
  });
  // A dialog that was closed without either button falls through and counts as cancelled.
  if (open && !yes && !no) return;
  pending.reset();
  if (yes && c.action) c.action();
}

}  // namespace pellix::meshcore
