// The seven pages. Each draws into its area and gives the height it used (its last line
// plus one gap), so the window can scroll it on the next frame.
#pragma once

#include <optional>
#include <string>

#include "core.h"
#include "pellix/ui.h"

namespace meshcore {

// What the Connection page keeps between frames.
struct ConnectionPage {
  int kind = 0;  // 1 USB cable, 2 Bluetooth; 0 until the first status
  Source ports;
  Source boards;
  bool scanning = false;
  std::optional<std::string> pick;
  std::string pin;
  bool setting = false;  // a set_meshcore is on its way
};

// The height the controls over a table took on the frame before.
struct TableLayout {
  std::optional<float> above;
};

float connection_page(Core& core, ConnectionPage& page, pellix::Rect area);
float radio_page(Core& core, pellix::Rect area);
float identity_page(Core& core, pellix::Rect area);
void channels_page(Core& core, TableLayout& layout, pellix::Rect area);
void contacts_page(Core& core, TableLayout& layout, pellix::Rect area);
float statistics_page(Core& core, pellix::Rect area);
float actions_page(Core& core, pellix::Rect area);

}  // namespace meshcore
