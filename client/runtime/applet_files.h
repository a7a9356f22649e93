// An applet's own file store: plain names in its own folder of the data directory.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "pellix/runtime.h"

namespace pellix::client {

// Why a file name is refused, or none when it is a plain name inside the folder.
std::optional<std::string> refuse_file_name(std::string_view name);

class AppletFiles : public Files {
 public:
  explicit AppletFiles(std::filesystem::path folder) : folder_(std::move(folder)) {}

  FileResult write(std::string_view name, std::string_view text) override;
  FileResult write_private(std::string_view name, std::string_view text) override;
  FileResult read(std::string_view name) override;
  std::vector<std::string> list() override;

  static constexpr size_t kMaxFile = 1 << 20;     // one file
  static constexpr size_t kMaxFolder = 16 << 20;  // all of an applet's files
  static constexpr size_t kMaxName = 128;

 private:
  FileResult write_mode(std::string_view name, std::string_view text, unsigned mode);
  size_t folder_bytes_except(const std::filesystem::path& skip) const;
  std::filesystem::path folder_;
};

}  // namespace pellix::client
