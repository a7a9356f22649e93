// The seven pages. Each draws into its area and gives the height it used (its last line
// plus one gap), so the window can scroll it on the next frame.
#pragma once

#include <optional>
#include <string>

#include "core.h"
#include "pellix/ui.h"
#include "settings_preview.h"

namespace pellix::meshcore {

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

// An import on its way to the radio: one step at a time, each waiting for the radio.
struct ImportRun {
  std::string file;
  std::vector<Step> steps;
  std::vector<std::string> results;  // per step: "" not yet, "done", or why not
  size_t next = 0;                   // the step on its way
  bool stopped = false;
  int serial = 0;  // answers of an earlier run find a later one and leave it alone
};

// What the settings file section of the Actions page keeps between frames.
struct SettingsPage {
  std::string export_name = "meshcore-settings.json";
  std::vector<std::string> files;  // the Manager's own files
  double listed = -1000;
  std::string pick;     // the file chosen to import
  std::string problem;  // why the last export or import went no further
  bool asking = false;  // the channel keys are being read
  struct Shown {        // the preview of an import, until applied or cancelled
    std::string file;
    Preview preview;
    std::vector<std::string> refused;
  };
  std::optional<Shown> shown;
  float shown_h = 0;  // the preview's height on the frame before
  std::optional<ImportRun> run;
  int runs = 0;
};

float connection_page(Core& core, ConnectionPage& page, pellix::Rect area);
float radio_page(Core& core, pellix::Rect area);
float identity_page(Core& core, pellix::Rect area);
void channels_page(Core& core, TableLayout& layout, pellix::Rect area);
void contacts_page(Core& core, TableLayout& layout, pellix::Rect area);
float statistics_page(Core& core, pellix::Rect area);
float actions_page(Core& core, SettingsPage& settings, pellix::Rect area);
// The Actions page's section on the settings file, and the preview of an import over the
// window (w by h) while one is shown.
void settings_section(Core& core, SettingsPage& page, pellix::Column& c);
void settings_preview(Core& core, SettingsPage& page, float w, float h);

}  // namespace pellix::meshcore
