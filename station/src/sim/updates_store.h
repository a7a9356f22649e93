// What the station's update modules share: their rows and history in SQLite, and the
// schedule of the station's own check.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "station_impl.h"

namespace pellix::station {

inline constexpr int64_t kUpdateCheckEveryMs = 6 * 3600 * 1000;

void install_update_store(SimStation::Impl& s);

// Applet and map pack rows ("applet", "map_pack"), in the order of the list.
std::vector<Value> update_rows(SimStation::Impl& s, const std::string& kind);
std::optional<Value> update_row(SimStation::Impl& s, const std::string& kind,
                                const std::string& id);
// A new row goes at `pos`; an existing one keeps its place.
void put_update_row(SimStation::Impl& s, const Value& row, int64_t pos = 0);

// Rig file rows, keyed by `rig_file`.
std::vector<Value> rig_rows(SimStation::Impl& s);
std::optional<Value> rig_row(SimStation::Impl& s, const std::string& file);
void put_rig_row(SimStation::Impl& s, const Value& row, int64_t pos = 0);

// The row as seats see it: without the simulation's own fields (those named "sim_...").
Value shown_row(const Value& row);

// History entries of "local" (applets, map packs) or "rig"; newest first, at most kept.
void put_history(SimStation::Impl& s, const std::string& source, const Value& entry);
Value history_of(SimStation::Impl& s, const std::string& source);

// rig_updates.cpp
void install_rig_updates(SimStation::Impl& s);
void rig_set_next_check(SimStation::Impl& s, int64_t next_ms);
void rig_scheduled_check(SimStation::Impl& s, int64_t next_ms);

}  // namespace pellix::station
