// SORT(): parse the order, collect the numbers, sort them with the statistics' sort and
// deliver them; the target array is re-dimensioned only once the numbers are collected, so
// it may be the source.
#include "runtime/numeric/sorting.h"

#include <cstdio>
#include <cstring>

#include "runtime/core/arrays.h"
#include "runtime/core/logs.h"
#include "runtime/core/memory.h"
#include "runtime/core/position.h"
#include "runtime/core/values.h"
#include "runtime/numeric/numeric_messages.h"
#include "runtime/numeric/result_forms.h"
#include "runtime/numeric/statistics.h"

namespace {

constexpr size_t kWarningBytes = 512;

// The sorted values in a tracked block freed with the holder.
struct Sorted {
  rt::owned<double[]> values;
  int32_t count = 0;
};

void print_sorted(const Sorted& s) {
  if (s.count == 0) {
    result_print_null();
  } else {
    for (int32_t i = 0; i < s.count; ++i) {
      result_print_delimiter(i);
      result_print_number(s.values[i]);
    }
  }
  result_print_end();
}

void store_sorted(const char* target, const Sorted& s) {
  const int64_t base = array_option_base();
  ArrayDesc* t = cmd_dim(target, static_cast<double>(base) + s.count - 1);
  if (s.count > 0) array_write_numbers(t, base, s.count, s.values.get());
  t->used_count = s.count;
  array_clear_image_tags(t);
}

void hash_sorted(const char* hash, const Sorted& s) {
  for (int32_t i = 0; i < s.count; ++i) result_hash_set(hash, i, s.values[i]);
}

// What SORT() reads: an array by name, or a literal list when array is none.
struct SortSource {
  const char* array;
  int32_t count;
  const double* values;
};

// Fills s with the source's numbers (fatal "Array not found" for a missing array), sorted.
void collect_sorted(const SortSource& source, bool descending, Sorted* s) {
  s->values.reset(source.array ? collect_valid_values(source.array, &s->count)
                               : collect_listed_values(source.count, source.values, &s->count));
  sort_values(s->values.get(), s->count, descending);
}

// The order, or a warning and false.
bool order_or_warn(const char* order, bool* descending) {
  if (sort_parse_order(order, descending)) return true;
  report_sort_issue(kSortNoteInvalidOrder);
  return false;
}

void empty_target(const char* target) {
  ArrayDesc* t = cmd_dim(target, static_cast<double>(array_option_base()) - 1);
  t->used_count = 0;
  array_clear_image_tags(t);
}

void sort_print(const SortSource& source, const char* order) {
  bool descending = false;
  if (!order_or_warn(order, &descending)) {
    result_print_null();
    result_print_end();
    return;
  }
  Sorted s;
  collect_sorted(source, descending, &s);
  print_sorted(s);
}

void sort_to_array(const char* target, const SortSource& source, const char* order) {
  bool descending = false;
  if (!order_or_warn(order, &descending)) {
    empty_target(target);
    return;
  }
  Sorted s;
  collect_sorted(source, descending, &s);
  store_sorted(target, s);
}

// The hash is found or created and emptied before the order is read.
void sort_to_hash(const char* hash, const SortSource& source, const char* order) {
  result_hash_begin(hash);
  bool descending = false;
  if (!order_or_warn(order, &descending)) return;
  Sorted s;
  collect_sorted(source, descending, &s);
  hash_sorted(hash, s);
}

}  // namespace

bool sort_parse_order(const char* order, bool* descending) {
  if (order == nullptr || order[0] == '\0' || std::strcmp(order, "ASC") == 0 ||
      std::strcmp(order, "昇順") == 0) {
    *descending = false;
    return true;
  }
  if (std::strcmp(order, "DESC") == 0 || std::strcmp(order, "降順") == 0) {
    *descending = true;
    return true;
  }
  return false;
}

void report_sort_issue(const char* text) {
  char buf[kWarningBytes];
  // A warning is cut at 511 bytes; the check only keeps the compiler from flagging that.
  if (std::snprintf(buf, sizeof buf, kSortLogWarning, text, rt_basic_line) < 0) return;
  log_warning(buf);
}

double* collect_listed_values(int32_t count, const double* values, int32_t* kept) {
  *kept = 0;
  if (count <= 0 || values == nullptr) return nullptr;
  auto* out = static_cast<double*>(mem_calloc(static_cast<size_t>(count), sizeof(double)));
  int32_t k = 0;
  for (int32_t i = 0; i < count; ++i) {
    if (!rt_is_null(values[i])) out[k++] = values[i];
  }
  *kept = k;
  return out;
}

int compare_doubles(double a, double b) {
  if (a < b) return -1;
  if (b < a) return 1;
  return 0;
}

void cmd_array_sort_print(const char* source, const char* order) {
  sort_print({source, 0, nullptr}, order);
}
void cmd_list_sort_print(int32_t count, const double* values, const char* order) {
  sort_print({nullptr, count, values}, order);
}
void cmd_array_sort_to_array(const char* target, const char* source, const char* order) {
  sort_to_array(target, {source, 0, nullptr}, order);
}
void cmd_list_sort_to_array(const char* target, int32_t count, const double* values,
                            const char* order) {
  sort_to_array(target, {nullptr, count, values}, order);
}
void cmd_array_sort_to_hash(const char* hash, const char* source, const char* order) {
  sort_to_hash(hash, {source, 0, nullptr}, order);
}
void cmd_list_sort_to_hash(const char* hash, int32_t count, const double* values,
                           const char* order) {
  sort_to_hash(hash, {nullptr, count, values}, order);
}
