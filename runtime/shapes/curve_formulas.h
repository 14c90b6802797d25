// The formulas of the parametric curves: limacon, lemniscate of Bernoulli, the Archimedean,
// Fermat and logarithmic spirals, the epi- and hypocycloids and -trochoids, the Lissajous
// curve and the rose, one point at an angle. The DRAW curves (parametric_curves.h,
// bernoulli.h) and the CREATEIMAGE curves (runtime/generate/param_curves.h) evaluate these.
#pragma once

#include <cstdint>

// Degrees as radians: pi x degrees / 180.
inline double curve_radians(double degrees) { return 3.141592653589793 * degrees / 180; }

enum class CurveKind : int32_t {
  kLimacon, kBernoulli, kArchimedes, kEpicycloid, kEpitrochoid, kHypocycloid,
  kHypotrochoid, kLissajous, kRose, kFermat, kLogSpiral,
};

// One curve with its parameters already checked. Angles in degrees.
struct CurveSpec {
  CurveKind kind;
  double cx, cy;
  double a, b;        // limacon, Archimedean and logarithmic spirals, Lissajous; a of the
                      // lemniscate and rose
  double k;           // rose
  double R, r, d;     // cycloids and trochoids
  double scale;       // |scale| is used
  double ampX, ampY, deltaDeg;  // Lissajous
  double startDeg, endDeg, stepDeg;  // the Lissajous curve and the rose sweep 0..360
};

// The curve's point at angle t (radians) in target pixels; false where the curve has no
// point (the lemniscate where cos 2t is below -1e-12).
bool curve_point_at(const CurveSpec& curve, double t, double* x, double* y);
