// The measuring engine of BOUNDINGBOX: a box that collects points, the way back from a
// target's pixel space to its user coordinates, and the extents of a stroke drawn with the
// target's pen (width, caps, joins with their miter limit, dashes) for polylines and for the
// current path. Nothing is rasterised: each extent is a few outline points (segment
// rectangles, join wedges, cap squares, 72-point circles) mapped back and added to the box.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "runtime/draw/draw_state.h"

struct ArrayDesc;

// Lengths and cross products at or below this count as zero; so do radii at or below
// kBboxRadiusEpsilon.
inline constexpr double kBboxEpsilon = 1e-9;
inline constexpr double kBboxRadiusEpsilon = 1e-12;
// The floating error of an affine map's computed image, relative to the size of the terms
// on its way (a few units in the last place, taken a thousand times over).
inline constexpr double kBboxAffineSlack = 1e-12;
// Points of a measured circle.
inline constexpr int32_t kBboxCirclePoints = 72;

// An axis-aligned box in user coordinates; empty while hasPoint is 0. With pixelGrid set,
// the outline points of a pen wider than one pixel also add the pixel the renderer paints
// for them: polygons and discs paint the pixels whose centres, half a pixel past their
// index, they cover, so an edge at x paints pixel ceil(x - 0.5), up to half a pixel below
// the edge (kept only where it lies below). The box then holds the painted pixels.
struct BBox {
  int32_t hasPoint;
  double xMin, yMin, xMax, yMax;
  int32_t pixelGrid;
};

// Empties the box (flag and all four values 0); pixelGrid is kept.
void bbox_reset(BBox* box);
// The first point sets all four bounds; later ones widen them.
void bbox_extend(BBox* box, double x, double y);
// The user point of a pixel point: the exact inverse of draw_transform_point, undoing the
// origin, translation, rotation, shear (when its determinant is above 1e-12), scale (a
// scale of 1e-12 or less gives 0) and MATH mode's flip in that order. Without a target the
// point is unchanged. Outputs may be null.
void bbox_pixel_to_user(const ArrayDesc* target, double x, double y, double* ux, double* uy);
// The box (x min, y min, x max, y max in out) of the images map(x, y, &mx, &my) of the four
// corners of [x0, x1] x [y0, y1], each side moved out by slack; false when a bound is not
// finite.
template <class Map>
bool bbox_corner_images(double x0, double y0, double x1, double y1, double slack, Map&& map,
                        double* out) {
  double b[4] = {HUGE_VAL, HUGE_VAL, -HUGE_VAL, -HUGE_VAL};
  for (const double x : {x0, x1}) {
    for (const double y : {y0, y1}) {
      double mx = 0, my = 0;
      map(x, y, &mx, &my);
      b[0] = std::min(b[0], mx - slack);
      b[1] = std::min(b[1], my - slack);
      b[2] = std::max(b[2], mx + slack);
      b[3] = std::max(b[3], my + slack);
    }
  }
  for (int k = 0; k < 4; ++k) {
    if (!std::isfinite(b[k])) return false;
    out[k] = b[k];
  }
  return true;
}

// A box (x min, y min, x max, y max in out) holding bbox_pixel_to_user of every pixel point
// of [x0, x1] x [y0, y1]: the corners' images, exact when the target neither rotates nor
// shears (each output then follows one input monotonically), else widened by the map's
// floating error. False when a bound is not finite.
bool bbox_pixel_box_to_user(const ArrayDesc* target, double x0, double y0, double x1, double y1,
                            double* out);
// bbox_pixel_to_user, then bbox_extend.
void bbox_add_pixel_point(const ArrayDesc* target, BBox* box, double x, double y);
// Every point through bbox_add_pixel_point; nothing for no list or count <= 0.
void bbox_add_int_points(const ArrayDesc* target, BBox* box, const IntPoint* list, int32_t count);
// The same for count (x, y) pairs of doubles.
void bbox_add_points(const ArrayDesc* target, BBox* box, const double* xy, int32_t count);
// The corners of a polygon filled at pixel centres (count (x, y) pairs), as
// bbox_add_points; with the box's pixelGrid set, also the pixel below each corner whose
// centre the polygon can cover: ceil(x - 0.5) per axis, where a centre exactly level with
// the corner counts only along an edge level with it or at a corner on a centre.
void bbox_add_filled_corners(const ArrayDesc* target, BBox* box, const double* xy,
                             int32_t count);
// The centre for a radius of 1e-12 or less, else 72 points of the circle; with the box's
// pixelGrid set, also the pixels below them and below the disc the renderer paints, which
// takes the centres kStrokeDiscMargin past the radius.
void bbox_add_circle(const ArrayDesc* target, BBox* box, double cx, double cy, double r);
// The rectangle of the pen along a segment, extended at its ends by the given lengths; the
// end points alone for a pen of width 1, the pen's circle for a segment of no length.
void bbox_add_segment(const ArrayDesc* target, BBox* box, double x0, double y0, double x1,
                      double y1, double start_extension, double end_extension);
// The join at vertex (vx, vy) between the legs from (px, py) and to (nx, ny): a circle for
// ROUND, the bevel triangle for BEVEL, the miter point too for MITER while the miter ratio
// is within the limit (10 when the target's is below 1).
void bbox_add_join(const ArrayDesc* target, BBox* box, double px, double py, double vx,
                   double vy, double nx, double ny);
// The target's pen cap at end (ex, ey) whose neighbour is (nx, ny): the circle for ROUND,
// the square reaching half the pen width outwards for SQUARE, nothing for BUTT.
void bbox_add_cap(const ArrayDesc* target, BBox* box, double ex, double ey, double nx,
                  double ny, int32_t is_start);
// Solid polyline with the given cap: segments (square caps extend the open ends), joins at
// the inner vertices and, for a closed list of 3 or more points, at both ends; otherwise
// caps at both ends.
void bbox_add_solid_polyline(const ArrayDesc* target, BBox* box, const IntPoint* list,
                             int32_t count, int32_t closed, int32_t cap);
// The dash pattern along the polyline (carried over its vertices): each dash measured as a
// segment with the dash cap's circles when that is ROUND. Nothing for fewer than 2 points
// or without an active dash.
void bbox_add_dashed_polyline(const ArrayDesc* target, BBox* box, const IntPoint* list,
                              int32_t count, int32_t closed);
// One dash: a segment without extensions, the dash cap's circles when that is ROUND; with
// the box's pixelGrid set and a pen of width 1, also its ends rounded as the renderer's
// one-pixel line rounds them.
void bbox_add_dash_piece(const ArrayDesc* target, BBox* box, double x0, double y0, double x1,
                         double y1);
// Dashed when a dash is active, else solid with the target's pen cap.
void bbox_add_stroked_polyline(const ArrayDesc* target, BBox* box, const IntPoint* list,
                               int32_t count, int32_t closed);
// The target's current path stroked: cut into runs at MOVETO and CLOSEPATH, curves
// flattened to rounded points, each run measured as a stroked polyline. A run that cannot
// grow is the fatal kBoundingBoxMsgOutOfMemory. Nothing without target, box or segments.
void bbox_of_path_stroked(const ArrayDesc* target, BBox* box);
