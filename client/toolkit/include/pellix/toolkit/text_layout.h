// Cutting and wrapping UTF-8 text by measured width. Pure: the width of a run of text comes
// from the caller, so what is measured is what gets drawn.
#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace pellix::toolkit {

// The width of a run of text in the face it will be drawn in.
using Measure = std::function<float(std::string_view)>;

// The byte after the character that starts at i. A byte that does not start a valid
// sequence counts as one character, so broken text still moves forward.
size_t utf8_next(std::string_view s, size_t i);

// The text cut at a character boundary, with an ellipsis, to fit width; the whole text when
// it fits; "" when not even the ellipsis fits.
std::string fit_text(std::string_view text, float width, const Measure& measure);

inline constexpr std::string_view kEllipsis = "\xe2\x80\xa6";

// One line of wrapped text: the bytes [begin, end) of the text.
struct LineSpan {
  size_t begin = 0, end = 0;
};

// Breaks text into lines at spaces, the first line first_width wide and the others width
// wide; a word wider than a line is broken between characters; "\n" always breaks. Every
// line holds at least one character, so a tiny width cannot loop.
std::vector<LineSpan> wrap_text(std::string_view text, float first_width, float width,
                                const Measure& measure);

// The character boundary in line [begin, end) nearest to x from the line's start.
size_t offset_at(std::string_view text, LineSpan line, float x, const Measure& measure);

}  // namespace pellix::toolkit
