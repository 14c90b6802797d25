// Aggregates, percentiles and the MAD outlier filter. Order statistics select with
// nth_element rather than sorting everything; the value they pick is the one a full sort
// would put at that rank.
#include "runtime/numeric/statistics.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "runtime/core/arrays.h"
#include "runtime/core/errors.h"
#include "runtime/core/memory.h"
#include "runtime/core/values.h"
#include "runtime/numeric/array_messages.h"
#include "runtime/numeric/vectorops.h"

namespace {

// Scales the MAD in mask_mad_outliers: with a MAD of 2 and k 3 a value must lie more than 3 *
// 1.4826 * 2 = 8.8956 from the median to be kept.
constexpr double kMadScale = 1.4826;
constexpr double kDefaultMadK = 3;

// The valid values of an array in a tracked block freed with the holder.
struct Buffer {
  rt::owned<double[]> values;
  int32_t count = 0;
};

bool valid_number(double x) { return !rt_is_null(x); }

// The valid values of an existing array into a tracked buffer.
void collect(const ArrayDesc* a, Buffer* out) {
  const int32_t n = pix_usable_element_count(a);
  // Leaves the holder with a null block and count 0. An array holding only texts and NULLs gives a
  // block with count 0 instead, so callers test the count, not the pointer.
  if (n <= 0) return;
  // Sized for every scanned element, since the number of valid ones is known only after the loop.
  out->values.reset(static_cast<double*>(mem_calloc(static_cast<size_t>(n), sizeof(double))));
  const int64_t base = array_option_base();
  // The visitor passes on what the lambda returns, so k becomes the count.
  out->count = array_visit_slots(a, [&](auto in) {
    int32_t k = 0;
    for (int32_t i = 0; i < n; ++i) {
      const auto* v = span_slot(in, base + i);
      if (v == nullptr || slot_is_text(*v)) continue;
      const double x = slot_number(*v);
      if (valid_number(x)) out->values[k++] = x;
    }
    return k;
  });
}

// The value a full ascending sort puts at rank r (the buffer is reordered).
double rank_value(double* v, int32_t n, int32_t r) {
  // Needs 0 <= r < n. Afterwards nothing before r is greater than v[r] and nothing after it is
  // smaller; percentile_of and median_of both rely on this split.
  std::nth_element(v, v + r, v + n);
  return v[r];
}

// Linear interpolation between the closest ranks of n values (n >= 1).
double percentile_of(double* v, int32_t n, double p) {
  if (n == 1) return v[0];
  // Ranks count from 0: for 10, 20, 30, 40 and p 25, pos is 0.75, lo 0 and hi 1, giving 10 + 10 *
  // 0.75 = 17.5.
  const double pos = p / 100.0 * (n - 1);
  const auto lo = static_cast<int32_t>(std::floor(pos));
  int32_t hi = static_cast<int32_t>(std::ceil(pos));
  // Should pos round above n - 1, hi falls back to the last rank and equals lo, so min_element is
  // not asked for the least of an empty range.
  if (hi > n - 1) hi = n - 1;
  const double vlo = rank_value(v, n, lo);
  // After the selection every value above rank lo lies beyond it: rank hi is their least.
  const double vhi = hi == lo ? vlo : *std::min_element(v + lo + 1, v + n);
  return vlo + (vhi - vlo) * (pos - lo);
}

// The middle of n values (mean of the two middle ones for even n).
double median_of(double* v, int32_t n) {
  // For even n, rank n / 2 is the upper of the two middle values; for odd n it is the middle
  // itself.
  const double upper = rank_value(v, n, n / 2);
  if (n % 2 == 1) return upper;
  // The selection left the n / 2 smallest values in front, so their greatest is the lower middle:
  // 7, 1, 5, 3 gives upper 5, lower 3 and median 4.
  const double lower = *std::max_element(v, v + n / 2);
  return (lower + upper) / 2;
}

double mode_of(double* v, int32_t n) {
  // Sorting puts equal values side by side, so the mode is the longest run.
  sort_values(v, n, false);
  double best = v[0];
  int32_t best_length = 1;
  for (int32_t i = 0; i < n;) {
    int32_t j = i + 1;
    while (j < n && v[j] == v[i]) ++j;
    // The strict comparison keeps the earlier run on a tie, hence the smallest value: 5, 2, 5, 2
    // gives 2, and all-distinct values give their minimum.
    if (j - i > best_length) {
      best_length = j - i;
      best = v[i];
    }
    i = j;
  }
  return best;
}

double mad_of(const char* name) {
  const double median = array_percentile(name, 50);
  if (rt_is_null(median)) return rt_null_value();
  Buffer b;
  collect(array_find_or_error(name), &b);
  if (b.count == 0) return rt_null_value();
  // Overwrites the collected copy with distances from the median, whose own median is the MAD: 1,
  // 2, 3, 4, 10 has median 3, distances 2, 1, 0, 1, 7 and MAD 1.
  for (int32_t i = 0; i < b.count; ++i) b.values[i] = std::fabs(b.values[i] - median);
  return median_of(b.values.get(), b.count);
}

}  // namespace

double* collect_valid_values(const char* name, int32_t* count) {
  const ArrayDesc* a = array_find_or_error(name);
  Buffer b;
  collect(a, &b);
  *count = b.count;
  // Hands ownership to the caller; without release the holder would free the block on return.
  return b.values.release();
}

void sort_values(double* values, int64_t count, bool descending) {
  // Also covers the null buffer that comes from an array without elements.
  if (values == nullptr || count <= 1) return;
  std::sort(values, values + count, [](double a, double b) { return a < b; });
  if (descending) std::reverse(values, values + count);
}

// One scan gathers count, sum and extreme whatever the word is; the word then picks one of them or
// starts further work, which for the order statistics runs on fresh copies of the values.
double array_aggregate(const char* word, const char* name) {
  const bool count_word = word != nullptr && std::strcmp(word, "COUNT_VALID") == 0;
  const ArrayDesc* a = array_find(name);
  if (a == nullptr) return count_word ? 0 : rt_null_value();
  const bool want_max = word != nullptr && std::strcmp(word, "MAX") == 0;
  const bool want_min = word != nullptr && std::strcmp(word, "MIN") == 0;
  const int32_t scanned = pix_usable_element_count(a);
  const int64_t base = array_option_base();
  int64_t n = 0;
  double sum = 0;
  double extreme = rt_null_value();
  array_visit_slots(a, [&](auto in) {
    for (int32_t i = 0; i < scanned; ++i) {
      const auto* v = span_slot(in, base + i);
      if (v == nullptr || slot_is_text(*v)) continue;
      const double x = slot_number(*v);
      if (!valid_number(x)) continue;
      // The first valid value seeds extreme, because it starts as NULL and cannot serve in a
      // comparison.
      if (n == 0 || (want_max && x > extreme) || (want_min && x < extreme)) extreme = x;
      ++n;
      sum += x;
    }
  });
  if (count_word) return static_cast<double>(n);
  // Also keeps a null word away from the strcmp calls below.
  if (n == 0 || word == nullptr) return rt_null_value();
  if (std::strcmp(word, "SUM") == 0) return sum;
  if (std::strcmp(word, "AVG") == 0) return sum / static_cast<double>(n);
  if (want_max || want_min) return extreme;
  if (std::strcmp(word, "VAR") == 0 || std::strcmp(word, "STDEV") == 0) {
    const double mean = sum / static_cast<double>(n);
    double squares = 0;
    // The mean must be known first, so the deviations need a second scan. Dividing by n: 2, 4, 6
    // has mean 4, squares 8 and variance 8 / 3.
    array_visit_slots(a, [&](auto in) {
      for (int32_t i = 0; i < scanned; ++i) {
        const auto* v = span_slot(in, base + i);
        if (v == nullptr || slot_is_text(*v)) continue;
        const double x = slot_number(*v);
        if (valid_number(x)) squares += (x - mean) * (x - mean);
      }
    });
    const double var = squares / static_cast<double>(n);
    // Only VAR and STDEV get here, so the first letter tells them apart.
    return word[0] == 'V' ? var : std::sqrt(var);
  }
  if (std::strcmp(word, "QUARTILE1") == 0) return array_percentile(name, 25);
  if (std::strcmp(word, "QUARTILE3") == 0) return array_percentile(name, 75);
  if (std::strcmp(word, "IQR") == 0) {
    // Each call collects its own copy, so the reordering done for one quartile cannot disturb the
    // other: 1, 2, 3, 4, 5 gives 4 - 2 = 2.
    const double q1 = array_percentile(name, 25);
    const double q3 = array_percentile(name, 75);
    return rt_is_null(q1) || rt_is_null(q3) ? rt_null_value() : q3 - q1;
  }
  if (std::strcmp(word, "MAD") == 0) return mad_of(name);
  if (std::strcmp(word, "MEDIAN") == 0 || std::strcmp(word, "MODE") == 0) {
    Buffer b;
    collect(a, &b);
    if (b.count == 0) return rt_null_value();
    // The second letter separates MEDIAN from MODE.
    return word[1] == 'E' ? median_of(b.values.get(), b.count) : mode_of(b.values.get(), b.count);
  }
  rt_raise_error(kArrayMsgAggregate);
}

double array_percentile(const char* name, double p) {
  // Looked up before p is checked, so a missing array is fatal even when p is NULL or out of
  // range.
  const ArrayDesc* a = array_find_or_error(name);
  if (rt_is_null(p) || p < 0 || p > 100) return rt_null_value();
  Buffer b;
  collect(a, &b);
  if (b.count == 0) return rt_null_value();
  // The selection reorders only the collected copy; the array keeps its element order.
  return percentile_of(b.values.get(), b.count, p);
}

double array_percent_rank(const char* name, double x) {
  const ArrayDesc* a = array_find_or_error(name);
  if (rt_is_null(x)) return rt_null_value();
  Buffer b;
  collect(a, &b);
  if (b.count == 0) return rt_null_value();
  // Counting over all values gives what a scan of the sorted values up to the first one
  // above x counts.
  int64_t below = 0;
  int64_t equal = 0;
  for (int32_t i = 0; i < b.count; ++i) {
    if (b.values[i] < x) ++below;
    if (b.values[i] == x) ++equal;
  }
  // For 10, 20, 20, 30 and x 20, one value lies below and two are equal: (1 + 2 / 2) / 4 * 100 =
  // 50.
  return (static_cast<double>(below) + static_cast<double>(equal) / 2) / b.count * 100;
}

void mask_mad_outliers(const char* target, const char* source, double k) {
  const ArrayDesc* src = array_find_or_error(source);
  if (rt_is_null(k) || k <= 0) k = kDefaultMadK;
  const int32_t m = pix_usable_element_count(src);
  ArrayDesc r;
  if (m <= 0) {
    create_result_array(&r, 0);
    assign_result_array(target, &r);
    return;
  }
  // Median and MAD are NULL when the source has no valid value; the test inside the loop then
  // turns every element into NULL.
  const double median = array_percentile(source, 50);
  const double mad = array_aggregate("MAD", source);
  const double s = kMadScale * mad;
  // The result is built apart from the target, so source and target may be the same array.
  create_result_array(&r, m);
  const int64_t base = array_option_base();
  array_visit_slots_mut(&r, ElemKind::kF64, [&](auto out) {
    array_visit_slots(src, [&](auto in) {
      for (int32_t i = 0; i < m; ++i) {
        const auto* v = span_slot(in, base + i);
        double y = rt_null_value();
        if (v != nullptr && !slot_is_text(*v) && !rt_is_null(median) && !rt_is_null(mad)) {
          const double x = slot_number(*v);
          if (valid_number(x)) {
            // Keeps the outliers and drops the rest: 1, 2, 3, 4, 10 has median 3 and MAD 1, so
            // with k 3 the limit is 4.4478 and only 10 stays. A MAD of 0 would give a limit of 0,
            // so that case compares with the median directly.
            const bool outlier = mad != 0 ? std::fabs(x - median) > k * s : x != median;
            if (outlier) y = x;
          }
        }
        slot_set_number(out.slots[base + i], y);
      }
    });
  });
  // Copied before the assignment, which may replace src when target names the same array.
  r.width = src->width;
  r.height = src->height;
  r.fft = src->fft;
  assign_result_array(target, &r);
}
