// The ten parametric DRAW curves (HYPOTROCHOID, EPITROCHOID, LIMACON, ROSECURVE, LISSAJOUS,
// ARCHIMEDESSPIRAL, LOGSPIRAL, FERMATSPIRAL, HYPOCYCLOID, EPICYCLOID): one point generator
// each, sampling the curve over an angle range in degrees into integer user points, and
// the raster, point-array and SVG entries that hand the list to the curve framework.
#pragma once

#include <cstdint>

#include "runtime/draw/draw_state.h"
#include "runtime/shapes/curves.h"

// Largest antialiasing level; a larger aa is taken as this with a note.
inline constexpr int32_t kCurveMaxAaLevel = 8;

// aa rounded half away from zero and limited to 1..kCurveMaxAaLevel; above the limit the
// note "[NOTE] DRAW(\"word\") の AA は 8 までを推奨します。..." is written when note is set.
int32_t curve_aa_level(const char* word, double aa, bool note);

// Points for a list sized from a sample estimate (a double, possibly huge or infinite):
// the estimate as an int32 capacity and a tracked block of that many points. An estimate
// that no int32 list can hold, or a block the allocator refuses, is the tracked
// allocator's fatal memory error; the list is never cut short.
IntPoint* curve_alloc_point_capacity(double estimate, int32_t* capacity);

// The argument checks every sampled curve makes, each fatal with its kDrawMsgCurve... text:
// cx and cy finite; one argument finite; startDeg and endDeg finite, then stepDeg not zero
// and aa above zero (NULL fails every check).
void curve_check_centre(const CurveName& name, double cx, double cy);
void curve_check_finite(const CurveName& name, double v, const char* argument);
void curve_check_range(const CurveName& name, double start, double end, double step, double aa);

// --- Generators ---------------------------------------------------------------------------
// Each checks its arguments in order (fatal "DRAW <WORD> failed: ... / 【DRAW】..." texts),
// takes the aa level (note above 8, word null: the member's own word), samples t from
// startDeg towards endDeg (ROSECURVE and LISSAJOUS: 0 to 360) by |stepDeg| / level, the end
// included within half a step, rounds each finite sample half away from zero and keeps
// consecutive equal points once. Returns a tracked list (free with mem_free) and its
// length in *count.
IntPoint* curve_hypotrochoid_points(const char* word, double cx, double cy, double R, double r,
                                    double d, double scale, double startDeg, double endDeg,
                                    double stepDeg, double aa, int32_t* count);
IntPoint* curve_epitrochoid_points(const char* word, double cx, double cy, double R, double r,
                                   double d, double scale, double startDeg, double endDeg,
                                   double stepDeg, double aa, int32_t* count);
IntPoint* curve_limacon_points(const char* word, double cx, double cy, double a, double b,
                               double scale, double startDeg, double endDeg, double stepDeg,
                               double aa, int32_t* count);
IntPoint* curve_rosecurve_points(const char* word, double cx, double cy, double a, double k,
                                 double stepDeg, double aa, int32_t* count);
IntPoint* curve_lissajous_points(const char* word, double cx, double cy, double ampX, double ampY,
                                 double a, double b, double deltaDeg, double stepDeg, double aa,
                                 int32_t* count);
IntPoint* curve_archimedesspiral_points(const char* word, double cx, double cy, double a,
                                        double b, double startDeg, double endDeg, double stepDeg,
                                        double aa, int32_t* count);
IntPoint* curve_logspiral_points(const char* word, double cx, double cy, double a, double b,
                                 double startDeg, double endDeg, double stepDeg, double aa,
                                 int32_t* count);
IntPoint* curve_fermatspiral_points(const char* word, double cx, double cy, double scale,
                                    double startDeg, double endDeg, double stepDeg, double aa,
                                    int32_t* count);
IntPoint* curve_hypocycloid_points(const char* word, double cx, double cy, double R, double r,
                                   double scale, double startDeg, double endDeg, double stepDeg,
                                   double aa, int32_t* count);
IntPoint* curve_epicycloid_points(const char* word, double cx, double cy, double R, double r,
                                  double scale, double startDeg, double endDeg, double stepDeg,
                                  double aa, int32_t* count);

// --- Entries ------------------------------------------------------------------------------
// Raster: the list stroked on the target, supersampled by the aa level. Point array: the
// pixels as user X,Y pairs (a one-point list gives the empty result for HYPOTROCHOID,
// EPITROCHOID and LIMACON, one pair for the others). SVG: one polyline element and the
// raster copy unless the output mode is VECTOR. The argument checks come first.
void cmd_draw_hypotrochoid(const char* target, double cx, double cy, double R, double r, double d,
                           double scale, double startDeg, double endDeg, double stepDeg, double aa);
void cmd_draw_hypotrochoid_array(const char* result, const char* target, double cx, double cy,
                                 double R, double r, double d, double scale, double startDeg,
                                 double endDeg, double stepDeg, double aa);
void cmd_draw_hypotrochoid_svg(const char* hash_name, const char* target, double cx, double cy,
                               double R, double r, double d, double scale, double startDeg,
                               double endDeg, double stepDeg, double aa);
void cmd_draw_epitrochoid(const char* target, double cx, double cy, double R, double r, double d,
                          double scale, double startDeg, double endDeg, double stepDeg, double aa);
void cmd_draw_epitrochoid_array(const char* result, const char* target, double cx, double cy,
                                double R, double r, double d, double scale, double startDeg,
                                double endDeg, double stepDeg, double aa);
void cmd_draw_epitrochoid_svg(const char* hash_name, const char* target, double cx, double cy,
                              double R, double r, double d, double scale, double startDeg,
                              double endDeg, double stepDeg, double aa);
void cmd_draw_limacon(const char* target, double cx, double cy, double a, double b, double scale,
                      double startDeg, double endDeg, double stepDeg, double aa);
void cmd_draw_limacon_array(const char* result, const char* target, double cx, double cy,
                            double a, double b, double scale, double startDeg, double endDeg,
                            double stepDeg, double aa);
void cmd_draw_limacon_svg(const char* hash_name, const char* target, double cx, double cy,
                          double a, double b, double scale, double startDeg, double endDeg,
                          double stepDeg, double aa);
void cmd_draw_rosecurve(const char* target, double cx, double cy, double a, double k,
                        double stepDeg, double aa);
void cmd_draw_rosecurve_array(const char* result, const char* target, double cx, double cy,
                              double a, double k, double stepDeg, double aa);
void cmd_draw_rosecurve_svg(const char* hash_name, const char* target, double cx, double cy,
                            double a, double k, double stepDeg, double aa);
void cmd_draw_lissajous(const char* target, double cx, double cy, double ampX, double ampY,
                        double a, double b, double deltaDeg, double stepDeg, double aa);
void cmd_draw_lissajous_array(const char* result, const char* target, double cx, double cy,
                              double ampX, double ampY, double a, double b, double deltaDeg,
                              double stepDeg, double aa);
void cmd_draw_lissajous_svg(const char* hash_name, const char* target, double cx, double cy,
                            double ampX, double ampY, double a, double b, double deltaDeg,
                            double stepDeg, double aa);
void cmd_draw_archimedesspiral(const char* target, double cx, double cy, double a, double b,
                               double startDeg, double endDeg, double stepDeg, double aa);
void cmd_draw_archimedesspiral_array(const char* result, const char* target, double cx, double cy,
                                     double a, double b, double startDeg, double endDeg,
                                     double stepDeg, double aa);
void cmd_draw_archimedesspiral_svg(const char* hash_name, const char* target, double cx,
                                   double cy, double a, double b, double startDeg, double endDeg,
                                   double stepDeg, double aa);
void cmd_draw_logspiral(const char* target, double cx, double cy, double a, double b,
                        double startDeg, double endDeg, double stepDeg, double aa);
void cmd_draw_logspiral_array(const char* result, const char* target, double cx, double cy,
                              double a, double b, double startDeg, double endDeg, double stepDeg,
                              double aa);
void cmd_draw_logspiral_svg(const char* hash_name, const char* target, double cx, double cy,
                            double a, double b, double startDeg, double endDeg, double stepDeg,
                            double aa);
void cmd_draw_fermatspiral(const char* target, double cx, double cy, double scale,
                           double startDeg, double endDeg, double stepDeg, double aa);
void cmd_draw_fermatspiral_array(const char* result, const char* target, double cx, double cy,
                                 double scale, double startDeg, double endDeg, double stepDeg,
                                 double aa);
void cmd_draw_fermatspiral_svg(const char* hash_name, const char* target, double cx, double cy,
                               double scale, double startDeg, double endDeg, double stepDeg,
                               double aa);
void cmd_draw_hypocycloid(const char* target, double cx, double cy, double R, double r,
                          double scale, double startDeg, double endDeg, double stepDeg, double aa);
void cmd_draw_hypocycloid_array(const char* result, const char* target, double cx, double cy,
                                double R, double r, double scale, double startDeg, double endDeg,
                                double stepDeg, double aa);
void cmd_draw_hypocycloid_svg(const char* hash_name, const char* target, double cx, double cy,
                              double R, double r, double scale, double startDeg, double endDeg,
                              double stepDeg, double aa);
void cmd_draw_epicycloid(const char* target, double cx, double cy, double R, double r,
                         double scale, double startDeg, double endDeg, double stepDeg, double aa);
void cmd_draw_epicycloid_array(const char* result, const char* target, double cx, double cy,
                               double R, double r, double scale, double startDeg, double endDeg,
                               double stepDeg, double aa);
void cmd_draw_epicycloid_svg(const char* hash_name, const char* target, double cx, double cy,
                             double R, double r, double scale, double startDeg, double endDeg,
                             double stepDeg, double aa);
