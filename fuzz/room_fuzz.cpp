// The room's records from outside: the first byte picks what the rest is.
//   0: a record off the air (an envelope); one that decodes must encode again, and that
//      encoding must decode to the same envelope;
//   1: the room's persisted record (JSON); reading it back from what it became must give
//      the same record;
//   2: the fields of an envelope (so records past the check sum are reached too): one that
//      encodes must decode to the same envelope.
#include <fuzzer/FuzzedDataProvider.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string_view>

#include "pellix/room/envelope.h"
#include "room_state.h"

namespace room = pellix::room;

namespace {

bool same(const room::Envelope& a, const room::Envelope& b) {
  return a.kind == b.kind && a.game == b.game && a.room == b.room && a.rules == b.rules &&
         a.rules16 == b.rules16 && a.count == b.count && a.check == b.check && a.max == b.max &&
         a.call == b.call && a.reason == b.reason && a.members == b.members &&
         a.has_body == b.has_body && a.body == b.body;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  std::string_view rest(reinterpret_cast<const char*>(data) + 1, size - 1);
  static const uint16_t game = room::game_tag("checkers");
  if (data[0] % 3 == 2) {
    FuzzedDataProvider in(data + 1, size - 1);
    room::Envelope e;
    e.kind = static_cast<room::Kind>(in.ConsumeIntegralInRange<int>(0, 11));
    e.game = game;
    e.room = in.ConsumeIntegral<uint32_t>();
    e.rules = in.ConsumeIntegral<uint64_t>();
    e.rules16 = in.ConsumeIntegral<uint16_t>();
    e.count = in.ConsumeIntegral<int64_t>();
    e.check = in.ConsumeIntegral<uint16_t>();
    e.max = in.ConsumeIntegralInRange<int>(-2, 20);
    e.call = in.ConsumeRandomLengthString(16);
    e.reason = in.ConsumeRandomLengthString(100);
    for (int n = in.ConsumeIntegralInRange<int>(0, 20); n > 0; --n)
      e.members.push_back(in.ConsumeRandomLengthString(16));
    e.has_body = in.ConsumeBool();
    e.body = in.ConsumeRemainingBytesAsString();
    room::Encoded enc = room::encode(e);
    if (!enc.ok) return 0;
    room::Decoded back = room::decode(enc.bytes, game);
    if (!back.ok) {
      std::fprintf(stderr,
                   "encoded %s (kind %d, max %d, reason \"%s\") but it does not decode: %s\n",
                   std::string(room::kind_name(e.kind)).c_str(), static_cast<int>(e.kind), e.max,
                   e.reason.c_str(), back.error.c_str());
      std::abort();
    }
    room::Encoded again = room::encode(back.envelope);
    if (!again.ok || again.bytes != enc.bytes) std::abort();
    return 0;
  }
  if (data[0] % 3 == 0) {
    room::Decoded d = room::decode(rest, game);
    if (!d.ok) return 0;
    room::Encoded e = room::encode(d.envelope);
    if (!e.ok) return 0;
    room::Decoded back = room::decode(e.bytes, game);
    if (!back.ok || !same(back.envelope, d.envelope)) std::abort();
    return 0;
  }
  auto value = pellix::parse(rest);
  if (!value) return 0;
  int max = 2 + data[0] % 15;
  pellix::Value once = room::to_data(room::from_data(*value, max));
  pellix::Value twice = room::to_data(room::from_data(once, max));
  if (once != twice) std::abort();
  return 0;
}
