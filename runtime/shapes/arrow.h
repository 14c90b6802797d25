// DRAW ARROW: a straight line with an arrow head at its end, its start or both, in three
// head styles (filled triangle, open V, triangle outline) and the three forms of a shape
// (raster, point array, SVG). The geometry is worked out once in pixel space, and the
// bounding-box measurer asks for it too.
#pragma once

#include <cstdint>

struct ArrayDesc;

// Head styles and sides.
enum : int32_t { kArrowFill = 0, kArrowLine = 1, kArrowOutline = 2 };
enum : int32_t { kArrowEnd = 0, kArrowStart = 1, kArrowBoth = 2 };

// A head is at most four corners (FILL and OUTLINE repeat the first corner).
inline constexpr int32_t kArrowHeadMaxPoints = 4;
// Head length and width per pen-width unit at scale 1.
inline constexpr double kArrowHeadLength = 4.0;
inline constexpr double kArrowHeadWidth = 3.0;

// One head corner in pixel space.
struct ArrowPoint {
  double x, y;
};

// "FILL" (also absent or empty), "LINE", "OUTLINE" without regard to case; anything else
// is the fatal kDrawMsgArrowStyle.
int32_t shape_arrow_style(const char* word);
// "END"/"終点" (also absent or empty), "START"/"始点", "BOTH"/"両方"/"両端"; anything else is
// the fatal kDrawMsgArrowSide.
int32_t shape_arrow_side(const char* word);
// The scale, or 1 when it is not above 0 (NaN included).
double shape_scale_or_one(double scale);
// 3 for LINE, else 4.
int32_t shape_arrow_head_count(int32_t style);
// The corners of a head with its tip at (tip_x, tip_y) pointing along the unit direction
// (dx, dy): left corner, tip, right corner and, unless the style is LINE, the left corner
// again. Returns the count; without a list or count it only returns it.
int32_t shape_arrow_head_points(double tip_x, double tip_y, double dx, double dy, double length,
                                double width, int32_t style, ArrowPoint* out, int32_t* count);
// The arrow between two pixel points: the line ends (stopping at the head bases for FILL
// and OUTLINE, rounded half away from zero) and the end and start heads. Heads measure
// 4 and 3 times the pen width (1 without a target or below 1) times the scale, and shrink
// in length to fit a short line. Both head counts are 0 for a missing head. Every output
// may be null.
void shape_arrow_geometry(const ArrayDesc* target, int32_t x1, int32_t y1, int32_t x2,
                          int32_t y2, double scale, int32_t style, int32_t side,
                          int32_t* line_x1, int32_t* line_y1, int32_t* line_x2,
                          int32_t* line_y2, ArrowPoint* end_head, int32_t* end_count,
                          ArrowPoint* start_head, int32_t* start_count);

// The raster arrow between two user points with the stroke paint: the line through the
// polyline renderer (pen width, dash, caps, antialias), then the heads. Bad words stop the
// program before anything is drawn.
void cmd_draw_arrow(const char* target, int32_t x1, int32_t y1, int32_t x2, int32_t y2,
                    double scale, const char* style, const char* side);
// The line's pixels, then for each head a NULL, NULL separator and its corners, as X,Y
// pairs in user space (the result array is re-created; the target is not drawn on).
void cmd_draw_arrow_array(const char* result, const char* target, int32_t x1, int32_t y1,
                          int32_t x2, int32_t y2, double scale, const char* style,
                          const char* side);
// A line element and one element per head in the hash (and the raster copy unless the
// output mode is VECTOR; RASTER records nothing). An image stroke paint or an active clip
// records the raster arrow as rect runs instead.
void cmd_draw_arrow_svg(const char* hash_name, const char* target, int32_t x1, int32_t y1,
                        int32_t x2, int32_t y2, double scale, const char* style,
                        const char* side);
