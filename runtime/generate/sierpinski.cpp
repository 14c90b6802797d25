// The Sierpinski triangle and carpet (see sierpinski.h).
#include "runtime/generate/sierpinski.h"

#include <algorithm>
#include <cmath>

#include "runtime/core/arrays.h"
#include "runtime/core/errors.h"
#include "runtime/generate/createimage_common.h"
#include "runtime/generate/createimage_messages.h"
#include "runtime/generate/lcg64.h"
#include "runtime/generate/shape_helpers.h"

namespace {

// Draws a Sierpinski triangle or carpet into a named picture, by recursive subdivision or by
// plotting points of a random walk. Both commands take the same path: find the target, check the
// count, check and unshare the pixel storage, parse colour and mode words, then fit the figure
// inside the margin. The recursive branch splits a shape until it is small or deep enough and
// fills the pieces; the chaos branch moves one point by random contractions and plots each stop.
// Unsharing comes before any drawing because the pixel helpers write straight into the storage.
// gen_finish_target closes both paths.
constexpr double kDefaultMargin = 8;
// Bounds the work: each level triples the pieces, so level 10 already means 3^10 = 59049 filled
// triangles.
constexpr int64_t kTriangleMaxLevel = 10;
// Each level multiplies the cells by eight, so level 8 means at most 8^8 = 16777216 boxes, fewer
// where cells shrink below 3 pixels first.
constexpr int64_t kCarpetMaxLevel = 8;
// Rounds run before the first plotted point. Both walks start in the hole at the figure's middle,
// and these rounds shrink that starting error by 2^8 = 256 for the triangle and 3^8 = 6561 for the
// carpet.
constexpr int kWarmUpRounds = 8;
// sqrt(3) / 2: an equilateral triangle's height over its side.
const double kTriangleHeight = 0.5 * std::sqrt(3.0);

struct Rgba {
  uint8_t r, g, b, a;
};

// Shared by the triangle and carpet colour parsers, so a word added here is accepted by both
// commands.
constexpr GenWord kColorWords[] = {
    {"PEN", kSierpinskiPen, false},     {"ペン", kSierpinskiPen, true},
    {"BLACK", kSierpinskiBlack, false}, {"黒", kSierpinskiBlack, true},
    {"WHITE", kSierpinskiWhite, false}, {"白", kSierpinskiWhite, true},
};

// A code other than black or white falls through to the target's pen, whose four bytes are copied,
// alpha included. The registers are only read.
Rgba colour_of(int32_t code, const ArrayDesc* target) {
  if (code == kSierpinskiBlack) return {0, 0, 0, 255};
  if (code == kSierpinskiWhite) return {255, 255, 255, 255};
  const Paint& pen = target->draw.pen;
  return {pen.r, pen.g, pen.b, pen.a};
}

// The margin in pixels: 8 when not finite, negative as 0; refused when it leaves no room.
double fitted_margin(double margin, const GenTarget& t) {
  double m = gen_is_finite(margin) ? margin : kDefaultMargin;
  if (m < 0) m = 0;
  // The margin counts on both sides, and equality is refused too: with the default 8, a picture 16
  // pixels wide gives 16 >= 16 and fails, while 17 passes.
  if (2 * m >= t.width || 2 * m >= t.height) rt_raise_error(kGenMsgMarginTooLarge);
  return m;
}

// gen_set_pixel_rgba does no clipping, so the bounds test here is what keeps the write inside the
// picture. Coordinates arrive as 64-bit values and are narrowed only after the test, when they are
// known to fit.
inline void plot(const GenTarget& t, int64_t x, int64_t y, Rgba c) {
  if (x < 0 || x >= t.width || y < 0 || y >= t.height) return;
  gen_set_pixel_rgba(t.array, t.width, static_cast<int32_t>(x), static_cast<int32_t>(y), c.r,
                     c.g, c.b, c.a);
}

}  // namespace

int32_t gen_parse_sierpinski_triangle_color(const char* word) {
  return gen_parse_word_sized(word, kColorWords, kSierpinskiPen, kGenLongNoteBytes,
                              kGenNoteTriangleColor);
}

// The mode codes are not interchangeable with the carpet's: RECURSIVE is 1 here and 0 there, and
// the default is CHAOS.
int32_t gen_parse_sierpinski_triangle_mode(const char* word) {
  static constexpr GenWord kWords[] = {
      {"CHAOS", kTriangleChaos, false},         {"カオス", kTriangleChaos, true},
      {"RECURSIVE", kTriangleRecursive, false}, {"再帰", kTriangleRecursive, true},
  };
  return gen_parse_word_sized(word, kWords, kTriangleChaos, kGenLongNoteBytes,
                              kGenNoteTriangleMode);
}

int32_t gen_parse_sierpinski_carpet_color(const char* word) {
  return gen_parse_word_sized(word, kColorWords, kSierpinskiPen, kGenLongNoteBytes,
                              kGenNoteCarpetColor);
}

int32_t gen_parse_sierpinski_carpet_mode(const char* word) {
  static constexpr GenWord kWords[] = {
      {"RECURSIVE", kCarpetRecursive, false}, {"再帰", kCarpetRecursive, true},
      {"CHAOS", kCarpetChaos, false},         {"カオス", kCarpetChaos, true},
  };
  return gen_parse_word_sized(word, kWords, kCarpetRecursive, kGenLongNoteBytes,
                              kGenNoteCarpetMode);
}

// Works on corner coordinates in doubles, so nothing is rounded to pixels until gen_fill_triangle.
// The middle triangle is simply not visited and keeps whatever the picture held before.
void gen_draw_sierpinski_triangle_level(ArrayDesc* target, int32_t width, int32_t height,
                                        double x0, double y0, double x1, double y1, double x2,
                                        double y2, int64_t level, uint8_t r, uint8_t g, uint8_t b,
                                        uint8_t a) {
  if (level <= 0) {
    gen_fill_triangle(target, width, height, x0, y0, x1, y1, x2, y2, r, g, b, a);
    return;
  }
  // Midpoints of the three sides. Each child keeps one original corner and takes the two midpoints
  // next to it, which halves its size.
  double m01x = (x0 + x1) * 0.5, m01y = (y0 + y1) * 0.5;
  double m02x = (x0 + x2) * 0.5, m02y = (y0 + y2) * 0.5;
  double m12x = (x1 + x2) * 0.5, m12y = (y1 + y2) * 0.5;
  gen_draw_sierpinski_triangle_level(target, width, height, x0, y0, m01x, m01y, m02x, m02y,
                                     level - 1, r, g, b, a);
  gen_draw_sierpinski_triangle_level(target, width, height, m01x, m01y, x1, y1, m12x, m12y,
                                     level - 1, r, g, b, a);
  gen_draw_sierpinski_triangle_level(target, width, height, m02x, m02y, m12x, m12y, x2, y2,
                                     level - 1, r, g, b, a);
}

void gen_draw_sierpinski_carpet_level(ArrayDesc* target, int32_t width, int32_t height,
                                      int32_t x0, int32_t y0, int32_t x1, int32_t y1,
                                      int64_t level, uint8_t r, uint8_t g, uint8_t b, uint8_t a) {
  // Widened to 64 bits so that neither the difference nor 2 * dx below can overflow.
  int64_t dx = static_cast<int64_t>(x1) - x0;
  int64_t dy = static_cast<int64_t>(y1) - y0;
  if (dx <= 0 || dy <= 0) return;
  // Below 3 pixels a third could be empty, so the box is filled whole whatever depth is left.
  if (level <= 0 || dx < 3 || dy < 3) {
    gen_fill_rect_pixels(target, width, height, x0, y0, x1, y1, r, g, b, a);
    return;
  }
  // Cuts are taken from the whole width, so neighbouring cells share an edge and leave no gap when
  // it is not a multiple of 3. For x0 = 0 and dx = 8 they fall at 2 and 5, giving widths 2, 3 and
  // 3.
  int32_t xa = static_cast<int32_t>(x0 + dx / 3);
  int32_t xb = static_cast<int32_t>(x0 + 2 * dx / 3);
  int32_t ya = static_cast<int32_t>(y0 + dy / 3);
  int32_t yb = static_cast<int32_t>(y0 + 2 * dy / 3);
  // The centre cell {xa, ya, xb, yb} is left out on purpose; that omission makes the hole.
  const int32_t cells[8][4] = {
      {x0, y0, xa, ya}, {xa, y0, xb, ya}, {xb, y0, x1, ya}, {x0, ya, xa, yb},
      {xb, ya, x1, yb}, {x0, yb, xa, y1}, {xa, yb, xb, y1}, {xb, yb, x1, y1},
  };
  for (const auto& c : cells) {
    gen_draw_sierpinski_carpet_level(target, width, height, c[0], c[1], c[2], c[3], level - 1, r,
                                     g, b, a);
  }
}

void cmd_createimage_sierpinski_triangle(const char* name, double steps, const char* colorMode,
                                         double seed, double margin, const char* mode) {
  GenTarget t = gen_find_target(name);
  if (!gen_is_finite(steps)) gen_fail_parameter("steps", GenParamRule::kFinite);
  int64_t count = gen_round_count(steps);
  if (count < 1) gen_fail_parameter("steps", GenParamRule::kOneOrMore);
  gen_check_pixel_buffer(t);
  gen_unshare_target(t);
  Rgba c = colour_of(gen_parse_sierpinski_triangle_color(colorMode), t.array);
  int32_t kind = gen_parse_sierpinski_triangle_mode(mode);
  double m = fitted_margin(margin, t);
  // Pixel centres run from 0 to width - 1, hence the - 1. The side is the smaller of what width
  // and height allow: a 101 x 101 picture with margin 8 gives 84 by width and about 97 by height,
  // so 84 is used.
  double side = (t.width - 1) - 2 * m;
  double byHeight = ((t.height - 1) - 2 * m) / kTriangleHeight;
  if (byHeight < side) side = byHeight;
  // Still needed after fitted_margin: width 17 with margin 8 passes there, but 16 - 16 leaves a
  // side of 0.
  if (!(side > 0)) rt_raise_error(kGenMsgTriangleSize);

  double h = side * kTriangleHeight;
  double left = ((t.width - 1) - side) * 0.5;
  double top = ((t.height - 1) - h) * 0.5;
  // Corner 0 is the apex, 1 the lower left and 2 the lower right.
  const double vx[3] = {left + side * 0.5, left, left + side};
  const double vy[3] = {top, top + h, top + h};

  if (kind == kTriangleRecursive) {
    int64_t level = count;
    if (level > kTriangleMaxLevel) {
      gen_note(kGenLongNoteBytes, "%s", kGenNoteTriangleLevel);
      level = kTriangleMaxLevel;
    }
    gen_draw_sierpinski_triangle_level(t.array, t.width, t.height, vx[0], vy[0], vx[1], vy[1],
                                       vx[2], vy[2], level, c.r, c.g, c.b, c.a);
  } else {
    Lcg64State state = gen_lcg64_seed(gen_is_finite(seed) ? seed : 1.0);
    double px = (vx[0] + vx[1] + vx[2]) / 3;
    double py = (vy[0] + vy[1] + vy[2]) / 3;
    // One step picks a corner from the generator's upper 32 bits and moves halfway to it. The
    // point stays a double between steps; only the plotted copy is rounded.
    auto round = [&]() {
      uint32_t v = static_cast<uint32_t>(gen_lcg64_next(&state) >> 32) % 3;
      px = (px + vx[v]) * 0.5;
      py = (py + vy[v]) * 0.5;
    };
    for (int i = 0; i < kWarmUpRounds; ++i) round();
    for (int64_t i = 0; i < count; ++i) {
      round();
      plot(t, gen_round_to_int(px), gen_round_to_int(py), c);
    }
  }
  gen_finish_target(t);
}

void cmd_createimage_sierpinski_carpet(const char* name, double level, const char* colorMode,
                                       double margin, const char* mode) {
  GenTarget t = gen_find_target(name);
  if (!gen_is_finite(level)) gen_fail_parameter("level", GenParamRule::kFinite);
  int64_t count = gen_round_count(level);
  if (count < 1) gen_fail_parameter("level", GenParamRule::kOneOrMore);
  gen_check_pixel_buffer(t);
  gen_unshare_target(t);
  Rgba c = colour_of(gen_parse_sierpinski_carpet_color(colorMode), t.array);
  int32_t kind = gen_parse_sierpinski_carpet_mode(mode);
  double m = fitted_margin(margin, t);
  // Rounded down so the square never eats into the margin. A 100 x 60 picture with margin 8 gives
  // side 44, left 28 and top 8; a fractional margin such as 29.7 on 60 leaves 0.6, which becomes 0
  // and is refused.
  int32_t side = gen_floor_to_int(std::min(t.width, t.height) - 2 * m);
  if (side < 1) rt_raise_error(kGenMsgCarpetSize);
  int32_t left = (t.width - side) / 2;
  int32_t top = (t.height - side) / 2;

  if (kind == kCarpetRecursive) {
    int64_t depth = count;
    if (depth > kCarpetMaxLevel) {
      gen_note(kGenLongNoteBytes, "%s", kGenNoteCarpetLevel);
      depth = kCarpetMaxLevel;
    }
    gen_draw_sierpinski_carpet_level(t.array, t.width, t.height, left, top, left + side,
                                     top + side, depth, c.r, c.g, c.b, c.a);
  } else {
    // This command takes no seed, so equal arguments walk through the same points every time.
    Lcg64State state{kLcg64ZeroSeed};
    double px = 0.5;
    double py = 0.5;
    // The eight outer cells of a 3 x 3 grid, by the low three bits of the state's upper half.
    static constexpr int kCellX[8] = {0, 1, 2, 0, 2, 0, 1, 2};
    static constexpr int kCellY[8] = {0, 0, 0, 1, 1, 2, 2, 2};
    // The walk runs in the unit square: adding the cell's column or row and dividing by 3 shrinks
    // the whole square into that cell, so px and py stay within 0..1. Cell 4, for example, takes
    // (0.5, 0.5) to (0.833, 0.5).
    auto round = [&]() {
      uint32_t cell = static_cast<uint32_t>(gen_lcg64_next(&state) >> 32) & 7;
      px = (px + kCellX[cell]) / 3;
      py = (py + kCellY[cell]) / 3;
    };
    for (int i = 0; i < kWarmUpRounds; ++i) round();
    for (int64_t i = 0; i < count; ++i) {
      round();
      int64_t x = static_cast<int64_t>(left) + gen_round_to_int(px * (side - 1));
      int64_t y = static_cast<int64_t>(top) + gen_round_to_int(py * (side - 1));
      // Tighter than the test in plot: it holds points to the carpet's own square, so the margin
      // stays untouched.
      if (x < left || x >= static_cast<int64_t>(left) + side || y < top ||
          y >= static_cast<int64_t>(top) + side) {
        continue;
      }
      plot(t, x, y, c);
    }
  }
  gen_finish_target(t);
}
