// The Pythagoras tree (see pythagoras_tree.h).
#include "runtime/generate/pythagoras_tree.h"

#include <algorithm>
#include <cmath>

#include "runtime/core/arrays.h"
#include "runtime/core/errors.h"
#include "runtime/core/memory.h"
#include "runtime/draw/draw_state.h"
#include "runtime/generate/createimage_common.h"
#include "runtime/generate/createimage_messages.h"
#include "runtime/generate/shape_helpers.h"
#include "runtime/shapes/polygon_fill.h"

namespace {

constexpr double kDegToRad = 3.141592653589793 / 180;

constexpr GenWord kColorWords[] = {
    {"PEN", kPythagorasPen, false},     {"ペン", kPythagorasPen, true},
    {"LEVEL", kPythagorasLevel, false}, {"レベル", kPythagorasLevel, true},
    {"WOOD", kPythagorasWood, false},   {"木", kPythagorasWood, true},
};

// A square still to fill: its base edge and the levels left below it.
struct SquareEdge {
  double x0, y0, x1, y1;
  int32_t depth;
};

// The walk's test of a base: a length above 0 and finite.
bool usable_base(double x0, double y0, double x1, double y1) {
  double len = std::hypot(x1 - x0, y1 - y0);
  return std::isfinite(len) && len > 0;
}

}  // namespace

int32_t gen_parse_pythagoras_color_mode(const char* word) {
  return gen_parse_word_sized(word, kColorWords, kPythagorasPen, kGenLongNoteBytes,
                              kGenNotePythagorasColor);
}

Paint gen_pythagoras_color(int32_t code, int32_t depth, int32_t total, const Paint* pen) {
  if (code == kPythagorasPen && pen != nullptr) return *pen;
  double T = std::max(total, 1);
  double D = std::max(depth, 1);
  double t = std::clamp((T - D) / T, 0.0, 1.0);
  if (code == kPythagorasLevel) {
    return gen_make_rgba_color(gen_round_to_int(40 + 200 * t),
                               gen_round_to_int(90 + 120 * (1 - 2 * std::fabs(t - 0.5))),
                               gen_round_to_int(220 - 150 * t), 255);
  }
  return gen_make_rgba_color(gen_round_to_int(118 - 70 * t), gen_round_to_int(82 + 118 * t),
                             gen_round_to_int(44 - 12 * t), 255);
}

void gen_fill_square_on_edge(ArrayDesc* target, int32_t width, int32_t height, double x0,
                             double y0, double x1, double y1, const Paint* colour) {
  if (target == nullptr || colour == nullptr) return;
  double dx = x1 - x0;
  double dy = y1 - y0;
  double len = std::hypot(dx, dy);
  if (!std::isfinite(len) || !(len > 0)) return;
  double nx = dy / len;
  double ny = -dx / len;
  PaintRegisters* regs = paint_registers();
  regs->fill = *colour;
  regs->fillTileMode = kTileGlobal;
  const double xy[8] = {x0, y0, x1, y1, x1 + nx * len, y1 + ny * len, x0 + nx * len, y0 + ny * len};
  paint_fill_polygon(target, width, height, xy, 4);
}

void gen_draw_pythagoras_square(ArrayDesc* target, int32_t width, int32_t height, double x0,
                                double y0, double x1, double y1, double angle, int32_t depth,
                                int32_t total, double scale_left, double scale_right,
                                int32_t code, const Paint& pen) {
  (void)scale_left;
  (void)scale_right;
  if (target == nullptr || depth < 1 || !usable_base(x0, y0, x1, y1)) return;
  double t = angle * kDegToRad;
  double c = std::cos(t);
  double s = std::sin(t);
  // Pre-order with the right child pushed under the left one. A child whose base would be
  // skipped (zero length, or no levels left) is never pushed: it draws nothing and draws no
  // random numbers, so the order of the squares is the same and the stack stays as deep as
  // the drawable part of the tree.
  rt::vector<SquareEdge> stack;
  stack.push_back({x0, y0, x1, y1, depth});
  while (!stack.empty()) {
    SquareEdge e = stack.back();
    stack.pop_back();
    double dx = e.x1 - e.x0;
    double dy = e.y1 - e.y0;
    double len = std::hypot(dx, dy);
    Paint colour = gen_pythagoras_color(code, e.depth, total, &pen);
    gen_fill_square_on_edge(target, width, height, e.x0, e.y0, e.x1, e.y1, &colour);
    if (e.depth == 1) continue;
    double nx = dy / len;
    double ny = -dx / len;
    double t0x = e.x0 + nx * len, t0y = e.y0 + ny * len;
    double t1x = e.x1 + nx * len, t1y = e.y1 + ny * len;
    double ax = t0x + dx * c * c + nx * len * c * s;
    double ay = t0y + dy * c * c + ny * len * c * s;
    if (usable_base(ax, ay, t1x, t1y)) stack.push_back({ax, ay, t1x, t1y, e.depth - 1});
    if (usable_base(t0x, t0y, ax, ay)) stack.push_back({t0x, t0y, ax, ay, e.depth - 1});
  }
}

void cmd_createimage_pythagoras_tree(const char* name, double x, double y, double size,
                                     double angle, double level, double scaleLeft,
                                     double scaleRight, const char* colorMode) {
  GenTarget t = gen_find_target(name);
  if (!gen_is_finite(x) || !gen_is_finite(y)) rt_raise_error(kGenMsgFigureCorner);
  if (!gen_is_finite(size) || !(size > 0)) gen_fail_parameter("size", GenParamRule::kAboveZero);
  if (!gen_is_finite(angle)) gen_fail_parameter("angle", GenParamRule::kFinite);
  if (!gen_is_finite(level)) gen_fail_parameter("level", GenParamRule::kFinite);
  if (!gen_is_finite(scaleLeft) || !(scaleLeft > 0)) {
    gen_fail_parameter("scaleLeft", GenParamRule::kAboveZero);
  }
  if (!gen_is_finite(scaleRight) || !(scaleRight > 0)) {
    gen_fail_parameter("scaleRight", GenParamRule::kAboveZero);
  }
  int32_t levels = gen_round_to_int(level);
  if (levels < 1) gen_fail_parameter("level", GenParamRule::kOneOrMore);
  gen_check_pixel_buffer(t);
  gen_unshare_target(t);
  PaintRegisters saved{};
  ArrayDesc* target = gen_pen_select_and_save(name, &saved);
  int32_t code = gen_parse_pythagoras_color_mode(colorMode);
  gen_pen_zero_follow_and_tiles(target);
  gen_draw_pythagoras_square(target, t.width, t.height, x - size * 0.5, y, x + size * 0.5, y,
                             angle, levels, levels, scaleLeft, scaleRight, code, saved.stroke);
  gen_pen_restore(target, saved);
  gen_finish_target(t);
}
