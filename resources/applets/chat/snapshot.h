// The lines handed to the thread rules on each rebuild. Copying every held line each time
// would cost more than making the threads, so the snapshot keeps the lines it made last
// time and copies only what changed since: a link that did not change keeps its lines, and
// within a link that did, unchanged lines are moved over.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "lines.h"

namespace pellix::chat {

class Snapshot {
 public:
  // Which lines go to the threads; `rev` changes whenever the answer may change.
  using Keep = std::function<bool(const lines::Line&)>;

  // Every line of the store that `keep` takes, each link's lines together in the store's
  // order (the links' own order does not matter to the threads). Lines of the last
  // snapshot are reused only when nothing else holds them any more: drop the threads made
  // from it first.
  std::shared_ptr<const std::vector<lines::Line>> take(lines::Store& s, const Keep& keep,
                                                       uint64_t keep_rev);

 private:
  struct Segment {
    size_t begin = 0, size = 0;
    uint64_t ver = 0;
    uint64_t keep_rev = 0;
  };
  std::shared_ptr<std::vector<lines::Line>> lines_;
  std::array<Segment, 4> segs_;
  std::array<size_t, 4> order_ = {0, 1, 2, 3};  // the links' segments in the order they lie
  std::vector<lines::Line> scratch_;
};

}  // namespace pellix::chat
