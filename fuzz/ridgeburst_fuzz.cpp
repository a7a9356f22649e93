// Feeds any bytes to Ridgeburst's schemas: the first byte picks Setup, Move or Match, the
// rest are the record. A match that unpacks must rebuild into a world that every rule
// bears: its ground, its checks, a shot and a departure.
#include <cstdint>
#include <cstdlib>

#include "wire.h"

using namespace pellix::ridgeburst;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const wire::SchemaPtr* schemas[] = {&wire::Setup(), &wire::Move(), &wire::Match()};
  const auto& schema = *schemas[data[0] % 3];
  std::string_view in(reinterpret_cast<const char*>(data + 1), size - 1);
  auto u = schema->unpack(in);
  if (!u) return 0;
  if (schema == wire::Match()) {
    auto w = wire::from_record(u.record);
    if (!w) std::abort();
    (void)ground(*w);
    (void)check_state(*w);
    if (w->turn >= 1 && w->turn <= static_cast<int>(w->tanks.size())) {
      (void)shoot(*w, w->turn, {45, 60, Weapon::heavy});
      (void)leave(*w, w->tanks[w->turn - 1].call);
    }
    (void)next_round(*w, {"A", "B"});
  } else if (schema == wire::Move()) {
    if (wire::shot_of(u.record).has_value() == wire::is_start(u.record)) std::abort();
  } else if (!wire::setup_of(u.record)) {
    std::abort();
  }
  return 0;
}
