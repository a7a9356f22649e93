// What the station and the client's link both check about the radio's tests.
#pragma once

#include <string>
#include <vector>

#include "pellix/value.h"

namespace pellix::station {

// The self test's reference tone: every other tone is judged against it.
inline constexpr double kReferenceHz = 1000;

// Where CAT profile reports go: the project's Pellix mailbox and its email address.
inline constexpr const char* kProjectMailbox = "RIG1DESK";
inline constexpr const char* kProjectAddress = "rig-reports@pellix.example";

// The operator's readings, one per tone in order (a text, empty for a tone not read): why
// they cannot be judged, or "" when they can.
std::string readings_refusal(const Value& readings, const std::vector<double>& tones_hz);

}  // namespace pellix::station
