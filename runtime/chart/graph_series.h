// Series of the stacked charts: the "|"-separated list of numeric arrays split into a
// series table, the common length, the label-array counts, one value read, the range of
// the stacked sums and the total of one category. Every refusal is fatal.
#pragma once

#include <cstddef>
#include <cstdint>

#include "runtime/chart/graph_messages.h"

struct ArrayDesc;

// Series limits: the bar kinds and the stacked line chart; a list of this many bytes or
// more is refused whole.
inline constexpr int32_t kGraphStackedBarMaxSeries = 64;
inline constexpr int32_t kGraphStackedLineMaxSeries = 8;
inline constexpr size_t kGraphSeriesListBytes = 4096;

// Splits list at "|" (empty pieces skipped, names taken exactly) into series[0 .. S-1],
// each found as reads find arrays. Fatal: no list, a list of kGraphSeriesListBytes or more,
// a name beyond maxSeries (checked before its lookup), a missing array, fewer than two.
int32_t graph_parse_series_list(const char* list, ArrayDesc** series, int32_t maxSeries);
// The usable element count every series shares (0 for S <= 0); a differing one is fatal.
int32_t graph_check_series_lengths(ArrayDesc* const* series, int32_t S);
// Each label array given (a null name is absent) must exist and hold N (categories) or
// S (series) usable elements; else fatal.
void graph_check_label_counts(const char* categoryLabels, const char* seriesLabels, int32_t N,
                              int32_t S);
// Category i of one series: NULL (and an element beyond the storage) reads 0; a text or
// an infinity is fatal.
double graph_series_value(const ArrayDesc* series, int32_t i);
// The lowest negative and highest positive stacked sum over the N categories (each sign
// stacked on its own from 0), widened by 1 each way when the range is at most 1e-12 wide.
void graph_stacked_range(ArrayDesc* const* series, int32_t S, int32_t N, double* min, double* max);
// The total of category i; a negative value is the fatal 100 % error.
double graph_check_nonnegative_series(ArrayDesc* const* series, int32_t S, int32_t i);
