// The supersampled pass of the DRAW shapes' antialiased outlines. The target counts as held
// factor times finer; a subpixel is covered when the shape's inside test holds for it, and
// every target pixel becomes the plain mean of its factor x factor subpixels (a covered one
// carrying the stroke paint composited over the pixel, the others the pixel as it was).
//
// No finer canvas is built: the shape reports, subpixel row by subpixel row, the runs of
// covered subpixels (worked out from its geometry, with its inside test deciding the ends),
// and the pass keeps the coverage of one row of target pixels at a time. Only the pixels a
// run reaches are composited and averaged subpixel by subpixel, in the order the plain mean
// adds them (a stretch of them with the same masks and held values once for all); every
// other pixel gets the mean of its equal samples. The size limits apply to the whole target.
//
// Which cells that mean leaves unchanged is kept beside the target's storage, one bit per
// cell, until anything writes the storage: a later pass of the same factor averages only
// the cells not known to be unchanged, so the pixels a shape does not reach cost nearly
// nothing; a pass of another factor starts from the integers among them.
#pragma once

#include <algorithm>
#include <cstdint>

#include "runtime/core/arrays.h"
#include "runtime/draw/composite.h"
#include "runtime/draw/strokes.h"

// Sums of chains that add one value over and over, by the value's bits and the count: a
// channel whose covered (or uncovered) samples are +0, or whose two values are one, adds
// its other value that many times in whatever order the masks give. Kept for a pass, an
// entry giving way to a later key that falls on its slot.
struct ShapeChainMemo {
  static constexpr int32_t kSlots = 512;
  uint64_t bits[kSlots];
  int32_t count[kSlots];  // 0: an empty slot
  double sum[kSlots];
  int64_t asked = 0, found = 0;  // pixels asked for and found: not asked once it mostly misses
  // Pixels the quick test of exact sums was tried on and found: not tried once it mostly
  // fails (values of many binary digits, as after many passes over one target).
  int64_t quick_tried = 0, quick_found = 0;
  // Whole pixels whose four sums follow from their values, their factor and their count of
  // covered samples alone (each channel exact in any order or a one-value chain), by those
  // values' bits (under, then over), factor and count: a pixel of the same takes them.
  static constexpr int32_t kPixelSlots = 256;
  uint64_t pixel_values[kPixelSlots][8];
  int32_t pixel_key[kPixelSlots];  // covered * 32 + factor; 0: an empty slot
  double pixel_sums[kPixelSlots][4];
  int64_t pixel_asked = 0, pixel_found = 0;  // as asked and found above
};

// The state of one pass. Filled by shape_coverage_begin; the fields are read by the
// driver below and otherwise belong to shape_supersample.cpp.
struct ShapeCoverage {
  ArrayDesc* target = nullptr;
  int32_t width = 0, height = 0, factor = 0;
  // Scanned subpixels, clamped to the target: columns x_lo .. x_hi, rows y_lo .. y_hi
  // (empty when lo > hi), and the target rows they fall in.
  int64_t x_lo = 0, x_hi = -1, y_lo = 0, y_hi = -1;
  int64_t row_first = 0, row_last = -1;
  int64_t px_lo = 0, px_hi = -1;       // target columns of the scanned subpixels
  int64_t anchor_x = 0, anchor_y = 0;  // tile anchor of a LOCAL image stroke paint
  ElemKind kind = ElemKind::kU8;       // element kind of the target when the pass began
  int64_t held = 0;                    // target cells the storage holds
  int64_t base = 0;                    // the slot of the first cell (OPTION BASE)
  uint64_t inverse = 0;                // 2^32 / factor rounded up, for subpixel columns' pixels
  uint16_t* masks = nullptr;           // per pixel of the row: factor masks of covered columns
  uint64_t* touched = nullptr;         // a bit per pixel of the row: any subpixel covered
  double* results = nullptr;           // per pixel of the row: the four means
  double* unders = nullptr;            // per pixel of the row: the four values before the pass
  double* overs = nullptr;             // per pixel of the row: the four values of a covered sample
  // Per pixel column, what the last run of a pixel row without a clip left there (a solid
  // stroke paint): its masks, unders and means, and a bit in above_set while the column
  // holds them. A run whose masks and unders both match those of its columns takes the
  // means kept there.
  uint16_t* above_masks = nullptr;
  double* above_unders = nullptr;
  double* above_results = nullptr;
  uint64_t* above_set = nullptr;
  ShapeChainMemo* memo = nullptr;  // the pass's sums of one-value chains and whole pixels
  // Whether the current row asks and fills above_*: while the runs of the row before were
  // repeats at least half the time, and on two rows of every sixteen.
  bool above_on = true;
  int64_t above_tries = 0, above_hits = 0;
  // The touched runs [repeat_a[k], repeat_b[k]) of the row before when each took the means
  // kept above whole (a box's straight sides; repeat_runs = 0 otherwise): a row with the
  // same calls whose values match those kept there takes them without the row's own steps.
  static constexpr int32_t kRepeatRuns = 8;
  int64_t repeat_a[kRepeatRuns] = {}, repeat_b[kRepeatRuns] = {};
  int32_t repeat_runs = 0;
  // The shape's calls of shape_coverage_add_rows (their arrays a and b) in the current pixel
  // row ([0]) and the row before ([1]), at most kRowCalls of each: a row whose calls repeat
  // those of the row before (the straight sides of a box) takes the masks that row left
  // instead of clearing them and setting them again.
  static constexpr int32_t kRowCalls = 4;
  int64_t calls_a[2][kRowCalls][16] = {};
  int64_t calls_b[2][kRowCalls][16] = {};
  // Per call, the pixels lo .. hi (none when lo > hi) that each of its sub-rows covers
  // wholly or not at all: the call gives them all the same masks.
  struct Alike {
    int64_t lo = 0, hi = -1;
  };
  Alike alike[2][kRowCalls] = {};
  // Stretches of alike pixels in the current row whose means are the values they held, in
  // order (one at most per call): on storage of numbers they are not written again.
  Alike unchanged[kRowCalls] = {};
  int32_t unchanged_count = 0;
  // The means of the last stretch worked out, by its pixels' masks and held values (which
  // decide them, the paint being solid and the same for the whole pass).
  uint16_t stretch_masks[16] = {};
  double stretch_under[4] = {}, stretch_means[4] = {};
  bool stretch_kept = false;
  // The rows after the current one up to this one have its calls (the shape says so, see
  // shape_coverage_same_rows): while their values repeat too, they are written without the
  // shape's calls.
  int64_t same_until = -1;
  int32_t row_calls = 0;   // calls in the current row so far; more than kRowCalls: not kept
  int32_t prev_calls = 0;  // calls of the row before while masks_kept
  // Masks and touched still hold the row before's: then the current row's calls so far are
  // those of the row before.
  bool masks_kept = false;
  // Per slot of the target, kept beside the storage between passes (see
  // draw_aa_average_equal_cells): clean set when averaging the cell's equal samples leaves
  // it as it is, whole when it does so for every factor; clean and whole are the two halves
  // of one block. A set bit is always true; a clear one only means the cell is to be tested
  // (the cells the pass writes are left clear).
  uint64_t* clean = nullptr;
  uint64_t* whole = nullptr;
  // The storage held bytes or 16-bit integers when the pass began and still does: every
  // cell is its own mean, nothing is averaged, and no bits are held (clean and whole null)
  // until a write widens the storage.
  bool packed = false;
  int64_t touched_lo = 0, touched_hi = -1;
  bool averaged = false;               // the storage has been averaged once in this pass
  AaCanvas scratch{};                  // one-pixel canvas an image paint is composited on
  bool scratch_open = false;
  // The stroke paint as a colour laid over the pixels, once the pass needs it (a solid
  // paint): its channels, blend operation, opacity and value maximum as the one-pixel canvas
  // has them.
  PixBlendSource blend{};
  bool blend_set = false;
  // Pixel rows kept for the rows below that mirror them (shape_coverage_keep_row), by slot:
  // a row's touched runs [a[k], b[k]) and where its pixels' values lie in mirror_values
  // (at: the four values of each before the pass, then the four after it; -1 when the slot
  // holds no row). Allocated with the first row kept, at most kMirrorPixels pixels in all.
  static constexpr int32_t kMirrorSlots = 256, kMirrorRuns = 4;
  static constexpr int64_t kMirrorPixels = int64_t{1} << 16;
  struct MirrorRow {
    int64_t at = -1;
    int32_t runs = 0;
    int64_t a[kMirrorRuns], b[kMirrorRuns];
  };
  MirrorRow* mirror_rows = nullptr;
  double* mirror_values = nullptr;
  int64_t mirror_used = 0, mirror_room = 0;  // doubles of mirror_values
  int32_t keep_slot = -1;  // the slot the current row is to be kept in, -1 none
  bool row_done = false;   // the current row was written by shape_coverage_mirror_row
};

// The four sums of the f x f samples of one pixel (f <= 16): sample (i, j) is over where
// bit i of masks[j] is set, else under, and each channel's samples are added one by one
// from 0 in row order (j, then i), as the plain mean adds them.
void shape_coverage_sums(const uint16_t* masks, int32_t f, const double under[4],
                         const double over[4], double sums[4]);
// shape_coverage_sums for n pixels at once, the same bits: pixel p has the masks
// masks[p * f .. p * f + f - 1], the values unders[4p ..], overs[4p ..] and its sums go to
// sums[4p ..]. Several pixels' chains of additions run side by side; with a memo, a pixel
// whose every channel is a one-value chain it holds (or an exact sum) takes those sums, and
// the chains worked out are kept in it.
void shape_coverage_sums_run(const uint16_t* masks, int32_t f, int64_t n, const double* unders,
                             const double* overs, double* sums, ShapeChainMemo* memo = nullptr);
// Starts a pass over the subpixel box [sx0, sx1] x [sy0, sy1] (whole-canvas subpixel
// coordinates, rounded outwards) with the tile anchor (ax, ay) for a LOCAL image stroke
// paint. False, with nothing done, when the whole target factor times finer is beyond the
// canvas limits; the caller draws its polyline outline instead.
bool shape_coverage_begin(ShapeCoverage* c, ArrayDesc* target, int32_t width, int32_t height,
                          int32_t factor, double sx0, double sy0, double sx1, double sy1,
                          int64_t ax, int64_t ay);
// Marks subpixels a .. b (whole-canvas columns, either order) of subpixel row j (0 ..
// factor - 1) of the current pixel row as covered; columns outside the scanned box are
// dropped.
void shape_coverage_add(ShapeCoverage* c, int32_t j, int64_t a, int64_t b);
// Marks one side of a shape across the sub-rows of the current pixel row: subpixels a[j] ..
// b[j] of sub-row j for j = 0 .. factor - 1, none where a[j] > b[j]; columns outside the
// scanned box are dropped. The same as shape_coverage_add(c, j, a[j], b[j]) for every j
// with a run, the pixels that every sub-row covers wholly being marked at once.
void shape_coverage_add_rows(ShapeCoverage* c, const int64_t* a, const int64_t* b);
// Writes target row y from the runs added since the last row.
void shape_coverage_row(ShapeCoverage* c, int64_t y);
// The current pixel row, whose calls cover whole sub-rows, is kept in slot (0 ..
// kMirrorSlots - 1) for a row below that mirrors it (shape_coverage_mirror_row): its touched
// runs and their values before and after shape_coverage_row writes it, when the target holds
// doubles, no clip is on, the paint is solid and every touched pixel's sums come out the
// same in any order of its samples.
void shape_coverage_keep_row(ShapeCoverage* c, int32_t slot);
// Row y, before any call of it, whose sub-row j has the runs that sub-row factor - 1 - j of
// the row kept in slot had: when its touched pixels hold, bit for bit, what that row's held
// before its pass, it is written with that row's means (its pixels' masks hold the same
// samples, whose sums the order does not change) and its other pixels averaged, as
// shape_coverage_row would write it, and the row is done (shape_coverage_row then passes
// over it). False, nothing written, otherwise: the row is marked and written as any other.
bool shape_coverage_mirror_row(ShapeCoverage* c, int64_t y, int32_t slot);
// Says that the pixel rows after the current one up to last have, across all their
// sub-rows, the very calls the current row makes (the straight sides of a box).
void shape_coverage_same_rows(ShapeCoverage* c, int64_t last);
// Writes rows y, y + 1, ... up to last (rows of the current row's calls, see
// shape_coverage_same_rows) for as long as each repeats the row before, runs and values
// (as shape_coverage_row would then write it); returns the first row not written.
int64_t shape_coverage_repeat_rows(ShapeCoverage* c, int64_t y, int64_t last);
// Averages the rows no run could reach, restores the paint registers and frees the buffers.
void shape_coverage_end(ShapeCoverage* c);

// Runs a whole pass: row(sy, add) is called for every scanned subpixel row sy and calls
// add(a, b) for each run of covered subpixels a .. b of that row.
template <class RowFn>
bool shape_supersample(ArrayDesc* target, int32_t width, int32_t height, int32_t factor,
                       double sx0, double sy0, double sx1, double sy1, int64_t ax, int64_t ay,
                       RowFn&& row) {
  ShapeCoverage c;
  if (!shape_coverage_begin(&c, target, width, height, factor, sx0, sy0, sx1, sy1, ax, ay)) {
    return false;
  }
  for (int64_t y = c.row_first; y <= c.row_last; ++y) {
    for (int32_t j = 0; j < factor; ++j) {
      const int64_t sy = y * factor + j;
      if (sy < c.y_lo || sy > c.y_hi) continue;
      row(sy, [&](int64_t a, int64_t b) { shape_coverage_add(&c, j, a, b); });
    }
    shape_coverage_row(&c, y);
  }
  shape_coverage_end(&c);
  return true;
}

// shape_supersample a pixel row at a time: rows(y, j0, j1, &c) is called for every target
// row y of the scanned box, whose scanned sub-rows are j0 .. j1 (subpixel rows
// y * factor + j), and marks their runs through shape_coverage_add or
// shape_coverage_add_rows.
template <class RowsFn>
bool shape_supersample_rows(ArrayDesc* target, int32_t width, int32_t height, int32_t factor,
                            double sx0, double sy0, double sx1, double sy1, int64_t ax,
                            int64_t ay, RowsFn&& rows) {
  ShapeCoverage c;
  if (!shape_coverage_begin(&c, target, width, height, factor, sx0, sy0, sx1, sy1, ax, ay)) {
    return false;
  }
  for (int64_t y = c.row_first; y <= c.row_last; ++y) {
    if (y <= c.same_until) {
      y = shape_coverage_repeat_rows(&c, y, std::min(c.same_until, c.row_last));
      if (y > c.row_last) break;
    }
    const int64_t top = y * factor;
    const auto j0 = static_cast<int32_t>(std::max<int64_t>(0, c.y_lo - top));
    const auto j1 = static_cast<int32_t>(std::min<int64_t>(factor - 1, c.y_hi - top));
    rows(y, j0, j1, &c);
    shape_coverage_row(&c, y);
  }
  shape_coverage_end(&c);
  return true;
}
