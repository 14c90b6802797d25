// COUNT, FIND, FINDLAST, FINDALL and EQUALS over the usable elements of arrays.
#include "runtime/numeric/searches.h"

#include <cstring>

#include "runtime/core/arrays.h"
#include "runtime/core/memory.h"
#include "runtime/numeric/result_forms.h"
#include "runtime/numeric/vectorops.h"

namespace {

// The search value with its text key worked out once.
struct Search {
  int32_t kind;
  double number;
  const char* text;
  double text_key;  // the number a number element must equal to match the text
};

// The text is borrowed rather than copied, so a Search must not outlive it. A null text becomes
// the empty text, which keeps null out of strcmp in matches. For the other kinds text_key stays 0
// and is not read.
Search make_search(int32_t kind, double number, const char* text) {
  Search s{kind, number, text ? text : "", 0};
  if (kind == kSearchText) {
    Value v{};
    v.type = kValueText;
    v.text = const_cast<char*>(s.text);  // read only
    s.text_key = elem_to_number(&v);
  }
  return s;
}

bool matches(const Value* e, const Search& s) {
  switch (s.kind) {
    case kSearchNull:
      return elem_is_null(e);
    case kSearchText:
      if (e->type == kValueText) return std::strcmp(e->text, s.text) == 0;
      // Compares exactly with ==, unlike the number search below, which goes through rt_equal.
      return !rt_is_null(e->number) && e->number == s.text_key;
    default:
      // A NULL number fails here and in the text case above, so only kSearchNull finds it.
      if (e->type == kValueText || rt_is_null(e->number)) return false;
      return rt_equal(e->number, s.number) != 0;
  }
}

// Calls f(offset) for every matching usable element, ascending.
template <class F>
void each_match(const char* source, const Search& s, F&& f) {
  // The result may be null for a missing array; the loop then relies on a count of 0 to keep that
  // null away from array_slot_peek.
  const ArrayDesc* a = array_find(source);
  const int32_t n = pix_usable_element_count(a);
  const int64_t base = array_option_base();
  for (int32_t i = 0; i < n; ++i) {
    const Value v = array_slot_peek(a, base + i);
    // f receives an offset from 0, so callers add OPTION BASE themselves to get a BASIC index.
    if (matches(&v, s)) f(i);
  }
}

// Offsets of every match, ascending (a tracked buffer the caller frees), and their count.
int32_t* find_all(const char* source, const Search& s, int32_t* count) {
  int32_t k = 0;
  // The first pass only counts, so that the buffer gets its exact size. The second pass must see
  // the same elements, or out[k++] would run past the end.
  each_match(source, s, [&](int32_t) { ++k; });
  *count = k;
  // Without a match the caller gets null and a count of 0, so it must go by the count before
  // reading offsets.
  if (k == 0) return nullptr;
  auto* out = static_cast<int32_t*>(mem_calloc(static_cast<size_t>(k), sizeof(int32_t)));
  k = 0;
  each_match(source, s, [&](int32_t i) { out[k++] = i; });
  return out;
}

// Tests only that n divides by 4, not that it fits width * height: with both sizes above 0, 16
// elements pass and 15 do not.
bool is_pixel_shape(const ArrayDesc* a, int32_t n) { return a->width > 0 && a->height > 0 && n % 4 == 0; }

}  // namespace

// Builds the Search anew on every call, so a text key is worked out each time; the whole-array
// commands build it once before their loop.
bool element_matches(const Value* element, int32_t kind, double number, const char* text) {
  return element != nullptr && matches(element, make_search(kind, number, text));
}

double cmd_array_count(const char* source, int32_t kind, double number, const char* text) {
  int64_t k = 0;
  each_match(source, make_search(kind, number, text), [&](int32_t) { ++k; });
  return static_cast<double>(k);
}

double cmd_array_find_first(const char* source, int32_t kind, double number, const char* text) {
  const Search s = make_search(kind, number, text);
  const ArrayDesc* a = array_find(source);
  const int32_t n = pix_usable_element_count(a);
  const int64_t base = array_option_base();
  // each_match cannot stop early, so the scan is written out here to return at the first hit.
  for (int32_t i = 0; i < n; ++i) {
    const Value v = array_slot_peek(a, base + i);
    // Adds the base to turn the offset into a BASIC index: a match at offset 2 gives 3 under base
    // 1 and 2 under base 0.
    if (matches(&v, s)) return static_cast<double>(base + i);
  }
  return rt_null_value();
}

double cmd_array_find_last(const char* source, int32_t kind, double number, const char* text) {
  const Search s = make_search(kind, number, text);
  const ArrayDesc* a = array_find(source);
  const int32_t n = pix_usable_element_count(a);
  const int64_t base = array_option_base();
  // Runs downwards so that the first hit is the last match; with n 0 it starts at -1 and falls
  // through to NULL.
  for (int32_t i = n - 1; i >= 0; --i) {
    const Value v = array_slot_peek(a, base + i);
    if (matches(&v, s)) return static_cast<double>(base + i);
  }
  return rt_null_value();
}

void cmd_array_find_all_to_array(const char* target, const char* source, int32_t kind,
                                 double number, const char* text) {
  int32_t k = 0;
  // The search is finished and the result built in r before the target is assigned, so target may
  // name the source array.
  int32_t* offsets = find_all(source, make_search(kind, number, text), &k);
  ArrayDesc r;
  create_result_array(&r, k);
  const int64_t base = array_option_base();
  for (int32_t i = 0; i < k; ++i) array_slot_set_number(&r, base + i, static_cast<double>(base + offsets[i]));
  mem_free(offsets);
  array_reset_metadata(&r);
  assign_result_array(target, &r);
}

void cmd_array_find_all_to_hash(const char* hash, const char* source, int32_t kind, double number,
                                const char* text) {
  int32_t k = 0;
  int32_t* offsets = find_all(source, make_search(kind, number, text), &k);
  result_hash_begin(hash);
  const int64_t base = array_option_base();
  // The key comes from i and the value from the offset: under base 0 a first match at offset 4 is
  // stored as 4 under key "1".
  for (int32_t i = 0; i < k; ++i) result_hash_set(hash, i, static_cast<double>(base + offsets[i]));
  mem_free(offsets);
}

void cmd_array_find_all_print(const char* source, int32_t kind, double number, const char* text) {
  int32_t k = 0;
  int32_t* offsets = find_all(source, make_search(kind, number, text), &k);
  const int64_t base = array_option_base();
  for (int32_t i = 0; i < k; ++i) {
    result_print_delimiter(i);
    result_print_number(static_cast<double>(base + offsets[i]));
  }
  // With no match nothing has been printed, not even the __PRINT_NULL text, and only the flush
  // happens.
  result_print_end();
  mem_free(offsets);
}

// Both pointers must be non-null, since is_pixel_shape reads their fields. Element counts are not
// compared here; cmd_array_equals does that itself.
bool array_shape_equal(const ArrayDesc* a, const ArrayDesc* b) {
  const int32_t na = pix_usable_element_count(a);
  const int32_t nb = pix_usable_element_count(b);
  const bool pa = is_pixel_shape(a, na);
  const bool pb = is_pixel_shape(b, nb);
  if (pa != pb) return false;
  // Two non-pixel arrays agree whatever their width, height and image fields hold.
  if (!pa) return true;
  return a->width == b->width && a->height == b->height && a->image.pixelMode == b->image.pixelMode &&
         rt_equal(a->image.valueMax, b->image.valueMax) != 0 && a->image.hasAlpha == b->image.hasAlpha;
}

double cmd_array_equals(const char* left, const char* right) {
  const ArrayDesc* a = array_find(left);
  const ArrayDesc* b = array_find(right);
  // A missing array equals nothing, not even another missing one. The test has to come before
  // array_shape_equal, which dereferences both.
  if (a == nullptr || b == nullptr) return 0;
  const int32_t n = pix_usable_element_count(a);
  if (n != pix_usable_element_count(b) || !array_shape_equal(a, b)) return 0;
  const int64_t base = array_option_base();
  for (int32_t i = 0; i < n; ++i) {
    const Value x = array_slot_peek(a, base + i);
    const Value y = array_slot_peek(b, base + i);
    // The types are compared first, so a text and a number differ whatever elem_equal would say of
    // them.
    if (x.type != y.type || !elem_equal(&x, &y)) return 0;
  }
  return 1;
}

double cmd_array_all_equal(const char* source, double number) {
  const ArrayDesc* a = array_find(source);
  if (a == nullptr) return 0;
  const int32_t n = pix_usable_element_count(a);
  const int64_t base = array_option_base();
  for (int32_t i = 0; i < n; ++i) {
    const Value v = array_slot_peek(a, base + i);
    // One text, NULL or differing number settles the answer, so the scan stops there.
    if (v.type == kValueText || rt_is_null(v.number) || rt_equal(v.number, number) == 0) return 0;
  }
  return 1;
}
