// The client's six sounds, made from nothing but arithmetic (no sound files).
#pragma once

#include <string_view>
#include <vector>

namespace pellix::client {

// "shot", "thud", "explosion", "bell", "chime", "rise": mono samples in -1..1 at
// `sample_rate`; empty for any other name.
std::vector<float> synth(std::string_view name, int sample_rate = 44100);

}  // namespace pellix::client
