// Element-wise members over arrays and the LERP range. Every member is one row of kMembers:
// its per-element function and how its print form writes a NULL result; the three forms
// below are written once and take the row.
#include "runtime/numeric/elementwise.h"

#include <cmath>
#include <cstring>

#include "runtime/core/arrays.h"
#include "runtime/core/errors.h"
#include "runtime/core/hashes.h"
#include "runtime/core/values.h"
#include "runtime/numeric/array_messages.h"
#include "runtime/numeric/math.h"
#include "runtime/numeric/result_forms.h"

namespace {

using ElementFn = double (*)(double x, double p, double q);

// Each element function takes the same three doubles, so one pointer type fits every row. Rows
// without parameters leave p and q unnamed; CLAMP reads them as its bounds, and ROUNDDIGITS reads
// only p, as its digit count.
struct Member {
  const char* keyword;
  ElementFn fn;
  // True: a NULL result prints as the __PRINT_NULL text; false: as print_number's "NULL".
  bool null_as_setting;
};

constexpr double kDegreesPerRadian = 57.29577951308232;
constexpr double kRadiansPerDegree = 0.017453292519943295;

// A zero or negative x gives NULL without f being called. The test is false for a NaN, so a NaN
// reaches f.
double null_when_not_positive(double x, double (*f)(double)) { return x <= 0 ? rt_null_value() : f(x); }

// Keywords must be unique, because the lookup stops at the first match. Halves and negatives
// differ between the rounding rows: for -2.5 INT gives -3 (floor), CEIL gives -2, and ROUND gives
// -3 because std::round takes ties away from zero.
const Member kMembers[] = {
    {"ABS", [](double x, double, double) { return std::fabs(x); }, false},
    {"INT", [](double x, double, double) { return std::floor(x); }, false},
    {"CEIL", [](double x, double, double) { return std::ceil(x); }, false},
    {"ROUND", [](double x, double, double) { return std::round(x); }, false},
    {"FIX", [](double x, double, double) { return num_fix(x); }, false},
    {"FRAC", [](double x, double, double) { return num_frac(x); }, false},
    {"SQR", [](double x, double, double) { return x < 0 ? rt_null_value() : std::sqrt(x); }, true},
    {"CBRT", [](double x, double, double) { return std::cbrt(x); }, false},
    {"FACT", [](double x, double, double) { return num_fact(x); }, true},
    {"GAMMA", [](double x, double, double) { return num_gamma(x); }, true},
    {"LGAMMA", [](double x, double, double) { return num_lgamma(x); }, true},
    {"SIN", [](double x, double, double) { return std::sin(x); }, false},
    {"SINH", [](double x, double, double) { return std::sinh(x); }, false},
    {"COS", [](double x, double, double) { return std::cos(x); }, false},
    {"COSH", [](double x, double, double) { return std::cosh(x); }, false},
    {"TAN", [](double x, double, double) { return std::tan(x); }, false},
    {"TANH", [](double x, double, double) { return std::tanh(x); }, false},
    {"ASINH", [](double x, double, double) { return std::asinh(x); }, false},
    {"ACOSH", [](double x, double, double) { return num_acosh(x); }, true},
    {"ATANH", [](double x, double, double) { return num_atanh(x); }, true},
    {"ASIN", [](double x, double, double) { return std::asin(x); }, false},
    {"ACOS", [](double x, double, double) { return std::acos(x); }, false},
    {"SGN", [](double x, double, double) { return num_sgn(x); }, false},
    {"EXP", [](double x, double, double) { return std::exp(x); }, false},
    {"EXPM1", [](double x, double, double) { return num_expm1(x); }, false},
    {"LOG", [](double x, double, double) { return null_when_not_positive(x, num_log); }, true},
    {"LOG1P", [](double x, double, double) { return num_log1p(x); }, true},
    {"LOG2", [](double x, double, double) { return num_log2(x); }, true},
    {"ERF", [](double x, double, double) { return num_erf(x); }, true},
    {"ERFC", [](double x, double, double) { return num_erfc(x); }, true},
    {"LOG10", [](double x, double, double) { return null_when_not_positive(x, num_log10); }, true},
    {"DEG", [](double x, double, double) { return x * kDegreesPerRadian; }, false},
    {"RAD", [](double x, double, double) { return x * kRadiansPerDegree; }, false},
    {"CLAMP", [](double x, double lo, double hi) { return num_clamp(x, lo, hi); }, true},
    {"ROUNDDIGITS", [](double x, double n, double) { return num_round_digits(x, n); }, true},
};

// The match is exact and case-sensitive, so "abs" does not find "ABS". A null or unknown keyword
// gives nullptr, which elementwise_apply reports as false, while member() dereferences the result
// and so needs a keyword that has a row.
const Member* find_member(const char* keyword) {
  if (keyword == nullptr) return nullptr;
  for (const Member& m : kMembers) {
    if (std::strcmp(m.keyword, keyword) == 0) return &m;
  }
  return nullptr;
}

// The row of a keyword named in this file; a missing row is a build mistake caught by tests.
const Member& member(const char* keyword) { return *find_member(keyword); }

// y of a member; every NULL it yields is the runtime's one NULL bit pattern.
inline double compute(const Member& m, double x, double p, double q) {
  const double y = m.fn(x, p, q);
  return rt_is_null(y) ? rt_null_value() : y;
}

// The result of an element: NULL for a NULL number or a text, without calling the function.
template <class Slot>
inline bool element_input(const Slot* v, double* x) {
  // A missing slot or a text leaves *x untouched, which is why callers initialise it.
  if (v == nullptr || slot_is_text(*v)) return false;
  *x = slot_number(*v);
  // A NULL number has already been stored in *x when false is returned, so callers must go by the
  // return value and not by x.
  return !rt_is_null(*x);
}

// Prints the elements in index order and returns how many were visited, counting those shown as
// NULL.
int32_t print_form(const Member& m, const char* source, double p, double q) {
  ArrayDesc* src = array_find_or_error(source);
  const int32_t n = pix_usable_element_count(src);
  const int64_t base = array_option_base();
  array_visit_slots(src, [&](auto in) {
    for (int32_t i = 0; i < n; ++i) {
      // The delimiter call comes before the input test, so an element that leaves through the
      // continue below still takes its place in the output.
      result_print_delimiter(i);
      double x = 0;
      if (!element_input(span_slot(in, base + i), &x)) {
        result_print_null();
        continue;
      }
      const double y = compute(m, x, p, q);
      // The row's flag matters only here, for a number whose result is NULL: SQR of -4 prints the
      // setting's text. An element that was NULL or a text beforehand took the branch above,
      // whatever the flag says.
      if (rt_is_null(y) && m.null_as_setting) {
        result_print_null();
      } else {
        result_print_number(y);
      }
    }
  });
  result_print_end();
  return n;
}

// The order matters: the source's count and shape are copied, the target is prepared, the values
// are written, and the copied shape is put on the target last. Used in place, the array therefore
// ends with the count, width, height and fft data it started with.
ArrayDesc* array_form(const Member& m, const char* target, const char* source, double p, double q) {
  ArrayDesc* src = array_find_or_error(source);
  const int32_t n = pix_usable_element_count(src);
  // Read before the target is prepared: the target may be the source.
  const int32_t width = src->width;
  const int32_t height = src->height;
  const FftMeta fft = src->fft;
  ArrayDesc* t = arrayop_prepare_result_target(target, src, n);
  const int64_t base = array_option_base();
  // An empty source skips both visits, yet the target still receives the count of 0 and the copied
  // shape.
  if (n > 0) {
    array_visit_slots_mut(t, ElemKind::kF64, [&](auto out) {
      // Visited after the target's storage is final, so in place both spans are one storage
      // and each element is read before its result overwrites it.
      array_visit_slots(src, [&](auto in) {
        for (int32_t i = 0; i < n; ++i) {
          auto* o = span_slot(out, base + i);
          if (o == nullptr) continue;
          double x = 0;
          // A NULL or text element becomes a NULL number instead of being dropped, so every later
          // result keeps the index of its source element.
          const double y = element_input(span_slot(in, base + i), &x) ? compute(m, x, p, q) : rt_null_value();
          slot_set_number(*o, y);
        }
      });
    });
  }
  t->used_count = n;
  t->width = width;
  t->height = height;
  t->fft = fft;
  return t;
}

// The source is looked up before result_hash_begin, so a bad source name is raised before the
// result hash is begun. Results are numbered from i = 0 whatever the option base is; the base only
// shifts where the source is read.
int32_t hash_form(const Member& m, const char* hash, const char* source, double p, double q) {
  ArrayDesc* src = array_find_or_error(source);
  result_hash_begin(hash);
  const int32_t n = pix_usable_element_count(src);
  const int64_t base = array_option_base();
  for (int32_t i = 0; i < n; ++i) {
    const Value v = array_slot_peek(src, base + i);
    double x = 0;
    const double y = element_input(&v, &x) ? compute(m, x, p, q) : rt_null_value();
    result_hash_set(hash, i, y);
  }
  return n;
}

// --- LERP range ------------------------------------------------------------------------------

constexpr double kLerpRelativeTolerance = 1e-9;
// The tolerance keeps an end value that rounding has pushed slightly too far. From 0 to 0.3 by
// 0.1, the third addition gives 0.30000000000000004, above 0.3; with tol = 0.1 * 1e-9 + 1e-12 =
// 1.01e-10 it still counts, so the range has four values and not three.
constexpr double kLerpAbsoluteTolerance = 1e-12;

// Both ends of the range are included, and the sign of step chooses the comparison. A step of 0
// would fall into the descending branch, so lerp_check must have refused it before continues is
// used.
struct LerpRange {
  double a, b, start, end, step, tol;
  bool continues(double t) const { return step > 0 ? t <= end + tol : t >= end - tol; }
};

// Validates the range before anything is computed from it; lerp_count divides by step and relies
// on the zero test here. The values a and b are tested for NULL only, so infinite ones go on to
// num_lerp.
LerpRange lerp_check(double a, double b, double start, double end, double step) {
  if (rt_is_null(a) || rt_is_null(b) || rt_is_null(start) || rt_is_null(end) || rt_is_null(step)) {
    rt_raise_error(kArrayMsgLerpNull);
  }
  if (std::isinf(start) || std::isinf(end) || std::isinf(step)) {
    rt_raise_error(kArrayMsgLerpFinite);
  }
  if (step == 0) {
    rt_raise_error(kArrayMsgLerpStepZero);
  }
  // Equal start and end pass with either sign of step: 2 to 2 by 0.5 yields the single value at t
  // = 2.
  if ((start < end && step < 0) || (start > end && step > 0)) {
    rt_raise_error(kArrayMsgLerpDirection);
  }
  return {a, b, start, end, step, std::fabs(step) * kLerpRelativeTolerance + kLerpAbsoluteTolerance};
}

// The number of values, refused (fatal) when a step no longer moves t or when the values
// would not fit an array: OPTION BASE + count - 1 must stay a valid DIM upper index.
int32_t lerp_count(const LerpRange& r) {
  // With option base 0 the limit is kMaxDimUpperIndex + 1 values, with base 1 exactly
  // kMaxDimUpperIndex.
  const int64_t limit = int64_t{kMaxDimUpperIndex} - array_option_base() + 1;
  // A range far too long is refused at once rather than after billions of steps.
  const double estimate = (r.end - r.start) / r.step;
  // The comparison is negated so that a NaN estimate is refused as well. The estimate counts steps
  // rather than values and is subject to rounding, so the extra 1 leaves borderline ranges to the
  // exact count below.
  if (!(estimate <= static_cast<double>(limit) + 1)) rt_raise_error(kArrayMsgLerpTooMany);
  int64_t count = 0;
  // Counts by repeating the very additions lerp_each makes, so rounding affects both alike and the
  // count matches the values produced.
  for (double t = r.start; r.continues(t);) {
    if (++count > limit) rt_raise_error(kArrayMsgLerpTooMany);
    const double next = t + r.step;
    // Near 1e16 neighbouring doubles are 2 apart, so adding a step of 1 gives 1e16 again; without
    // this test the loop would repeat the same t until the limit.
    if (next == t) rt_raise_error(kArrayMsgLerpTooMany);
    t = next;
  }
  return static_cast<int32_t>(count);
}

// Does not test the end of the range itself: count must come from lerp_count on the same r.
// Changing t to start + i * step would round differently from the counting loop.
template <class F>
void lerp_each(const LerpRange& r, int32_t count, F&& f) {
  double t = r.start;
  for (int32_t i = 0; i < count; ++i) {
    f(i, num_lerp(r.a, r.b, t));
    t += r.step;
  }
}

}  // namespace

// Defines the print, array and hash commands for one stem and keyword pair. These members have no
// parameters, so p and q are passed as 0. A keyword added to the list also needs a row in
// kMembers.
#define ORV_ELEMENTWISE_DEFINE(stem, keyword)                                            \
  int32_t cmd_##stem##_print(const char* source) {                                       \
    return print_form(member(keyword), source, 0, 0);                                    \
  }                                                                                      \
  ArrayDesc* cmd_##stem##_to_array(const char* target, const char* source) {            \
    return array_form(member(keyword), target, source, 0, 0);                            \
  }                                                                                      \
  int32_t cmd_##stem##_to_hash(const char* hash, const char* source) {                   \
    return hash_form(member(keyword), hash, source, 0, 0);                               \
  }
ORV_ELEMENTWISE_MEMBERS(ORV_ELEMENTWISE_DEFINE)
#undef ORV_ELEMENTWISE_DEFINE

int32_t cmd_clamp_print(const char* source, double lo, double hi) {
  return print_form(member("CLAMP"), source, lo, hi);
}
ArrayDesc* cmd_clamp_to_array(const char* target, const char* source, double lo, double hi) {
  return array_form(member("CLAMP"), target, source, lo, hi);
}
int32_t cmd_clamp_to_hash(const char* hash, const char* source, double lo, double hi) {
  return hash_form(member("CLAMP"), hash, source, lo, hi);
}
int32_t cmd_round_digits_print(const char* source, double digits) {
  return print_form(member("ROUNDDIGITS"), source, digits, 0);
}
ArrayDesc* cmd_round_digits_to_array(const char* target, const char* source, double digits) {
  return array_form(member("ROUNDDIGITS"), target, source, digits, 0);
}
int32_t cmd_round_digits_to_hash(const char* hash, const char* source, double digits) {
  return hash_form(member("ROUNDDIGITS"), hash, source, digits, 0);
}

// Applies a member to a single number, with no array involved. An unknown keyword returns false
// and leaves both outputs unwritten; otherwise both are set, and the flag tells the caller how a
// NULL result is to be printed.
bool elementwise_apply(const char* keyword, double x, double extra1, double extra2, double* y,
                       bool* null_as_setting) {
  const Member* m = find_member(keyword);
  if (m == nullptr) return false;
  *y = rt_is_null(x) ? rt_null_value() : compute(*m, x, extra1, extra2);
  *null_as_setting = m->null_as_setting;
  return true;
}

// The range is checked and counted in full before the first value is printed, so a refused range
// produces no partial output.
void cmd_lerp_range_print(double a, double b, double start, double end, double step) {
  const LerpRange r = lerp_check(a, b, start, end, step);
  const int32_t count = lerp_count(r);
  lerp_each(r, count, [](int32_t i, double y) {
    result_print_delimiter(i);
    result_print_number(y);
  });
  result_print_end();
}

void cmd_lerp_range_to_array(const char* target, double a, double b, double start, double end,
                             double step) {
  const LerpRange r = lerp_check(a, b, start, end, step);
  const int32_t count = lerp_count(r);
  const int64_t base = array_option_base();
  // The upper index follows from the base: four values need 3 with base 0 and 4 with base 1. The
  // count is at least 1 here, since start itself lies within any range that passed the checks.
  ArrayDesc* t = cmd_dim(target, static_cast<double>(base) + count - 1);
  array_visit_slots_mut(t, ElemKind::kF64, [&](auto out) {
    lerp_each(r, count, [&](int32_t i, double y) {
      if (auto* o = span_slot(out, base + i)) slot_set_number(*o, y);
    });
  });
  t->used_count = count;
}

void cmd_lerp_range_to_hash(const char* hash, double a, double b, double start, double end,
                            double step) {
  // The hash is found or created before the range is checked, whereas result_hash_begin waits
  // until the range has been accepted and counted.
  hash_find_or_create(hash);
  const LerpRange r = lerp_check(a, b, start, end, step);
  const int32_t count = lerp_count(r);
  result_hash_begin(hash);
  lerp_each(r, count, [&](int32_t i, double y) { result_hash_set(hash, i, y); });
}
