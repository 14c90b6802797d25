// SORT() over the numbers of an array or of a literal list, ascending or descending, in the
// print, array-result and hash-result forms. NULLs and texts are left out.
#pragma once

#include <cstdint>

// Order text: none, "", "ASC" or "昇順" ascending; "DESC" or "降順" descending (exact bytes).
// False for any other text (*descending untouched).
bool sort_parse_order(const char* order, bool* descending);
// Writes "SORT() <text> エラー行:<line>" to the warning log.
void report_sort_issue(const char* text);
// The non-NULL numbers of a literal list in order, in a new tracked buffer (none for an
// empty result); *kept receives their count.
double* collect_listed_values(int32_t count, const double* values, int32_t* kept);
// -1 when a < b, 1 when b < a, else 0.
int compare_doubles(double a, double b);

// An invalid order text is a warning; the forms then deliver an empty result (the print
// forms the __PRINT_NULL text). The array forms stop with "Array not found" for a missing
// source; the print forms print the __PRINT_NULL text when no number remains.
void cmd_array_sort_print(const char* source, const char* order);
void cmd_list_sort_print(int32_t count, const double* values, const char* order);
void cmd_array_sort_to_array(const char* target, const char* source, const char* order);
void cmd_list_sort_to_array(const char* target, int32_t count, const double* values,
                            const char* order);
void cmd_array_sort_to_hash(const char* hash, const char* source, const char* order);
void cmd_list_sort_to_hash(const char* hash, int32_t count, const double* values,
                           const char* order);
