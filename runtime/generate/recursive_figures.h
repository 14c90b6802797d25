// Three small recursive figures of CREATEIMAGE drawn with the target's own paints through
// the drawing engine: the Cantor set (rows of bars keeping the outer thirds), the
// Apollonian gasket (circles packed by the Descartes step) and the hexaflake (a hexagon
// replaced by seven of a third of its size). Each selects the target after its checks and
// leaves it selected; their levels are capped (12, 6, 5), so the recursion stays shallow.
#pragma once

#include <cstdint>

#include "runtime/draw/draw_types.h"

struct ArrayDesc;
struct GasketCircle;

inline constexpr int32_t kCantorMaxLevel = 12;
inline constexpr int32_t kGasketMaxLevel = 6;
inline constexpr int32_t kHexaflakeMaxLevel = 5;

enum : int32_t { kGasketSolid = 0, kGasketDepth = 1 };

// The bar at (x, y) of bar_width x row_height (outlined with the stroke paint when outline
// is non-zero, else filled), then, for level above 1 and a bar at least 3 wide, the rows
// below of its left and right thirds, left subtree first.
void gen_draw_cantor_level(ArrayDesc* target, int32_t width, int32_t height, double x, double y,
                           double bar_width, int32_t level, double row_height, double gap,
                           int32_t outline);
// The colour word: NULL or "" gives SOLID silently; an unknown word gives SOLID with a note.
int32_t gen_parse_apollonian_color_mode(const char* word);
// The DEPTH colour of a circle at depth out of largest_depth; light moves each channel 55 %
// of the way to white (the fill of a filled circle).
Paint gen_apollonian_color(int32_t depth, int32_t largest_depth, bool light);
// One circle: filled (fill set and not the enclosing circle) and outlined, in the DEPTH
// colours when colour_code asks for them; the pen, stroke and fill paints and fillTileMode
// are put back afterwards.
void gen_draw_apollonian_circle(ArrayDesc* target, int32_t width, int32_t height,
                                const GasketCircle& circle, bool enclosing, bool fill,
                                int32_t colour_code, int32_t depth, int32_t largest_depth);
// The circle tangent to c1, c2, c3 away from c4 and, levels - 1 deep, the circles in the
// three gaps it makes; stops where the Descartes step fails or a radius falls below half a
// pixel. Returns the number of circles drawn.
int64_t gen_apollonian_recurse(ArrayDesc* target, int32_t width, int32_t height,
                               const GasketCircle& c1, const GasketCircle& c2,
                               const GasketCircle& c3, const GasketCircle& c4, int32_t levels,
                               bool fill, int32_t colour_code, int32_t depth,
                               int32_t largest_depth);
// The whole gasket in the circle (cx, cy, radius): the enclosing circle, its three inner
// circles and the gaps to the given level. Stops with "could not resolve initial circles"
// before drawing when the inner radius is not finite or not above 0. Returns the number of
// circles drawn.
int64_t gen_draw_apollonian_gasket(ArrayDesc* target, int32_t width, int32_t height, double cx,
                                   double cy, double radius, int32_t level, bool fill,
                                   int32_t colour_code);
// The hexagon of circumradius size at (x, y) at level 0, else its centre child and its six
// children at distance 2 * size / 3 (from the right, clockwise on the screen), each of a
// third of the size, one level lower.
void gen_hexaflake_recurse(ArrayDesc* target, int32_t width, int32_t height, double x, double y,
                           double size, int32_t level);

// CREATEIMAGE Cantor set, Apollonian gasket and hexaflake. Every failure is fatal.
void cmd_createimage_cantor(const char* name, double x, double y, double width, double level,
                            double rowHeight, double gap, int32_t outline);
void cmd_createimage_apollonian_gasket(const char* name, double cx, double cy, double radius,
                                       double level, int32_t fill, const char* colorMode);
void cmd_createimage_hexaflake(const char* name, double cx, double cy, double size,
                               double level);
