// The gradient generators: shared sampling helpers, stop tables sorted by position, and one
// pixel loop that writes every pixel's four channels straight into the target's storage.
#include "runtime/generate/gradients.h"

#include <cmath>
#include <cstring>

#include "runtime/core/arrays.h"
#include "runtime/core/errors.h"
#include "runtime/core/memory.h"
#include "runtime/generate/createimage_common.h"
#include "runtime/generate/createimage_messages.h"

// Fills a pixel array with four-corner, linear, radial or elliptical gradients. A command selects
// its target and calls a fill core, which looks the target up, checks it and makes it private,
// then gives fill_pixels a lambda that turns a pixel's x and y into four channels. Two-colour
// forms fold a position with gen_apply_spread and blend with gen_lerp_rgba. Stop forms first copy
// the stops into a StopTable, which must be sorted by t before sample_spread reads it. Spread
// words are matched exactly here, so "cLAMP" counts as unrecognised and falls back to CLAMP.
int32_t gen_parse_spread_mode(const char* word, const char** canonical, int32_t* recognised) {
  struct Spelling {
    const char* text;
    int32_t mode;
  };
  static constexpr Spelling kSpellings[] = {
      {"CLAMP", kGenSpreadClamp},     {"clamp", kGenSpreadClamp},     {"Clamp", kGenSpreadClamp},
      {"REPEAT", kGenSpreadRepeat},   {"repeat", kGenSpreadRepeat},   {"Repeat", kGenSpreadRepeat},
      {"REFLECT", kGenSpreadReflect}, {"reflect", kGenSpreadReflect}, {"Reflect", kGenSpreadReflect},
      {"端固定", kGenSpreadClamp},    {"繰り返し", kGenSpreadRepeat}, {"反射", kGenSpreadReflect},
  };
  // Indexed by mode, so the order must follow the kGenSpread values 0, 1 and 2.
  static constexpr const char* kCanonical[] = {"CLAMP", "REPEAT", "REFLECT"};
  int32_t mode = kGenSpreadClamp;
  int32_t known = 1;
  if (word != nullptr && word[0] != '\0') {
    known = 0;
    for (const Spelling& s : kSpellings) {
      if (std::strcmp(word, s.text) == 0) {
        mode = s.mode;
        known = 1;
        break;
      }
    }
  }
  if (canonical != nullptr) *canonical = kCanonical[mode];
  if (recognised != nullptr) *recognised = known;
  return mode;
}

// Position 1.25 becomes 1 under CLAMP, 0.25 under REPEAT and 0.75 under REFLECT. REPEAT turns
// exactly 1 into 0, so that position shows the start colour, not the end colour. A mode that is
// neither REPEAT nor REFLECT is treated as CLAMP.
double gen_apply_spread(double t, int32_t mode) {
  if (mode == kGenSpreadRepeat) return t - std::floor(t);
  if (mode == kGenSpreadReflect) {
    // fmod keeps the sign of t, so a negative remainder is lifted into the period first: -0.25
    // becomes 1.75 and then folds to 0.25.
    double m = std::fmod(t, 2.0);
    if (m < 0) m += 2.0;
    return m > 1.0 ? 2.0 - m : m;
  }
  if (t < 0) return 0;
  if (t > 1) return 1;
  return t;
}

// Nothing limits t here: 0.25 between 0 and 200 gives 50, but 1.5 would give 300. The fill cores
// therefore pass a position already folded by gen_apply_spread, or plain 0.
void gen_lerp_rgba(double t, double r0, double g0, double b0, double a0, double r1, double g1,
                   double b1, double a1, double* r, double* g, double* b, double* a) {
  *r = r0 + (r1 - r0) * t;
  *g = g0 + (g1 - g0) * t;
  *b = b0 + (b1 - b0) * t;
  *a = a0 + (a1 - a0) * t;
}

// Positions must be ascending. Outside them the nearest end stop's colour is returned unchanged;
// between them the channels are interpolated within one segment. With stops at 0 and 10 and reds
// of 100 and 200, x = 4 gives 140.
void gen_sample_color_stops(double x, const double* positions, const double* rs,
                            const double* gs, const double* bs, const double* as, int32_t n,
                            double* r, double* g, double* b, double* a) {
  if (n <= 0) {
    *r = 0;
    *g = 0;
    *b = 0;
    *a = 255;
    return;
  }
  int32_t only = -1;
  if (x <= positions[0]) {
    only = 0;
  } else if (x >= positions[n - 1]) {
    only = n - 1;
  }
  if (only >= 0) {
    *r = rs[only];
    *g = gs[only];
    *b = bs[only];
    *a = as[only];
    return;
  }
  // Finds the first stop at or beyond x. With positions 0, 5, 5, 10, x = 5 takes the colour of the
  // first 5, while 5.1 starts from the second one, so two stops at one position make a hard edge.
  int32_t i = 1;
  // A NaN position passes neither end test and finds no segment: the last one gives NaN.
  while (i < n - 1 && !(x <= positions[i])) ++i;
  double d = positions[i] - positions[i - 1];
  // A segment without width would divide by zero; it yields its end stop's colour instead.
  double f = d <= 0 ? 1.0 : (x - positions[i - 1]) / d;
  if (f < 0) f = 0;
  if (f > 1) f = 1;
  *r = rs[i - 1] + (rs[i] - rs[i - 1]) * f;
  *g = gs[i - 1] + (gs[i] - gs[i - 1]) * f;
  *b = bs[i - 1] + (bs[i] - bs[i - 1]) * f;
  *a = as[i - 1] + (as[i] - as[i - 1]) * f;
}

namespace {

// Runs colour(x, y, rgba) for every pixel, row by row, and stores the four channels. The
// storage is made private and wide enough for any number once, before the loop.
template <class F>
void fill_pixels(const GenTarget& target, F&& colour) {
  int64_t base = array_option_base();
  array_visit_slots_mut(target.array, ElemKind::kF64, [&](auto span) {
    // Counts from the array's index base and moves on four slots per pixel: at width 100, pixel
    // (2, 1) starts 408 slots after the base.
    int64_t slot = base;
    for (int32_t y = 0; y < target.height; ++y) {
      for (int32_t x = 0; x < target.width; ++x, slot += 4) {
        // Storage too short for the picture ends the whole fill, not just the row, at the first
        // pixel whose four channels do not fit.
        if (slot + 3 >= span.count) return;
        double c[4];
        colour(static_cast<double>(x), static_cast<double>(y), c);
        for (int k = 0; k < 4; ++k) slot_set_number(span.slots[slot + k], c[k]);
      }
    }
  });
}

// Parallel arrays of a stop table; t holds the position the table is sorted by.
struct StopTable {
  // Number of entries in each array below once read_stops has run. One index means one stop across
  // the arrays, so a reorder must move them together.
  int32_t n = 0;
  // x and y are used by the linear form only and stay 0 otherwise. The unit of t differs by form:
  // a fraction of the axis for linear, pixels for radial, a fraction of the radii for elliptical.
  rt::vector<double> x, y, t, r, g, b, a;
};

// Reads n stops of group values each (linear: x, y, r, g, b, a; else position, r, g, b,
// a). Stops on a text element before anything is allocated.
void read_stops(const ArrayDesc* stops, int32_t group, int32_t n, StopTable* table) {
  int64_t base = array_option_base();
  int64_t count = static_cast<int64_t>(group) * n;
  for (int64_t i = 0; i < count; ++i) {
    if (array_slot_is_text(stops, base + i)) rt_raise_error(kGenMsgStopsNumeric);
  }
  table->n = n;
  for (rt::vector<double>* v : {&table->x, &table->y, &table->t, &table->r, &table->g,
                                &table->b, &table->a}) {
    v->assign(static_cast<size_t>(n), 0.0);
  }
  for (int32_t i = 0; i < n; ++i) {
    int64_t at = base + static_cast<int64_t>(i) * group;
    size_t k = static_cast<size_t>(i);
    if (group == 6) {
      // The linear layout carries no position; t stays 0 until the linear core has chosen its axis
      // and computes it.
      table->x[k] = array_slot_number(stops, at);
      table->y[k] = array_slot_number(stops, at + 1);
      // Skips the coordinates so that the colour reads below serve both layouts.
      at += 2;
    } else {
      table->t[k] = array_slot_number(stops, at);
      at += 1;
    }
    table->r[k] = array_slot_number(stops, at);
    table->g[k] = array_slot_number(stops, at + 1);
    table->b[k] = array_slot_number(stops, at + 2);
    table->a[k] = array_slot_number(stops, at + 3);
  }
}

// Stable insertion sort by t: a stop moves down only past stops with a strictly greater t.
void sort_stops(StopTable* s) {
  for (int32_t i = 1; i < s->n; ++i) {
    for (int32_t j = i; j > 0; --j) {
      size_t hi = static_cast<size_t>(j);
      size_t lo = hi - 1;
      // Stops with equal t keep their listed order, which decides which colour lies on which side
      // of a hard edge.
      if (!(s->t[lo] > s->t[hi])) break;
      for (rt::vector<double>* v : {&s->x, &s->y, &s->t, &s->r, &s->g, &s->b, &s->a}) {
        std::swap((*v)[lo], (*v)[hi]);
      }
    }
  }
}

// The spread applied over the span from the first to the last stop, then the sample.
void sample_spread(const StopTable& s, double e, int32_t mode, double* c) {
  // The ends of the table are its smallest and largest t only because sort_stops has already run.
  double tmin = s.t[0];
  double tmax = s.t[static_cast<size_t>(s.n) - 1];
  if (tmax > tmin) {
    // Folding happens in units of the stop span, then maps back. With stops from 10 to 30, e = 35
    // gives 1.25; REPEAT folds that to 0.25, which samples at 15.
    double u = gen_apply_spread((e - tmin) / (tmax - tmin), mode);
    e = u * (tmax - tmin) + tmin;
  } else {
    // With no span between the stops there is nothing to divide by; sampling at tmin returns the
    // first stop's colour for the whole picture.
    e = tmin;
  }
  gen_sample_color_stops(e, s.t.data(), s.r.data(), s.g.data(), s.b.data(), s.a.data(), s.n,
                         &c[0], &c[1], &c[2], &c[3]);
}

// An unknown word is not fatal: it is reported in a note and the fill goes on with CLAMP.
int32_t read_spread(const char* mode, const char* note) {
  int32_t known = 1;
  int32_t spread = gen_parse_spread_mode(mode, nullptr, &known);
  if (!known) gen_note(kGenNoteBytes, note, mode);
  return spread;
}

// The stops array's group count after the count check: at least two whole groups.
int32_t stop_count(const ArrayDesc* stops, int32_t group, const char* message) {
  int32_t count = pix_usable_element_count(stops);
  // With groups of 6, counts of 12 and 18 give 2 and 3 stops, while 6 (one stop) and 15 (a broken
  // group) raise the caller's message.
  if (count < 2 * group || count % group != 0) rt_raise_error(message);
  return count / group;
}

bool all_finite(std::initializer_list<double> values) {
  for (double v : values) {
    if (!gen_is_finite(v)) return false;
  }
  return true;
}

}  // namespace

void gen_fill_four_corner_gradient(const char* target, double tl_r, double tl_g, double tl_b,
                                   double tl_a, double tr_r, double tr_g, double tr_b,
                                   double tr_a, double bl_r, double bl_g, double bl_b,
                                   double bl_a, double br_r, double br_g, double br_b,
                                   double br_a) {
  GenTarget t = gen_find_target(target);
  gen_check_pixel_buffer(t);
  gen_unshare_target(t);
  const double tl[4] = {tl_r, tl_g, tl_b, tl_a};
  const double tr[4] = {tr_r, tr_g, tr_b, tr_a};
  const double bl[4] = {bl_r, bl_g, bl_b, bl_a};
  const double br[4] = {br_r, br_g, br_b, br_a};
  // The span is one less than the width so that the last column reaches u = 1 and gets the
  // right-hand colours in full. A single column has span 0 and takes the left-hand colours; a
  // single row likewise takes the top ones.
  double wspan = t.width > 1 ? t.width - 1 : 0;
  double hspan = t.height > 1 ? t.height - 1 : 0;
  fill_pixels(t, [&](double x, double y, double* c) {
    double u = wspan > 0 ? x / wspan : 0;
    double v = hspan > 0 ? y / hspan : 0;
    for (int k = 0; k < 4; ++k) {
      // Blends down both sides first, then across. With corners tl 0, bl 100, tr 200 and br 200,
      // the centre has left 50 and right 200, giving 125.
      double left = tl[k] + (bl[k] - tl[k]) * v;
      double right = tr[k] + (br[k] - tr[k]) * v;
      c[k] = left + (right - left) * u;
    }
  });
  gen_finish_target(t);
}

void gen_fill_linear_gradient(const char* target, double x1, double y1, double x2, double y2,
                              double r0, double g0, double b0, double a0, double r1, double g1,
                              double b1, double a1, const char* mode) {
  GenTarget t = gen_find_target(target);
  if (!all_finite({x1, y1, x2, y2})) rt_raise_error(kGenMsgLinearPoints);
  gen_check_pixel_buffer(t);
  gen_unshare_target(t);
  int32_t spread = read_spread(mode, kGenNoteLinearSpread);
  double dx = x2 - x1;
  double dy = y2 - y1;
  double l2 = dx * dx + dy * dy;
  // Coinciding points give length 0 and very distant ones can overflow to infinity; in both cases
  // the position stays 0 and the picture is filled with the start colour.
  bool axis = l2 > 0 && std::isfinite(l2);
  fill_pixels(t, [&](double x, double y, double* c) {
    // Projects the pixel onto the axis, so colours are constant along lines perpendicular to it.
    // From (0, 0) to (100, 0), a pixel at x = 25 gets 0.25 whatever its y.
    double p = axis ? gen_apply_spread(((x - x1) * dx + (y - y1) * dy) / l2, spread) : 0.0;
    gen_lerp_rgba(p, r0, g0, b0, a0, r1, g1, b1, a1, &c[0], &c[1], &c[2], &c[3]);
  });
  gen_finish_target(t);
}

void gen_fill_linear_gradient_stops(const char* target, const char* stops, const char* mode) {
  GenTarget t = gen_find_target(target);
  const ArrayDesc* table_array = array_find_or_error(stops);
  int32_t spread = read_spread(mode, kGenNoteLinearSpread);
  int32_t n = stop_count(table_array, 6, kGenMsgLinearStopsCount);
  gen_check_pixel_buffer(t);
  StopTable s;
  // The stops are copied out before the target is made private and written, so the fill no longer
  // reads the stops array.
  read_stops(table_array, 6, n, &s);
  // The axis runs from the stop listed first to the last one, or to the first stop that
  // lies apart from it when the last one does not.
  double x0 = s.x[0];
  double y0 = s.y[0];
  double dx = 0;
  double dy = 0;
  double l2 = 0;
  bool axis = false;
  auto try_axis = [&](int32_t i) {
    dx = s.x[static_cast<size_t>(i)] - x0;
    dy = s.y[static_cast<size_t>(i)] - y0;
    l2 = dx * dx + dy * dy;
    axis = l2 > 0 && std::isfinite(l2);
  };
  // Stops at (0, 0), (40, 0) and (0, 0) fail here because the last lies on the first; the loop
  // then settles on (40, 0).
  try_axis(n - 1);
  for (int32_t i = 1; !axis && i < n; ++i) try_axis(i);
  gen_unshare_target(t);
  if (!axis) {
    // All stops share one point or no usable length was found, so the first listed stop's colour
    // fills the picture.
    const double c0[4] = {s.r[0], s.g[0], s.b[0], s.a[0]};
    fill_pixels(t, [&](double, double, double* c) { std::memcpy(c, c0, sizeof c0); });
    gen_finish_target(t);
    return;
  }
  for (int32_t i = 0; i < n; ++i) {
    size_t k = static_cast<size_t>(i);
    // The first listed stop gets 0 and the one that fixed the axis gets 1. Others may fall outside
    // that range or out of order, hence the sort that follows.
    s.t[k] = ((s.x[k] - x0) * dx + (s.y[k] - y0) * dy) / l2;
  }
  sort_stops(&s);
  fill_pixels(t, [&](double x, double y, double* c) {
    sample_spread(s, ((x - x0) * dx + (y - y0) * dy) / l2, spread, c);
  });
  gen_finish_target(t);
}

void gen_fill_radial_gradient(const char* target, double cx, double cy, double r1, double r2,
                              double sr, double sg, double sb, double sa, double er, double eg,
                              double eb, double ea, const char* mode) {
  GenTarget t = gen_find_target(target);
  if (!all_finite({cx, cy, r1, r2})) rt_raise_error(kGenMsgRadialCircles);
  gen_check_pixel_buffer(t);
  gen_unshare_target(t);
  double inner = r1 > 0 ? r1 : 0;
  double outer = r2 > 0 ? r2 : 0;
  // May be negative when r1 is the larger radius, and the division still works: with r1 = 50 and
  // r2 = 10, distance 50 gives 0 and distance 10 gives 1, so the start colour stays at r1.
  double dr = outer - inner;
  int32_t spread = read_spread(mode, kGenNoteRadialSpread);
  // Equal radii leave no ring to blend across; the start colour then fills the picture.
  bool ring = dr != 0 && std::isfinite(dr);
  fill_pixels(t, [&](double x, double y, double* c) {
    double d = std::sqrt((x - cx) * (x - cx) + (y - cy) * (y - cy));
    double p = ring ? gen_apply_spread((d - inner) / dr, spread) : 0.0;
    gen_lerp_rgba(p, sr, sg, sb, sa, er, eg, eb, ea, &c[0], &c[1], &c[2], &c[3]);
  });
  gen_finish_target(t);
}

void gen_fill_radial_gradient_stops(const char* target, double cx, double cy, const char* stops,
                                    const char* mode) {
  GenTarget t = gen_find_target(target);
  const ArrayDesc* table_array = array_find_or_error(stops);
  if (!all_finite({cx, cy})) rt_raise_error(kGenMsgCentre);
  int32_t spread = read_spread(mode, kGenNoteRadialSpread);
  int32_t n = stop_count(table_array, 5, kGenMsgRadialStopsCount);
  gen_check_pixel_buffer(t);
  StopTable s;
  read_stops(table_array, 5, n, &s);
  // Negative and non-finite radii move to the centre before sorting, since a NaN compares false
  // with everything and would halt the sort's moves.
  for (double& radius : s.t) {
    if (!gen_is_finite(radius) || radius < 0) radius = 0;
  }
  sort_stops(&s);
  gen_unshare_target(t);
  fill_pixels(t, [&](double x, double y, double* c) {
    sample_spread(s, std::sqrt((x - cx) * (x - cx) + (y - cy) * (y - cy)), spread, c);
  });
  gen_finish_target(t);
}

void gen_fill_elliptical_gradient(const char* target, double cx, double cy, double rx,
                                  double ry, double sr, double sg, double sb, double sa,
                                  double er, double eg, double eb, double ea, const char* mode) {
  GenTarget t = gen_find_target(target);
  if (!all_finite({cx, cy, rx, ry})) rt_raise_error(kGenMsgEllipse);
  gen_check_pixel_buffer(t);
  gen_unshare_target(t);
  double ex = rx > 0 ? rx : 0;
  double ey = ry > 0 ? ry : 0;
  int32_t spread = read_spread(mode, kGenNoteEllipticalSpread);
  // A radius of 0 or less would divide by zero below; the position then stays 0, which is the
  // start colour.
  bool shape = ex > 0 && ey > 0;
  fill_pixels(t, [&](double x, double y, double* c) {
    double p = 0;
    if (shape) {
      double u = (x - cx) / ex;
      double v = (y - cy) / ey;
      // The distance is scaled by the radii, so 1 lies on the ellipse itself. With radii 100 and
      // 50, a pixel 25 rows below the centre gets 0.5.
      p = gen_apply_spread(std::sqrt(u * u + v * v), spread);
    }
    gen_lerp_rgba(p, sr, sg, sb, sa, er, eg, eb, ea, &c[0], &c[1], &c[2], &c[3]);
  });
  gen_finish_target(t);
}

void gen_fill_elliptical_gradient_stops(const char* target, double cx, double cy, double rx,
                                        double ry, const char* stops, const char* mode) {
  GenTarget t = gen_find_target(target);
  const ArrayDesc* table_array = array_find_or_error(stops);
  if (!all_finite({cx, cy, rx, ry})) rt_raise_error(kGenMsgEllipse);
  int32_t spread = read_spread(mode, kGenNoteEllipticalSpread);
  int32_t n = stop_count(table_array, 5, kGenMsgEllipticalStopsCount);
  gen_check_pixel_buffer(t);
  StopTable s;
  read_stops(table_array, 5, n, &s);
  // Same repair as for radial stops, again needed before the sort; here positions are fractions of
  // the radii, not pixels.
  for (double& position : s.t) {
    if (!gen_is_finite(position) || position < 0) position = 0;
  }
  sort_stops(&s);
  gen_unshare_target(t);
  double ex = rx > 0 ? rx : 0;
  double ey = ry > 0 ? ry : 0;
  bool shape = ex > 0 && ey > 0;
  fill_pixels(t, [&](double x, double y, double* c) {
    // Without a usable ellipse the first position is sampled, which gives the first sorted stop's
    // colour throughout.
    double e = s.t[0];
    if (shape) {
      double u = (x - cx) / ex;
      double v = (y - cy) / ey;
      e = std::sqrt(u * u + v * v);
    }
    sample_spread(s, e, spread, c);
  });
  gen_finish_target(t);
}

// The fill cores never select a target themselves, so the current drawing target changes only
// through the command wrappers, before the core runs.
void cmd_createimage_four_corner_gradient(const char* target, double tl_r, double tl_g,
                                          double tl_b, double tl_a, double tr_r, double tr_g,
                                          double tr_b, double tr_a, double bl_r, double bl_g,
                                          double bl_b, double bl_a, double br_r, double br_g,
                                          double br_b, double br_a) {
  gen_pen_select_only(target);
  gen_fill_four_corner_gradient(target, tl_r, tl_g, tl_b, tl_a, tr_r, tr_g, tr_b, tr_a, bl_r,
                                bl_g, bl_b, bl_a, br_r, br_g, br_b, br_a);
}

void cmd_createimage_linear_gradient(const char* target, double x1, double y1, double x2,
                                     double y2, double r0, double g0, double b0, double a0,
                                     double r1, double g1, double b1, double a1,
                                     const char* mode) {
  gen_pen_select_only(target);
  gen_fill_linear_gradient(target, x1, y1, x2, y2, r0, g0, b0, a0, r1, g1, b1, a1, mode);
}

void cmd_createimage_linear_gradient_stops(const char* target, const char* stops,
                                           const char* mode) {
  gen_pen_select_only(target);
  gen_fill_linear_gradient_stops(target, stops, mode);
}

void cmd_createimage_radial_gradient(const char* target, double cx, double cy, double r1,
                                     double r2, double sr, double sg, double sb, double sa,
                                     double er, double eg, double eb, double ea,
                                     const char* mode) {
  gen_pen_select_only(target);
  gen_fill_radial_gradient(target, cx, cy, r1, r2, sr, sg, sb, sa, er, eg, eb, ea, mode);
}

// Stop positions are distances in pixels from the centre, unlike those of the elliptical form.
void cmd_createimage_radial_gradient_stops(const char* target, double cx, double cy,
                                           const char* stops, const char* mode) {
  gen_pen_select_only(target);
  gen_fill_radial_gradient_stops(target, cx, cy, stops, mode);
}

void cmd_createimage_elliptical_gradient(const char* target, double cx, double cy, double rx,
                                         double ry, double sr, double sg, double sb, double sa,
                                         double er, double eg, double eb, double ea,
                                         const char* mode) {
  gen_pen_select_only(target);
  gen_fill_elliptical_gradient(target, cx, cy, rx, ry, sr, sg, sb, sa, er, eg, eb, ea, mode);
}

// Stop positions scale with the radii: with rx = 80, a stop at 0.5 crosses the centre row 40
// pixels from cx.
void cmd_createimage_elliptical_gradient_stops(const char* target, double cx, double cy,
                                               double rx, double ry, const char* stops,
                                               const char* mode) {
  gen_pen_select_only(target);
  gen_fill_elliptical_gradient_stops(target, cx, cy, rx, ry, stops, mode);
}
