#include "pellix/toolkit/text_layout.h"

#include <cmath>

namespace pellix::toolkit {

size_t utf8_next(std::string_view s, size_t i) {
  if (i >= s.size()) return s.size();
  auto c = static_cast<unsigned char>(s[i]);
  size_t n = c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : (c >> 3) == 30 ? 4 : 0;
  if (n <= 1 || i + n > s.size()) return i + 1;
  for (size_t k = 1; k < n; ++k) {
    if ((static_cast<unsigned char>(s[i + k]) & 0xC0) != 0x80) return i + 1;
  }
  return i + n;
}

std::string fit_text(std::string_view text, float width, const Measure& measure) {
  // Half a pixel of slack: a width taken from a measure must hold that same text.
  width += 0.5f;
  if (measure(text) <= width) return std::string(text);
  if (measure(kEllipsis) > width) return "";
  // The character boundaries, then the longest prefix that fits with the ellipsis.
  std::vector<size_t> ends;
  for (size_t i = 0; i < text.size();) {
    i = utf8_next(text, i);
    ends.push_back(i);
  }
  auto with_ellipsis = [&](size_t end) {
    std::string_view head = text.substr(0, end);
    while (!head.empty() && head.back() == ' ') head.remove_suffix(1);
    return std::string(head) + std::string(kEllipsis);
  };
  size_t lo = 0, hi = ends.size();  // ends[0, lo) fit; the answer is the prefix ends[lo-1]
  while (lo < hi) {
    size_t mid = (lo + hi) / 2;
    if (measure(with_ellipsis(ends[mid])) <= width) {
      lo = mid + 1;
    } else {
      hi = mid;
    }
  }
  if (lo == 0) return std::string(kEllipsis);
  return with_ellipsis(ends[lo - 1]);
}

namespace {

void wrap_paragraph(std::string_view text, size_t b, size_t e, float first_width, float width,
                    const Measure& measure, std::vector<LineSpan>& lines) {
  if (b == e) {
    lines.push_back({b, b});
    return;
  }
  size_t s = b;
  while (s < e) {
    float w = lines.empty() ? first_width : width;
    size_t best = s;
    for (size_t i = s; i < e;) {
      size_t j = i;
      while (j < e && text[j] == ' ') ++j;
      size_t k = j;
      while (k < e && text[k] != ' ') ++k;
      if (k == j) break;
      if (measure(text.substr(s, k - s)) > w) break;
      best = k;
      i = k;
    }
    if (best == s && lines.empty() && w < width) {
      // A word too wide for the narrower first line starts on the next one, whole when it
      // fits there, rather than broken beside what stands before it.
      size_t k = s;
      while (k < e && text[k] != ' ') ++k;
      if (measure(text.substr(s, k - s)) <= width) {
        lines.push_back({s, s});
        continue;
      }
    }
    if (best == s) {
      // A word wider than the line: as many of its characters as fit, at least one.
      size_t c = utf8_next(text, s);
      while (c < e && text[c] != ' ') {
        size_t n = utf8_next(text, c);
        if (measure(text.substr(s, n - s)) > w) break;
        c = n;
      }
      best = c;
    }
    lines.push_back({s, best});
    s = best;
    while (s < e && text[s] == ' ') ++s;
  }
}

}  // namespace

std::vector<LineSpan> wrap_text(std::string_view text, float first_width, float width,
                                const Measure& measure) {
  std::vector<LineSpan> lines;
  size_t pos = 0;
  while (pos < text.size()) {
    size_t nl = text.find('\n', pos);
    size_t end = nl == std::string_view::npos ? text.size() : nl;
    wrap_paragraph(text, pos, end, first_width, width, measure, lines);
    if (nl == std::string_view::npos) break;
    pos = nl + 1;
    if (pos == text.size()) lines.push_back({pos, pos});
  }
  return lines;
}

size_t offset_at(std::string_view text, LineSpan line, float x, const Measure& measure) {
  if (x <= 0) return line.begin;
  float prev = 0;
  for (size_t b = line.begin; b < line.end;) {
    size_t n = utf8_next(text, b);
    if (n > line.end) n = line.end;
    float w = measure(text.substr(line.begin, n - line.begin));
    if (w >= x) return (x - prev < w - x) ? b : n;
    prev = w;
    b = n;
  }
  return line.end;
}

}  // namespace pellix::toolkit
