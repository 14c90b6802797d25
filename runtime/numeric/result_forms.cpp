// Delivery of array built-in results in their print, array-result and hash-result forms.
#include "runtime/numeric/result_forms.h"

#include <cinttypes>
#include <cstdio>

#include "runtime/core/arrays.h"
#include "runtime/core/frames.h"
#include "runtime/core/hashes.h"
#include "runtime/core/number_text.h"
#include "runtime/core/options.h"

// Delivers array built-in results: printed items go to stdout one by one with a final flush, while
// array and hash targets are prepared first and filled afterwards.
void result_print_number(double x) { print_number(x); }

void result_print_delimiter(int64_t index) {
  if (index > 0) std::fputs(opt_print_delimiter(), stdout);
}

void result_print_null() { std::fputs(opt_print_null(), stdout); }

void result_print_end() { std::fflush(stdout); }

ArrayDesc* arrayop_prepare_result_target(const char* target, ArrayDesc* source, int32_t n) {
  var_check_array_name(target);
  ArrayDesc* t = array_get_or_create(frame_find_array_owner(target), target);
  // Dimensioning would drop the contents an in-place operation still reads, so the source only
  // gets private storage and n is ignored.
  if (t == source) {
    array_make_unique(t);
    return t;
  }
  // cmd_dim takes an upper index: base 1 with n 5 gives 5, base 0 gives 4.
  return cmd_dim(target, static_cast<double>(array_option_base()) + n - 1);
}

HashVar* result_hash_begin(const char* name) {
  HashVar* h = hash_find_or_create(name);
  hash_clear(h);
  return h;
}

void result_hash_set(const char* name, int64_t i, double value) {
  char key[24];
  std::snprintf(key, sizeof key, "%" PRId64, i + 1);
  hash_set_number(name, key, value);
}
