// The fractal tree and the readers and paints it shares with the L-system tree (see
// fractal_tree.h).
#include "runtime/generate/fractal_tree.h"

#include <algorithm>
#include <bit>
#include <cmath>

#include "runtime/core/arrays.h"
#include "runtime/core/errors.h"
#include "runtime/core/memory.h"
#include "runtime/draw/draw_state.h"
#include "runtime/draw/strokes.h"
#include "runtime/generate/createimage_common.h"
#include "runtime/generate/createimage_messages.h"
#include "runtime/generate/lcg64.h"
#include "runtime/generate/shape_helpers.h"

namespace {

constexpr double kDegToRad = 3.141592653589793 / 180;
// A scale or width ratio that a variant left at 0 or below.
constexpr double kFallbackRatio = 0.72;
// The direct colour flag's threshold.
constexpr double kDirectThreshold = 0.5;

constexpr GenWord kColorWords[] = {
    {"PEN", kTreeColorPen, false},         {"ペン", kTreeColorPen, true},
    {"GREEN", kTreeColorGreen, false},     {"緑", kTreeColorGreen, true},
    {"AUTUMN", kTreeColorAutumn, false},   {"秋", kTreeColorAutumn, true},
    {"MONO", kTreeColorMono, false},       {"モノクロ", kTreeColorMono, true},
    {"LIGHTGREEN", kTreeColorLightGreen, false}, {"黄緑", kTreeColorLightGreen, true},
    {"SAKURA", kTreeColorSakura, false},   {"桜", kTreeColorSakura, true},
    {"NIGHT", kTreeColorNight, false},     {"夜", kTreeColorNight, true},
    {"GOLD", kTreeColorGold, false},       {"金", kTreeColorGold, true},
};

constexpr GenWord kVariantWords[] = {
    {"CLASSIC", kTreeClassic, false},     {"標準", kTreeClassic, true},
    {"SLIM", kTreeSlim, false},           {"細身", kTreeSlim, true},
    {"WIDE", kTreeWide, false},           {"横広", kTreeWide, true},
    {"WINDSWEPT", kTreeWindswept, false}, {"風", kTreeWindswept, true},
};

// Branch and leaf colours of the palettes, by colour code 1..7.
constexpr uint8_t kPalette[8][6] = {
    {0, 0, 0, 0, 0, 0},          {110, 72, 32, 52, 184, 72},  {118, 74, 34, 224, 156, 42},
    {96, 96, 96, 170, 170, 170}, {96, 72, 38, 144, 220, 120}, {110, 72, 48, 255, 170, 210},
    {72, 84, 128, 96, 176, 255}, {118, 82, 44, 232, 192, 64},
};

// A branch still to be drawn: the right child of a drawn segment, before its jitter.
struct PendingBranch {
  double x, y, length, parentAngle;
  int32_t level, penWidth;
};

// Levels followed one by one when finding how deep the branch lengths stay usable; a length
// still changing after that many is taken to last to the last level.
constexpr int64_t kTreeLengthSteps = int64_t{1} << 24;

// The most right children the walk keeps waiting at once: one per level on the way down,
// from the trunk to the last level above 1 whose length is finite and above 0 (all branches
// of a level have the same length, so the first path down is the deepest).
int64_t tree_pending_depth(double length, double scale, int32_t level) {
  int64_t usable = 0;
  double l = length;
  while (usable < level && std::isfinite(l) && l > 0) {
    ++usable;
    const double next = l * scale;
    if (next == l || usable >= kTreeLengthSteps) return level - 1;
    l = next;
  }
  return std::min<int64_t>(usable, int64_t{level} - 1);
}

}  // namespace

int32_t gen_parse_tree_color_mode(const char* word) {
  return gen_parse_word_sized(word, kColorWords, kTreeColorPen, kGenLongNoteBytes,
                              kGenNoteTreeColor);
}

int32_t gen_parse_tree_variant(const char* word) {
  return gen_parse_word_sized(word, kVariantWords, kTreeClassic, kGenLongNoteBytes,
                              kGenNoteTreeVariant);
}

void gen_apply_tree_variant(int32_t variant, TreeShape* s) {
  switch (variant) {
    case kTreeSlim:
      s->length *= 1.08;
      s->scale *= 0.96;
      s->leftAngle *= 0.82;
      s->rightAngle *= 0.82;
      s->widthRatio *= 0.95;
      s->jitter *= 0.55;
      break;
    case kTreeWide:
      s->length *= 0.94;
      s->scale *= 0.9;
      s->leftAngle *= 1.3;
      s->rightAngle *= 1.22;
      s->widthRatio *= 1.03;
      s->jitter *= 0.85;
      if (s->leafSize > 0) s->leafSize += 1;
      break;
    case kTreeWindswept:
      s->angle += 12;
      s->scale *= 0.92;
      s->leftAngle *= 0.72;
      s->rightAngle *= 1.28;
      s->widthRatio *= 0.97;
      s->jitter += 3;
      break;
    default:
      break;
  }
}

bool gen_tree_direct_flag(double flag) {
  return !rt_is_null(flag) && std::fabs(flag) >= kDirectThreshold;
}

TreePaints gen_tree_paints(int32_t color_code, bool direct, const double* rgba8) {
  TreePaints p{};
  p.branch = paint_registers()->stroke;
  p.leaf = p.branch;
  if (direct) {
    p.branch = gen_make_rgba_color(gen_round_to_int(rgba8[0]), gen_round_to_int(rgba8[1]),
                                   gen_round_to_int(rgba8[2]), gen_round_to_int(rgba8[3]));
    p.leaf = gen_make_rgba_color(gen_round_to_int(rgba8[4]), gen_round_to_int(rgba8[5]),
                                 gen_round_to_int(rgba8[6]), gen_round_to_int(rgba8[7]));
  } else if (color_code > kTreeColorPen && color_code <= kTreeColorGold) {
    const uint8_t* c = kPalette[color_code];
    p.branch = gen_make_rgba_color(c[0], c[1], c[2], 255);
    p.leaf = gen_make_rgba_color(c[3], c[4], c[5], 255);
  }
  return p;
}

void gen_tree_segment(ArrayDesc* target, int32_t width, int32_t height, double x0, double y0,
                      double x1, double y1, int32_t pen_width, const Paint& branch) {
  PaintRegisters* regs = paint_registers();
  regs->stroke = branch;
  regs->strokeTileMode = kTileGlobal;
  target->draw.penWidth = std::max(pen_width, 1);
  IntPoint points[2] = {{gen_round_to_int(x0), gen_round_to_int(y0)},
                        {gen_round_to_int(x1), gen_round_to_int(y1)}};
  draw_polyline_raster(target, width, height, points, 2, 0);
}

void gen_draw_tree_branch(ArrayDesc* target, int32_t width, int32_t height, double x, double y,
                          double length, double angle, int32_t level, double scale,
                          double left_angle, double right_angle, double width_ratio,
                          int32_t pen_width, int32_t leaf_size, double jitter,
                          Lcg64State* state, const Paint& branch, const Paint& leaf) {
  // Depth-first, parent first, left before right: the right children wait on the stack
  // and take their jitter only when the left subtree above them is complete.
  rt::vector<PendingBranch> pending;
  // Reserved as the stack would grow to it, so a depth that cannot fit ends in the memory
  // error before the first segment rather than after every segment above it.
  pending.reserve(std::bit_ceil(static_cast<uint64_t>(std::max<int64_t>(tree_pending_depth(length, scale, level), 1))));
  PendingBranch cur{x, y, length, angle, level, pen_width};
  double dir = angle;
  for (;;) {
    if (cur.level >= 1 && std::isfinite(cur.length) && cur.length > 0) {
      double a = dir * kDegToRad;
      double tipX = cur.x + std::cos(a) * cur.length;
      double tipY = cur.y - std::sin(a) * cur.length;
      gen_tree_segment(target, width, height, cur.x, cur.y, tipX, tipY, cur.penWidth, branch);
      if (cur.level == 1) {
        if (leaf_size > 0) {
          gen_fill_disc_with_color(target, width, height, gen_round_to_int(tipX),
                                   gen_round_to_int(tipY), leaf_size, &leaf);
        }
      } else {
        int32_t childWidth =
            std::max(gen_round_to_int(std::max(1, cur.penWidth) * width_ratio), 1);
        double childLength = cur.length * scale;
        pending.push_back({tipX, tipY, childLength, dir, cur.level - 1, childWidth});
        cur = {tipX, tipY, childLength, dir, cur.level - 1, childWidth};
        dir = dir + left_angle + gen_lcg64_jitter(state, jitter);
        continue;
      }
    }
    if (pending.empty()) break;
    cur = pending.back();
    pending.pop_back();
    dir = cur.parentAngle - right_angle + gen_lcg64_jitter(state, jitter);
  }
}

void cmd_createimage_fractal_tree(const char* name, double x, double y, double length,
                                  double angle, double level, double scale, double leftAngle,
                                  double rightAngle, double widthRatio, const char* colorMode,
                                  double leafSize, double seed, double jitterAngle,
                                  const char* variant, double directColor, double branchR,
                                  double branchG, double branchB, double branchA, double leafR,
                                  double leafG, double leafB, double leafA) {
  GenTarget t = gen_find_target(name);
  if (!gen_is_finite(x) || !gen_is_finite(y)) rt_raise_error(kGenMsgFigureCorner);
  if (!gen_is_finite(length) || !(length > 0)) gen_fail_parameter("length", GenParamRule::kAboveZero);
  if (!gen_is_finite(angle)) gen_fail_parameter("angle", GenParamRule::kFinite);
  if (!gen_is_finite(level)) gen_fail_parameter("level", GenParamRule::kFinite);
  if (!gen_is_finite(scale) || !(scale > 0)) gen_fail_parameter("scale", GenParamRule::kAboveZero);
  if (!gen_is_finite(leftAngle) || !gen_is_finite(rightAngle)) rt_raise_error(kGenMsgTreeTurnAngles);
  if (!gen_is_finite(widthRatio) || !(widthRatio > 0)) {
    gen_fail_parameter("widthRatio", GenParamRule::kAboveZero);
  }
  gen_tree_check_jitter_and_flag(jitterAngle, directColor);
  int32_t levels = gen_round_to_int(level);
  if (levels < 1) gen_fail_parameter("level", GenParamRule::kOneOrMore);
  const double rgba8[8] = {branchR, branchG, branchB, branchA, leafR, leafG, leafB, leafA};
  const TreeStart start = gen_tree_start(name, t, leafSize, seed, directColor, rgba8);

  int32_t colorCode = gen_parse_tree_color_mode(colorMode);
  int32_t variantCode = gen_parse_tree_variant(variant);
  TreePaints paints = gen_tree_paints(colorCode, start.direct, rgba8);
  TreeShape s{length, angle, scale, leftAngle, rightAngle, widthRatio,
              rt_is_null(jitterAngle) ? 0.0 : std::fabs(jitterAngle), start.leaf};
  gen_apply_tree_variant(variantCode, &s);
  if (!(s.scale > 0)) s.scale = kFallbackRatio;
  if (!(s.widthRatio > 0)) s.widthRatio = kFallbackRatio;
  Lcg64State state = gen_lcg64_seed(start.seed);

  gen_pen_zero_follow_and_tiles(start.target);
  gen_draw_tree_branch(start.target, t.width, t.height, x, y, s.length, s.angle, levels, s.scale,
                       s.leftAngle, s.rightAngle, s.widthRatio, start.startWidth, s.leafSize,
                       s.jitter, &state, paints.branch, paints.leaf);
  gen_tree_finish(start, t);
}

void gen_tree_check_jitter_and_flag(double jitter_angle, double direct_flag) {
  if (!rt_is_null(jitter_angle) && !std::isfinite(jitter_angle)) {
    gen_fail_parameter("jitterAngle", GenParamRule::kFinite);
  }
  if (!rt_is_null(direct_flag) && !std::isfinite(direct_flag)) rt_raise_error(kGenMsgTreeDirectFlag);
}

TreeStart gen_tree_start(const char* name, const GenTarget& t, double leaf_size, double seed,
                         double direct_flag, const double* rgba8) {
  TreeStart start{};
  start.leaf = rt_is_null(leaf_size) ? 0 : std::max(gen_round_to_int(leaf_size), 0);
  start.seed = gen_is_finite(seed) ? seed : 1.0;
  start.direct = gen_tree_direct_flag(direct_flag);
  if (start.direct) {
    for (int i = 0; i < 8; ++i) {
      if (!gen_is_finite(rgba8[i])) rt_raise_error(kGenMsgTreeColors);
    }
  }
  gen_check_pixel_buffer(t);
  gen_unshare_target(t);
  start.target = gen_pen_select_and_save(name, &start.saved);
  start.savedPenWidth = start.target->draw.penWidth;
  start.startWidth = start.savedPenWidth > 0 ? start.savedPenWidth : 1;
  return start;
}

void gen_tree_finish(const TreeStart& start, const GenTarget& t) {
  start.target->draw.penWidth = start.savedPenWidth;
  gen_pen_restore(start.target, start.saved);
  gen_finish_target(t);
}
