// The colour-model conversions: hue models by max/min with ties going to R then G, the
// linear luma/chroma models, CMYK, and XYZ/Lab/LCh over the sRGB transfer with a D65 white.
#include "runtime/imageproc/color_models.h"

#include <cmath>
#include <initializer_list>

namespace {

// D65 reference white of the Lab conversions.
constexpr double kWhiteX = 0.95047;
constexpr double kWhiteY = 1.0;
constexpr double kWhiteZ = 1.08883;
// Lab companding constants: (6/29)^3, 1/(3 (6/29)^2) and 4/29.
constexpr double kLabEpsilon = 0.008856451679035631;
constexpr double kLabSlope = 7.787037037037037;
constexpr double kLabOffset = 0.13793103448275862;
constexpr double kOneThird = 0.3333333333333333;
constexpr double kRadToDeg = 57.29577951308232;
constexpr double kDegToRad = 0.017453292519943295;

inline void put(double* out, double value) {
  if (out != nullptr) *out = value;
}

// Largest and smallest of R, G, B compared in that order (strictly greater/smaller replaces).
inline void max_min(double r, double g, double b, double* mx, double* mn) {
  // If r is NaN, both comparisons below fail and r stays as both hi and lo, so the delta becomes
  // NaN; a NaN g or b is passed over instead.
  double hi = r, lo = r;
  if (g > hi) hi = g;
  if (b > hi) hi = b;
  if (g < lo) lo = g;
  if (b < lo) lo = b;
  *mx = hi;
  *mn = lo;
}

// The hue shared by HSV and HSL; 0 for grey or a NaN delta.
inline double hue_of(double r, double g, double b, double mx, double delta) {
  // Written as a negated test so that NaN leaves here too; past this point delta is a positive
  // divisor.
  if (!(delta > 0)) return 0.0;
  double h;
  // Exact equality is sound here because mx is a copy of one of the three components, not a
  // computed value.
  if (mx == r) {
    // fmod keeps the sign of its dividend, so colours between magenta and red come out negative
    // and are lifted below. For (1, 0, 0.5) the quotient is -0.5, giving -30 and then 330.
    h = 60.0 * std::fmod((g - b) / delta, 6.0);
  } else if (mx == g) {
    h = 60.0 * ((b - r) / delta + 2.0);
  } else {
    h = 60.0 * ((r - g) / delta + 4.0);
  }
  if (h < 0) h += 360.0;
  return h;
}

}  // namespace

double color_wrap_hue(double hue) {
  double h = std::fmod(hue, 360.0);
  // The remainder has the sign of the input: -30 stays -30 and becomes 330, while 750 is already
  // 30.
  if (h < 0) h += 360.0;
  return h;
}

double color_clamp01(double value) {
  if (value < 0) return 0.0;
  if (value > 1) return 1.0;
  return value;
}

// p is the low and q the high channel level, and t is the hue as a fraction of a turn, shifted for
// the channel. The result climbs from p to q over the first sixth, holds q up to a half, falls
// back to p by two thirds and stays there.
double hsl_hue_to_rgb(double p, double q, double t) {
  // A single step each way is enough because the caller passes a hue within one turn, moved by at
  // most a third.
  if (t < 0) t += 1.0;
  if (t > 1) t -= 1.0;
  if (t < 1.0 / 6.0) return p + (q - p) * 6.0 * t;
  if (t < 0.5) return q;
  if (t < 2.0 / 3.0) return p + (q - p) * (2.0 / 3.0 - t) * 6.0;
  return p;
}

double srgb_to_linear(double v) {
  // Negative inputs take the linear branch, so pow never sees a negative base.
  return v <= 0.04045 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4);
}

double linear_to_srgb(double v) {
  return v <= 0.0031308 ? 12.92 * v : 1.055 * std::pow(v, 0.4166666666666667) - 0.055;
}

double lab_f(double t) { return t > kLabEpsilon ? std::cbrt(t) : kLabSlope * t + kLabOffset; }

double lab_f_inverse(double t) {
  const double t3 = t * t * t;
  // The cube is tested, not t, so this switches at the same point as lab_f, which compares its
  // uncubed argument with the same constant.
  return t3 > kLabEpsilon ? t3 : (t - kLabOffset) / kLabSlope;
}

void color_rgb_to_hsv(double r, double g, double b, double* h, double* s, double* v) {
  double mx, mn;
  max_min(r, g, b, &mx, &mn);
  const double delta = mx - mn;
  put(h, hue_of(r, g, b, mx, delta));
  // The guard keeps black from dividing by zero and gives it saturation 0. (0.5, 0.25, 0.25) gives
  // 0.25 / 0.5 = 0.5.
  put(s, color_clamp01(mx > 0 ? delta / mx : 0.0));
  put(v, color_clamp01(mx));
}

void color_rgb_to_hsl(double r, double g, double b, double* h, double* s, double* l) {
  double mx, mn;
  max_min(r, g, b, &mx, &mn);
  const double delta = mx - mn;
  const double lightness = (mx + mn) / 2.0;
  put(h, hue_of(r, g, b, mx, delta));
  // For inputs in 0..1 a positive delta keeps lightness strictly between 0 and 1, so the divisor
  // is not zero. (1, 0.5, 0.5) has lightness 0.75 and gives 0.5 / 0.5 = 1.
  put(s, color_clamp01(delta > 0 ? delta / (1.0 - std::fabs(2.0 * lightness - 1.0)) : 0.0));
  put(l, color_clamp01(lightness));
}

void rgb_to_ycbcr(double r, double g, double b, double* y, double* cb, double* cr) {
  put(y, 0.299 * r + 0.587 * g + 0.114 * b);
  // The three weights sum to zero, in cr as well, so every grey lands on the 0.5 offset that
  // ycbcr_to_rgb subtracts again.
  put(cb, -0.168736 * r - 0.331264 * g + 0.5 * b + 0.5);
  put(cr, 0.5 * r - 0.418688 * g - 0.081312 * b + 0.5);
}

void color_rgb_to_yuv(double r, double g, double b, double* y, double* u, double* v) {
  put(y, 0.299 * r + 0.587 * g + 0.114 * b);
  // No offset here, unlike YCbCr: u and v are signed and sit at about 0 for greys.
  put(u, -0.14713 * r - 0.28886 * g + 0.436 * b);
  put(v, 0.615 * r - 0.51499 * g - 0.10001 * b);
}

void rgb_to_yiq(double r, double g, double b, double* y, double* i, double* q) {
  put(y, 0.299 * r + 0.587 * g + 0.114 * b);
  put(i, 0.595716 * r - 0.274453 * g - 0.321263 * b);
  put(q, 0.211456 * r - 0.522591 * g + 0.311135 * b);
}

void rgb_to_cmyk(double r, double g, double b, double* c, double* m, double* y, double* k) {
  // The largest component, passing over NaN ones.
  double mx = -INFINITY;
  for (double v : {r, g, b}) {
    if (v > mx) mx = v;
  }
  // Reached when no component compared greater, as with three NaNs: key is then NaN, the test
  // below fails, and the result is zero inks with a NaN k.
  if (mx == -INFINITY) mx = NAN;
  const double key = 1.0 - mx;
  double cc = 0, mm = 0, yy = 0;
  // Black has key 1 and would divide by zero, so its inks stay 0. For (0.5, 0.25, 0) key is 0.5
  // and the inks are 0, 0.5 and 1.
  if (key < 1) {
    cc = (1.0 - r - key) / (1.0 - key);
    mm = (1.0 - g - key) / (1.0 - key);
    yy = (1.0 - b - key) / (1.0 - key);
  }
  put(c, color_clamp01(cc));
  put(m, color_clamp01(mm));
  put(y, color_clamp01(yy));
  put(k, color_clamp01(key));
}

void rgb_to_xyz(double r, double g, double b, double* x, double* y, double* z) {
  const double lr = srgb_to_linear(color_clamp01(r));
  const double lg = srgb_to_linear(color_clamp01(g));
  const double lb = srgb_to_linear(color_clamp01(b));
  put(x, 0.4124564 * lr + 0.3575761 * lg + 0.1804375 * lb);
  put(y, 0.2126729 * lr + 0.7151522 * lg + 0.072175 * lb);
  put(z, 0.0193339 * lr + 0.119192 * lg + 0.9503041 * lb);
}

void color_rgb_to_lab(double r, double g, double b, double* l, double* a, double* b_out) {
  double x, y, z;
  rgb_to_xyz(r, g, b, &x, &y, &z);
  // Dividing by the white point makes white 1 on all three axes, so it comes out as l 100 with a
  // and b about 0.
  const double fx = lab_f(x / kWhiteX);
  const double fy = lab_f(y / kWhiteY);
  const double fz = lab_f(z / kWhiteZ);
  put(l, 116.0 * fy - 16.0);
  put(a, 500.0 * (fx - fy));
  put(b_out, 200.0 * (fy - fz));
}

void rgb_to_lch(double r, double g, double b, double* l, double* c, double* h) {
  double lightness, a, bb;
  color_rgb_to_lab(r, g, b, &lightness, &a, &bb);
  put(l, lightness);
  put(c, std::hypot(a, bb));
  // atan2 yields -180 to 180 degrees, hence the wrap. Near grey, a and b are little more than
  // rounding residue, so the hue carries no meaning there.
  put(h, color_wrap_hue(std::atan2(bb, a) * kRadToDeg));
}

void color_hsv_to_rgb(double h, double s, double v, double* r, double* g, double* b) {
  const double hue = color_wrap_hue(h);
  s = color_clamp01(s);
  v = color_clamp01(v);
  const double hh = hue / 60.0;
  const double chroma = v * s;
  // x is the middle channel, rising and falling within each pair of 60-degree sectors. For h 90, s
  // 0.5, v 0.8: chroma is 0.4, x is 0.2, m is 0.4, and the result is (0.6, 0.8, 0.4).
  const double x = chroma * (1.0 - std::fabs(std::fmod(hh, 2.0) - 1.0));
  double rr, gg, bb;
  if (hh < 1) {
    rr = chroma, gg = x, bb = 0;
  } else if (hh < 2) {
    rr = x, gg = chroma, bb = 0;
  } else if (hh < 3) {
    rr = 0, gg = chroma, bb = x;
  } else if (hh < 4) {
    rr = 0, gg = x, bb = chroma;
  } else if (hh < 5) {
    rr = x, gg = 0, bb = chroma;
  } else {
    rr = chroma, gg = 0, bb = x;
  }
  const double m = v - chroma;
  put(r, color_clamp01(rr + m));
  put(g, color_clamp01(gg + m));
  put(b, color_clamp01(bb + m));
}

void color_hsl_to_rgb(double h, double s, double l, double* r, double* g, double* b) {
  const double hue = color_wrap_hue(h) / 360.0;
  s = color_clamp01(s);
  l = color_clamp01(l);
  double rr, gg, bb;
  // A NaN saturation also ends here and yields plain grey.
  if (!(s > 0)) {
    rr = gg = bb = l;
  } else {
    const double q = l < 0.5 ? l * (1.0 + s) : l + s - l * s;
    // Places l midway between p and q: l 0.75 with s 0.5 gives q 0.875 and p 0.625.
    const double p = 2.0 * l - q;
    rr = hsl_hue_to_rgb(p, q, hue + kOneThird);
    gg = hsl_hue_to_rgb(p, q, hue);
    bb = hsl_hue_to_rgb(p, q, hue - kOneThird);
  }
  put(r, color_clamp01(rr));
  put(g, color_clamp01(gg));
  put(b, color_clamp01(bb));
}

void ycbcr_to_rgb(double y, double cb, double cr, double* r, double* g, double* b) {
  // Results can leave 0..1, for example y 1 with cr 1 gives r 1.701, so callers needing a bounded
  // colour must clamp.
  put(r, y + 1.402 * (cr - 0.5));
  put(g, y - 0.344136 * (cb - 0.5) - 0.714136 * (cr - 0.5));
  put(b, y + 1.772 * (cb - 0.5));
}

void color_yuv_to_rgb(double y, double u, double v, double* r, double* g, double* b) {
  put(r, color_clamp01(y + 1.13983 * v));
  put(g, color_clamp01(y - 0.39465 * u - 0.5806 * v));
  put(b, color_clamp01(y + 2.03211 * u));
}

void yiq_to_rgb(double y, double i, double q, double* r, double* g, double* b) {
  put(r, color_clamp01(y + 0.9563 * i + 0.621 * q));
  put(g, color_clamp01(y - 0.2721 * i - 0.6474 * q));
  put(b, color_clamp01(y - 1.107 * i + 1.7046 * q));
}

void cmyk_to_rgb(double c, double m, double y, double k, double* r, double* g, double* b) {
  c = color_clamp01(c);
  m = color_clamp01(m);
  y = color_clamp01(y);
  k = color_clamp01(k);
  // Black scales what each ink leaves: inks 0, 0.5, 1 with k 0.5 give back (0.5, 0.25, 0).
  put(r, color_clamp01((1.0 - c) * (1.0 - k)));
  put(g, color_clamp01((1.0 - m) * (1.0 - k)));
  put(b, color_clamp01((1.0 - y) * (1.0 - k)));
}

void xyz_to_rgb(double x, double y, double z, double* r, double* g, double* b) {
  double lr = 3.2404542 * x - 1.5371385 * y - 0.4985314 * z;
  double lg = -0.969266 * x + 1.8760108 * y + 0.041556 * z;
  double lb = 0.0556434 * x - 0.2040259 * y + 1.0572252 * z;
  // XYZ colours outside the sRGB gamut can produce negative linear light; the upper end is cut
  // only after the transfer function.
  if (lr < 0) lr = 0;
  if (lg < 0) lg = 0;
  if (lb < 0) lb = 0;
  put(r, color_clamp01(linear_to_srgb(lr)));
  put(g, color_clamp01(linear_to_srgb(lg)));
  put(b, color_clamp01(linear_to_srgb(lb)));
}

void lab_to_rgb(double l, double a, double b_in, double* r, double* g, double* b) {
  // Undoes color_rgb_to_lab in reverse: fy comes from lightness alone, then a and b_in give the
  // offsets of fx and fz from it.
  const double fy = (l + 16.0) / 116.0;
  const double fx = fy + a / 500.0;
  const double fz = fy - b_in / 200.0;
  xyz_to_rgb(kWhiteX * lab_f_inverse(fx), kWhiteY * lab_f_inverse(fy),
             kWhiteZ * lab_f_inverse(fz), r, g, b);
}

void lch_to_rgb(double l, double c, double h, double* r, double* g, double* b) {
  const double angle = color_wrap_hue(h) * kDegToRad;
  lab_to_rgb(l, c * std::cos(angle), c * std::sin(angle), r, g, b);
}
