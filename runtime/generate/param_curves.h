// The parametric CREATEIMAGE curves: limacon, lemniscate of Bernoulli, the Archimedean,
// Fermat and logarithmic spirals, the epi- and hypocycloids and -trochoids, the Lissajous
// curve and the rose. One sampling body serves all of them; each mode gives its formula
// (runtime/shapes/curve_formulas.h, shared with the DRAW curves).
#pragma once

#include <cstdint>

#include "runtime/draw/draw_state.h"
#include "runtime/shapes/curve_formulas.h"

// angle + step; a sum that is not finite or equals angle is the fatal "angle step cannot
// advance".
double gen_advance_angle(double angle, double step);


// Samples the curve for the factor (1..8): the step divided by the factor, points at
// target pixels times the factor (the lemniscate always at target pixels, its runs split
// by separators), rounded half away from zero, consecutive equal points once. Returns the
// count and the list in *out (tracked; the caller frees it with mem_free).
int32_t gen_curve_sample(const CurveSpec& curve, int32_t factor, IntPoint** out);

// The stroke of a curve at factor n (the target's own pen, dash and paints; below 2 the
// direct stroke of the points at factor 1) onto target (width x height pixels, unshared
// by the caller): the points of gen_curve_sample for n, stroked through a canvas n times
// finer that is never held whole (strips of at most strip_bytes, see
// curve_draw_fine_polyline_aa and curve_draw_polyline_aa_strips). A canvas beyond the
// limits is the fatal kGenMsgAaBufferCurve (the lemniscate's: kDrawMsgCurveAaTooLarge).
void gen_curve_stroke_aa(ArrayDesc* target, int32_t width, int32_t height,
                         const CurveSpec& curve, int32_t factor, int64_t strip_bytes);
// The same pixels through one canvas of the whole target n times finer: the plain route,
// for comparison.
void gen_curve_stroke_aa_canvas(ArrayDesc* target, int32_t width, int32_t height,
                                const CurveSpec& curve, int32_t factor);

// The eleven modes: target array name, parameters as doubles, aa last. Every failure is
// fatal; the target gets the curve and the used count width x height x 4.
void cmd_createimage_limacon(const char* name, double cx, double cy, double a, double b,
                             double scale, double startDeg, double endDeg, double stepDeg,
                             double aa);
void cmd_createimage_bernoulli(const char* name, double cx, double cy, double a, double scale,
                               double startDeg, double endDeg, double stepDeg, double aa);
void cmd_createimage_archimedes_spiral(const char* name, double cx, double cy, double a,
                                       double b, double startDeg, double endDeg,
                                       double stepDeg, double aa);
void cmd_createimage_epicycloid(const char* name, double cx, double cy, double R, double r,
                                double scale, double startDeg, double endDeg, double stepDeg,
                                double aa);
void cmd_createimage_epitrochoid(const char* name, double cx, double cy, double R, double r,
                                 double d, double scale, double startDeg, double endDeg,
                                 double stepDeg, double aa);
void cmd_createimage_hypocycloid(const char* name, double cx, double cy, double R, double r,
                                 double scale, double startDeg, double endDeg, double stepDeg,
                                 double aa);
void cmd_createimage_hypotrochoid(const char* name, double cx, double cy, double R, double r,
                                  double d, double scale, double startDeg, double endDeg,
                                  double stepDeg, double aa);
void cmd_createimage_lissajous(const char* name, double cx, double cy, double ampX,
                               double ampY, double a, double b, double deltaDeg,
                               double stepDeg, double aa);
void cmd_createimage_rose_curve(const char* name, double cx, double cy, double a, double k,
                                double stepDeg, double aa);
void cmd_createimage_fermat_spiral(const char* name, double cx, double cy, double scale,
                                   double startDeg, double endDeg, double stepDeg, double aa);
void cmd_createimage_log_spiral(const char* name, double cx, double cy, double a, double b,
                                double startDeg, double endDeg, double stepDeg, double aa);
