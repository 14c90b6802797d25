// What the rectangle and region forms of the FILTER effects share: the feathered-ellipse
// weight, the exact invert word, the blend by weight, the rectangle rules, the feathering
// generator of the threshold region, and the working frame (source read whole, result
// written into the selected target at the end).
#pragma once

#include <cstdint>

#include "runtime/core/memory.h"

struct ArrayDesc;

// Weight 0..1 of pixel (x, y) in the ellipse centred on (cx, cy) with radii rx, ry (taken as
// absolute values; either 0 gives 0, also inverted). feather >= 0 (or NULL) is a width in
// pixels, feather < 0 a percentage of the radius; invert != 0 gives 1 - weight.
double filter_region_weight(int32_t x, int32_t y, double cx, double cy, double rx, double ry,
                            double feather, int32_t invert);
// 1 for exactly "INVERT" or "反転" (byte for byte), else 0 (a null word included).
int32_t is_invert_keyword(const char* word);
// The feathering generator: state = state * 214013 + 2531011 (mod 2^32), result
// (state >> 16) & 32767. Starts at 1 with the process and is never reseeded by the program.
int32_t feather_random15();
// The generator's state, read and put back (tests restore what they draw).
uint32_t feather_random15_state();
void feather_random15_set_state(uint32_t state);

// source * (1 - w) + effect * w, with w <= 0 giving source and w >= 1 giving effect.
double filter_blend(double source, double effect, double w);

// An inclusive pixel rectangle; empty when x2 < x1 or y2 < y1.
struct FilterRect {
  int32_t x1, y1, x2, y2;
  bool empty() const { return x2 < x1 || y2 < y1; }
};
// The rectangle of the plain forms: all four bounds negative (NULL is not negative) is the
// whole picture; otherwise each bound floored, raised to 0, and x2/y2 lowered to the last
// column/row. Bounds compare as doubles, so any value converts safely; NULL counts as a
// bound below 0.
FilterRect filter_rect_from_bounds(double x1, double y1, double x2, double y2, int32_t width,
                                   int32_t height);
// The mosaic's rectangle: used only when no bound is negative (else the whole picture);
// x1, y1 raised to 0, x2, y2 lowered to the last column/row, each floored; NULL counts as a
// bound below 0.
FilterRect filter_mosaic_rect(double x1, double y1, double x2, double y2, int32_t width,
                              int32_t height);

// The region arguments of the region forms.
struct FilterRegion {
  double cx, cy, rx, ry, feather;
  int32_t invert;
  double weight(int32_t x, int32_t y) const {
    return filter_region_weight(x, y, cx, cy, rx, ry, feather, invert);
  }
};

// One FILTER-family call: the checked source, its size, its usable elements read as numbers
// (in) and the result buffer (out, starting as a copy of in). The buffers are tracked.
struct FilterWork {
  ArrayDesc* source = nullptr;
  int32_t width = 0;
  int32_t height = 0;
  int32_t usable = 0;
  double value_max = 255.0;
  rt::vector<double> in;
  rt::vector<double> out;
  double* pixel_in(int32_t x, int32_t y) { return in.data() + (static_cast<int64_t>(y) * width + x) * 4; }
  double* pixel_out(int32_t x, int32_t y) { return out.data() + (static_cast<int64_t>(y) * width + x) * 4; }
};

// The frame's start: the source must be a pixel array (fatal "FILTER error: ..."); reads
// every usable element into in and copies it to out.
void filter_work_begin(const char* source, FilterWork* work);
// filter_work_begin's checks and sizes only: source, width, height, usable and value_max
// set, in and out left empty for an effect that reads the elements itself.
void filter_work_check(const char* source, FilterWork* work);
// The frame's end: the target (in place when the flag is set or the destination resolves to
// the source descriptor, else the destination DIMmed with the source's pixel mode and
// valueMax) receives out; used count, width and height from the source, FFT fields zeroed.
void filter_work_finish(const char* destination, int32_t in_place, FilterWork* work);

// Luminance 0.299 R + 0.587 G + 0.114 B of an RGBA group.
inline double filter_luma(const double* p) { return 0.299 * p[0] + 0.587 * p[1] + 0.114 * p[2]; }
