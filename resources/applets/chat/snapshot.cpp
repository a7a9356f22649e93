#include "snapshot.h"

#include <algorithm>
#include <span>

namespace pellix::chat {

using lines::Line;

struct Snapshot::Link {
  std::vector<Line>& list;
  lines::Changes& changes;
  bool by_id;  // sorted by unique ids; else only appended to and cut, never reordered
};

namespace {

using Link = Snapshot::Link;

// The same line of a link whose lines never change in place.
bool same(const Line& a, const Line& b) {
  return a.id == b.id && a.from == b.from && a.text == b.text && a.channel == b.channel;
}

// The link's lines for the threads, each with where it lies among the old ones (-1: a line
// that came since, or one changed in place, to be copied from the store).
struct Plan {
  std::vector<const Line*> lines;
  std::vector<ptrdiff_t> from;
};

Plan plan(const Link& link, std::span<const Line> old, const Snapshot::Keep& keep) {
  Plan p;
  p.lines.reserve(link.list.size());
  p.from.reserve(link.list.size());
  size_t i = 0;
  bool fresh = false;  // past the old lines: the rest came since
  for (const Line& line : link.list) {
    if (!keep(line)) continue;
    ptrdiff_t at = -1;
    if (link.by_id) {
      while (i < old.size() && old[i].id < line.id) ++i;
      if (i < old.size() && old[i].id == line.id) {
        if (!link.changes.ids.count(line.id)) at = static_cast<ptrdiff_t>(i);
        ++i;
      }
    } else if (!fresh) {
      size_t k = i;
      while (k < old.size() && !same(old[k], line)) ++k;
      if (k < old.size()) {
        at = static_cast<ptrdiff_t>(k);
        i = k + 1;
      } else {
        fresh = true;
      }
    }
    p.lines.push_back(&line);
    p.from.push_back(at);
  }
  return p;
}

// The planned lines appended to `out`, moved from `old` where they lie there.
void build(const Plan& p, std::span<Line> old, std::vector<Line>& out) {
  for (size_t j = 0; j < p.lines.size(); ++j) {
    if (p.from[j] >= 0)
      out.push_back(std::move(old[static_cast<size_t>(p.from[j])]));
    else
      out.push_back(*p.lines[j]);
  }
}

// The planned lines in place of the last segment of `held`, which starts at `begin`: kept
// lines close up up to the first line to copy, and from there on lines are copied (new
// lines usually come only at the end).
void build_in_place(const Plan& p, std::vector<Line>& held, size_t begin) {
  size_t w = begin, j = 0;
  for (; j < p.lines.size(); ++j) {
    if (p.from[j] < 0) break;
    size_t r = begin + static_cast<size_t>(p.from[j]);
    if (r != w) held[w] = std::move(held[r]);
    ++w;
  }
  held.erase(held.begin() + static_cast<ptrdiff_t>(w), held.end());
  for (; j < p.lines.size(); ++j) held.push_back(*p.lines[j]);
}

}  // namespace

std::shared_ptr<const std::vector<Line>> Snapshot::take(lines::Store& s, const Keep& keep,
                                                        uint64_t keep_rev) {
  Links links = {Link{s.air, s.air_changes, true}, Link{s.inet, s.inet_changes, false},
                 Link{s.seat, s.seat_changes, false}, Link{s.mc, s.mc_changes, true}};
  if (!lines_ || lines_.use_count() > 1) {
    make_anew(links, keep, keep_rev);  // someone still reads the last lines
    return lines_;
  }
  Changed changed = changed_links(links, keep_rev);
  size_t count = static_cast<size_t>(std::count(changed.begin(), changed.end(), true));
  // The usual case: one link changed, and it lies last.
  if (count == 1 && changed[order_.back()])
    remake_last(links, keep, keep_rev);
  else if (count > 0)
    remake_changed(links, changed, keep, keep_rev);
  return lines_;
}

Snapshot::Changed Snapshot::changed_links(const Links& links, uint64_t keep_rev) const {
  Changed changed{};
  for (size_t k = 0; k < links.size(); ++k)
    changed[k] = segs_[k].ver != links[k].changes.ver || segs_[k].keep_rev != keep_rev ||
                 links[k].changes.all;
  return changed;
}

std::span<Line> Snapshot::reusable(const Links& links, size_t k, uint64_t keep_rev) {
  if (segs_[k].keep_rev != keep_rev || links[k].changes.all) return {};
  return std::span<Line>(lines_->data() + segs_[k].begin, segs_[k].size);
}

void Snapshot::taken(Links& links, size_t k, size_t begin, size_t size, uint64_t keep_rev) {
  segs_[k] = {begin, size, links[k].changes.ver, keep_rev};
  links[k].changes.all = false;
  links[k].changes.ids.clear();
}

void Snapshot::make_anew(Links& links, const Keep& keep, uint64_t keep_rev) {
  auto fresh = std::make_shared<std::vector<Line>>();
  for (size_t k = 0; k < links.size(); ++k) {
    size_t begin = fresh->size();
    build(plan(links[k], {}, keep), {}, *fresh);
    taken(links, k, begin, fresh->size() - begin, keep_rev);
    order_[k] = k;
  }
  lines_ = std::move(fresh);
}

// The last link's kept lines close up where they are and new ones go after them.
void Snapshot::remake_last(Links& links, const Keep& keep, uint64_t keep_rev) {
  size_t last = order_.back();
  size_t begin = segs_[last].begin;
  build_in_place(plan(links[last], reusable(links, last, keep_rev), keep), *lines_, begin);
  taken(links, last, begin, lines_->size() - begin, keep_rev);
}

// The links that changed are made in the scratch buffer from their old lines, the others
// close up, and the changed ones go after them: a link that changes often so comes to lie
// last.
void Snapshot::remake_changed(Links& links, const Changed& changed, const Keep& keep,
                              uint64_t keep_rev) {
  struct Part {
    size_t link, begin, size;
  };
  std::vector<Part> parts;
  scratch_.clear();
  for (size_t k : order_) {
    if (!changed[k]) continue;
    size_t begin = scratch_.size();
    std::span<Line> old = reusable(links, k, keep_rev);
    build(plan(links[k], old, keep), old, scratch_);
    parts.push_back({k, begin, scratch_.size() - begin});
  }
  std::array<size_t, 4> order{};
  size_t placed = 0;
  std::vector<Line>& held = *lines_;
  held.erase(held.begin() + static_cast<ptrdiff_t>(close_up(changed, order, placed)), held.end());
  for (const Part& p : parts) {
    auto from = scratch_.begin() + static_cast<ptrdiff_t>(p.begin);
    taken(links, p.link, held.size(), p.size, keep_rev);
    held.insert(held.end(), std::make_move_iterator(from),
                std::make_move_iterator(from + static_cast<ptrdiff_t>(p.size)));
    order[placed++] = p.link;
  }
  scratch_.clear();
  order_ = order;
}

size_t Snapshot::close_up(const Changed& changed, std::array<size_t, 4>& order, size_t& placed) {
  std::vector<Line>& held = *lines_;
  size_t w = 0;
  for (size_t k : order_) {
    if (changed[k]) continue;
    Segment& seg = segs_[k];
    if (seg.begin != w)
      std::move(held.begin() + static_cast<ptrdiff_t>(seg.begin),
                held.begin() + static_cast<ptrdiff_t>(seg.begin + seg.size),
                held.begin() + static_cast<ptrdiff_t>(w));
    seg.begin = w;
    w += seg.size;
    order[placed++] = k;
  }
  return w;
}

}  // namespace pellix::chat
