// The rows the toolkit's sheet, chat list and line log show: plain records an applet fills.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "pellix/tone.h"

namespace pellix {

struct SheetColumn {
  std::string title = {};
  float width = 0;      // 0: shares what is left
  bool narrow = false;  // as narrow as its widest cell
  Align align = Align::left;
};

// A mark drawn on a row: { label, tone, tip }.
struct RowMark {
  std::string label = {};
  Tone tone = Tone::normal;
  std::string tip = {};
};

// A row of the chat list widget.
struct ChatRow {
  std::string key = {};  // 1 to 127 bytes of valid UTF-8, no control characters
  std::string icon = {};
  std::string title = {};
  std::string preview = {};
  std::optional<int64_t> time_ms = {};
  int unread = 0;
  bool dim = false;
  std::string reason = {};
  std::string section = {};  // starts a run of rows under this heading
  bool muted = false;
  std::optional<RowMark> mark = {};
};

// A row of the line log widget.
struct LogRow {
  std::string key = {};
  int64_t time_ms = 0;
  std::string who = {};
  std::optional<std::string> to = {};
  std::string text = {};
  bool mine = false;
  bool to_me = false;
  bool known = false;
  bool dim = false;
  std::optional<RowMark> mark = {};
  std::string tip = {};
  bool star = false;
  std::string button = {};  // a button on the row, "" none
};

}  // namespace pellix
