// The Pythagoras tree (see pythagoras_tree.h).
#include "runtime/generate/pythagoras_tree.h"

#include <algorithm>
#include <cmath>
#include <complex>
#include <cstddef>
#include <limits>

#include "runtime/core/arrays.h"
#include "runtime/core/errors.h"
#include "runtime/core/memory.h"
#include "runtime/draw/draw_state.h"
#include "runtime/generate/createimage_common.h"
#include "runtime/generate/createimage_messages.h"
#include "runtime/generate/fractal_tree.h"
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

// The corners the square on the edge is filled with: false for a base that is not above 0
// or finite.
bool square_corners(double x0, double y0, double x1, double y1, double xy[8]) {
  double dx = x1 - x0;
  double dy = y1 - y0;
  double len = std::hypot(dx, dy);
  if (!std::isfinite(len) || !(len > 0)) return false;
  double nx = dy / len;
  double ny = -dx / len;
  const double q[8] = {x0, y0, x1, y1, x1 + nx * len, y1 + ny * len, x0 + nx * len, y0 + ny * len};
  std::copy(q, q + 8, xy);
  return true;
}

// --- The bounded walk ------------------------------------------------------------------------
//
// A square of the tree stands on its base P0 -> P1; as complex numbers every point of the
// subtree on it is P0 + (P1 - P0) w for w in one shape S that depends only on the angle and
// the levels: the square 0, 1, 1 - i, -i, the left subtree through w -> -i + alpha w and the
// right one through w -> apex + beta w (alpha = c (c - i s), beta = s (s + i c)). A disc
// both maps take into itself and that holds the square holds all of S, whatever the levels.

// The polygon fill takes a row this far below an edge's lower end (slightly more, for
// safety): a subtree's rows reach that far below its box.
constexpr double kRowTolerance = 2e-9;
// What the squares as computed may stray from the shape, relative to its size, and per
// level in units in the last place of the largest coordinate.
constexpr double kRelativeSlack = 1e-6;
constexpr double kUlpsPerLevel = 16;
// Levels counted beyond the one whose side falls below a unit in the last place.
constexpr double kTailLevels = 64;

using Cx = std::complex<double>;

// The disc holding the shape, in the frame of the base (0 -> 1), or none when the angle
// leaves no square shrinking on one side.
struct PythagorasReach {
  Cx centre;
  double radius;
  bool disc;
};

PythagorasReach pythagoras_reach(double c, double s) {
  const Cx alpha(c * c, -c * s), beta(s * s, s * c), top(0, -1), apex(c * c, -1 - c * s);
  const Cx corners[4] = {{0, 0}, {1, 0}, {1, -1}, {0, -1}};
  const double inf = std::numeric_limits<double>::infinity();
  // The radius a disc about z needs: its corners, and each map's image inside.
  auto radius_about = [&](Cx z) {
    double r = 0;
    for (Cx q : corners) r = std::max(r, std::abs(q - z));
    const Cx moves[2] = {top + alpha * z - z, apex + beta * z - z};
    const double scales[2] = {std::abs(alpha), std::abs(beta)};
    for (int k = 0; k < 2; ++k) {
      const double m = std::abs(moves[k]);
      if (m == 0) continue;
      if (!(scales[k] < 1)) return inf;
      r = std::max(r, m / (1 - scales[k]));
    }
    return r;
  };
  PythagorasReach best{{0, 0}, inf, false};
  const Cx fixed[2] = {Cx(1, 0) - alpha, Cx(1, 0) - beta};
  const Cx offsets[2] = {top, apex};
  for (int k = 0; k < 2; ++k) {
    if (std::abs(fixed[k]) == 0) continue;
    const Cx z = offsets[k] / fixed[k];
    const double r = radius_about(z);
    if (std::isfinite(r) && r < best.radius) best = {z, r, true};
  }
  return best;
}

// The pixel centres k + 0.5 (0 <= k < n) between lo and hi: false when none.
bool centres_between(double lo, double hi, int32_t n, int64_t* first, int64_t* last) {
  const double a = std::max(std::ceil(lo - 0.5), 0.0);
  const double b = std::min(std::floor(hi - 0.5), static_cast<double>(n) - 1);
  if (!(a <= b)) return false;
  *first = static_cast<int64_t>(a);
  *last = static_cast<int64_t>(b);
  return true;
}

// The pixel centres a square or subtree may fill: those of its box, its rows reaching the
// polygon fill's tolerance below it, and its columns one pixel further each way (a row's
// crossings with no pixel centre between them fill the two pixels on either side).
struct CentreBox {
  int64_t x0, x1, y0, y1;
};

bool centre_box(double minX, double maxX, double minY, double maxY, double slack, int32_t width,
                int32_t height, CentreBox* box) {
  return centres_between(minX - slack - 1, maxX + slack + 1, width, &box->x0, &box->x1) &&
         centres_between(minY - slack, maxY + slack + kRowTolerance, height, &box->y0, &box->y1);
}

struct PythagorasVisit {
  SquareEdge edge;
  bool met;
};

struct PythagorasWalk {
  ArrayDesc* target;
  int32_t width, height, total, code;
  const Paint* pen;
  double c, s;
  PythagorasReach reach;
  double shrink;  // the larger of the two children's scales
  int64_t budget;
  int64_t met_count = 0;  // squares met so far
  bool collapse_repeats = false;
  bool met_needed = false;  // the square being met fills a pixel not settled yet
  rt::vector<uint8_t> settled;  // per pixel: filled by a square drawn after the walk's point
  rt::vector<SquareEdge> kept;  // squares to fill, last one first

  // The centres the subtree on e may fill; false when none.
  bool subtree_box(const SquareEdge& e, CentreBox* box) const {
    const double dx = e.x1 - e.x0, dy = e.y1 - e.y0, len = std::hypot(dx, dy);
    const double levels = static_cast<double>(e.depth);
    double rx = len * (std::sqrt(2.0) + 2 * (levels - 1));
    double minX = e.x0 - rx, maxX = e.x0 + rx, minY = e.y0 - rx, maxY = e.y0 + rx;
    if (reach.disc) {
      const Cx centre = Cx(e.x0, e.y0) + Cx(dx, dy) * reach.centre;
      const double r = len * reach.radius;
      rx = std::min(rx, r);
      minX = std::max(minX, centre.real() - r);
      maxX = std::min(maxX, centre.real() + r);
      minY = std::max(minY, centre.imag() - r);
      maxY = std::min(maxY, centre.imag() + r);
    }
    const double magnitude = std::fabs(e.x0) + std::fabs(e.y0) + rx + 1;
    const double unit = magnitude * std::numeric_limits<double>::epsilon();
    // Rounding moves a square by a few units in the last place per level while its side is
    // above one; below that a base either vanishes or repeats, so only the levels down to
    // that side (and a few more) add up.
    double drifting = levels;
    if (shrink < 1 && len > 0) {
      drifting = std::min(levels, std::max(0.0, std::log(len / unit) / -std::log(shrink)) + kTailLevels);
    }
    const double slack = kRelativeSlack * rx + drifting * kUlpsPerLevel * unit;
    if (!(minX <= maxX && minY <= maxY)) return false;
    return centre_box(minX, maxX, minY, maxY, slack, width, height, box);
  }

  // One more square met: past the budget the walk stops before filling anything.
  void count_met() {
    if (++met_count > budget) gen_tree_fail_too_deep(budget);
  }

  void push_children(const SquareEdge& e, rt::vector<PythagorasVisit>* stack) const {
    const double dx = e.x1 - e.x0, dy = e.y1 - e.y0, len = std::hypot(dx, dy);
    const double nx = dy / len, ny = -dx / len;
    const double t0x = e.x0 + nx * len, t0y = e.y0 + ny * len;
    const double t1x = e.x1 + nx * len, t1y = e.y1 + ny * len;
    const double ax = t0x + dx * c * c + nx * len * c * s;
    const double ay = t0y + dy * c * c + ny * len * c * s;
    const bool left = usable_base(t0x, t0y, ax, ay);
    if (left) stack->push_back({{t0x, t0y, ax, ay, e.depth - 1}, false});
    if (!usable_base(ax, ay, t1x, t1y)) return;
    // A side too small to move the corners: the left base vanishes and the right one is this
    // base again, so the rest is this square repeated down to level 1; where only the last
    // fill of a pixel shows, that last one stands for them all.
    const bool repeats = collapse_repeats && !left && ax == e.x0 && ay == e.y0 && t1x == e.x1 &&
                         t1y == e.y1;
    stack->push_back({{ax, ay, t1x, t1y, repeats ? 1 : e.depth - 1}, false});
  }

  void fill(const SquareEdge& e) const {
    const Paint colour = gen_pythagoras_color(code, e.depth, total, pen);
    gen_fill_square_on_edge(target, width, height, e.x0, e.y0, e.x1, e.y1, &colour);
  }

  // Any paint: the squares in the plain walk's order, a subtree that can fill no pixel
  // centre of the picture skipped whole; with draw false only counted against the budget.
  void forward_walk(const SquareEdge& root, bool draw) {
    rt::vector<PythagorasVisit> stack;
    stack.push_back({root, false});
    CentreBox box{};
    while (!stack.empty()) {
      const SquareEdge e = stack.back().edge;
      stack.pop_back();
      if (!subtree_box(e, &box)) continue;
      if (draw) {
        fill(e);
      } else {
        count_met();
      }
      if (e.depth == 1) continue;
      // Left on top, so it is filled first.
      const size_t at = stack.size();
      push_children(e, &stack);
      std::reverse(stack.begin() + static_cast<std::ptrdiff_t>(at), stack.end());
    }
  }

  bool all_settled(const CentreBox& b) const {
    for (int64_t y = b.y0; y <= b.y1; ++y) {
      const uint8_t* row = settled.data() + y * int64_t{width};
      for (int64_t x = b.x0; x <= b.x1; ++x) {
        if (!row[x]) return false;
      }
    }
    return true;
  }

  // The square met backwards, through the fill's own spans: kept when it fills a pixel no
  // later square fills, and every pixel it fills is settled.
  void meet(const SquareEdge& e) {
    double xy[8];
    if (!square_corners(e.x0, e.y0, e.x1, e.y1, xy)) return;
    met_needed = false;
    paint_polygon_spans(width, height, xy, 4, settle_span, this);
    if (met_needed) kept.push_back(e);
  }

  static void settle_span(void* context, int64_t x0, int64_t x1, int64_t y) {
    auto* w = static_cast<PythagorasWalk*>(context);
    uint8_t* row = w->settled.data() + y * int64_t{w->width};
    for (int64_t x = x0; x <= x1; ++x) {
      if (row[x]) continue;
      row[x] = 1;
      w->met_needed = true;
    }
  }

  // Paints that put their own value on every pixel they fill: only the last square to fill a
  // pixel shows. Backwards (right subtree, left subtree, then the square), a square is kept
  // when it fills a pixel no later one fills, a subtree whose centres are all settled or off
  // the picture is skipped, and the kept squares are filled forwards at the end.
  void settle_walk(const SquareEdge& root) {
    settled.assign(static_cast<size_t>(width) * static_cast<size_t>(height), 0);
    collapse_repeats = true;
    rt::vector<PythagorasVisit> stack;
    stack.push_back({root, false});
    CentreBox box{};
    while (!stack.empty()) {
      const PythagorasVisit v = stack.back();
      stack.pop_back();
      if (v.met) {
        meet(v.edge);
        continue;
      }
      if (!subtree_box(v.edge, &box) || all_settled(box)) continue;
      count_met();
      stack.push_back({v.edge, true});
      if (v.edge.depth > 1) push_children(v.edge, &stack);
    }
    for (size_t i = kept.size(); i-- > 0;) fill(kept[i]);
  }
};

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
  double xy[8];
  if (!square_corners(x0, y0, x1, y1, xy)) return;
  PaintRegisters* regs = paint_registers();
  regs->fill = *colour;
  regs->fillTileMode = kTileGlobal;
  paint_fill_polygon(target, width, height, xy, 4);
}

void gen_draw_pythagoras_square(ArrayDesc* target, int32_t width, int32_t height, double x0,
                                double y0, double x1, double y1, double angle, int32_t depth,
                                int32_t total, double scale_left, double scale_right,
                                int32_t code, const Paint& pen, int64_t budget) {
  (void)scale_left;
  (void)scale_right;
  if (target == nullptr || depth < 1 || !usable_base(x0, y0, x1, y1)) return;
  if (width < 1 || height < 1) return;
  const double t = angle * kDegToRad;
  PythagorasWalk w{target, width, height, total, code, &pen, std::cos(t), std::sin(t),
                   {}, 1, budget, 0, false, false, {}, {}};
  w.reach = pythagoras_reach(w.c, w.s);
  w.shrink = std::max(std::abs(Cx(w.c * w.c, -w.c * w.s)), std::abs(Cx(w.s * w.s, w.s * w.c)));
  const Paint trunk = gen_pythagoras_color(code, depth, total, &pen);
  // Without a disc (a side that does not shrink) the backward walk would hold a square per
  // level of a column that may run far off the picture; the forward one holds none there.
  if (w.reach.disc && gen_tree_paints_set_pixels(target, trunk, trunk, 0)) {
    w.settle_walk({x0, y0, x1, y1, depth});
  } else {
    // Squares are filled as they are met here, so a tree that may exceed the budget is
    // counted first: it stops before its first square, not after the budget's worth.
    if (depth >= 63 || (int64_t{1} << depth) - 1 > budget) {
      w.forward_walk({x0, y0, x1, y1, depth}, false);
    }
    w.forward_walk({x0, y0, x1, y1, depth}, true);
  }
}

void gen_draw_pythagoras_square_plain(ArrayDesc* target, int32_t width, int32_t height,
                                      double x0, double y0, double x1, double y1, double angle,
                                      int32_t depth, int32_t total, double scale_left,
                                      double scale_right,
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
