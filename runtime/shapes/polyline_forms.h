// The point-array and SVG forms of POLYLINE and POLYGON: the vertices of a coordinate array
// (X0, Y0, X1, Y1, ... in user space) as the chain's pixels or as one points element. The
// raster forms, cmd_draw_polyline and cmd_draw_polygon, live with the curve framework.
#pragma once

#include <cstdint>

// Re-creates the result array with the Bresenham pixels of the chain (shared vertices
// once; closed adds the segment back to the first vertex when there are 3 or more), mapped
// back to user space. Fewer than 2 vertices give the empty result. The target must be a
// pixel array and becomes the current DRAW target; an odd element count is fatal.
void polyline_array_to_point_array(const char* result, const char* target,
                                   const char* coordinates, int32_t closed);
// Draws the raster copy unless the output mode is VECTOR; unless it is RASTER, appends a
// "polyline" (closed: "polygon") element of the pixel-space vertices to the SVG hash when
// there are at least 2 (closed: 3), or rect runs of a temporary canvas for an image stroke
// paint or an active clip, and rewrites the __svgmeta keys.
void polyline_array_to_svg(const char* hash_name, const char* target, const char* coordinates,
                           int32_t closed);

void cmd_draw_polyline_array(const char* result, const char* target, const char* coordinates);
void cmd_draw_polygon_array(const char* result, const char* target, const char* coordinates);
void cmd_draw_polyline_svg(const char* hash_name, const char* target, const char* coordinates);
void cmd_draw_polygon_svg(const char* hash_name, const char* target, const char* coordinates);
