// Feeds any bytes to unpack: the first byte picks a schema, the rest are the record. What
// unpack takes must pack back to the very same bytes.
#include <cstdint>
#include <cstdlib>

#include "pellix/bits.h"

namespace bits = pellix::bits;

namespace {

// Builds schemas that together use nested lists, lists of structs, choices, characters and
// varints, plus extremes: a 63-bit integer, the whole int64 range and a list of size 0.
std::vector<std::shared_ptr<const bits::Schema>> make_schemas() {
  auto weapon = bits::choice("weapon", {"shell", "heavy", "dirt"});
  auto score = bits::schema({bits::chars("call", 12, bits::CALLSIGN), bits::range("points", 0, 9)});
  auto tank = bits::schema({bits::range("player", 1, 16), bits::range("x", 0, 639),
                            bits::range("hp", 0, 100), bits::range("heavy", 0, 3),
                            bits::range("dirt", 0, 3), bits::bool_("alive")});
  auto hole = bits::schema({bits::range("x", 0, 639), bits::range("y", -16, 415), weapon});
  return {
      bits::schema({bits::list("path", 12, bits::range(1, 32))}),
      bits::schema({bits::choice("host_plays", {"black", "white"})}),
      bits::schema({bits::list("moves", 1000, bits::list(12, bits::range(1, 32)))}),
      bits::schema({bits::range("angle", 0, 180), bits::range("power", 0, 100), weapon}),
      bits::schema({bits::uint("seed", 16), bits::range("rounds", 1, 9), bits::range("round", 0, 9),
                    bits::bool_("started"), bits::bool_("over"), bits::varint("shots"),
                    bits::range("turn", 1, 8), bits::list("scores", 16, bits::struct_(score)),
                    bits::list("tanks", 8, bits::struct_(tank)),
                    bits::list("holes", 2000, bits::struct_(hole))}),
      bits::schema({bits::uint("u63", 63), bits::range("wide", INT64_MIN, INT64_MAX),
                    bits::varint("n"), bits::chars("one", 3, "x"),
                    bits::list("none", 0, bits::bool_())}),
  };
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // Built on the first call and reused, so later inputs do not pay for it.
  static const auto schemas = make_schemas();
  if (size == 0) return 0;
  // A first byte of 8 picks 8 % 6 = 2, the nested moves list. Adding a schema changes the divisor,
  // and with it what saved inputs exercise.
  const auto& s = *schemas[data[0] % schemas.size()];
  std::string_view in(reinterpret_cast<const char*>(data + 1), size - 1);
  auto u = s.unpack(in);
  // Refusing the bytes is a valid outcome; only accepted ones are held to the round trip.
  if (!u) return 0;
  auto p = s.pack(u.record);
  // Comparing bytes, not records, demands a single encoding for each record: if unpack took two
  // spellings of one value, pack could return only one of them and the other would abort here.
  if (!p || p.bytes != in) std::abort();
  return 0;
}
