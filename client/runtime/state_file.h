// An applet's persisted state: one JSON file per applet in the data folder.
#pragma once

#include <filesystem>
#include <string>

#include "pellix/done.h"
#include "pellix/value.h"

namespace pellix::client {

struct LoadedState {
  Value value;          // the saved record, else the defaults
  bool saved = false;   // the value came from the file
  std::string problem;  // why the file was not taken ("" when it was, or there was none)
};

class StateFile {
 public:
  explicit StateFile(std::filesystem::path path) : path_(std::move(path)) {}

  // The saved record when the file holds one written with the same version; the defaults
  // when the file is missing, empty, truncated, not ours or of another version. Top-level
  // fields of the defaults missing from the saved record are filled in. A file that could
  // not be read is kept beside as NAME.json.bad for the operator.
  LoadedState load(const Value& defaults, int version) const;
  // Replaces the file atomically.
  Done save(const Value& state, int version) const;

  const std::filesystem::path& path() const { return path_; }
  static constexpr size_t kMaxBytes = 16 << 20;

 private:
  std::filesystem::path path_;
};

}  // namespace pellix::client
