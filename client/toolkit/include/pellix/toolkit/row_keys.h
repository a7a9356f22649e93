// Which row keys the chat list takes.
#pragma once

#include <string_view>

namespace pellix::toolkit {

// 1 to 127 bytes of valid UTF-8 without control characters.
bool valid_row_key(std::string_view key);

}  // namespace pellix::toolkit
