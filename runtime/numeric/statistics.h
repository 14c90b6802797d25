// Statistics over the valid values of an array (numbers that are not NULL; texts and NULLs
// are skipped): the ARRAY() aggregate words, percentiles, percent rank and the MAD outlier
// filter, with the value collection and sort that SORT() shares.
#pragma once

#include <cstdint>

// One aggregate word (exact, upper case): "COUNT_VALID", "SUM", "AVG", "MAX", "MIN", "VAR",
// "STDEV" (population), "MEDIAN", "MODE", "QUARTILE1", "QUARTILE3", "IQR", "MAD". A missing
// array gives 0 for "COUNT_VALID" and NULL otherwise; with no valid value every word but
// "COUNT_VALID" gives NULL unchecked. Fatal "Unsupported ARRAY() aggregate operation" for
// another word when there are valid values.
double array_aggregate(const char* word, const char* name);
// The p-th percentile (0..100) by linear interpolation between the closest ranks; NULL for
// a NULL p, p outside 0..100 or no valid value. Fatal "Array not found".
double array_percentile(const char* name, double p);
// Percent of the valid values below x, values equal to x counting half; NULL for a NULL x
// or no valid value. Fatal "Array not found".
double array_percent_rank(const char* name, double x);
// target := the source's usable elements with every value within k scaled MADs
// (1.4826 * MAD) of the median set to NULL (with a MAD of 0: every value equal to the
// median); texts and NULLs become NULL. k NULL or <= 0 means 3. The result carries the
// source's width, height and FFT block. Fatal "Array not found" for the source.
void mask_mad_outliers(const char* target, const char* source, double k);
// A new tracked buffer of the valid values in element order (the caller frees it with
// mem_free), or null when the array has no elements to scan; *count receives their number.
// Fatal "Array not found".
double* collect_valid_values(const char* name, int32_t* count);
// Sorts count numbers (no NULL among them) ascending, then reverses them when descending.
void sort_values(double* values, int64_t count, bool descending);
