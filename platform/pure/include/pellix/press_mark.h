// Set while the toolkit reports an operator's press; the station link accepts commands
// that change the radio only while it is set.
#pragma once

namespace pellix {

struct PressMark {
  bool set = false;
};

}  // namespace pellix
