// Whole-file reads and writes that never leave a half-written file behind.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "pellix/done.h"

namespace pellix::client {

// Writes `text` to a temporary file beside `path`, flushes it to the disk and renames it
// over `path`, so a reader sees the old file or the new one, never a part. The temporary
// file is always made new, so nothing planted under its name is written through; `mode`
// is its permission bits (less the umask), whatever the file it replaces had.
Done write_atomically(const std::filesystem::path& path, std::string_view text,
                      unsigned mode = 0644);

// The file's bytes, or none when it cannot be read, is not a regular file (links are not
// followed; a FIFO or device never blocks the read) or is larger than max_bytes; then
// `why` (when given) says which.
std::optional<std::string> read_file(const std::filesystem::path& path, size_t max_bytes,
                                     std::string* why = nullptr);

}  // namespace pellix::client
