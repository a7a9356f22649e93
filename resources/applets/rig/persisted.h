// What Rig control keeps between runs: the last frequency used in each band and the
// position in the step list. Read field by field: anything of the wrong kind or out of
// range takes its default.
#pragma once

#include <cstdint>
#include <map>
#include <string>

#include "pellix/value.h"

namespace pellix::rig {

inline constexpr int kStateVersion = 1;
inline constexpr int64_t kDefaultStep = 4;

struct Persisted {
  std::map<std::string, double> last;  // band name -> Hz
  int64_t step = kDefaultStep;         // from 1; clamped to the list in use when drawn
};

pellix::Value persisted_defaults();
// Reads the record and puts the checked values back into it, so a save writes them clean.
Persisted take_persisted(pellix::Value& record);
// The record as it should be saved.
void put_persisted(pellix::Value& record, const Persisted& kept);

}  // namespace pellix::rig
