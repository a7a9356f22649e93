/*
 * Checks the saved band frequencies and step on loading, and writes them out with frequencies as
 * whole hertz. Loading ends in the same function that prepares a save; it replaces the whole band
 * map, so a rejected entry disappears, while other keys in the record stay.
 */
#include "persisted.h"

#include <cmath>

namespace pellix::rig {

using pellix::Value;

namespace {

// A dial frequency as the panel writes it: above 0 and below 300 GHz.
bool dial_value(const Value& v) {
  if (!v.is_number()) return false;
  double hz = v.get<double>();
  return std::isfinite(hz) && hz > 0 && hz < 3e11;
}

}  // namespace

Value persisted_defaults() { return Value{{"last", Value::object()}, {"step", kDefaultStep}}; }

Persisted take_persisted(Value& record) {
  Persisted kept;
  const Value& last = pellix::field(record, "last");
  if (last.is_object()) {
    for (const auto& [band, hz] : last.items())
      if (dial_value(hz)) kept.last[band] = hz.get<double>();
  }
  auto step = pellix::as_integer(pellix::field(record, "step"));
  kept.step = step && *step >= 1 ? *step : kDefaultStep;
  // Must come after the reads above: last may refer into the record, and put_persisted needs an
  // object to set its keys in.
  if (!record.is_object()) record = Value::object();
  put_persisted(record, kept);
  return kept;
}

void put_persisted(Value& record, const Persisted& kept) {
  Value last = Value::object();
  for (const auto& [band, hz] : kept.last) last[band] = static_cast<int64_t>(std::llround(hz));
  record["last"] = last;
  record["step"] = kept.step;
}

}  // namespace pellix::rig
