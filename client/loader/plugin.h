// One applet plugin: a shared library with the entry point pellix_applet_entry.
//
// The library is loaded from a private copy, so the build may replace the file while the
// client runs, and a changed file always loads as new code.
#pragma once

#include <exception>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "pellix/applet.h"

namespace pellix::client {

// An applet folder found under resources/applets/: NAME/NAME.so.
struct AppletFolder {
  std::string name;
  std::filesystem::path library;  // empty when the folder has none
};

// What a caught exception says, for the report of a plugin's call that threw.
std::string what_of(std::exception_ptr e);

// Every folder under `root`, sorted by name.
std::vector<AppletFolder> find_applets(const std::filesystem::path& root);

// Where the file stands: changes when the build writes it again.
struct FileStamp {
  std::filesystem::file_time_type time{};
  uintmax_t size = 0;
  bool operator==(const FileStamp&) const = default;
};
std::optional<FileStamp> stamp_of(const std::filesystem::path& file);

class Plugin {
 public:
  ~Plugin();
  Plugin(const Plugin&) = delete;
  Plugin& operator=(const Plugin&) = delete;

  // Loads the library and checks its entry point and ABI; none with `error` set when the
  // file is missing, does not load, lacks the entry point, is of another ABI or its info()
  // throws.
  static std::unique_ptr<Plugin> open(const std::filesystem::path& library,
                                      const std::filesystem::path& scratch, std::string& error);

  const PluginEntry& entry() const { return *entry_; }
  const AppletInfo& info() const { return info_; }
  std::string rules_version() const;
  const FileStamp& stamp() const { return stamp_; }

 private:
  Plugin() = default;
  void* handle_ = nullptr;
  const PluginEntry* entry_ = nullptr;
  AppletInfo info_;
  FileStamp stamp_;
};

}  // namespace pellix::client
