// IMAGE levels and tone curves, two same-size operations on R, G and B (all three or one):
// levels maps [inBlack, inWhite] through a gamma onto [outBlack, outWhite]; curves map each
// sample through control points, piecewise linear or as a monotone cubic spline. Alpha
// never changes; parameters that make no sense empty the destination without a message.
#pragma once

#include <cstdint>

// Curve modes of parse_curve_mode.
inline constexpr int32_t kCurveLinear = 1;
inline constexpr int32_t kCurveSpline = 2;
// Neighbouring control points closer than this in x are one point.
inline constexpr double kCurveEpsilon = 1e-12;

// Channel word: absent, empty or "RGB" 1; "R" 2, "G" 3, "B" 4; any other word 0.
int32_t parse_rgb_channel(const char* word);
// Mode word: absent or empty 2 (SPLINE); "LINEAR", "LINER", "線形" 1; "SPLINE", "スプライン"
// 2; any other word 0.
int32_t parse_curve_mode(const char* word);
// lo when a < lo, hi when a > hi, else a (NaN passes).
double clamp_range(double a, double lo, double hi);

// One levels sample: unchanged when in_black >= in_white or gamma <= 0; otherwise the
// position in the input range clamped to 0..1, raised to 1/gamma, placed on the output ramp.
double levels_map_value(double v, double in_black, double in_white, double gamma,
                        double out_black, double out_white);
// Levels. Silent empties: a NULL input point, a given but NULL gamma or output point,
// in_white <= in_black, gamma <= 0 or an unknown channel word. outBlack defaults to 0 and
// outWhite to valueMax.
void image_levels(const char* destination, const char* source, int32_t in_place,
                  int32_t has_channel, const char* channel, double in_black, double in_white,
                  int32_t has_gamma, double gamma, int32_t has_out_black, double out_black,
                  int32_t has_out_white, double out_white);

// Builds the curve from a flat list x0, y0, x1, y1, ...: x clamped to 0..vm, pairs sorted by
// x (stable), runs of x within 1e-12 merged (the last y wins), (0, 0) and (vm, vm) added when
// the ends are missing. xs and ys need room for count / 2 + 2 points. 1 on success; 0 for
// fewer than two numbers, an odd count or a NULL number.
int32_t build_curve_points(const double* list, int32_t count, double vm, double* xs,
                           double* ys, int32_t* n);
// Slopes of the monotone cubic through the points: the end secants at the ends, inside the
// weighted harmonic mean of the neighbouring secants, 0 at a local extreme.
void monotone_cubic_slopes(const double* xs, const double* ys, int32_t n, double* slopes);
// The cubic Hermite curve at x, clamped to 0..vm.
double eval_cubic_curve(double x, const double* xs, const double* ys, const double* slopes,
                        int32_t n, double vm);
// The piecewise linear curve at x, clamped to 0..vm.
double eval_linear_curve(double x, const double* xs, const double* ys, int32_t n, double vm);

// Tone curve over the selected channels. Silent empties: an unknown channel or mode word or
// a point list build_curve_points refuses.
void image_curves(const char* destination, const char* source, int32_t in_place,
                  int32_t has_channel, const char* channel, int32_t count, const double* points,
                  const char* mode);
// The statement form: image_curves unchanged.
void cmd_image_curves(const char* destination, const char* source, int32_t in_place,
                      int32_t has_channel, const char* channel, int32_t count,
                      const double* points, const char* mode);
// image_curves with the point list read from a numeric array ("Array not found" when it is
// missing); an array without usable elements or holding a NULL empties the destination.
void image_curves_array(const char* destination, const char* source, int32_t in_place,
                        int32_t has_channel, const char* channel, const char* points_array,
                        const char* mode);
