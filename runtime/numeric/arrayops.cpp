// Element reads, LEN, slices, ARRAY("GET") and SWAP. Reads go through the core's index
// rule, which also bounds every slot by the storage actually allocated.
#include "runtime/numeric/arrayops.h"

#include <cctype>
#include <cmath>
#include <cstring>
#include <utility>

#include "runtime/core/arrays.h"
#include "runtime/core/core_messages.h"
#include "runtime/core/errors.h"
#include "runtime/core/frames.h"
#include "runtime/core/grapheme_arrays.h"
#include "runtime/core/hashes.h"
#include "runtime/core/memory.h"
#include "runtime/core/number_text.h"
#include "runtime/core/temps.h"
#include "runtime/core/text.h"
#include "runtime/core/values.h"
#include "runtime/numeric/array_messages.h"
#include "runtime/numeric/convert.h"
#include "runtime/numeric/random.h"

namespace {

// store_first_grapheme sizes its stack buffer from this limit plus one byte for the ending NUL, so
// a grapheme of 63 bytes fits and one of 64 raises an error.
constexpr size_t kMaxGraphemeBytes = 63;

[[noreturn]] void out_of_bounds() { rt_raise_error(kCoreMsgIndexOutOfBounds); }

// A null descriptor and a negative count both read as 0, so callers can use the result directly as
// a length.
int64_t used_elements(const ArrayDesc* a) {
  if (!a) return 0;
  return a->used_count > 0 ? a->used_count : 0;
}

// Element text as slices join it: a text, a number's shortest text, "NULL" for NULL;
// nothing for a slot beyond the storage.
void append_joined(TextBuilder* b, const ArrayDesc* a, int64_t slot) {
  if (!array_slot_valid(a, slot)) return;
  if (const char* text = array_slot_text(a, slot)) {
    text_builder_append(b, text);
  } else {
    text_builder_append(b, format_number_temp(array_slot_number(a, slot)));
  }
}

// Elements from OPTION BASE up to the upper index (never below 0), as LEN counts them.
int32_t element_count_int32(const ArrayDesc* a) { return num_clamp_int32(array_element_count(a)); }

// Turns a slice bound into a zero-based position among d used elements. Fractions are floored
// first. A bound at or above OPTION BASE loses the base, a negative one counts from the end, and
// what is left between them, or falls before the first element, becomes 0. With base 1 and d = 5:
// 3 gives 2, -1 gives 4, 0 gives 0 and -9 gives 0.
double slice_position(double v, int64_t d) {
  double p = std::floor(v);
  double base = array_option_base();
  double r = 0;
  if (p >= base) r = p - base;
  else if (p < 0) r = p + static_cast<double>(d);
  else r = 0;
  return r < 0 ? 0 : r;
}

// NULL is let through ahead of the finite test because arrayop_resolve_slice answers it with "no
// slice" instead of an error. The range test also keeps the later casts to int64_t within bounds.
void check_slice_value(double v) {
  if (!rt_is_null(v) && (!std::isfinite(v) || v < kMinArrayIndex || v > kMaxArrayIndex)) {
    rt_raise_error(kArrayMsgSliceIndex);
  }
}

// Stores the first grapheme of text into the element (a string-array store).
void store_first_grapheme(ArrayDesc* a, double index, const char* text) {
  if (!text) rt_raise_error(kCoreMsgStringArrayValue);
  if (!*text) rt_raise_error(kCoreMsgStringArrayEmpty);
  // n is a byte count, not a character count; only these bytes are copied and the rest of the text
  // is dropped.
  size_t n = text_grapheme_length(text);
  if (n > kMaxGraphemeBytes) rt_raise_error(kCoreMsgGraphemeTooLarge);
  char buf[kMaxGraphemeBytes + 1];
  std::memcpy(buf, text, n);
  buf[n] = '\0';
  array_set_string_at(a->name, index, buf);
}

}  // namespace

// --- Counts ----------------------------------------------------------------------------------

double arrayop_used_count(const char* name) { return array_find_or_error(name)->used_count; }

// Clamps n to what the array can hold: with 10 elements, -3 becomes 0 and 25 becomes 10. The
// storage is made unique first, as in writable_slot, before the descriptor is changed.
void arrayop_set_used_count(const char* name, int32_t n) {
  ArrayDesc* a = array_find_or_error(name);
  array_make_unique(a);
  int32_t slots = element_count_int32(a);
  if (n < 0) n = 0;
  a->used_count = n < slots ? n : slots;
}

// Counts by walking the entry chain, since entries whose key contains ".href", ".src" or ".html"
// are left out. The match is on a substring anywhere in the key, so "a.html5" is skipped too. A
// null key is treated as empty and counted; a hash that does not exist gives 0.
int32_t hash_visible_entry_count(const char* name) {
  HashVar* h = hash_find(name);
  if (!h) return 0;
  int32_t n = 0;
  for (HashEntry* e = h->entries; e; e = e->next) {
    const char* k = e->key ? e->key : "";
    if (!std::strstr(k, ".href") && !std::strstr(k, ".src") && !std::strstr(k, ".html")) ++n;
  }
  return n;
}

// An array wins over a hash of the same name. With neither, the hash count answers 0 and no error
// is raised.
double arrayop_len(const char* name) {
  if (ArrayDesc* a = array_find(name)) return element_count_int32(a);
  return hash_visible_entry_count(name);
}

// A text or byte entry answers with its grapheme count, a number with itself. A null argument, a
// missing hash or key, or another kind of entry gives NULL, so NULL alone does not tell the caller
// which case it was.
double arrayop_hash_number_or_length(const char* hash, const char* key) {
  if (!hash || !key) return rt_null_value();
  HashVar* h = hash_find(hash);
  if (!h) return rt_null_value();
  HashEntry* e = hash_find_entry(h, key);
  if (!e) return rt_null_value();
  if (e->value.type == kHashText || e->value.type == kHashBytes) {
    return text_grapheme_count(e->value.bytes ? e->value.bytes : "");
  }
  if (e->value.type == kHashNumber) return e->value.number;
  return rt_null_value();
}

// --- Element reads ---------------------------------------------------------------------------

double arrayop_element_number_or_length(const char* name, double index) {
  Value v = array_peek_at(name, index);
  if (elem_is_string(&v)) return text_grapheme_count(v.text);
  return elem_to_number(&v);
}

double arrayop_read_number(const char* name, double index) { return array_get_number_at(name, index); }

const char* arrayop_read_text(const char* name, double index) {
  Value v = array_peek_at(name, index);
  return elem_to_byte_text(&v);
}

// Turns a user index into an absolute slot, OPTION BASE included, within the used elements only.
// An index below the base counts from the end: with base 1 and 5 used, -1 gives 1 + 5 - 1 = 5 and
// -5 gives 1, while 0 gives 6 and raises. With base 0, -1 gives 4. Fractions raise instead of
// being rounded.
int32_t arrayop_resolve_used_index(const ArrayDesc* a, double index) {
  if (!std::isfinite(index) || index < kMinArrayIndex || index > kMaxArrayIndex ||
      std::floor(index) != index) {
    out_of_bounds();
  }
  int64_t base = array_option_base();
  int64_t n = used_elements(a);
  int64_t slots = array_element_count(a);
  // A used count above the element count would make negative indexes count back from an element
  // that does not exist.
  if (n > slots) n = slots;
  int64_t i = static_cast<int64_t>(index);
  int64_t slot = i < base ? base + n + i : i;
  if (slot < base || slot >= base + n || !array_slot_valid(a, slot)) out_of_bounds();
  return static_cast<int32_t>(slot);
}

double arrayop_read_used_number(const char* name, double index) {
  ArrayDesc* a = array_find_or_error(name);
  return array_slot_number(a, arrayop_resolve_used_index(a, index));
}

const char* arrayop_read_used_text(const char* name, double index) {
  ArrayDesc* a = array_find_or_error(name);
  Value v = array_slot_peek(a, arrayop_resolve_used_index(a, index));
  return elem_to_byte_text(&v);
}

// --- Slices ------------------------------------------------------------------------------------

bool arrayop_resolve_slice(const ArrayDesc* a, double start, double second, int32_t mode,
                           int64_t* lo_out, int64_t* hi_out) {
  // The bounds are checked before the array is looked at, so an invalid bound raises even when the
  // array is empty. The second value is checked only in the two modes that read it.
  check_slice_value(start);
  if (mode == kSliceModeLength || mode == kSliceModeEnd) check_slice_value(second);
  int64_t d = used_elements(a);
  if (!a || d <= 0 || rt_is_null(start)) return false;
  int64_t lo = static_cast<int64_t>(slice_position(start, d));
  if (lo >= d) return false;
  int64_t hi = 0;
  if (mode == kSliceModeEnd) {
    if (rt_is_null(second)) return false;
    // The end bound is inclusive, hence the + 1 below. With base 0 and d = 5, start 1 and end 3
    // give lo = 1 and hi = 4, which is three elements; an end of 9 is first cut to position 4.
    int64_t e = static_cast<int64_t>(slice_position(second, d));
    if (e > d - 1) e = d - 1;
    hi = e + 1;
  } else if (mode == kSliceModeLength) {
    if (rt_is_null(second)) return false;
    // Lengths are floored, so 0.5 selects nothing while -0.5 becomes -1 and selects one element.
    int64_t len = static_cast<int64_t>(std::floor(second));
    if (len == 0) return false;
    if (len > 0) {
      hi = lo + len;
    } else {
      // A negative length runs backwards and includes the start element. From lo = 3, a length of
      // -2 gives hi = 4 and lo = 2, so positions 2 and 3 are taken, still in ascending order.
      hi = lo + 1;
      lo = lo + len + 1;
    }
  } else {
    hi = lo + 1;
  }
  // Both ends are trimmed to the used elements: lo = 1 with length -5 becomes -3 to 2, then 0 to
  // 2. An end before the start leaves hi <= lo and counts as no slice.
  if (lo < 0) lo = 0;
  if (hi > d) hi = d;
  if (hi <= lo) return false;
  // The result is a zero-based, half-open range; callers add OPTION BASE to reach a slot. The
  // outputs are left untouched when the answer is false.
  if (lo_out) *lo_out = lo;
  if (hi_out) *hi_out = hi;
  return true;
}

const char* arrayop_slice_text(const char* name, double start, double second, int32_t end_flag) {
  int32_t mode = end_flag ? kSliceModeEnd : kSliceModeLength;
  return arrayop_slices_text(name, 1, &start, &second, &mode);
}

// Joins the slices in argument order. Empty slices are skipped, and overlapping ones repeat their
// elements.
const char* arrayop_slices_text(const char* name, int32_t count, const double* starts,
                                const double* seconds, const int32_t* modes) {
  ArrayDesc* a = array_find_or_error(name);
  TextBuilder b{};
  for (int32_t k = 0; k < count; ++k) {
    int64_t lo = 0, hi = 0;
    if (!arrayop_resolve_slice(a, starts[k], seconds[k], modes[k], &lo, &hi)) continue;
    for (int64_t p = lo; p < hi; ++p) append_joined(&b, a, array_option_base() + p);
  }
  return text_builder_result(&b);
}

// Counts elements, not graphemes, and works from the resolved bounds alone without reading a slot.
// Overlapping slices are counted once for each slice.
double arrayop_slices_length(const char* name, int32_t count, const double* starts,
                             const double* seconds, const int32_t* modes) {
  ArrayDesc* a = array_find_or_error(name);
  double total = 0;
  for (int32_t k = 0; k < count; ++k) {
    int64_t lo = 0, hi = 0;
    if (arrayop_resolve_slice(a, starts[k], seconds[k], modes[k], &lo, &hi)) total += hi - lo;
  }
  return total;
}

void arrayop_assign_slice(const char* target, const char* source, double start, double second,
                          int32_t end_flag) {
  int32_t mode = end_flag ? kSliceModeEnd : kSliceModeLength;
  arrayop_assign_slices(target, source, 1, &start, &second, &mode);
}

// Resolves the slices twice: a first pass finds the total and checks it, a second copies the
// values into a buffer of that size. Only then is the target dimensioned.
void arrayop_assign_slices(const char* target, const char* source, int32_t count,
                           const double* starts, const double* seconds, const int32_t* modes) {
  ArrayDesc* src = array_find_or_error(source);
  // Keeps the upper index used in the DIM below, total + base - 1, under kMaxArrayIndex.
  int64_t limit = kMaxArrayIndex - array_option_base();
  int64_t total = 0;
  for (int32_t k = 0; k < count; ++k) {
    int64_t lo = 0, hi = 0;
    if (!arrayop_resolve_slice(src, starts[k], seconds[k], modes[k], &lo, &hi)) continue;
    if (total + (hi - lo) > limit) rt_raise_error(kArrayMsgSliceTooLarge);
    total += hi - lo;
  }
  // The values are taken out before the DIM, so the target may be the source.
  int32_t base = array_option_base();
  Value* buffer = nullptr;
  if (total >= 1) {
    // The zeroed memory matters: a cell skipped below still advances at, and its Value is left as
    // the allocation made it.
    buffer = static_cast<Value*>(mem_calloc(static_cast<size_t>(total), sizeof(Value)));
    int64_t at = 0;
    for (int32_t k = 0; k < count; ++k) {
      int64_t lo = 0, hi = 0;
      if (!arrayop_resolve_slice(src, starts[k], seconds[k], modes[k], &lo, &hi)) continue;
      for (int64_t p = lo; p < hi && at < total; ++p) {
        if (array_slot_valid(src, base + p)) {  // a missing cell stays the number 0
          Value v = array_slot_peek(src, base + p);
          elem_copy(&buffer[at], &v);
        }
        ++at;
      }
    }
  }
  // When no slice selected anything, total is 0 and the DIM gets the upper index base - 1. buffer
  // is then still null and the loop after it does not run.
  ArrayDesc* dst = cmd_dim(target, static_cast<double>(total + base - 1));
  // Moved: the buffer gives up its texts.
  for (int64_t i = 0; i < total; ++i) array_slot_adopt_value(dst, base + i, &buffer[i]);
  mem_free(buffer);
  // The slots were filled directly by position, so the used count is set here to match them.
  dst->used_count = static_cast<int32_t>(total);
}

// --- ARRAY("GET") ----------------------------------------------------------------------------

void arrayop_parse_dynamic_name(const char* name, char* out, bool* is_string) {
  // Trims white space at both ends and takes a trailing "$" as the mark of a string array: " A$ "
  // gives "A" with is_string true. out must hold kDynamicNameBytes bytes. is_string may be null
  // when the caller does not need the kind.
  if (!name) rt_raise_error(kArrayMsgDynamicNameNull);
  const char* s = name;
  while (*s && std::isspace(static_cast<unsigned char>(*s))) ++s;
  size_t n = std::strlen(s);
  while (n > 0 && std::isspace(static_cast<unsigned char>(s[n - 1]))) --n;
  if (n == 0) rt_raise_error(kArrayMsgDynamicNameEmpty);
  // n leaves out the ending NUL, so a name of exactly kDynamicNameBytes bytes is already too long.
  if (n >= static_cast<size_t>(kDynamicNameBytes)) rt_raise_error(kArrayMsgDynamicNameTooLong);
  std::memcpy(out, s, n);
  out[n] = '\0';
  bool str = out[n - 1] == '$';
  if (str) out[n - 1] = '\0';
  if (is_string) *is_string = str;
  // The name is checked after the "$" is gone, in the form the array lookups use.
  var_check_array_name(out);
}

double arrayop_get_number(const char* name, double index) {
  char buf[kDynamicNameBytes];
  bool str = false;
  arrayop_parse_dynamic_name(name, buf, &str);
  if (str) {
    rt_raise_error(kArrayMsgGetNumberFromText);
  }
  return arrayop_read_number(buf, index);
}

const char* arrayop_get_text(const char* name, double index) {
  char buf[kDynamicNameBytes];
  bool str = false;
  arrayop_parse_dynamic_name(name, buf, &str);
  if (!str) {
    rt_raise_error(kArrayMsgGetTextFromNumber);
  }
  // The index follows arrayop_resolve_used_index, so it is limited to used elements and a negative
  // one counts back from the last of them.
  return arrayop_read_used_text(buf, index);
}

void arrayop_get_copy_numeric(const char* target, const char* name) {
  char buf[kDynamicNameBytes];
  bool str = false;
  arrayop_parse_dynamic_name(name, buf, &str);
  if (str) {
    rt_raise_error(kArrayMsgGetNumberTarget);
  }
  img_copy_array(target, buf);
}

void arrayop_get_copy_string(const char* target, const char* name) {
  char buf[kDynamicNameBytes];
  bool str = false;
  arrayop_parse_dynamic_name(name, buf, &str);
  if (!str) {
    rt_raise_error(kArrayMsgGetTextTarget);
  }
  img_copy_array(target, buf);
}

void arrayop_set_number(const char* name, double index, double number) {
  char buf[kDynamicNameBytes];
  bool str = false;
  arrayop_parse_dynamic_name(name, buf, &str);
  if (str) {
    // Only the first grapheme of the number's text is stored, so 42 puts "4" into the element and
    // -5 puts "-".
    store_first_grapheme(array_find_or_error(buf), index, format_number_temp(number));
  } else {
    array_set_number_at(buf, index, number);
  }
}

// A "$" in the name is accepted but not required, as the kind is not asked for. A null text is
// stored as an empty one.
void arrayop_set_text(const char* name, double index, const char* text) {
  char buf[kDynamicNameBytes];
  arrayop_parse_dynamic_name(name, buf, nullptr);
  array_set_string_at(buf, index, text ? text : "");
}

// --- Joined text -------------------------------------------------------------------------------

const char* arrayop_concat_elements(const char* name) {
  // A missing array is not an error here; it yields an empty text.
  ArrayDesc* a = array_find(name);
  TextBuilder b{};
  if (a) {
    int64_t n = used_elements(a);
    int64_t base = array_option_base();
    for (int64_t p = 0; p < n && array_slot_valid(a, base + p); ++p) {
      Value v = array_slot_peek(a, base + p);
      text_builder_append(&b, elem_to_byte_text(&v));
    }
  }
  return text_builder_result(&b);
}

// --- SWAP ----------------------------------------------------------------------------------------

namespace {

// The slot of name(index) made writable (copy on write, used count raised to cover it),
// with its array in *out.
int32_t writable_slot(const char* array, double index, ArrayDesc** out) {
  ArrayDesc* a = array_find_or_error(array);
  // The index is resolved before the storage is made unique, so a bad index raises before anything
  // is copied or the used count grows.
  int32_t slot = array_resolve_index_of(a, index);
  array_make_unique(a);
  // The count needed to cover the slot: slot 4 needs 5 used elements with base 0 and 4 with base
  // 1.
  int64_t used = static_cast<int64_t>(slot) - array_option_base() + 1;
  if (used > a->used_count) a->used_count = static_cast<int32_t>(used);
  *out = a;
  return slot;
}

}  // namespace

void swap_scalar_element(const char* var, const char* array, double index) {
  var_check_scalar_name(var);
  var_check_writable(var, 0);
  NumericScalar* s = var_number_get_or_create(frame_select_for_name(var), var);
  Value peek = array_peek_at(array, index);
  // The type is checked through a peek before writable_slot runs, so a mismatch leaves the array's
  // storage and used count as they were.
  if (elem_is_string(&peek)) rt_raise_error(kArrayMsgSwapType);
  ArrayDesc* a = nullptr;
  int32_t slot = writable_slot(array, index, &a);
  double element = array_slot_number(a, slot);
  // A scalar keeps NULL in a separate flag while an element holds it as a value, so NULL is
  // translated in each direction. Both old values are read before either side is written.
  double old = s->null_flag ? rt_null_value() : s->value;
  array_slot_set_number(a, slot, old);
  s->value = element;
  s->null_flag = rt_is_null(element) ? 1 : 0;
}

void swap_string_element(const char* var, const char* array, double index) {
  var_check_scalar_name(var);
  var_check_writable(var, 1);
  StringScalar* s = var_string_get_or_create(frame_select_for_name(var), var);
  Value peek = array_peek_at(array, index);
  // A NULL element counts as swappable with a string variable, which then receives an empty text.
  if (!elem_is_string(&peek) && !elem_is_null(&peek)) rt_raise_error(kArrayMsgSwapType);
  ArrayDesc* a = nullptr;
  int32_t slot = writable_slot(array, index, &a);
  // Texts are moved, not copied: the element's text becomes the variable's and back.
  char* element_text = array_slot_take_text(a, slot);
  char* var_text = s->text;
  // Each side must end up owning a text, so an absent one is replaced by a newly allocated empty
  // string instead of a null pointer.
  s->text = element_text ? element_text : mem_strdup("");
  array_slot_adopt_text(a, slot, var_text ? var_text : mem_strdup(""));
}

void swap_grapheme_array_element(const char* garray, const char* array, double index) {
  Value peek = array_peek_at(array, index);
  if (!elem_is_string(&peek) && !elem_is_null(&peek)) rt_raise_error(kArrayMsgSwapType);
  // Both texts are copied before either side changes: the next steps overwrite the grapheme array,
  // and the peeked text belongs to the element that is about to be replaced.
  char* garray_text = mem_strdup(arrayop_concat_elements(garray));
  char* element_text = mem_strdup(elem_is_string(&peek) ? peek.text : "");
  text_graphemes_to_array(garray, element_text);
  ArrayDesc* a = nullptr;
  int32_t slot = writable_slot(array, index, &a);
  array_slot_adopt_text(a, slot, garray_text);  // moved into the element
  // Only this copy is released, because garray_text now belongs to the element.
  mem_free(element_text);
}

// Exchanges contents between the two descriptors, which keep their own names; the elements are not
// copied one by one. Swapping an array with itself returns early.
void swap_arrays(const char* a_name, const char* b_name) {
  ArrayDesc* a = array_find_or_error(a_name);
  ArrayDesc* b = array_find_or_error(b_name);
  if (a == b) return;
  array_swap_storage(a, b);
  // Dimensions and image details must move with the storage, or each array would describe the
  // other's pixels.
  std::swap(a->width, b->width);
  std::swap(a->height, b->height);
  std::swap(a->image.resolutionX, b->image.resolutionX);
  std::swap(a->image.resolutionY, b->image.resolutionY);
  std::swap(a->image.resolutionUnit, b->image.resolutionUnit);
  std::swap(a->image.pixelMode, b->image.pixelMode);
  std::swap(a->image.valueMax, b->image.valueMax);
  std::swap(a->bits, b->bits);
  std::swap(a->fft, b->fft);
}

// Missing hashes are created first, so swapping with an unknown name moves the entries there and
// leaves the other hash empty.
void swap_hashes(const char* a_name, const char* b_name) {
  HashVar* a = hash_find_or_create(a_name);
  HashVar* b = hash_find_or_create(b_name);
  if (a == b) return;
  // The entry chain, its bucket table, the counts and the sorted view belong together. Leaving one
  // behind would pair one hash's entries with the other's lookup data, so a new field of this kind
  // needs a line here too.
  std::swap(a->entries, b->entries);
  std::swap(a->buckets, b->buckets);
  std::swap(a->bucket_count, b->bucket_count);
  std::swap(a->entry_count, b->entry_count);
  std::swap(a->sorted_keys, b->sorted_keys);
  std::swap(a->sorted_entries, b->sorted_entries);
  std::swap(a->sorted_count, b->sorted_count);
  std::swap(a->view_stale, b->view_stale);
  std::swap(a->numbering, b->numbering);
}

// A missing key is first created with an empty text, so swapping with it moves the value over and
// leaves "" behind. Both names may refer to the same hash.
void swap_hash_elements(const char* ha, const char* ka, const char* hb, const char* kb) {
  if (!ka || !kb) rt_raise_error(kArrayMsgSwapKeyNull);
  HashVar* a = hash_find_or_create(ha);
  HashVar* b = hash_find_or_create(hb);
  if (!hash_find_entry(a, ka)) hash_set_string(a->name, ka, "");
  if (!hash_find_entry(b, kb)) hash_set_string(b->name, kb, "");
  // The entries are looked up only after both keys exist, so neither pointer is held across an
  // insertion.
  HashEntry* ea = hash_find_entry(a, ka);
  HashEntry* eb = hash_find_entry(b, kb);
  if (!ea || !eb) rt_raise_error(kArrayMsgSwapEntry);
  // Only the values change places; the keys and their positions in the chains stay. Both views are
  // then marked as out of date, since they were built over the old values.
  std::swap(ea->value, eb->value);
  hash_view_invalidate(a);
  hash_view_invalidate(b);
}

// --- CHOICE over an array -----------------------------------------------------------------------

double num_random_element(const char* name) {
  ArrayDesc* a = array_find_or_error(name);
  // The draw covers every element up to the upper index, not just the used ones, so a slot that
  // was never filled can be picked.
  int32_t n = element_count_int32(a);
  if (n <= 0) return rt_null_value();
  int32_t k = rng_random_below(n);
  // k is a zero-based offset: with OPTION BASE 1 and 6 elements, 0 to 5 become slots 1 to 6.
  return array_slot_number(a, static_cast<int64_t>(array_option_base()) + k);
}
