// The Pythagoras tree of CREATEIMAGE: a trunk square on a horizontal base and, on the top
// edge of every square, a right triangle whose legs carry the next two squares, filled with
// the target's stroke paint or a colour ramp by depth. The walk keeps the squares still to
// fill on an explicit stack in tracked memory, so any level runs without deepening the
// call stack, and skips what cannot change a pixel, so its work follows the picture.
#pragma once

#include <cstdint>

#include "runtime/draw/draw_types.h"
#include "runtime/generate/fractal_tree.h"

struct ArrayDesc;

enum : int32_t { kPythagorasPen = 0, kPythagorasLevel = 1, kPythagorasWood = 2 };

// The colour word: NULL or "" gives PEN silently; an unknown word gives PEN with a note.
int32_t gen_parse_pythagoras_color_mode(const char* word);
// The colour of a square depth levels from the leaves of a total-level tree: the PEN paint
// for code 0 when one is given, else the LEVEL ramp (blue to red) or the WOOD ramp (brown to
// green) by t = (T - D) / T, T = max(total, 1), D = max(depth, 1).
Paint gen_pythagoras_color(int32_t code, int32_t depth, int32_t total, const Paint* pen);
// The square standing on the edge (x0, y0)-(x1, y1), on the side its normal (dy, -dx) / len
// points to, filled with the colour through paint_fill_polygon (fill paint and fillTileMode
// GLOBAL left set). Nothing for no target or colour or a base that is not above 0 or finite.
void gen_fill_square_on_edge(ArrayDesc* target, int32_t width, int32_t height, double x0,
                             double y0, double x1, double y1, const Paint* colour);
// The square on the base and, for depth above 1, the left and right child trees on the legs
// of the right triangle of the given angle over its top edge, parent first, left subtree
// before right; a base of zero length is skipped with its subtree. scale_left and
// scale_right are carried along and do not change the construction. The pixels are those of
// gen_draw_pythagoras_square_plain, by a walk whose work follows the pixels rather than the
// level: a subtree whose box (bounded by a disc the shape never leaves, whatever its levels)
// holds no pixel centre of the picture is skipped; for paints that set a pixel to a value
// of their own (gen_tree_paints_set_pixels) the walk runs backwards, keeps only the squares
// that fill a pixel no later square fills (by the polygon fill's own spans), skips subtrees
// whose pixels are all so filled, and fills the kept squares forwards. That walk holds one
// byte per pixel of the picture, asked for before any square is filled. A tree that meets
// more than budget squares after all that skipping stops with kGenMsgTreeTooDeep before
// filling any (the forward walk counts them in a pass of its own first when 2^depth - 1
// could exceed the budget).
void gen_draw_pythagoras_square(ArrayDesc* target, int32_t width, int32_t height, double x0,
                                double y0, double x1, double y1, double angle, int32_t depth,
                                int32_t total, double scale_left, double scale_right,
                                int32_t code, const Paint& pen,
                                int64_t budget = kTreeDrawBudget);
// The same tree square by square, every one of up to 2^depth - 1 squares filled: the plain
// walk, kept as the reference of the bounded one.
void gen_draw_pythagoras_square_plain(ArrayDesc* target, int32_t width, int32_t height,
                                      double x0, double y0, double x1, double y1, double angle,
                                      int32_t depth, int32_t total, double scale_left,
                                      double scale_right, int32_t code, const Paint& pen);

// CREATEIMAGE Pythagoras tree (9 parameters). Every failure is fatal; the target's paints,
// follow flags and tile modes are as they were afterwards.
void cmd_createimage_pythagoras_tree(const char* name, double x, double y, double size,
                                     double angle, double level, double scaleLeft,
                                     double scaleRight, const char* colorMode);
