// Any bytes as the client's settings file: the settings must read (or start afresh), take
// an answer, save, and read back with that answer.
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "runtime/settings.h"

namespace fs = std::filesystem;
using pellix::Value;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const fs::path dir = [] {
    fs::path d = fs::temp_directory_path() / ("pellix-fuzz-settings-" + std::to_string(getpid()));
    fs::create_directories(d);
    return d;
  }();
  const fs::path file = dir / "settings.json";
  std::error_code ec;
  for (auto& e : fs::directory_iterator(dir, ec)) fs::remove_all(e.path(), ec);
  std::ofstream(file, std::ios::binary | std::ios::trunc)
      .write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
  {
    pellix::client::Settings settings(file);
    pellix::client::Permissions perms(settings);
    perms.answer("chat", "background");
    perms.unanswered("chat", {"background", "station_chat", "rig_control", "nothing"});
    settings.part("windows")["chat"] = Value{{"x", 1}, {"y", 2}};
    perms.set("chat", "rig_control", true);
    if (!settings.save().ok) return 0;  // too large to keep: nothing more to check
  }
  pellix::client::Settings again(file);
  if (!again.problem().empty()) std::abort();
  pellix::client::Permissions perms(again);
  if (perms.answer("chat", "rig_control") != true) std::abort();
  return 0;
}
