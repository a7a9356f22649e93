// Any bytes as an applet's state file: load must give the saved record or the defaults,
// and a record it took must save and load back the same.
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "runtime/state_file.h"

namespace fs = std::filesystem;
using pellix::Value;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const fs::path dir = [] {
    fs::path d = fs::temp_directory_path() / ("pellix-fuzz-state-" + std::to_string(getpid()));
    fs::create_directories(d);
    return d;
  }();
  const fs::path file = dir / "applet.json";
  std::ofstream(file, std::ios::binary | std::ios::trunc)
      .write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
  pellix::client::StateFile state(file);
  const Value defaults{{"mode", "plain"}, {"list", Value::array()}};
  auto got = state.load(defaults, 3);
  if (!got.value.is_object()) std::abort();
  if (!got.saved && got.value != defaults) std::abort();
  if (got.saved && state.save(got.value, 3).ok) {
    auto again = state.load(defaults, 3);
    if (!again.saved || again.value != got.value) std::abort();
  }
  std::error_code ec;
  fs::remove(dir / "applet.json.bad", ec);
  return 0;
}
