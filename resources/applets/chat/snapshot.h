// The lines handed to the thread rules on each rebuild. Copying every held line each time
// would cost more than making the threads, so the snapshot keeps the lines it made last
// time and copies only what changed since: a link that did not change keeps its lines, and
// within a link that did, unchanged lines are moved over.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <span>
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

  struct Link;  // one link of the store, its lines and what changed in them (snapshot.cpp)

 private:
  struct Segment {
    size_t begin = 0, size = 0;
    uint64_t ver = 0;
    uint64_t keep_rev = 0;
  };
  using Links = std::array<Link, 4>;
  using Changed = std::array<bool, 4>;

  Changed changed_links(const Links& links, uint64_t keep_rev) const;
  // The old lines of link k that may be reused: none when another filter chose them or the
  // link was read anew whole.
  std::span<lines::Line> reusable(const Links& links, size_t k, uint64_t keep_rev);
  // Link k's lines now lie at [begin, begin + size), made from its changes so far.
  void taken(Links& links, size_t k, size_t begin, size_t size, uint64_t keep_rev);
  void make_anew(Links& links, const Keep& keep, uint64_t keep_rev);
  void remake_last(Links& links, const Keep& keep, uint64_t keep_rev);
  void remake_changed(Links& links, const Changed& changed, const Keep& keep, uint64_t keep_rev);
  // The unchanged links close up at the front; gives where they end.
  size_t close_up(const Changed& changed, std::array<size_t, 4>& order, size_t& placed);

  std::shared_ptr<std::vector<lines::Line>> lines_;
  std::array<Segment, 4> segs_;
  std::array<size_t, 4> order_ = {0, 1, 2, 3};  // the links' segments in the order they lie
  std::vector<lines::Line> scratch_;
};

}  // namespace pellix::chat
