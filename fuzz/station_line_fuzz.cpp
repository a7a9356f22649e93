// Bytes from a station's TCP stream, as the client's link reads them: cut into bounded
// lines (the first byte says where the stream is split in two reads), each line an answer
// or an event, the state event read into the link's own records. Also each line as a
// seat's command at the daemon.
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "link/json_lines.h"
#include "link/records.h"

using namespace pellix::station;

namespace {

void take(std::string_view line) {
  std::string why;
  if (auto in = read_station_line(line, why)) {
    if (in->kind == Inbound::Kind::answer && in->id <= 0) std::abort();
    if (in->kind == Inbound::Kind::answer && in->error.empty() && !in->result.is_object())
      std::abort();
    if (in->kind == Inbound::Kind::event && in->name == "state") {
      me_from(pellix::field(in->data, "me"));
      radio_from(pellix::field(in->data, "radio"));
      heard_from(pellix::field(in->data, "stations"));
    }
  } else if (why.empty()) {
    std::abort();  // dropped without a reason to log
  }
  auto cmd = read_command_line(line, why);
  if (cmd && cmd->id <= 0) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  std::string_view bytes(reinterpret_cast<const char*>(data) + 1, size - 1);
  size_t cut = bytes.size() * data[0] / 255;
  LineReader reader(1 << 20);  // the link's own bound
  auto dropped = [](const std::string&) {};
  reader.feed(bytes.substr(0, cut), take, dropped);
  reader.feed(bytes.substr(cut), take, dropped);
  return 0;
}
