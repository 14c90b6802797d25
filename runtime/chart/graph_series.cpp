// Splitting and checking the series of the stacked charts, and the sums they need.
#include "runtime/chart/graph_series.h"

#include <cmath>
#include <cstring>

#include "runtime/core/arrays.h"
#include "runtime/core/errors.h"
#include "runtime/core/values.h"

namespace {

// Treats a negative count as 0, so that such an array compares equal to an empty one in the length
// checks.
int32_t usable_count(const ArrayDesc* a) {
  int32_t n = pix_usable_element_count(a);
  return n < 0 ? 0 : n;
}

}  // namespace

int32_t graph_parse_series_list(const char* list, ArrayDesc** series, int32_t maxSeries) {
  if (list == nullptr || list[0] == '\0') rt_raise_error(kGraphMsgSeriesMissing);
  size_t length = std::strlen(list);
  // The terminating zero needs a byte too: a list of 4095 bytes just fits the 4096-byte buffer,
  // and one of 4096 does not.
  if (length >= kGraphSeriesListBytes) rt_raise_error(kGraphMsgSeriesTooMany);
  char work[kGraphSeriesListBytes];
  // Splitting writes zeros over the bars, so it works on a copy and leaves the caller's list
  // intact.
  std::memcpy(work, list, length + 1);
  int32_t S = 0;
  char* piece = work;
  while (true) {
    // Each pass ends one piece at its bar and moves on behind it; the last piece has no bar and
    // ends the loop. "A||B" yields "A", an empty piece that takes no slot, and "B", so S is 2.
    char* bar = std::strchr(piece, '|');
    if (bar != nullptr) *bar = '\0';
    if (piece[0] != '\0') {
      // The table's room is checked before the name is looked up.
      if (S >= maxSeries) rt_raise_error(kGraphMsgSeriesTooMany);
      series[S++] = array_find_or_error(piece);
    }
    if (bar == nullptr) break;
    piece = bar + 1;
  }
  if (S < 2) rt_raise_error(kGraphMsgSeriesTooFew);
  return S;
}

int32_t graph_check_series_lengths(ArrayDesc* const* series, int32_t S) {
  if (S <= 0) return 0;
  // The first series sets the length that the others must match.
  int32_t N = usable_count(series[0]);
  for (int32_t j = 1; j < S; ++j) {
    if (usable_count(series[j]) != N) rt_raise_error(kGraphMsgSeriesLengths);
  }
  return N;
}

void graph_check_label_counts(const char* categoryLabels, const char* seriesLabels, int32_t N,
                              int32_t S) {
  if (categoryLabels != nullptr && usable_count(array_find_or_error(categoryLabels)) != N) {
    rt_raise_error(kGraphMsgCategoryLabels);
  }
  if (seriesLabels != nullptr && usable_count(array_find_or_error(seriesLabels)) != S) {
    rt_raise_error(kGraphMsgSeriesLabels);
  }
}

double graph_series_value(const ArrayDesc* series, int32_t i) {
  // An element beyond the storage peeks as NULL and so reads 0.
  Value v = array_slot_peek(series, static_cast<int64_t>(array_option_base()) + i);
  if (elem_is_string(&v)) rt_raise_error(kGraphMsgSeriesValue);
  if (elem_is_null(&v)) return 0;
  double x = elem_to_number(&v);
  // Refuses NaN as well as the infinities, so the sums built from these values start from finite
  // numbers.
  if (!std::isfinite(x)) rt_raise_error(kGraphMsgSeriesValue);
  return x;
}

void graph_stacked_range(ArrayDesc* const* series, int32_t S, int32_t N, double* min, double* max) {
  double lo = 0, hi = 0;
  for (int32_t i = 0; i < N; ++i) {
    // Each category restarts both stacks. Values 3, -2 and 4 give pos 7 and neg -2, not a net 5.
    // As lo and hi start at 0, the range includes the zero line even when all values share one
    // sign.
    double pos = 0, neg = 0;
    for (int32_t j = 0; j < S; ++j) {
      double v = graph_series_value(series[j], i);
      if (v >= 0) {
        pos += v;
      } else {
        neg += v;
      }
    }
    if (pos > hi) hi = pos;
    if (neg < lo) lo = neg;
  }
  // Reached when all values are 0 or there are no categories; the range becomes -1..1, so a scale
  // never divides by zero width.
  if (std::fabs(hi - lo) <= 1e-12) {
    lo -= 1;
    hi += 1;
  }
  if (min != nullptr) *min = lo;
  if (max != nullptr) *max = hi;
}

// A category of zeros or NULLs totals 0, so a caller must test the result before dividing by it.
double graph_check_nonnegative_series(ArrayDesc* const* series, int32_t S, int32_t i) {
  double total = 0;
  for (int32_t j = 0; j < S; ++j) {
    double v = graph_series_value(series[j], i);
    if (v < 0) rt_raise_error(kGraphMsgPercentNegative);
    total += v;
  }
  return total;
}
