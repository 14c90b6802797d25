// The curve framework the shape, curve and text commands share: integer point lists and
// their append rules, the three output forms of a point list (raster with optional
// supersampling, point array, SVG element), the POLYLINE and POLYGON raster entries with
// the readers of X,Y coordinate arrays, and the small SVG and text helpers of the shapes.
#pragma once

#include <cstdint>

#include "runtime/core/memory.h"
#include "runtime/draw/draw_state.h"

struct ArrayDesc;

// The array that carries the user-space points onto the SVG form's raster fallback (drawn
// on the SVG hash's temporary stroke canvas, kSvgStrokeTempCanvas).
inline constexpr const char* kCurvePointsArray = "__ovlnd_curve_points__";
// Growable point lists start with this capacity and double.
inline constexpr int32_t kCurveListFirstCapacity = 128;

// A curve's DRAW word and its Japanese name, as its argument texts name it.
struct CurveName {
  const char* word;
  const char* japanese;
};

// --- Point lists ---------------------------------------------------------------------------
// Appends (x, y) unless the list is non-empty and its last point equals it; the caller
// guarantees room.
void curve_add_point_unique(IntPoint* list, int32_t* count, int32_t x, int32_t y);
// The same rule on a tracked list that grows (128 points first, then doubling) when full;
// a count that cannot grow any more is the fatal out-of-memory text.
void curve_add_point_unique_growable(IntPoint** list, int32_t* count, int32_t* capacity,
                                     int32_t x, int32_t y);
// Appends the point rounded half away from zero (NULL and infinities give 0, values beyond
// int32 saturate); nothing without list or count, or when skip_if_not_empty is set and the
// list already holds a point. No duplicate test.
void curve_add_point_rounded(IntPoint* list, int32_t* count, double x, double y,
                             int32_t skip_if_not_empty);
// Maps the user point with the target's transform, rounds it and appends it uniquely.
void curve_add_transformed_point(const ArrayDesc* target, IntPoint* list, int32_t* count,
                                 double x, double y);
// A new tracked list of count points: entries start .. start + count - 1 mapped to pixels.
// None when target or list is missing or count <= 0. Free with mem_free.
IntPoint* draw_transform_points_copy(const ArrayDesc* target, const IntPoint* list,
                                     int32_t start, int32_t count);

// True when the target's transform is not the identity: scale, rotation or shear off by
// more than 1e-12, or a translation; origin and coordinate mode do not count. NaN fields
// do not count either. False for no array.
bool draw_transform_is_active(const ArrayDesc* target);

// --- Output forms (lists in user space) ------------------------------------------------------
// Raster form: the open polyline onto the target with the stroke paint. factor <= 1 draws
// directly; above 1 the target is upsampled by replication onto a canvas factor times finer,
// the stroke drawn there with its pen and dash scaled, and every pixel averaged back (the
// paint registers are restored). A canvas side beyond 32768 or more than 400,000,000
// elements is the fatal kDrawMsgCurveAaTooLarge.
void draw_polyline_aa_supersampled(const char* target, const IntPoint* list, int32_t count,
                                   int32_t factor);
// Point-array form: the Bresenham pixels the raster form would set, mapped back with
// draw_pixel_to_user, as X,Y pairs into the result array (re-created). A one-point list
// gives its pair only with keep_single_point.
void curve_form_point_array(const char* result, const char* target, const IntPoint* list,
                            int32_t count, int32_t keep_single_point);
void curve_form_point_array_multi(const char* result, const char* target, const IntPoint* list,
                                  int32_t count);
// SVG form: a "polyline" element in the hash (and the raster copy unless the output mode is
// VECTOR; RASTER adds nothing). An image stroke paint or an active clip records the stroke
// as rect runs of a temporary canvas instead.
void curve_form_svg(const char* hash_name, const char* target, const IntPoint* list,
                    int32_t count);
// POLYLINE and POLYGON raster entries: the vertices of a coordinate array stroked onto the
// target (POLYLINE needs 2 vertices, POLYGON 3; fewer draw nothing).
void cmd_draw_polyline(const char* target, const char* coordinates);
void cmd_draw_polygon(const char* target, const char* coordinates);
void draw_polyline_from_array(const char* target, const char* coordinates, int32_t closed);

// --- Writers (pixel-space lists) -------------------------------------------------------------
// Re-creates the result array with the n points mapped back to user space; n <= 0 gives the
// empty result.
void curve_points_to_array(const char* result, const ArrayDesc* target, const IntPoint* list,
                           int32_t n);
// Re-creates the result array with the Bresenham pixels of the polyline, shared vertices
// once; closed adds the segment back to the first point when n > 2. The pairs are worked
// out before the array is re-created, so the result may be the target itself.
void curve_polyline_pixels_to_array(const char* result, const ArrayDesc* target,
                                    const IntPoint* list, int32_t n, int32_t closed,
                                    int32_t keep_single_point);
// Number of pixels curve_polyline_pixels_to_array writes (0 for no list or n < 2).
int64_t curve_polyline_pixel_count(const IntPoint* list, int32_t n, int32_t closed);
// Writes one segment's pixels (mapped back to user space) from element OPTION BASE + index
// on; skip_first leaves out its first pixel. Returns the index after the last one written.
int64_t curve_line_pixels_to_array(const ArrayDesc* target, ArrayDesc* result, int64_t index,
                                   int32_t x0, int32_t y0, int32_t x1, int32_t y1,
                                   int32_t skip_first);

// --- SVG helpers ---------------------------------------------------------------------------
// The attribute text of a stroked, unfilled element: fill="none", the stroke colour of the
// paint registers' stroke paint and the target's stroke attributes. Never cut.
rt::string svg_stroke_style(const ArrayDesc* target);
// Stores "<name points=\"x,y x,y ...\" attributes />" under the sequence's key; nothing
// without hash name, element name or list, or for count <= 0.
void svg_points_element(const char* hash_name, int64_t sequence, const char* element,
                        const IntPoint* list, int32_t count, const char* attributes);
// The same for count user-space points from start, mapped to pixels first.
void svg_points_element_transformed(const char* hash_name, const ArrayDesc* target,
                                    int64_t sequence, const char* element, const IntPoint* list,
                                    int32_t start, int32_t count, const char* attributes);

// --- Small helpers -------------------------------------------------------------------------
// The value limited to 0..255; NULL passes unchanged.
double draw_clamp_channel(double value);
// Whether needle occurs in haystack without regard to ASCII case (the haystack's first 127
// bytes, the needle's first 63); false for a missing text or an empty needle.
bool text_contains_nocase(const char* haystack, const char* needle);

// --- Coordinate arrays -----------------------------------------------------------------------
// The usable element count; an odd count is the fatal kDrawMsgPolylineXyPairs text.
int32_t curve_check_xy_pairs(const ArrayDesc* coordinates);
// A new tracked list of element_count / 2 vertices, each coordinate truncated toward zero
// (NULL reads 0, values beyond int32 saturate); none (out count 0) for no array or fewer
// than 4 elements.
IntPoint* curve_raw_points_from_xy_array(const ArrayDesc* coordinates, int32_t element_count,
                                         int32_t* out_count);
// The raw vertices mapped to pixel space; none for no target or array, or fewer than 4
// elements.
IntPoint* curve_points_from_xy_array(const ArrayDesc* target, const ArrayDesc* coordinates,
                                     int32_t element_count, int32_t* out_count);
