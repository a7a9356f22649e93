// The client's own settings: one JSON record in the data folder, written atomically.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "pellix/done.h"
#include "pellix/value.h"

namespace pellix::client {

class Settings {
 public:
  // Reads the file; a missing or unreadable one starts empty (problem() says why), and an
  // unreadable one is moved aside as settings.json.bad.
  explicit Settings(std::filesystem::path path);

  // The record of one part ("permissions", "windows", ...), made when missing.
  Value& part(std::string_view name);
  const Value& part(std::string_view name) const;
  Done save();
  const std::string& problem() const { return problem_; }
  static constexpr size_t kMaxBytes = 4 << 20;

 private:
  std::filesystem::path path_;
  Value data_ = Value::object();
  std::string problem_;
};

// What an `asks` entry stands for, as the operator is asked about it.
struct AskInfo {
  std::string_view entry;
  std::string_view what;  // "Keep running while its window is closed"
  std::string_view why;   // a sentence on what granting allows
};
// None for an entry the client does not know.
const AskInfo* ask_info(std::string_view entry);

// The operator's answers to applets' `asks` entries, kept in the settings.
class Permissions {
 public:
  explicit Permissions(Settings& settings) : settings_(settings) {}

  // The answer given, or none while the operator was not asked yet.
  std::optional<bool> answer(std::string_view applet, std::string_view entry) const;
  void set(std::string_view applet, std::string_view entry, bool granted);
  // The entries of `asks` not answered yet (unknown entries are never asked).
  std::vector<std::string> unanswered(std::string_view applet,
                                      const std::vector<std::string>& asks) const;

 private:
  Settings& settings_;
};

}  // namespace pellix::client
