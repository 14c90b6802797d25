// The fractal tree and the readers and paints it shares with the L-system tree (see
// fractal_tree.h).
#include "runtime/generate/fractal_tree.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>

#include "runtime/core/arrays.h"
#include "runtime/core/errors.h"
#include "runtime/core/memory.h"
#include "runtime/draw/draw_state.h"
#include "runtime/draw/pixels.h"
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

// Below this many usable levels the plain walk (at most 2^23 segments) is quicker than the
// collapsed one's bookkeeping.
constexpr int64_t kTreePlainLevels = 24;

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


// --- The collapsed walk --------------------------------------------------------------------

// The most usable levels the collapsed walk keeps tables for (lengths that reach 0 within
// them: any scale up to about 0.989); deeper trees are walked plainly.
constexpr int32_t kCollapseMaxLevels = int32_t{1} << 16;
// The most integer points a subtree's rounded end points may spread over for its strokes to
// be looked up one by one (every ordered pair and width); wider subtrees are entered.
constexpr int64_t kCollapseBoxPoints = 16;
// Tips stay this far inside int32, so no rounding on the way can fail.
constexpr double kCollapseCoordLimit = 1073741824.0;
// Pixels a stroke or leaf may reach beyond its pen width or radius from its points.
constexpr int32_t kCollapseReachMargin = 2;

// The generator advanced by n steps at once: x -> a x + 1 applied n times is
// x -> A x + C with (A, C) composed by squaring, modulo 2^64.
uint64_t lcg64_jump(uint64_t x, uint64_t n) {
  uint64_t mul = 1, add = 0;
  uint64_t stepMul = kLcg64Multiplier, stepAdd = 1;
  while (n != 0) {
    if (n & 1) {
      mul *= stepMul;
      add = add * stepMul + stepAdd;
    }
    stepAdd = stepAdd * stepMul + stepAdd;
    stepMul *= stepMul;
    n >>= 1;
  }
  return x * mul + add;
}

// One stroke (kind 0: points and pen width) or leaf (kind 1: point and radius).
struct TreeOp {
  int32_t x0, y0, x1, y1, size, kind;
  bool operator==(const TreeOp&) const = default;
};

uint64_t tree_op_hash(const TreeOp& op) {
  uint64_t h = 0xcbf29ce484222325ull;
  const int32_t v[6] = {op.x0, op.y0, op.x1, op.y1, op.size, op.kind};
  for (int32_t x : v) h = (h ^ static_cast<uint32_t>(x)) * 0x100000001b3ull + (h >> 29);
  return h;
}

// The strokes and leaves met so far: open addressing, doubling at half full.
struct TreeOpSet {
  rt::vector<TreeOp> slots;
  rt::vector<uint8_t> used;
  size_t count = 0;

  bool contains(const TreeOp& op) const {
    if (slots.empty()) return false;
    const size_t mask = slots.size() - 1;
    for (size_t i = tree_op_hash(op) & mask;; i = (i + 1) & mask) {
      if (!used[i]) return false;
      if (slots[i] == op) return true;
    }
  }
  void place(const TreeOp& op) {
    const size_t mask = slots.size() - 1;
    size_t i = tree_op_hash(op) & mask;
    while (used[i]) i = (i + 1) & mask;
    slots[i] = op;
    used[i] = 1;
  }
  // Adds op; false when it was there already.
  bool insert(const TreeOp& op) {
    if (contains(op)) return false;
    if ((count + 1) * 2 > slots.size()) {
      rt::vector<TreeOp> old = std::move(slots);
      rt::vector<uint8_t> oldUsed = std::move(used);
      const size_t size = std::max<size_t>(64, old.size() * 2);
      slots.assign(size, TreeOp{});
      used.assign(size, 0);
      for (size_t i = 0; i < old.size(); ++i) {
        if (oldUsed[i]) place(old[i]);
      }
    }
    place(op);
    ++count;
    return true;
  }
};

// A paint that puts its own value on every pixel it touches, whatever was there.
bool paint_sets_pixels(const ArrayDesc* target, const Paint& p) {
  if (p.kind != kPaintSolid) return false;
  const double w = static_cast<double>(p.a) * draw_effective_opacity(&target->draw) /
                   pix_value_max(target);
  return w == 1.0;
}

// Every slot of the target holds a finite number (a blend over a NaN or infinite value
// depends on how often it is repeated).
bool target_all_finite(const ArrayDesc* target) {
  return array_visit_slots(target, [](auto span) {
    for (int64_t i = 0; i < span.count; ++i) {
      if (!std::isfinite(slot_number(span.slots[i]))) return false;
    }
    return true;
  });
}

// The numbers of each usable level: index i is the branch i levels below the trunk. The
// lengths and pen widths settle (a length stuck at the smallest subnormal times a scale
// above one half, a pen at 1): from the first level whose length and width repeat the
// last, every level has them, so only the levels before that are kept one by one.
struct TreeLevels {
  rt::vector<double> length;    // its length
  rt::vector<double> reach;     // its length and those of every level below it
  rt::vector<int32_t> pen;      // its pen width (as the segment uses it, at least 1)
  rt::vector<int32_t> nextPen;  // the first index below with another pen width
  rt::vector<uint64_t> draws;   // the random numbers its whole subtree draws, mod 2^64
  int32_t stored = 0;           // levels kept one by one
  int32_t usable = 0;           // levels drawn: lengths above 0 and finite
  int32_t level = 0;            // the tree's level
  double tailLength = 0;        // the length and pen of every level from stored on
  int32_t tailPen = 1;
  bool jitters = false;
  bool shrinking = false;       // no level longer than the one above it (scale at most 1)
  rt::vector<double> excess;    // what rounding may add to the reach, level by level
  double unit = 0;              // a unit in the last place of the largest coordinate

  double length_at(int32_t i) const { return i < stored ? length[static_cast<size_t>(i)] : tailLength; }
  int32_t pen_at(int32_t i) const { return i < stored ? pen[static_cast<size_t>(i)] : tailPen; }
  int32_t next_pen(int32_t i) const { return i < stored ? nextPen[static_cast<size_t>(i)] : usable; }
  // A tip is its start plus a displacement d, rounded: it moves at most |d| plus half a
  // unit in the last place, and never more than 2 |d| (the start is a double too).
  double excess_at(int32_t i) const {
    return i < stored ? excess[static_cast<size_t>(i)] : (usable - i) * std::min(unit, tailLength);
  }
  double reach_at(int32_t i) const {
    return i < stored ? reach[static_cast<size_t>(i)] : (usable - i) * tailLength;
  }
  // Below the kept levels every level is drawn down to level 1: a subtree of m levels draws
  // two numbers at each of its 2^(m-1) - 1 branches with children, 2^m - 2 in all.
  uint64_t draws_at(int32_t i) const {
    if (i < stored) return draws[static_cast<size_t>(i)];
    if (!jitters) return 0;
    const int32_t m = level - i;
    return m >= 64 ? ~uint64_t{1} : (uint64_t{1} << m) - 2;
  }
};

// Fills the tables; false when the plain walk must run (too many levels before the lengths
// and widths settle, or a pen width that would leave int32 on the way).
bool tree_levels(double length, int32_t level, double scale, double width_ratio,
                 int32_t pen_width, bool jitters, double start_magnitude, TreeLevels* t) {
  t->level = level;
  t->jitters = jitters;
  t->shrinking = scale <= 1;
  double l = length;
  int32_t w = pen_width;
  int32_t previous = 0;
  int32_t i = 0;
  bool settled = false;
  while (i < level && std::isfinite(l) && l > 0) {
    if (i > 0 && l == t->length.back() && w == previous) {
      settled = true;
      break;
    }
    if (i >= kCollapseMaxLevels) return false;
    t->length.push_back(l);
    t->pen.push_back(std::max(w, 1));
    previous = w;
    // The plain walk rounds the children's width at every drawn branch that has children,
    // drawn or not.
    if (i < level - 1) {
      const double next = std::round(std::max(1, w) * width_ratio);
      if (!(next <= std::numeric_limits<int32_t>::max())) return false;
      w = std::max(static_cast<int32_t>(next), 1);
    }
    l = l * scale;
    ++i;
  }
  if (settled) {
    t->stored = i - 1;
    t->usable = level;
    t->tailLength = t->length.back();
    t->tailPen = t->pen.back();
    t->length.pop_back();
    t->pen.pop_back();
  } else {
    t->stored = i;
    t->usable = i;
  }
  double far = (t->usable - t->stored) * t->tailLength;
  for (double len : t->length) far += len;
  t->unit = 2 * std::numeric_limits<double>::epsilon() * (start_magnitude + far + 1);
  const size_t n = static_cast<size_t>(t->stored);
  t->reach.resize(n);
  t->nextPen.resize(n);
  t->draws.resize(n);
  t->excess.resize(n);
  for (int32_t j = t->stored - 1; j >= 0; --j) {
    const size_t k = static_cast<size_t>(j);
    const bool below = j + 1 < t->usable;
    t->reach[k] = t->length[k] + (below ? t->reach_at(j + 1) : 0);
    t->excess[k] = std::min(t->unit, t->length[k]) + (below ? t->excess_at(j + 1) : 0);
    t->nextPen[k] = (below && t->pen_at(j + 1) == t->pen[k]) ? t->next_pen(j + 1) : j + 1;
    t->draws[k] = (jitters && j < level - 1) ? 2 + 2 * (below ? t->draws_at(j + 1) : 0) : 0;
  }
  return true;
}

// A branch of the backward walk: entered (its subtree still to visit) or met (its own
// stroke and leaf to keep).
struct TreeVisit {
  double x, y, dir, tipX, tipY;
  uint64_t lcg;  // the generator as the forward walk has it on reaching this branch
  int32_t index;
  bool met;
};

// What the backward walk does with a subtree it enters.
enum class SubtreeFate { kOffPicture, kOnePoint, kSettled, kEnter };

struct TreeCollapse {
  ArrayDesc* target;
  int32_t width, height, level, leafSize;
  bool dashed;
  const TreeLevels* levels;
  TreeOpSet seen;
  rt::vector<TreeOp> kept;  // the strokes and leaves to draw, last one first
  rt::vector<int32_t> runs;

  // Whether op can change a pixel of the picture.
  bool reaches_picture(const TreeOp& op) const {
    const int64_t m = int64_t{op.size} + kCollapseReachMargin;
    const int64_t x0 = std::min(op.x0, op.x1) - m, x1 = std::max(op.x0, op.x1) + m;
    const int64_t y0 = std::min(op.y0, op.y1) - m, y1 = std::max(op.y0, op.y1) + m;
    return x1 >= 0 && y1 >= 0 && x0 < width && y0 < height;
  }
  bool met_or_idle(const TreeOp& op) const { return !reaches_picture(op) || seen.contains(op); }
  void keep_as_is(const TreeOp& op) {
    if (reaches_picture(op) && seen.insert(op)) kept.push_back(op);
  }
  // An undashed one-pixel stroke between neighbouring points paints just its two end
  // pixels, each in the paint's value there: the same as the stroke from each end to
  // itself, so it is kept as those two.
  static bool two_dots(const TreeOp& op, bool dashed) {
    return op.kind == 0 && op.size == 1 && !dashed && std::abs(op.x1 - op.x0) <= 1 &&
           std::abs(op.y1 - op.y0) <= 1;
  }
  void keep(const TreeOp& op) {
    if (two_dots(op, dashed)) {
      keep_as_is({op.x1, op.y1, op.x1, op.y1, 1, 0});
      keep_as_is({op.x0, op.y0, op.x0, op.y0, 1, 0});
    } else {
      keep_as_is(op);
    }
  }
  bool met_or_idle_any(const TreeOp& op) const {
    if (two_dots(op, dashed)) {
      return met_or_idle({op.x0, op.y0, op.x0, op.y0, 1, 0}) &&
             met_or_idle({op.x1, op.y1, op.x1, op.y1, 1, 0});
    }
    return met_or_idle(op);
  }
  bool has_leaves(int32_t index) const {
    return leafSize > 0 && levels->usable == level && index <= level - 1;
  }

  // A subtree whose every point rounds to (px, py) strokes from that point to itself only:
  // its last strokes are those of its rightmost path, one per pen width, then the leaf at
  // its end. They are kept backwards, leaf first.
  void keep_one_point(int32_t index, int32_t px, int32_t py) {
    if (has_leaves(index)) keep({px, py, px, py, leafSize, 1});
    runs.clear();
    for (int32_t i = index; i < levels->usable; i = levels->next_pen(i)) runs.push_back(i);
    for (size_t i = runs.size(); i-- > 0;) keep({px, py, px, py, levels->pen_at(runs[i]), 0});
  }

  // Every point of the subtree entered at v lies within the reach of its start (its
  // lengths plus what rounding can add), so its rounded points lie in the box of the
  // rounded ends of that range (coordinates are doubles, and rounding keeps order). Off the
  // picture it changes nothing; on one point it is kept whole; else it is settled when
  // every stroke between the box's points at each of its pen widths, and every leaf on
  // them, has been met.
  SubtreeFate fate(const TreeVisit& v) {
    const double r = levels->reach_at(v.index) * (1 + 1e-9) + 2 * levels->excess_at(v.index);
    int64_t bx0 = static_cast<int64_t>(std::round(v.x - r));
    int64_t bx1 = static_cast<int64_t>(std::round(v.x + r));
    int64_t by0 = static_cast<int64_t>(std::round(v.y - r));
    int64_t by1 = static_cast<int64_t>(std::round(v.y + r));
    // With no length below longer than this one, a coordinate this one cannot move when
    // added or taken away stays exactly where it is in the whole subtree.
    const double len = levels->length_at(v.index);
    if (levels->shrinking && v.x + len == v.x && v.x - len == v.x) {
      bx0 = bx1 = static_cast<int64_t>(std::round(v.x));
    }
    if (levels->shrinking && v.y + len == v.y && v.y - len == v.y) {
      by0 = by1 = static_cast<int64_t>(std::round(v.y));
    }
    const int64_t pen = std::max(levels->pen_at(v.index), levels->pen_at(levels->usable - 1));
    const int64_t m = pen + (has_leaves(v.index) ? leafSize : 0) + kCollapseReachMargin;
    if (bx1 + m < 0 || by1 + m < 0 || bx0 - m >= width || by0 - m >= height) {
      return SubtreeFate::kOffPicture;
    }
    if (bx0 == bx1 && by0 == by1) {
      keep_one_point(v.index, static_cast<int32_t>(bx0), static_cast<int32_t>(by0));
      return SubtreeFate::kOnePoint;
    }
    if ((bx1 - bx0 + 1) * (by1 - by0 + 1) > kCollapseBoxPoints) return SubtreeFate::kEnter;
    // A stroke joins the rounded ends of a segment no longer than its level's length, so
    // its points lie at most that length and the two roundings apart.
    for (int32_t i = v.index; i < levels->usable; i = levels->next_pen(i)) {
      const double reachOne = levels->shrinking ? levels->length_at(i) + 1.5 : r + 1.5;
      const int32_t pen = levels->pen_at(i);
      for (int64_t ay = by0; ay <= by1; ++ay) {
        for (int64_t ax = bx0; ax <= bx1; ++ax) {
          for (int64_t cy = by0; cy <= by1; ++cy) {
            for (int64_t cx = bx0; cx <= bx1; ++cx) {
              const double dx = static_cast<double>(cx - ax), dy = static_cast<double>(cy - ay);
              if (dx * dx + dy * dy > reachOne * reachOne) continue;
              const TreeOp op{static_cast<int32_t>(ax), static_cast<int32_t>(ay),
                              static_cast<int32_t>(cx), static_cast<int32_t>(cy), pen, 0};
              if (!met_or_idle_any(op)) return SubtreeFate::kEnter;
            }
          }
        }
      }
    }
    if (has_leaves(v.index)) {
      for (int64_t ay = by0; ay <= by1; ++ay) {
        for (int64_t ax = bx0; ax <= bx1; ++ax) {
          const int32_t px = static_cast<int32_t>(ax), py = static_cast<int32_t>(ay);
          if (!met_or_idle({px, py, px, py, leafSize, 1})) return SubtreeFate::kEnter;
        }
      }
    }
    return SubtreeFate::kSettled;
  }
};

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
                          Lcg64State* state, const Paint& branch, const Paint& leaf,
                          int64_t budget) {
  int64_t drawn = 0;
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
      if (++drawn > budget) gen_tree_fail_too_deep(budget);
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

void gen_tree_fail_too_deep(int64_t budget) {
  rt_raise_errorf(kGenMsgTreeTooDeep, static_cast<long long>(budget), static_cast<long long>(budget));
}

bool gen_tree_paints_set_pixels(ArrayDesc* target, const Paint& branch, const Paint& leaf,
                                int32_t leaf_size) {
  if (target == nullptr) return false;
  if (target->draw.antialias != 0 || draw_mode_or_default(target, -1) != kBlendReplace) return false;
  if (!paint_sets_pixels(target, branch)) return false;
  if (leaf_size > 0 && !paint_sets_pixels(target, leaf)) return false;
  return target_all_finite(target);
}

bool gen_draw_tree_collapsed(ArrayDesc* target, int32_t width, int32_t height, double x,
                             double y, double length, double angle, int32_t level, double scale,
                             double left_angle, double right_angle, double width_ratio,
                             int32_t pen_width, int32_t leaf_size, double jitter,
                             Lcg64State* state, const Paint& branch, const Paint& leaf,
                             int64_t budget) {
  if (target == nullptr || state == nullptr || width < 1 || height < 1) return false;
  if (target->draw.antialias != 0 || draw_mode_or_default(target, -1) != kBlendReplace) return false;
  if (!paint_sets_pixels(target, branch)) return false;
  if (leaf_size > 0 && !paint_sets_pixels(target, leaf)) return false;
  const bool jitters = std::isfinite(jitter) && jitter > 0;
  TreeLevels levels;
  if (!tree_levels(length, level, scale, width_ratio, pen_width, jitters,
                   std::max(std::fabs(x), std::fabs(y)), &levels)) return false;
  if (levels.usable == 0) return true;
  const double far = levels.reach_at(0);
  if (!(std::fabs(x) + far < kCollapseCoordLimit && std::fabs(y) + far < kCollapseCoordLimit)) {
    return false;
  }
  if (!target_all_finite(target)) return false;

  TreeCollapse c{target, width, height, level, leaf_size, draw_is_dash_active(&target->draw),
                 &levels, {}, {}, {}};
  // Backwards: a branch's right subtree, then its left one, then its leaf and stroke, the
  // reverse of the order the plain walk draws them in.
  rt::vector<TreeVisit> visits;
  int64_t entered = 0;
  visits.push_back({x, y, angle, 0, 0, state->state, 0, false});
  while (!visits.empty()) {
    const TreeVisit v = visits.back();
    visits.pop_back();
    if (v.met) {
      const int32_t tx = gen_round_to_int(v.tipX), ty = gen_round_to_int(v.tipY);
      if (v.index == level - 1 && leaf_size > 0) c.keep({tx, ty, tx, ty, leaf_size, 1});
      c.keep({gen_round_to_int(v.x), gen_round_to_int(v.y), tx, ty, levels.pen_at(v.index), 0});
      continue;
    }
    if (c.fate(v) != SubtreeFate::kEnter) continue;
    if (++entered > budget) gen_tree_fail_too_deep(budget);
    const double len = levels.length_at(v.index);
    const double a = v.dir * kDegToRad;
    const double tipX = v.x + std::cos(a) * len;
    const double tipY = v.y - std::sin(a) * len;
    visits.push_back({v.x, v.y, v.dir, tipX, tipY, v.lcg, v.index, true});
    if (v.index < level - 1 && v.index + 1 < levels.usable) {
      Lcg64State left{v.lcg};
      const double leftDir = v.dir + left_angle + gen_lcg64_jitter(&left, jitter);
      Lcg64State right{lcg64_jump(left.state, levels.draws_at(v.index + 1))};
      const double rightDir = v.dir - right_angle + gen_lcg64_jitter(&right, jitter);
      visits.push_back({tipX, tipY, leftDir, 0, 0, left.state, v.index + 1, false});
      visits.push_back({tipX, tipY, rightDir, 0, 0, right.state, v.index + 1, false});
    }
  }
  for (size_t i = c.kept.size(); i-- > 0;) {
    const TreeOp& op = c.kept[i];
    if (op.kind == 1) {
      gen_fill_disc_with_color(target, width, height, op.x0, op.y0, op.size, &leaf);
    } else {
      gen_tree_segment(target, width, height, op.x0, op.y0, op.x1, op.y1, op.size, branch);
    }
  }
  state->state = lcg64_jump(state->state, levels.usable > 0 ? levels.draws_at(0) : 0);
  return true;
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
  if (tree_pending_depth(s.length, s.scale, levels) < kTreePlainLevels ||
      !gen_draw_tree_collapsed(start.target, t.width, t.height, x, y, s.length, s.angle, levels,
                               s.scale, s.leftAngle, s.rightAngle, s.widthRatio,
                               start.startWidth, s.leafSize, s.jitter, &state, paints.branch,
                               paints.leaf)) {
    gen_draw_tree_branch(start.target, t.width, t.height, x, y, s.length, s.angle, levels,
                         s.scale, s.leftAngle, s.rightAngle, s.widthRatio, start.startWidth,
                         s.leafSize, s.jitter, &state, paints.branch, paints.leaf);
  }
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
