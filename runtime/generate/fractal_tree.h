// The fractal tree of CREATEIMAGE: a binary tree of stroked segments, two children from
// every tip, with leaf discs at the outermost tips, coloured from the target's stroke
// paint, a built-in palette or explicit RGBA values. The colour-mode and variant readers
// and the tree paints serve the L-system tree too. The walk keeps its pending branches on
// an explicit stack in tracked memory, so any level runs without deepening the call stack.
#pragma once

#include <cstdint>

#include "runtime/draw/draw_state.h"
#include "runtime/draw/draw_types.h"

struct ArrayDesc;
struct GenTarget;
struct Lcg64State;

// Colour codes of the trees: PEN (the current stroke paint) and seven palettes.
enum : int32_t {
  kTreeColorPen = 0,
  kTreeColorGreen = 1,
  kTreeColorAutumn = 2,
  kTreeColorMono = 3,
  kTreeColorLightGreen = 4,
  kTreeColorSakura = 5,
  kTreeColorNight = 6,
  kTreeColorGold = 7,
};
// Variant codes of the trees.
enum : int32_t { kTreeClassic = 0, kTreeSlim = 1, kTreeWide = 2, kTreeWindswept = 3 };

// The colour word: NULL or "" gives PEN silently; an unknown word gives PEN with the
// fractal tree's colorMode note.
int32_t gen_parse_tree_color_mode(const char* word);
// The variant word: NULL or "" gives CLASSIC silently; an unknown word gives CLASSIC with
// the fractal tree's variant note.
int32_t gen_parse_tree_variant(const char* word);

// What a variant does to a tree's numbers.
struct TreeShape {
  double length, angle, scale, leftAngle, rightAngle, widthRatio, jitter;
  int32_t leafSize;
};
// Applies the variant's factors and offsets to shape in place (unknown codes change nothing).
void gen_apply_tree_variant(int32_t variant, TreeShape* shape);

// The branch and leaf paints of a tree.
struct TreePaints {
  Paint branch, leaf;
};
// With the direct flag set: the eight values (branch R, G, B, A, leaf R, G, B, A) rounded
// and clamped to 0..255 as solid paints. Otherwise the palette of the colour code, or the
// current stroke paint of the registers for PEN. The values are checked finite beforehand.
TreePaints gen_tree_paints(int32_t color_code, bool direct, const double* rgba8);
// True when a direct colour flag selects the explicit colours: not NULL and |flag| >= 0.5.
bool gen_tree_direct_flag(double flag);

// The steps both trees take around their own: first jitterAngle (NULL allowed) and the
// direct colour flag must be finite, before the level is rounded.
void gen_tree_check_jitter_and_flag(double jitter_angle, double direct_flag);
// Then, all checks passed but the colours: the leaf size (NULL 0, rounded, below 0 as 0),
// the seed (1 when not finite), the direct flag and, with it set, the eight colours
// (fatal when one is not finite); the target's buffer checked and unshared, its pen
// selected and saved, and the trunk's pen width (the target's, at least 1).
struct TreeStart {
  int32_t leaf;
  double seed;
  bool direct;
  PaintRegisters saved;
  ArrayDesc* target;
  int32_t savedPenWidth;
  int32_t startWidth;
};
TreeStart gen_tree_start(const char* name, const GenTarget& t, double leaf_size, double seed,
                         double direct_flag, const double* rgba8);
// At the end: the pen width and the paints as they were, the target's used count set.
void gen_tree_finish(const TreeStart& start, const GenTarget& t);

// One branch segment: the stroke paint becomes branch with strokeTileMode GLOBAL, the
// target's penWidth pen_width (at least 1), and the segment between the rounded end points
// is stroked as an open polyline. A rounded coordinate beyond int32 is fatal.
void gen_tree_segment(ArrayDesc* target, int32_t width, int32_t height, double x0, double y0,
                      double x1, double y1, int32_t pen_width, const Paint& branch);

// The most segments (or Pythagoras squares) a tree's walk draws or meets after all it can
// skip: the whole plain walk of level 30, 2^30 - 1 segments, takes under three minutes,
// and a walk at the budget about five to thirteen (200 to 720 ns an element). A tree that
// needs more stops with kGenMsgTreeTooDeep when its walk gets there.
inline constexpr int64_t kTreeDrawBudget = int64_t{1} << 30;
// Stops with kGenMsgTreeTooDeep naming the budget.
[[noreturn]] void gen_tree_fail_too_deep(int64_t budget);

// Draws the subtree whose trunk starts at (x, y): the segment, then, at level 1, a leaf
// disc of radius leaf_size (when above 0); above level 1 the left child (angle +
// left_angle + jitter) with its whole subtree, then the right child (angle - right_angle
// + jitter), each level - 1 deep with length * scale and the pen width times width_ratio.
// Draws from *state only for jitter above 0, in that order. Segments are stroked with the
// branch paint and the given pen width through draw_polyline_raster; the stroke paint,
// strokeTileMode and the target's penWidth are left as the last segment set them. The
// segment after the first budget ones is not drawn: the walk stops there with
// kGenMsgTreeTooDeep.
void gen_draw_tree_branch(ArrayDesc* target, int32_t width, int32_t height, double x, double y,
                          double length, double angle, int32_t level, double scale,
                          double left_angle, double right_angle, double width_ratio,
                          int32_t pen_width, int32_t leaf_size, double jitter,
                          Lcg64State* state, const Paint& branch, const Paint& leaf,
                          int64_t budget = kTreeDrawBudget);

// True when the branch paint, and the leaf paint for a leaf size above 0, put their own
// value on every pixel they touch whatever was there (solid, opaque at the target's
// opacity and value range, REPLACE, no antialiasing) and every value of the target is
// finite: a stroke or leaf is then a fixed set of pixel values, and repeating it changes
// nothing.
bool gen_tree_paints_set_pixels(ArrayDesc* target, const Paint& branch, const Paint& leaf,
                                int32_t leaf_size);

// The same tree by a route whose work follows the pixels it can reach rather than the
// level, for paints that set a pixel to a value of its own whatever was there (solid,
// opaque at the target's opacity and value range, REPLACE, no antialiasing) on a target
// whose values are all finite: each stroke or leaf is then a fixed set of pixel values,
// and only the last of equal strokes or leaves shows, so the walk runs backwards, keeps
// the first of each it meets, skips a subtree all of whose possible strokes and leaves it
// has met (or that lies wholly off the picture; its random numbers jumped over) and draws
// the kept ones forwards at the end. The pixels and *state afterwards are those of
// gen_draw_tree_branch. Returns false, drawing nothing, for the paints, targets, widths or
// depths it does not take (a width or tip beyond int32, or more usable levels than it
// holds); the caller then walks the tree plainly. A walk that enters more than budget
// subtrees stops with kGenMsgTreeTooDeep before drawing anything.
bool gen_draw_tree_collapsed(ArrayDesc* target, int32_t width, int32_t height, double x,
                             double y, double length, double angle, int32_t level, double scale,
                             double left_angle, double right_angle, double width_ratio,
                             int32_t pen_width, int32_t leaf_size, double jitter,
                             Lcg64State* state, const Paint& branch, const Paint& leaf,
                             int64_t budget = kTreeDrawBudget);

// CREATEIMAGE fractal tree (24 parameters). Every failure is fatal; the target's paints,
// follow flags, tile modes and penWidth are as they were afterwards.
void cmd_createimage_fractal_tree(const char* name, double x, double y, double length,
                                  double angle, double level, double scale, double leftAngle,
                                  double rightAngle, double widthRatio, const char* colorMode,
                                  double leafSize, double seed, double jitterAngle,
                                  const char* variant, double directColor, double branchR,
                                  double branchG, double branchB, double branchA, double leafR,
                                  double leafG, double leafB, double leafA);
