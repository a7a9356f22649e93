/*
 * Lays out the shared pieces of the pages on a Column, which hands out rectangles from top to
 * bottom and keeps count of the height used. Label and field rows take their split from
 * label_width, so their right-hand sides line up down a page. Each call takes its space at once,
 * so the order of calls is the order on the page. block_over_table works on a plain area instead
 * and relies on a height its caller keeps from one call to the next.
 */
#include "parts_view.h"

#include <algorithm>

namespace pellix::meshcore {

using pellix::Column;
using pellix::Rect;
using pellix::Tone;

namespace {

// The label column is 32 % of the row, held between 110 and 210: a width of 300 gives 110 (not
// 96), 500 gives 160, 800 gives 210 (not 256).
float label_width(float w) { return std::clamp(w * 0.32f, 110.0f, 210.0f); }

}  // namespace

void section(Column& c, std::string_view title) {
  pellix::Ui& ui = c.ui();
  if (c.used() > 0) c.space(ui.gap() * 2);
  ui.section(c.next(), title);
}

void info_row(Column& c, std::string_view label, std::string_view value, Tone tone) {
  pellix::Ui& ui = c.ui();
  float lw = label_width(c.width()), vw = std::max(0.0f, c.width() - lw - ui.gap());
  float line = ui.line_height();
  bool wraps = ui.text_width(value) > vw;
  // The height must be settled before the row is taken, so the wrapped text is measured first; the
  // label stays on the first line.
  Rect r = c.next(wraps ? std::max(line, ui.wrapped_height(value, vw)) : line);
  ui.label({r.x, r.y, lw, line}, label, {.tone = Tone::muted});
  Rect v{r.x + lw + ui.gap(), r.y, vw, r.h};
  if (wraps)
    ui.text(v, value, {.tone = tone});
  else
    ui.label(v, value, {.tone = tone});
}

void info_rows(Column& c, const std::vector<Row>& rows) {
  for (const Row& r : rows) info_row(c, r.label, r.value);
}

Rect field_row(Column& c, std::string_view label) {
  pellix::Ui& ui = c.ui();
  float lw = label_width(c.width());
  Rect r = c.next();
  float line = ui.line_height();
  ui.label({r.x, r.y + (r.h - line) / 2, lw, line}, label, {.tone = Tone::muted});
  return {r.x + lw + ui.gap(), r.y, std::max(0.0f, r.w - lw - ui.gap()), r.h};
}

pellix::InputResult field(Column& c, std::string_view label, std::string& text,
                          const pellix::InputOpts& o, float max_w) {
  Rect r = field_row(c, label);
  r.w = std::min(r.w, max_w);
  return c.ui().input(r, text, o);
}

void notice_at(Column& c, Tone tone, std::string_view title, std::string_view body) {
  // A notice's height is known only once it is drawn, so this takes a row of no height for its
  // place and afterwards moves the column on by the height drawn.
  Rect r = c.next(0);
  c.space(c.ui().notice(r, tone, title, body));
}

float button_width(pellix::Ui& ui, std::string_view label) {
  return std::max(ui.text_width(label) + 4 * ui.gap(), 4 * ui.control_height());
}

std::vector<Rect> button_row(Column& c, const std::vector<std::string_view>& labels) {
  pellix::Ui& ui = c.ui();
  Rect row = c.next();
  std::vector<Rect> out;
  float x = row.x;
  for (std::string_view l : labels) {
    // A button that would pass the row's right edge is cut to the room left, down to zero width.
    // The result still has one rectangle per label, so callers may index it.
    float w = std::min(button_width(ui, l), std::max(0.0f, row.right() - x));
    out.push_back({x, row.y, w, row.h});
    x += w + ui.gap();
  }
  return out;
}

void block_over_table(pellix::Ui& ui, Rect area, std::optional<float>& above,
                      const std::function<float(Rect)>& block,
                      const std::function<void(Rect)>& table, std::string_view key) {
  float table_h = 4 * ui.control_height();
  // `above` is the block's height from an earlier call. While it is empty the scrolled layout
  // below is used, which measures it, so a block that fits moves into place on the next call.
  if (above && *above + table_h <= area.h) {
    float a = block(area);
    above = a;
    table({area.x, area.y + a, area.w, std::max(0.0f, area.h - a)});
    return;
  }
  float content = std::max(area.h, (above ? *above : 0) + table_h + ui.gap());
  ui.scroll(
      area, content,
      [&](Rect inner) {
        float a = block(inner);
        above = a;
        table({inner.x, inner.y + a, inner.w, table_h});
      },
      key);
}

}  // namespace pellix::meshcore
