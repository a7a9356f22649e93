// The Messenger page's own sample data: conversations and lines made up in the page, so
// the chat list and the line log can be tried without a station.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "pellix/ui.h"

namespace pellix::toolbox {

// Placeholder callsigns: the station heard and the operator's own.
inline constexpr const char* kThem = "N0CALL";
inline constexpr const char* kMe = "N1CALL";

std::vector<pellix::ChatRow> sample_conversations(int64_t now_ms);
// 24 lines two hours apart, the last at now_ms.
std::vector<pellix::LogRow> sample_lines(int64_t now_ms);

// "{who}: {text}" of the line with this key; "" when there is none.
std::string line_copy_text(const std::vector<pellix::LogRow>& lines, std::string_view key);

}  // namespace pellix::toolbox
