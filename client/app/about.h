// The About place's words: this program's version, the station's, and what the operator
// can do about a newer Pellix. Pure: the release record comes in as the station sent it.
#pragma once

#include <string>
#include <vector>

#include "pellix/value.h"

namespace pellix::client {

struct AboutLine {
  std::string text;
  std::string tone;  // "normal", "muted", "ok", "warn", "error"
};

// `release` is the answer to get_release_status (null before it came); `error` why it did
// not come, "" for none.
std::vector<AboutLine> about_lines(const std::string& program_version, const Value& release,
                                   const std::string& error);

}  // namespace pellix::client
