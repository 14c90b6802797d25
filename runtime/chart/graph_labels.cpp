// Raster category, AUTO and axis-hash labels and the rotated label they share.
#include "runtime/chart/graph_labels.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "runtime/chart/graph_canvas.h"
#include "runtime/chart/graph_grid.h"
#include "runtime/chart/graph_layout.h"
#include "runtime/chart/graph_svg.h"
#include "runtime/chart/graph_text.h"
#include "runtime/core/arrays.h"
#include "runtime/core/errors.h"
#include "runtime/core/memory.h"
#include "runtime/core/text.h"
#include "runtime/core/values.h"
#include "runtime/draw/composite.h"
#include "runtime/draw/draw_state.h"
#include "runtime/numeric/convert.h"

namespace {

// Rows from the top of a chart text to its middle: the built-in font's glyphs are 5 rows
// high; the graph font's 12-point line puts its baseline 11 rows down.
constexpr int64_t kBitmapTextHalfRows = 2;
// Category labels go up by this much from the category's middle row, so a middle row of 100 puts
// the top of graph-font text at 94 and of built-in text at 98.
constexpr int64_t kFontTextHalfRows = 6;

// The label canvas: a transparent pixel array in no frame, valueMax 255, drawing defaults
// (opacity 1, no clip, identity scale). Freed with array_destroy.
ArrayDesc* label_canvas_new(int32_t w, int32_t h) {
  auto* c = static_cast<ArrayDesc*>(mem_calloc(1, sizeof(ArrayDesc)));
  int64_t base = array_option_base();
  // An upper index one below the option base describes an array without elements until the storage
  // is installed below.
  c->upper_index = static_cast<int32_t>(base - 1);
  array_reset_paint(c);
  draw_state_set_defaults(&c->draw, kDrawAllParts);
  // Four samples per pixel, so a 17 x 18 canvas takes 1224 slots, numbered 1 to 1224 when the
  // option base is 1. The product is formed in 64 bits, but the cast needs the size check
  // graph_draw_rotated_label makes before calling.
  array_install_new_storage(c, static_cast<int32_t>(base + static_cast<int64_t>(w) * h * 4 - 1),
                            ElemKind::kF64);
  // Formed in 32 bits, so it depends on that same check.
  c->used_count = w * h * 4;
  c->width = w;
  c->height = h;
  c->image.pixelMode = 1;
  c->image.valueMax = 255;
  return c;
}

// The alpha samples of the canvas's ink box (alpha above 0), rounded and clamped to
// 0..255; null when nothing was inked.
uint8_t* ink_mask(ArrayDesc* canvas, int32_t* bw, int32_t* bh) {
  const int64_t base = array_option_base();
  const int64_t w = canvas->width, h = canvas->height;
  // The box starts inside out: the first inked pixel sets all four edges, and x1 stays -1 when
  // there is none.
  int64_t x0 = w, y0 = h, x1 = -1, y1 = -1;
  array_visit_slots(canvas, [&](auto span) {
    for (int64_t y = 0; y < h; ++y) {
      for (int64_t x = 0; x < w; ++x) {
        // Pixels are stored row by row and alpha is the fourth sample of each.
        if (slot_number(span.slots[base + (y * w + x) * 4 + 3]) > 0) {
          x0 = std::min(x0, x);
          x1 = std::max(x1, x);
          y0 = std::min(y0, y);
          y1 = std::max(y1, y);
        }
      }
    }
  });
  // The two sizes are left unwritten here, so the caller sets them to 0 beforehand.
  if (x1 < 0) return nullptr;
  *bw = static_cast<int32_t>(x1 - x0 + 1);
  *bh = static_cast<int32_t>(y1 - y0 + 1);
  // The mask passes to the caller, who releases it with mem_free.
  auto* mask = static_cast<uint8_t*>(mem_alloc(static_cast<size_t>(*bw) * static_cast<size_t>(*bh)));
  array_visit_slots(canvas, [&](auto span) {
    for (int64_t y = y0; y <= y1; ++y) {
      for (int64_t x = x0; x <= x1; ++x) {
        double a = std::round(slot_number(span.slots[base + (y * w + x) * 4 + 3]));
        // The comparisons also send a NaN to 0, which keeps the cast to a byte defined.
        a = a > 255 ? 255 : (a > 0 ? a : 0);
        mask[(y - y0) * *bw + (x - x0)] = static_cast<uint8_t>(a);
      }
    }
  });
  return mask;
}

}  // namespace

// Both layouts leave the walk over the categories to graph_each_category_label and only place the
// text it hands back.
void graph_draw_category_labels(ArrayDesc* target, int32_t W, int32_t H, const GraphAxisFrame& f,
                                const char* positions, const char* labels, GraphColor c) {
  if (f.categoriesDown) {
    // Left of the plot, ending 8 columns before it, centred on the category's row.
    const int64_t half = graph_font_is_set() ? kFontTextHalfRows : kBitmapTextHalfRows;
    graph_each_category_label(f, positions, labels, [&](int32_t row, const char* text) {
      // With left 60 and a text 30 wide, x is 22: the text fills columns 22 to 51 and 52 to 59
      // stay blank. A name too long for the margin starts at column 0 and runs on to the right.
      int64_t x = std::max<int64_t>(0, static_cast<int64_t>(f.left) - 8 - graph_text_width(text));
      int64_t y = std::max<int64_t>(0, row - half);
      graph_draw_text(target, W, H, num_clamp_int32(x), num_clamp_int32(y), text, c);
    });
    return;
  }
  // The test is made in 64 bits, and bottom + 8 is only formed once bottom + 13 is known to be
  // below H, so it cannot overflow. With H 200, bottom 149 gives row 157 and bottom 190 gives 194.
  int32_t y = static_cast<int64_t>(f.bottom) + 13 >= H ? H - 6 : f.bottom + 8;
  graph_each_category_label(f, positions, labels, [&](int32_t centre, const char* text) {
    int64_t w = graph_text_width(text);
    int64_t x = static_cast<int64_t>(centre) - w / 2;
    if (x < 0) x = 0;
    // Leaves one blank column at the right: with W 100, a text 20 wide centred on 95 moves from x
    // 85 to 79. A text wider than the picture goes negative here and is put back to 0 in the call
    // below.
    if (x + w >= W) x = W - w - 1;
    graph_draw_text(target, W, H, num_clamp_int32(std::max<int64_t>(x, 0)), std::max(y, 0), text, c);
  });
}

void graph_draw_tick_labels(ArrayDesc* target, int32_t W, int32_t H, const GraphAxisFrame& f,
                            const char* info, TickLabelMode xMode, TickLabelMode yMode, GraphColor c) {
  int32_t size = graph_option_tick_font_size(info);
  // One buffer serves every label of both axes, so each text must be drawn before the next is
  // formatted.
  char text[kGraphTickTextBytes];
  const GraphTickAxis xs = graph_tick_axis(info, 'x', xMode);
  if (xs.n > 0) {
    int32_t y = num_clamp_int32(static_cast<int64_t>(f.top) + f.height + 7);
    // The walk over the ticks and the drawing share this map, so both work from the same column.
    auto anchor = [&](int64_t i) { return graph_tick_column(i, f, xs.n); };
    graph_each_tick_label(xs.n, f.width, anchor, [&](int32_t i) {
      graph_check_tick_format(text, sizeof text, graph_tick_x_value(i, f, xs.n), xs.format);
      graph_draw_rotated_label(target, W, H, anchor(i), y, text, size, xs.angle, c);
    });
  }
  const GraphTickAxis ys = graph_tick_axis(info, 'y', yMode);
  if (ys.n > 0) {
    auto row = [&](int64_t i) { return graph_tick_row(i, f, ys.n); };
    graph_each_tick_label(ys.n, f.height, row, [&](int32_t i) {
      graph_check_tick_format(text, sizeof text, graph_tick_y_value(i, f, ys.n), ys.format);
      int64_t w = graph_measure_text(text, size);
      // The rotated label is centred on its anchor, so half the width is taken off as well: with
      // left 72 and width 40 the anchor is 44, and at angle 0 the text ends about 8 columns before
      // the plot.
      graph_draw_rotated_label(target, W, H, num_clamp_int32(static_cast<int64_t>(f.left) - 8 - w / 2),
                               num_clamp_int32(row(i) - size / 2), text, size, ys.angle, c);
    });
  }
}

// The x labels are finished and freed before the y labels are fetched into the same pointer. The
// code relies on rt_raise_error not returning, so the list is freed before each raise here.
void graph_draw_axis_labels(ArrayDesc* target, int32_t W, int32_t H, const GraphAxisFrame& f,
                            const char* info, const char* axisHash, GraphColor c) {
  const int32_t left = f.left, top = f.top, plotHeight = f.height;
  GraphAxisLabel* items = nullptr;
  int32_t n = graph_axis_hash_labels(axisHash, 'x', &items);
  // Size and angle are read through the checked readers, so NULL and infinities stop the
  // program before any item is used.
  double fontSize = graph_option_number(info, "tickfontsize", 12);
  double xAngle = graph_option_number(info, "xtickangle", 0);
  int32_t size = graph_round_int32(fontSize);
  // Checked even when the hash has no x labels, because the y labels use the same size.
  if (!std::isfinite(fontSize) || size < 1 || !std::isfinite(xAngle)) {
    graph_free_axis_labels(items, n);
    rt_raise_error(kGraphMsgTickFontAngle);
  }
  const double t = xAngle * M_PI / 180.0;
  const int32_t y = num_clamp_int32(static_cast<int64_t>(top) + plotHeight + 7);
  int64_t cursor = kGraphOverlapCursorStart;
  for (int32_t i = 0; i < n; ++i) {
    double p = items[i].position;
    // Tested before the empty-text skip, so an empty label off its axis is still fatal. A NaN
    // position fails the test too.
    if (!graph_x_position_in_range(p, f)) {
      graph_free_axis_labels(items, n);
      rt_raise_error(kGraphMsgXLabelRange);
    }
    const char* text = items[i].text;
    if (text == nullptr || text[0] == '\0') continue;
    int32_t x = graph_x_position_column(p, f);
    double w = graph_measure_text(text, size);
    // Width of the turned text box along x. At 30 degrees, a text 40 wide at size 12 gives 34.64 +
    // 6, rounded up to 41; centred on column 100 it starts at 80 and moves the cursor to 121.
    int64_t extent = graph_round_int64(std::ceil(std::fabs(std::cos(t)) * w + std::fabs(std::sin(t)) * size));
    int64_t start = static_cast<int64_t>(x) - extent / 2;
    // A label that starts exactly on the cursor counts as overlapping. The mode is read only at a
    // collision, so a misspelt one goes unreported while the labels fit.
    if (start <= cursor) {
      const char* mode = graph_option_text(info, "tickoverlap", "SKIP");
      // A skipped label leaves the cursor alone and takes no room: with extents of 40 at columns
      // 100, 130 and 145, the second is left out and the third, starting at 125 past cursor 120,
      // is drawn.
      if (text_ascii_equal_nocase(mode, "SKIP")) continue;
      if (text_ascii_equal_nocase(mode, "ERROR")) {
        graph_free_axis_labels(items, n);
        rt_raise_error(kGraphMsgTickOverlap);
      }
      if (!text_ascii_equal_nocase(mode, "OVERLAP")) {
        graph_free_axis_labels(items, n);
        rt_raise_error(kGraphMsgTickOverlapMode);
      }
    }
    graph_draw_rotated_label(target, W, H, x, y, text, size, xAngle, c);
    cursor = start + extent;
  }
  graph_free_axis_labels(items, n);
  items = nullptr;
  n = graph_axis_hash_labels(axisHash, 'y', &items);
  // Without y labels the y angle is not read, so a bad one raises nothing.
  if (n == 0) return;
  double yAngle = graph_option_number(info, "ytickangle", 0);
  if (!std::isfinite(yAngle)) {
    graph_free_axis_labels(items, n);
    rt_raise_error(kGraphMsgTickFontAngle);
  }
  // The y labels have no overlap rule: each one with text is drawn.
  for (int32_t i = 0; i < n; ++i) {
    double p = items[i].position;
    if (!graph_y_position_in_range(p, f)) {
      graph_free_axis_labels(items, n);
      rt_raise_error(kGraphMsgYLabelRange);
    }
    const char* text = items[i].text;
    if (text == nullptr || text[0] == '\0') continue;
    int64_t row = graph_y_position_row(p, f);
    int64_t w = graph_measure_text(text, size);
    graph_draw_rotated_label(target, W, H, num_clamp_int32(static_cast<int64_t>(left) - w / 2 - 8),
                             num_clamp_int32(row - size / 2), text, size, yAngle, c);
  }
  graph_free_axis_labels(items, n);
}

// Walks the target's pixels and turns each back into the mask, rather than pushing mask pixels
// forward, so the turned text gets no holes.
void graph_draw_rotated_label(ArrayDesc* target, int32_t W, int32_t H, int32_t x, int32_t y,
                              const char* text, int32_t size, double angle, GraphColor colour) {
  if (text == nullptr || text[0] == '\0') return;
  if (size < kGraphRotatedMinSize || size > kGraphRotatedMaxSize) rt_raise_error(kGraphMsgRotatedSize);
  if (!std::isfinite(angle)) rt_raise_error(kGraphMsgTickFontAngle);
  const int64_t w = graph_measure_text(text, size);
  // The text is drawn at (8, 8), and the 16 extra columns and rows leave a border around it, so
  // that the crop finds the whole ink.
  const int64_t cw = std::max<int64_t>(17, w + 16);
  const int64_t ch = std::max<int64_t>(18, 2 * static_cast<int64_t>(size) + 16);
  if (cw * ch * 4 > static_cast<int64_t>(INT32_MAX) - array_option_base()) {
    rt_raise_error(kGraphMsgRotatedAlloc);
  }
  ArrayDesc* canvas = label_canvas_new(static_cast<int32_t>(cw), static_cast<int32_t>(ch));
  // Drawn in opaque white because only the alpha is kept, as coverage; the label's own colour
  // comes in at the blend.
  graph_draw_font_text(canvas, canvas->width, canvas->height, 8, 8, text, size, {255, 255, 255, 255});
  int32_t bw = 0, bh = 0;
  uint8_t* mask = ink_mask(canvas, &bw, &bh);
  array_destroy(canvas);
  // Text that leaves no ink, such as blanks, ends here with nothing left to free.
  if (mask == nullptr) return;

  const double t = angle * M_PI / 180.0;
  const double c = std::cos(t), s = std::sin(t);
  // Corners are measured from the middle of the ink box's top edge, the point that lands on (x, y)
  // and stays put at every angle.
  const double half = bw / 2.0;
  const double cornersX[4] = {-half, half, half, -half};
  const double cornersY[4] = {0, 0, static_cast<double>(bh), static_cast<double>(bh)};
  double minX = INFINITY, maxX = -INFINITY, minY = INFINITY, maxY = -INFINITY;
  for (int k = 0; k < 4; ++k) {
    // With y growing downwards this turns clockwise: at 90 degrees the corner (20, 10) goes to
    // (-10, 20).
    double rx = cornersX[k] * c - cornersY[k] * s;
    double ry = cornersX[k] * s + cornersY[k] * c;
    minX = std::min(minX, rx);
    maxX = std::max(maxX, rx);
    minY = std::min(minY, ry);
    maxY = std::max(maxY, ry);
  }
  // The window is clipped to the picture while still in doubles, so no value outside the
  // picture is ever converted to an integer.
  double rowLo = std::max(0.0, y + std::floor(minY) - 1);
  // The extra pixel on each side takes in what the bilinear filter spreads past the box's edge.
  double rowHi = std::min(static_cast<double>(H) - 1, y + std::ceil(maxY) + 1);
  double colLo = std::max(0.0, x + std::floor(minX) - 1);
  double colHi = std::min(static_cast<double>(W) - 1, x + std::ceil(maxX) + 1);
  // A label wholly outside the picture leaves an empty window.
  if (!(rowLo <= rowHi && colLo <= colHi)) {
    mem_free(mask);
    return;
  }
  // Reading 0 outside the mask lets the sampler ask for neighbours past the edge and fades the
  // border out.
  auto cell = [&](int64_t u, int64_t v) -> double {
    if (u < 0 || v < 0 || u >= bw || v >= bh) return 0;
    return mask[v * bw + u];
  };
  const double cr = graph_channel_value(target, colour.r), cg = graph_channel_value(target, colour.g);
  const double cb = graph_channel_value(target, colour.b), ca = graph_channel_value(target, colour.a);
  const int64_t base = array_option_base();
  for (int64_t i = static_cast<int64_t>(rowLo); i <= static_cast<int64_t>(rowHi); ++i) {
    for (int64_t j = static_cast<int64_t>(colLo); j <= static_cast<int64_t>(colHi); ++j) {
      double dx = j + 0.5 - x, dy = i + 0.5 - y;
      // The inverse of the corner rotation; adding half moves the origin from the top middle to
      // the mask's left column.
      double u = dx * c + dy * s + half;
      double v = -dx * s + dy * c;
      double fu = std::floor(u), fv = std::floor(v);
      double wu = u - fu, wv = v - fv;
      int64_t iu = static_cast<int64_t>(fu), iv = static_cast<int64_t>(fv);
      double a = (1 - wu) * (1 - wv) * cell(iu, iv) + wu * (1 - wv) * cell(iu + 1, iv) +
                 (1 - wu) * wv * cell(iu, iv + 1) + wu * wv * cell(iu + 1, iv + 1);
      if (a < 1) continue;
      // Coverage scales the colour's alpha, so a sample of 51 blends with a fifth of it. The index
      // is formed in 64 bits because i and j are.
      pix_blend_pixel(target, base + (i * W + j) * 4, cr, cg, cb, ca * a / 255.0);
    }
  }
  mem_free(mask);
}
