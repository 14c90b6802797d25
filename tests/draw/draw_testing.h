// Helpers shared by the drawing tests: pixel arrays, pixel reads, and the golden pictures
// of tests/fixtures/draw (one character per pixel: '.' for 0, else the red channel's
// count 1..9, '+' above 9), which ORV_UPDATE_GOLDEN=1 rewrites.
#pragma once

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "runtime/core/arrays.h"
#include "runtime/draw/draw_state.h"
#include "runtime/draw/paths.h"
#include "runtime/draw/pixels.h"
#include "runtime/draw/strokes.h"
#include "support/test_support.h"

namespace drawtest {

inline ArrayDesc* screen(const char* name, int w, int h, double max_value = 0,
                         const char* word = nullptr) {
  return cmd_screen(name, w, h, word, 0, nullptr, nullptr, nullptr, nullptr, 0, max_value, 0);
}

// SCREEN with every pixel set to (r, g, b, a).
inline ArrayDesc* screen_filled(const char* name, int w, int h, double r, double g, double b,
                                double a) {
  const double fill[4] = {r, g, b, a};
  const int32_t flags[4] = {0, 0, 0, 0};
  return cmd_screen(name, w, h, nullptr, 4, nullptr, flags, fill, nullptr, 1, 0, 0);
}

struct Rgba {
  double r, g, b, a;
};

inline Rgba pixel(const ArrayDesc* a, int x, int y) {
  int64_t cell = pix_cell(a, x, y);
  if (cell < 0) return {-1, -1, -1, -1};
  return {array_slot_number(a, cell), array_slot_number(a, cell + 1),
          array_slot_number(a, cell + 2), array_slot_number(a, cell + 3)};
}

inline void set_pixel(ArrayDesc* a, int x, int y, Rgba c) {
  int64_t cell = pix_cell(a, x, y);
  array_make_unique(a);
  array_slot_set_number(a, cell, c.r);
  array_slot_set_number(a, cell + 1, c.g);
  array_slot_set_number(a, cell + 2, c.b);
  array_slot_set_number(a, cell + 3, c.a);
}

// The red channel as a picture: '.' for 0, the digit for 1..9, '+' above.
inline std::string picture(const ArrayDesc* a) {
  std::string out = std::to_string(a->width) + " " + std::to_string(a->height) + "\n";
  for (int y = 0; y < a->height; ++y) {
    for (int x = 0; x < a->width; ++x) {
      double r = pixel(a, x, y).r;
      out += r == 0 ? '.' : (r >= 1 && r <= 9 && r == static_cast<int>(r)) ? static_cast<char>('0' + static_cast<int>(r)) : '+';
    }
    out += '\n';
  }
  return out;
}

// Compares the picture with tests/fixtures/draw/<name>.txt byte for byte.
inline void expect_golden(const ArrayDesc* a, const std::string& name) {
  std::string path = orvtest::fixture("draw/" + name + ".txt");
  std::string got = picture(a);
  const char* update = std::getenv("ORV_UPDATE_GOLDEN");
  if (update && std::string(update) == "1") orvtest::write_file(path, got);
  ASSERT_TRUE(orvtest::file_exists(path)) << path;
  EXPECT_EQ(orvtest::read_file(path), got) << name;
}

// A random picture and solid stroke style for the antialiased stroke tests: size, storage
// kind (0 u8, 1 u16, 2 doubles, 3 values with a text), pen, cap, join, colour and alpha,
// blend mode, opacity, dash and clip, the factor and the strip budget. crowded: a pen of 3,
// alpha 100 and factor 9, no dash or clip.
struct RandomStroke {
  int w, h, kind, pen, cap, join, alpha;
  int32_t factor;
  int64_t budget;
  int32_t mode;
  double opacity;
  bool dashed, clipped;
  double dash[2], colour[3];
  std::vector<double> cells;
  std::string what;
};

inline RandomStroke random_stroke(std::mt19937& rng, bool crowded) {
  const auto pick = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
  const int32_t modes[] = {kBlendReplace, kBlendAdd, kBlendMulti};
  RandomStroke s{};
  s.w = pick(1, 40);
  s.h = pick(1, 30);
  s.kind = pick(0, 3);
  s.pen = crowded ? 3 : pick(1, 6);
  s.cap = pick(0, 2);
  s.join = pick(0, 2);
  s.alpha = crowded ? 100 : (pick(0, 1) ? 255 : pick(0, 254));
  s.mode = modes[pick(0, 2)];
  s.opacity = pick(0, 2) ? 1.0 : pick(1, 99) / 100.0;
  s.dashed = !crowded && pick(0, 3) == 0;
  s.clipped = !crowded && pick(0, 3) == 0;
  s.dash[0] = pick(1, 5);
  s.dash[1] = pick(0, 4) / 2.0;
  for (double& c : s.colour) c = pick(0, 255);
  for (int i = 0; i < s.w * s.h * 4; ++i) s.cells.push_back(pick(0, 255));
  s.factor = crowded ? 9 : pick(2, 9);
  const int64_t budgets[] = {1, 3000, 40000, kAaStripBytes};
  s.budget = budgets[pick(0, 3)];
  s.what = std::to_string(s.w) + "x" + std::to_string(s.h) + " kind " + std::to_string(s.kind) +
           " pen " + std::to_string(s.pen) + " alpha " + std::to_string(s.alpha) + " mode " +
           std::to_string(s.mode) + " opacity " + std::to_string(s.opacity) +
           (s.dashed ? " dashed" : "") + (s.clipped ? " clipped" : "") + " factor " +
           std::to_string(s.factor) + " strip bytes " + std::to_string(s.budget);
  return s;
}

// The named picture of s with its style set (and selected as the drawing target).
inline ArrayDesc* random_stroke_target(const char* name, const RandomStroke& s) {
  static const char* const caps[] = {"BUTT", "ROUND", "SQUARE"};
  static const char* const joins[] = {"MITER", "ROUND", "BEVEL"};
  ArrayDesc* t = screen_filled(name, s.w, s.h, 0, 0, 0, 255);
  array_write_numbers(t, array_option_base(), s.w * s.h * 4, s.cells.data());
  const int64_t first = array_option_base();
  const int64_t last = first + 4 * (int64_t{s.w} * s.h - 1);
  if (s.kind == 1) array_slot_set_number(t, last, 4000);
  if (s.kind == 2) {
    array_slot_set_number(t, last, 0.1);
    array_slot_set_number(t, last + 1, -0.0);
    array_slot_set_number(t, first + 2, 1e300);
  }
  if (s.kind == 3) {
    array_slot_set_number(t, last, 0.3);
    array_slot_set_text(t, first + 1, "12");
  }
  cmd_draw_penset(name, s.colour[0], s.colour[1], s.colour[2], s.alpha);
  cmd_draw_width(name, s.pen);
  cmd_draw_cap(name, caps[s.cap]);
  cmd_draw_join(name, joins[s.join]);
  cmd_draw_drawmode(name, s.mode);
  if (s.opacity != 1.0) cmd_draw_opacity(name, s.opacity);
  if (s.dashed) cmd_draw_dash(name, 2, s.dash);
  if (s.clipped) {
    cmd_draw_moveto(name, 0, 0);
    cmd_draw_lineto(name, s.w, s.h / 2);
    cmd_draw_lineto(name, 0, s.h);
    cmd_draw_closepath(name);
    cmd_draw_clip(name);
  }
  draw_select_target(name);
  return array_find(name);
}

// The first cells of got and want hold the same bits and texts; the first three
// differences are reported.
inline void expect_same_cells(const ArrayDesc* got, const ArrayDesc* want, int w, int64_t cells,
                              const std::string& what) {
  int mismatches = 0;
  for (int64_t i = 0; i < cells; ++i) {
    const int64_t slot = array_option_base() + i;
    const double g = array_slot_number(got, slot), v = array_slot_number(want, slot);
    if (std::memcmp(&g, &v, sizeof g) != 0 ||
        array_slot_is_text(got, slot) != array_slot_is_text(want, slot)) {
      if (++mismatches <= 3) {
        ADD_FAILURE() << what << ": pixel " << (i / 4) % w << "," << (i / 4) / w << " channel "
                      << i % 4 << " is " << g << ", the plain route gives " << v;
      }
    }
  }
}

// count + 1 points of the closed Lissajous x = 500 + 450 sin(3t + pi/2), y = 500 + 450 sin(4t).
inline std::vector<IntPoint> lissajous(int count) {
  std::vector<IntPoint> p;
  for (int i = 0; i <= count; ++i) {
    const double a = 2 * M_PI * i / count;
    p.push_back({static_cast<int32_t>(std::lround(500 + 450 * std::sin(3 * a + M_PI / 2))),
                 static_cast<int32_t>(std::lround(500 + 450 * std::sin(4 * a)))});
  }
  return p;
}

}  // namespace drawtest
