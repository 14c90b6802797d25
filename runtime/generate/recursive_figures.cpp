// The Cantor set, Apollonian gasket and hexaflake (see recursive_figures.h).
#include "runtime/generate/recursive_figures.h"

#include <algorithm>
#include <cmath>

#include "runtime/core/arrays.h"
#include "runtime/core/errors.h"
#include "runtime/draw/draw_state.h"
#include "runtime/generate/createimage_common.h"
#include "runtime/generate/createimage_messages.h"
#include "runtime/generate/shape_helpers.h"

namespace {

// Below this radius in pixels a gasket circle ends its branch.
constexpr double kGasketMinRadius = 0.5;
// Angles of the gasket's inner circles and the hexaflake's children, radians.
constexpr double kGasketTop = -1.5707963267948966;
constexpr double kThirdTurn = 2.0943951023931953;
constexpr double kTwoThirdsTurn = 4.1887902047863905;
constexpr double kSixthTurn = 1.0471975511965976;
// How far the light DEPTH colour moves towards white.
constexpr double kLightShare = 0.55;

constexpr GenWord kGasketWords[] = {
    {"SOLID", kGasketSolid, false}, {"単色", kGasketSolid, true},
    {"DEPTH", kGasketDepth, false}, {"深さ", kGasketDepth, true},
};

// The finite test is needed beside v > 0, which infinity would pass.
bool finite_above_zero(double v) { return gen_is_finite(v) && v > 0; }

}  // namespace

void gen_draw_cantor_level(ArrayDesc* target, int32_t width, int32_t height, double x, double y,
                           double bar_width, int32_t level, double row_height, double gap,
                           int32_t outline) {
  // The checks run at each recursion step too, so a call with level 0 ends quietly.
  if (!finite_above_zero(bar_width) || !finite_above_zero(row_height) || !gen_is_finite(gap) ||
      level < 1) {
    return;
  }
  if (outline != 0) {
    gen_stroke_rect(target, width, height, x, y, bar_width, row_height);
  } else {
    gen_fill_rect_path(target, width, height, x, y, bar_width, row_height);
  }
  // The limit of 3 keeps each third at least one pixel wide. A bar of 27 gives rows of 27, 9, 3
  // and 1, and the bars of width 1 are drawn but not split. Each row at most doubles the bars, so
  // 12 levels draw no more than 4095.
  if (level > 1 && bar_width >= 3) {
    double third = bar_width / 3;
    double below = y + row_height + gap;
    gen_draw_cantor_level(target, width, height, x, below, third, level - 1, row_height, gap,
                          outline);
    // Measuring the right third back from the bar's right end keeps the outer edges of both rows
    // aligned.
    gen_draw_cantor_level(target, width, height, x + bar_width - third, below, third, level - 1,
                          row_height, gap, outline);
  }
}

int32_t gen_parse_apollonian_color_mode(const char* word) {
  return gen_parse_word_sized(word, kGasketWords, kGasketSolid, kGenNoteBytes,
                              kGenNoteGasketColor);
}

Paint gen_apollonian_color(int32_t depth, int32_t largest_depth, bool light) {
  // A largest depth of 0 would divide by zero below, so the scale is at least 1.
  int32_t T = std::max(largest_depth, 1);
  int32_t D = std::clamp(depth, 0, T);
  double t = static_cast<double>(D) / T;
  // Red falls and blue rises with depth, while green peaks halfway. Depth 0 gives (255, 80, 60)
  // and the largest depth gives (135, 80, 255).
  int32_t c[3] = {gen_round_to_int(255 - 120 * t),
                  gen_round_to_int(80 + 140 * (1 - 2 * std::fabs(t - 0.5))),
                  gen_round_to_int(60 + 195 * t)};
  if (light) {
    // Each channel covers 55 % of its distance to 255: 80 becomes 80 + 175 * 0.55 = 176.25,
    // rounded to 176.
    for (int32_t& v : c) v = gen_round_to_int(v + (255 - v) * kLightShare);
  }
  return gen_make_rgba_color(c[0], c[1], c[2], 255);
}

void gen_draw_apollonian_circle(ArrayDesc* target, int32_t width, int32_t height,
                                const GasketCircle& circle, bool enclosing, bool fill,
                                int32_t colour_code, int32_t depth, int32_t largest_depth) {
  PaintRegisters* regs = paint_registers();
  // The registers are shared with the rest of the drawing engine, so their values are saved before
  // the DEPTH colours replace them. In SOLID mode they stay as they are and the circle uses the
  // current paints.
  Paint pen = regs->pen, stroke = regs->stroke, fillPaint = regs->fill;
  int32_t fillTile = regs->fillTileMode;
  bool filled = fill && !enclosing;
  if (colour_code == kGasketDepth) {
    regs->pen = gen_apollonian_color(depth, largest_depth, false);
    regs->stroke = regs->pen;
    if (filled) {
      regs->fill = gen_apollonian_color(depth, largest_depth, true);
      regs->fillTileMode = kTileGlobal;
    }
  }
  // The fill goes first so that the outline is drawn over its edge.
  if (filled) gen_fill_circle(target, width, height, circle.x, circle.y, circle.r);
  gen_stroke_circle(target, width, height, circle.x, circle.y, circle.r);
  regs->pen = pen;
  regs->stroke = stroke;
  regs->fill = fillPaint;
  regs->fillTileMode = fillTile;
}

// c1, c2 and c3 bound the gap, and c4 is the known circle touching all three on the other side.
// The new circle n splits the gap into three smaller ones. One call with 6 levels draws at most 1
// + 3 + 9 + 27 + 81 + 243 = 364 circles.
int64_t gen_apollonian_recurse(ArrayDesc* target, int32_t width, int32_t height,
                               const GasketCircle& c1, const GasketCircle& c2,
                               const GasketCircle& c3, const GasketCircle& c4, int32_t levels,
                               bool fill, int32_t colour_code, int32_t depth,
                               int32_t largest_depth) {
  if (levels < 1) return 0;
  GasketCircle n{};
  // n is read only after the step has succeeded, so the order of the two tests matters.
  if (!gen_descartes_circle(c1, c2, c3, c4, &n) || n.r < kGasketMinRadius) return 0;
  gen_draw_apollonian_circle(target, width, height, n, false, fill, colour_code, depth,
                             largest_depth);
  int64_t drawn = 1;
  // In each call n takes the place of one bounding circle, and the circle it replaces moves to the
  // c4 position. That makes the next Descartes step solve for the far side of n instead of finding
  // the replaced circle again.
  drawn += gen_apollonian_recurse(target, width, height, n, c2, c3, c1, levels - 1, fill,
                                  colour_code, depth + 1, largest_depth);
  drawn += gen_apollonian_recurse(target, width, height, c1, n, c3, c2, levels - 1, fill,
                                  colour_code, depth + 1, largest_depth);
  drawn += gen_apollonian_recurse(target, width, height, c1, c2, n, c3, levels - 1, fill,
                                  colour_code, depth + 1, largest_depth);
  return drawn;
}

int64_t gen_draw_apollonian_gasket(ArrayDesc* target, int32_t width, int32_t height, double cx,
                                   double cy, double radius, int32_t level, bool fill,
                                   int32_t colour_code) {
  // The minimum of 1 serves the colour scale alone; the recursion below still gets the real level,
  // so level 0 draws just the first four circles.
  int32_t largest = std::max(level, 1);
  // The enclosing circle has negative curvature because the others touch it from inside; the
  // Descartes step depends on that sign.
  GasketCircle e{cx, cy, radius, -1 / radius};
  // Three equal touching circles have their centres 2 * r1 / sqrt(3) from the middle, and adding
  // r1 must reach the rim. A radius of 100 gives r1 = 46.41 and a centre distance d of 53.59.
  double r1 = radius / (1 + 2 / std::sqrt(3.0));
  if (!std::isfinite(r1) || !(r1 > 0)) rt_raise_error(kGenMsgGasketInitial);
  double d = radius - r1;
  const double angles[3] = {kGasketTop, kGasketTop + kThirdTurn, kGasketTop + kTwoThirdsTurn};
  GasketCircle c[3];
  for (int i = 0; i < 3; ++i) {
    c[i] = {cx + std::cos(angles[i]) * d, cy + std::sin(angles[i]) * d, r1, 1 / r1};
  }
  gen_draw_apollonian_circle(target, width, height, e, true, fill, colour_code, 0, largest);
  for (const GasketCircle& ci : c) {
    gen_draw_apollonian_circle(target, width, height, ci, false, fill, colour_code, 0, largest);
  }
  int64_t drawn = 4;
  // The first three entries of each row bound a gap and the fourth is the circle to stay away
  // from. The first row is the middle gap, where radius 100 gives a circle of about 7.18; the
  // others lie between the rim and two inner circles.
  const GasketCircle* gaps[4][4] = {
      {&c[0], &c[1], &c[2], &e}, {&e, &c[1], &c[2], &c[0]},
      {&e, &c[0], &c[2], &c[1]}, {&e, &c[0], &c[1], &c[2]},
  };
  for (const auto& g : gaps) {
    // Depth starts at 1 because the four circles above used 0, so the deepest circles reach depth
    // level and the end of the colour scale.
    drawn += gen_apollonian_recurse(target, width, height, *g[0], *g[1], *g[2], *g[3], level,
                                    fill, colour_code, 1, largest);
  }
  return drawn;
}

// Only the hexagons at the end of the recursion are painted, up to 7 to the power of level: 16807
// at level 5.
void gen_hexaflake_recurse(ArrayDesc* target, int32_t width, int32_t height, double x, double y,
                           double size, int32_t level) {
  if (!finite_above_zero(size)) return;
  double s = size / 3;
  // If a third of the size underflows to 0, the hexagon itself is drawn rather than nothing.
  if (level > 0 && finite_above_zero(s)) {
    gen_hexaflake_recurse(target, width, height, x, y, s, level - 1);
    for (int i = 0; i < 6; ++i) {
      // For size 90, s is 30 and the right child sits 60 from the centre, so its outer corner at
      // 60 + 30 meets the parent's corner.
      gen_hexaflake_recurse(target, width, height, x + std::cos(i * kSixthTurn) * 2 * s,
                            y + std::sin(i * kSixthTurn) * 2 * s, s, level - 1);
    }
    return;
  }
  gen_fill_hexagon(target, width, height, x, y, size);
}

// The arguments are checked before draw_select_target, so a refused call does not change the
// selected target. The other two commands follow the same sequence.
void cmd_createimage_cantor(const char* name, double x, double y, double width, double level,
                            double rowHeight, double gap, int32_t outline) {
  GenTarget t = gen_find_target(name);
  if (!gen_is_finite(x) || !gen_is_finite(y)) rt_raise_error(kGenMsgFigureCorner);
  if (!finite_above_zero(width)) gen_fail_parameter("width", GenParamRule::kAboveZero);
  if (!gen_is_finite(level)) gen_fail_parameter("level", GenParamRule::kFinite);
  if (!finite_above_zero(rowHeight)) gen_fail_parameter("rowHeight", GenParamRule::kAboveZero);
  if (!gen_is_finite(gap) || gap < 0) rt_raise_error(kGenMsgCantorGap);
  // The level is rounded before its range is tested, so 0.4 becomes 0 and is refused. Too low a
  // level is an error, while too high a one is capped with a note.
  int32_t levels = gen_round_to_int(level);
  if (levels < 1) gen_fail_parameter("level", GenParamRule::kOneOrMore);
  if (levels > kCantorMaxLevel) {
    gen_note(kGenNoteBytes, "%s", kGenNoteCantorLevel);
    levels = kCantorMaxLevel;
  }
  gen_check_pixel_buffer(t);
  ArrayDesc* target = draw_select_target(name);
  gen_unshare_target(t);
  gen_draw_cantor_level(target, t.width, t.height, x, y, width, levels, rowHeight, gap, outline);
  gen_finish_target(t);
}

void cmd_createimage_apollonian_gasket(const char* name, double cx, double cy, double radius,
                                       double level, int32_t fill, const char* colorMode) {
  GenTarget t = gen_find_target(name);
  if (!gen_is_finite(cx) || !gen_is_finite(cy)) rt_raise_error(kGenMsgCentreNames);
  if (!finite_above_zero(radius)) gen_fail_parameter("radius", GenParamRule::kAboveZero);
  if (!gen_is_finite(level)) gen_fail_parameter("level", GenParamRule::kFinite);
  int32_t levels = gen_round_to_int(level);
  // Level 0 is valid here and gives the enclosing circle with its three inner ones.
  if (levels < 0) gen_fail_parameter("level", GenParamRule::kZeroOrMore);
  if (levels > kGasketMaxLevel) {
    gen_note(kGenNoteBytes, "%s", kGenNoteGasketLevel);
    levels = kGasketMaxLevel;
  }
  int32_t code = gen_parse_apollonian_color_mode(colorMode);
  gen_check_pixel_buffer(t);
  ArrayDesc* target = draw_select_target(name);
  gen_unshare_target(t);
  gen_draw_apollonian_gasket(target, t.width, t.height, cx, cy, radius, levels, fill != 0, code);
  gen_finish_target(t);
}

void cmd_createimage_hexaflake(const char* name, double cx, double cy, double size,
                               double level) {
  GenTarget t = gen_find_target(name);
  if (!gen_is_finite(cx) || !gen_is_finite(cy)) rt_raise_error(kGenMsgCentreNames);
  if (!finite_above_zero(size)) gen_fail_parameter("size", GenParamRule::kAboveZero);
  if (!gen_is_finite(level)) gen_fail_parameter("level", GenParamRule::kFinite);
  int32_t levels = gen_round_to_int(level);
  // Level 0 is valid and paints one plain hexagon.
  if (levels < 0) gen_fail_parameter("level", GenParamRule::kZeroOrMore);
  if (levels > kHexaflakeMaxLevel) {
    gen_note(kGenNoteBytes, "%s", kGenNoteHexaflakeLevel);
    levels = kHexaflakeMaxLevel;
  }
  gen_check_pixel_buffer(t);
  ArrayDesc* target = draw_select_target(name);
  gen_unshare_target(t);
  gen_hexaflake_recurse(target, t.width, t.height, cx, cy, size, levels);
  gen_finish_target(t);
}
