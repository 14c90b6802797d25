// Conversions between RGB and the other colour models: HSV (HSB), HSL, YCbCr, YUV, YIQ,
// CMYK, CIE XYZ (D65), CIE L*a*b* and LCh. Pure functions on doubles, one colour at a time,
// with no state and no allocation; RGB is nominally 0..1 in both directions and hues are in
// degrees. Every output pointer may be null: that component is skipped.
#pragma once

// Hue wrapped into [0, 360): the floating remainder by 360, plus 360 when negative.
double color_wrap_hue(double hue);
// 0 below 0, 1 above 1, otherwise the value (NaN passes through).
double color_clamp01(double value);

// One channel of the HSL inverse.
double hsl_hue_to_rgb(double p, double q, double t);
// The sRGB transfer functions (component in, component out).
double srgb_to_linear(double v);
double linear_to_srgb(double v);
// CIE Lab companding and its inverse.
double lab_f(double t);
double lab_f_inverse(double t);

// Forward conversions. HSV/HSL: hue 0 for grey, S and V/L clamped to 0..1, inputs not
// clamped. YCbCr/YUV/YIQ: linear, unclamped. CMYK: outputs clamped. XYZ, Lab, LCh: RGB
// clamped to 0..1 first; the LCh hue is wrapped.
void color_rgb_to_hsv(double r, double g, double b, double* h, double* s, double* v);
void color_rgb_to_hsl(double r, double g, double b, double* h, double* s, double* l);
void rgb_to_ycbcr(double r, double g, double b, double* y, double* cb, double* cr);
void color_rgb_to_yuv(double r, double g, double b, double* y, double* u, double* v);
void rgb_to_yiq(double r, double g, double b, double* y, double* i, double* q);
void rgb_to_cmyk(double r, double g, double b, double* c, double* m, double* y, double* k);
void rgb_to_xyz(double r, double g, double b, double* x, double* y, double* z);
void color_rgb_to_lab(double r, double g, double b, double* l, double* a, double* b_out);
void rgb_to_lch(double r, double g, double b, double* l, double* c, double* h);

// Inverse conversions. Every result is clamped to 0..1 except the YCbCr inverse, which is
// not clamped at all.
void color_hsv_to_rgb(double h, double s, double v, double* r, double* g, double* b);
void color_hsl_to_rgb(double h, double s, double l, double* r, double* g, double* b);
void ycbcr_to_rgb(double y, double cb, double cr, double* r, double* g, double* b);
void color_yuv_to_rgb(double y, double u, double v, double* r, double* g, double* b);
void yiq_to_rgb(double y, double i, double q, double* r, double* g, double* b);
void cmyk_to_rgb(double c, double m, double y, double k, double* r, double* g, double* b);
void xyz_to_rgb(double x, double y, double z, double* r, double* g, double* b);
void lab_to_rgb(double l, double a, double b_in, double* r, double* g, double* b);
void lch_to_rgb(double l, double c, double h, double* r, double* g, double* b);
