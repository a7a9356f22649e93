// The client's own contact log: who was worked, when and over which link, one JSON record
// a line in the data folder. Small and append-only; the oldest half goes past a bound.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "pellix/done.h"

namespace pellix::client {

struct Contact {
  std::string call;
  int64_t time_ms = 0;
  std::string link;  // "air", "internet", "meshcore"
};

class ContactLog {
 public:
  explicit ContactLog(std::filesystem::path path, size_t max_bytes = 1 << 20)
      : path_(std::move(path)), max_bytes_(max_bytes) {}

  Done add(const Contact& c);
  // The contacts kept, oldest first; lines that do not read as one are skipped.
  std::vector<Contact> read() const;

 private:
  std::filesystem::path path_;
  size_t max_bytes_;
};

}  // namespace pellix::client
