// The DRAW entries of the golden spiral: the raster form (spiral and, on request, the guide
// figure), the point array of the generated user points, and the SVG form with its own
// elements (outer rectangle, dividing lines, side labels, spiral).
#pragma once

#include <cstdint>

// The canvas of the SVG form's raster fallback (image stroke paint or active clip).
inline constexpr const char* kGoldenSvgCanvas = "__ovlnd_svg_golden_temp__";

// Strokes the spiral of the rectangle x, y, w, h (steps squares, dir$ and startCorner$ as
// the generator reads them) on the target; guides not NULL and not 0 adds the guide figure
// in the guide colour (guide_set) and the labels in the label colour (label_set). Nothing
// is drawn when the rectangle yields no spiral.
void cmd_draw_golden_spiral(const char* target, double x, double y, double w, double h,
                            double steps, const char* dir, double guides, const char* start_corner,
                            int32_t guide_set, double guide_r, double guide_g, double guide_b,
                            double guide_a, int32_t label_set, double label_r, double label_g,
                            double label_b, double label_a);
// Re-creates the result array with the spiral's user points X0, Y0, X1, ... (untransformed,
// not rasterised), or empty. guides is not used.
void cmd_draw_golden_spiral_array(const char* result, const char* target, double x, double y,
                                  double w, double h, double steps, const char* dir,
                                  double guides, const char* start_corner);
// Raster copy unless VECTOR; unless RASTER, appends the guide elements (when asked) and the
// spiral polyline to the hash, or rect runs of kGoldenSvgCanvas for an image stroke paint
// or an active clip, and rewrites the __svgmeta keys.
void cmd_draw_golden_spiral_svg(const char* hash_name, const char* target, double x, double y,
                                double w, double h, double steps, const char* dir, double guides,
                                const char* start_corner, int32_t guide_set, double guide_r,
                                double guide_g, double guide_b, double guide_a, int32_t label_set,
                                double label_r, double label_g, double label_b, double label_a);
