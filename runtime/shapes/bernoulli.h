// DRAW BERNOULLI, the lemniscate of Bernoulli, and the forms of point lists broken into
// runs by separator points (x = kCurveRunSeparator): the raster form strokes each run, the
// point-array form stores the runs' pixels with a NULL pair between runs, the SVG form
// writes one polyline per run.
#pragma once

#include <cstdint>

#include "runtime/draw/draw_state.h"

struct ArrayDesc;

// Checks the arguments in order (fatal "DRAW BERNOULLI failed: ..." texts), samples t from
// startDeg towards endDeg by |stepDeg| / aa level (note above 8), the end included within
// half a step; a sample where cos 2t is below -1e-12 ends the current run, and the next
// point is preceded by a separator. Consecutive equal points are kept once within a run;
// a point rounding to x or y -2147483648 is taken as -2147483647. The list never begins or
// ends with a separator. Tracked list (free with mem_free), its length in *count.
IntPoint* curve_bernoulli_points(const char* word, double cx, double cy, double a, double scale,
                                 double startDeg, double endDeg, double stepDeg, double aa,
                                 int32_t* count);

// Each point mapped to pixels with the target's transform, separators kept; a mapped x of
// -2147483648 becomes -2147483647. out holds count points.
void curve_runs_to_pixels(const ArrayDesc* target, const IntPoint* list, int32_t count,
                          int32_t separator, IntPoint* out);
// Elements the point-array form writes for a pixel list: 2 per pixel of each run of two or
// more points, and 2 for the NULL pair before every such run but the first.
int64_t curve_runs_pixel_element_count(const IntPoint* pixels, int32_t count, int32_t separator);
// Writes those elements into result from OPTION BASE on (pixels mapped back to user space,
// NULL pairs between runs); returns the number written. result must hold them.
int64_t curve_runs_pixels_to_array(const ArrayDesc* target, ArrayDesc* result,
                                   const IntPoint* pixels, int32_t count, int32_t separator);

// Raster form: every run of two or more points stroked on the target, supersampled by
// aa_level above 1. Nothing (and no look at the target) for an empty list.
void curve_runs_form_raster(const char* target, const IntPoint* list, int32_t count,
                            int32_t aa_level);
// Point-array form: the target becomes the current DRAW target; the result array is
// re-created with the runs' pixels and NULL pairs, or empty. Returns the result array.
ArrayDesc* curve_runs_form_point_array(const char* result, const char* target,
                                       const IntPoint* list, int32_t count);
// SVG form: raster copy unless VECTOR; unless RASTER, one polyline element per run of two
// or more points (or rect runs of a temporary canvas for an image stroke paint or an
// active clip), then the __svgmeta keys.
void curve_runs_form_svg(const char* hash_name, const char* target, const IntPoint* list,
                         int32_t count);

void cmd_draw_bernoulli(const char* target, double cx, double cy, double a, double scale,
                        double startDeg, double endDeg, double stepDeg, double aa);
void cmd_draw_bernoulli_array(const char* result, const char* target, double cx, double cy,
                              double a, double scale, double startDeg, double endDeg,
                              double stepDeg, double aa);
void cmd_draw_bernoulli_svg(const char* hash_name, const char* target, double cx, double cy,
                            double a, double scale, double startDeg, double endDeg,
                            double stepDeg, double aa);
