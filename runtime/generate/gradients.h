// CREATEIMAGE gradients: the spread word and spread, colour interpolation, colour-stop
// sampling, and the seven gradient commands with the fill cores that do their work. A
// gradient overwrites every pixel with unrounded, unclamped channel values.
#pragma once

#include <cstdint>

// Spread modes.
inline constexpr int32_t kGenSpreadClamp = 0;
inline constexpr int32_t kGenSpreadRepeat = 1;
inline constexpr int32_t kGenSpreadReflect = 2;

// The spread mode of word: "CLAMP"/"clamp"/"Clamp", "REPEAT"/"repeat"/"Repeat",
// "REFLECT"/"reflect"/"Reflect", "端固定", "繰り返し", "反射". NULL or "" is CLAMP,
// recognised; any other text is CLAMP with *recognised 0. Writes no note. Outputs may be
// null; *canonical is "CLAMP", "REPEAT" or "REFLECT".
int32_t gen_parse_spread_mode(const char* word, const char** canonical, int32_t* recognised);
// Position t under the spread mode: CLAMP to [0, 1] (NaN passes), REPEAT t - floor(t),
// REFLECT a triangle of period 2.
double gen_apply_spread(double t, int32_t mode);
// start + (end - start) * t per channel.
void gen_lerp_rgba(double t, double r0, double g0, double b0, double a0, double r1, double g1,
                   double b1, double a1, double* r, double* g, double* b, double* a);
// The colour at x of n stops sorted by position; n of 0 or less gives (0, 0, 0, 255).
void gen_sample_color_stops(double x, const double* positions, const double* rs,
                            const double* gs, const double* bs, const double* as, int32_t n,
                            double* r, double* g, double* b, double* a);

// The fill cores: the named target is checked, filled and its used count set to
// width * height * 4. Every failure is fatal.
void gen_fill_four_corner_gradient(const char* target, double tl_r, double tl_g, double tl_b,
                                   double tl_a, double tr_r, double tr_g, double tr_b,
                                   double tr_a, double bl_r, double bl_g, double bl_b,
                                   double bl_a, double br_r, double br_g, double br_b,
                                   double br_a);
void gen_fill_linear_gradient(const char* target, double x1, double y1, double x2, double y2,
                              double r0, double g0, double b0, double a0, double r1, double g1,
                              double b1, double a1, const char* mode);
void gen_fill_linear_gradient_stops(const char* target, const char* stops, const char* mode);
void gen_fill_radial_gradient(const char* target, double cx, double cy, double r1, double r2,
                              double sr, double sg, double sb, double sa, double er, double eg,
                              double eb, double ea, const char* mode);
void gen_fill_radial_gradient_stops(const char* target, double cx, double cy, const char* stops,
                                    const char* mode);
void gen_fill_elliptical_gradient(const char* target, double cx, double cy, double rx,
                                  double ry, double sr, double sg, double sb, double sa,
                                  double er, double eg, double eb, double ea, const char* mode);
void gen_fill_elliptical_gradient_stops(const char* target, double cx, double cy, double rx,
                                        double ry, const char* stops, const char* mode);

// The commands: the DRAW "not a pixel array" check, the target made the current DRAW target
// (it stays selected), then the core.
void cmd_createimage_four_corner_gradient(const char* target, double tl_r, double tl_g,
                                          double tl_b, double tl_a, double tr_r, double tr_g,
                                          double tr_b, double tr_a, double bl_r, double bl_g,
                                          double bl_b, double bl_a, double br_r, double br_g,
                                          double br_b, double br_a);
void cmd_createimage_linear_gradient(const char* target, double x1, double y1, double x2,
                                     double y2, double r0, double g0, double b0, double a0,
                                     double r1, double g1, double b1, double a1,
                                     const char* mode);
void cmd_createimage_linear_gradient_stops(const char* target, const char* stops,
                                           const char* mode);
void cmd_createimage_radial_gradient(const char* target, double cx, double cy, double r1,
                                     double r2, double sr, double sg, double sb, double sa,
                                     double er, double eg, double eb, double ea,
                                     const char* mode);
void cmd_createimage_radial_gradient_stops(const char* target, double cx, double cy,
                                           const char* stops, const char* mode);
void cmd_createimage_elliptical_gradient(const char* target, double cx, double cy, double rx,
                                         double ry, double sr, double sg, double sb, double sa,
                                         double er, double eg, double eb, double ea,
                                         const char* mode);
void cmd_createimage_elliptical_gradient_stops(const char* target, double cx, double cy,
                                               double rx, double ry, const char* stops,
                                               const char* mode);
