// List operations of ARRAY(). Every operation reads what it needs before it changes an
// array, so a target may name its own source; element slots are always bounded by the
// storage actually allocated.
#include "runtime/numeric/itemlists.h"

#include <cmath>
#include <cstdio>
#include <cstring>

#include "runtime/core/arrays.h"
#include "runtime/core/errors.h"
#include "runtime/core/frames.h"
#include "runtime/core/hashes.h"
#include "runtime/core/logs.h"
#include "runtime/core/memory.h"
#include "runtime/core/options.h"
#include "runtime/core/position.h"
#include "runtime/numeric/array_messages.h"
#include "runtime/numeric/result_forms.h"

namespace {

// Takes elements out of arrays, or builds new sequences from arrays and given items, and delivers
// them as printed text, a target array or a hash. The taking side resolves a request to a start
// and a count, copies the elements out, shrinks the source and then fills the target. The building
// side gathers values in a ValueList, passes it to one of three deliveries and frees it, so the
// source is fully read before a target changes. Offsets are zero-based; OPTION BASE is added where
// a slot or an upper bound is needed.
constexpr int32_t kFirstListCapacity = 16;
constexpr size_t kWarningBytes = 512;

// The length that the offsets and counts below are measured against. Callers pass the result of
// array_find unchecked, so a may be null here.
int64_t element_count(const ArrayDesc* a) { return pix_usable_element_count(a); }

void warn(const char* op, const char* text) {
  char buf[kWarningBytes];
  // A warning is cut at 511 bytes; the check only keeps the compiler from flagging that.
  if (std::snprintf(buf, sizeof buf, kArrayLogWarning, rt_basic_line, op, text) < 0) return;
  log_warning(buf);
}

// Count argument: absent 1; NULL or <= 0 gives 0; else floor; clamped to available.
int64_t resolve_count(double count, int32_t given, int64_t available) {
  // With 5 elements available, an absent count gives 1, 2.7 gives 2, 0.5 gives 0 and 9 gives 5.
  // With none available even the default 1 is cut to 0.
  double c = 1;
  if (given) c = (rt_is_null(count) || count <= 0) ? 0 : std::floor(count);
  // Compared as doubles before the cast, so a huge or infinite count is clamped and does not reach
  // an integer conversion it would not fit.
  if (c > static_cast<double>(available)) return available;
  return static_cast<int64_t>(c);
}

// Position rule: NULL gives n; p >= 0 a BASIC index; p < 0 from the end; clamped to 0..n.
int64_t normalize_position(double position, int64_t n) {
  if (rt_is_null(position)) return n;
  double p = std::floor(position);
  // With OPTION BASE 1 and n = 5, position 3 gives offset 2, -1 gives 4 and -9 gives -4, which is
  // clamped to 0. The floor comes first, so -0.5 counts as -1, the last element.
  double r = p >= 0 ? p - array_option_base() : static_cast<double>(n) + p;
  if (r < 0) return 0;
  if (r > static_cast<double>(n)) return n;
  return static_cast<int64_t>(r);
}

// The values stay with the caller. Callers deal with an empty list themselves, each in its own
// way, so a count of 0 does not arrive here.
void print_values(const Value* values, int64_t count) {
  for (int64_t i = 0; i < count; ++i) {
    result_print_delimiter(i);
    if (elem_is_null(&values[i])) {
      result_print_null();
    } else {
      result_print_number(elem_to_number(&values[i]));
    }
  }
  result_print_end();
}

// Removes count elements from offset start of an array of n elements (shifting the rest
// down), cuts the storage to what remains and ends any pixel-array status.
void drop_range(ArrayDesc* a, int64_t n, int64_t start, int64_t count) {
  // Lets callers pass a missing array or an empty take without testing for it; the array then
  // keeps its metadata too.
  if (!a || count <= 0) return;
  // Has to come before the first slot is changed, as it also does in cmd_array_push.
  array_make_unique(a);
  const int64_t base = array_option_base();
  // The removed slots become plain 0 first, so the move lands on slots that no longer hold a text.
  // With n = 5, start = 1 and count = 2, offsets 1 and 2 are cleared, then 3 and 4 move down onto
  // them.
  for (int64_t i = start; i < start + count; ++i) array_slot_set_number(a, base + i, 0);
  // Moved, not copied: each text now belongs to the lower slot.
  if (start + count < n) {
    array_slots_move(a, base + start, base + start + count, n - start - count);
  }
  int64_t m = n - count;
  // The bound is the highest index, not a length: 3 remaining elements give base + 2, and an
  // emptied array gives base - 1. used_count is set after the resize to match.
  arrayop_resize(a, static_cast<int32_t>(array_option_base() + m - 1));
  a->used_count = static_cast<int32_t>(m);
  array_reset_metadata(a);
}

// Copies count elements from offset start into a new zeroed buffer (texts duplicated).
Value* take_copy(const ArrayDesc* a, int64_t start, int64_t count) {
  // An empty take yields no buffer; free_values accepts the null, and move_into_target does not
  // read it when count is 0.
  if (count <= 0) return nullptr;
  Value* buf = static_cast<Value*>(mem_calloc(static_cast<size_t>(count), sizeof(Value)));
  const int64_t base = array_option_base();
  for (int64_t i = 0; i < count; ++i) {
    // An offset outside the allocated storage leaves its buffer entry zeroed, so the result keeps
    // its length and its positions.
    if (start + i < 0 || !array_slot_valid(a, base + start + i)) continue;
    Value v = array_slot_peek(a, base + start + i);
    elem_copy(&buf[i], &v);
  }
  return buf;
}

void free_values(Value* values, int64_t count) {
  if (!values) return;
  for (int64_t i = 0; i < count; ++i) elem_clear(&values[i]);
  mem_free(values);
}

// Moves count buffered values into the target re-DIMmed to exactly that many elements.
void move_into_target(const char* target, Value* values, int64_t count) {
  const int64_t base = array_option_base();
  // A count of 0 asks for the upper bound base - 1, so an empty take leaves an empty target.
  ArrayDesc* t = cmd_dim(target, static_cast<double>(base + count - 1));
  // take_into still runs free_values over this buffer afterwards, so an adopted entry must no
  // longer own the text its slot took over.
  for (int64_t i = 0; i < count; ++i) array_slot_adopt_value(t, base + i, &values[i]);
  t->used_count = static_cast<int32_t>(count);
  array_reset_metadata(t);
}

// kTail serves POP, kHead SHIFT and kRange REMOVE. Only kRange reads the position; the other two
// entry points pass 0 for it.
enum class Take { kTail, kHead, kRange };

// A resolved request. n is the length before anything is removed, start + count does not exceed
// it, and a null array comes with a count of 0. It goes stale once drop_range has run on the
// array.
struct TakeRange {
  ArrayDesc* array;
  int64_t n;
  int64_t start;
  int64_t count;
};

TakeRange resolve_take(Take kind, const char* source, double position, double count,
                       int32_t given) {
  TakeRange r{};
  r.array = array_find(source);
  r.n = element_count(r.array);
  if (kind == Take::kRange) {
    // The position is settled before the count, because the count is limited to what lies behind
    // it: with n = 5 and start = 3, a count of 4 becomes 2.
    r.start = normalize_position(position, r.n);
    r.count = resolve_count(count, given, r.n - r.start);
  } else {
    r.count = resolve_count(count, given, r.n);
    // Taking 2 of 5 from the tail starts at offset 3, so the elements come out in array order, not
    // last one first.
    r.start = kind == Take::kTail ? r.n - r.count : 0;
  }
  if (!r.array) r.count = 0;
  return r;
}

// Returns a single number, so a request that resolves to several elements gets a warning and NULL,
// and the array stays as it was. The limit applies after clamping: a count of 3 on a one-element
// array still succeeds.
double take_value(Take kind, const char* op, const char* source, double position, double count,
                  int32_t given) {
  TakeRange r = resolve_take(kind, source, position, count, given);
  if (r.count == 0) return rt_null_value();
  if (r.count > 1) {
    warn(op, kArrayNoteScalarTarget);
    return rt_null_value();
  }
  // Read before the removal, which shifts the next element into this slot or cuts the slot off.
  double result = array_slot_number(r.array, array_option_base() + r.start);
  drop_range(r.array, r.n, r.start, 1);
  return result;
}

// Needs no checks of its own, since drop_range ignores a null array and a count of 0.
void take_discard(Take kind, const char* source, double position, double count, int32_t given) {
  TakeRange r = resolve_take(kind, source, position, count, given);
  drop_range(r.array, r.n, r.start, r.count);
}

void take_into(Take kind, const char* target, const char* source, double position, double count,
               int32_t given) {
  TakeRange r = resolve_take(kind, source, position, count, given);
  // The elements leave the source before the target is re-DIMmed: when the target is the
  // source itself the DIM would otherwise free them before they were read. Such a move
  // leaves the array holding exactly the elements taken.
  Value* taken = take_copy(r.array, r.start, r.count);
  // Compared by descriptor and not by name, so two names that lead to the same array also count as
  // the same.
  ArrayDesc* t = array_find(target);
  bool same = r.array && t == r.array;
  // For a shared array the re-DIM below replaces the contents anyway. A different source has to
  // lose its elements here.
  if (!same) drop_range(r.array, r.n, r.start, r.count);
  // Runs even when nothing was taken, so a missing or empty source still leaves the target
  // re-DIMmed to zero elements.
  move_into_target(target, taken, r.count);
  free_values(taken, r.count);
}

void take_print(Take kind, const char* source, double position, double count, int32_t given) {
  TakeRange r = resolve_take(kind, source, position, count, given);
  // An empty take prints the NULL text instead of nothing, without passing through print_values,
  // so result_print_end is not called.
  if (r.count == 0) {
    std::fputs(opt_print_null(), stdout);
    std::fflush(stdout);
    return;
  }
  // The copy gives print_values the plain Value buffer it works on; the array is shortened after
  // the output is written.
  Value* taken = take_copy(r.array, r.start, r.count);
  print_values(taken, r.count);
  free_values(taken, r.count);
  drop_range(r.array, r.n, r.start, r.count);
}

// Walks parallel lists in which kinds[i] decides whether names[i] or numbers[i] is read. An
// "array" item expands to all the numbers of that array, so one item can add many values or none.
void append_items(ValueList* list, const ArrayItemList* items) {
  if (!items) return;
  for (int32_t i = 0; i < items->count; ++i) {
    const char* kind = items->kinds ? items->kinds[i] : nullptr;
    if (kind && std::strcmp(kind, "array") == 0) {
      array_push_numbers(list, items->names ? items->names[i] : nullptr);
    } else if (kind && std::strcmp(kind, "null") == 0) {
      array_push_number(list, 0, 1);
    } else {
      // Any other kind, or no kinds list at all, is taken as a number. A missing numbers list
      // gives NULL, and a number that is itself NULL is pushed as one.
      double v = items->numbers ? items->numbers[i] : rt_null_value();
      array_push_number(list, v, rt_is_null(v) ? 1 : 0);
    }
  }
}

// Bundles the caller's pointers without copying, so the lists behind them must stay alive until
// the ValueList is built.
ArrayItemList item_list(int32_t count, const char* const* kinds, const char* const* names,
                        const double* numbers) {
  return ArrayItemList{count, kinds, names, numbers};
}

// The source without count elements from the position.
ValueList build_without_list(const char* source, double position, double count, int32_t given) {
  ValueList list{};
  ArrayDesc* a = array_find(source);
  int64_t n = element_count(a);
  int64_t start = normalize_position(position, n);
  int64_t c = resolve_count(count, given, n - start);
  // Returns an empty list for a missing source, which the deliveries turn into no output, an empty
  // array or a hash without entries.
  if (!a) return list;
  // Joins the part before the gap to the part after it. From 10 20 30 40 50 with start 1 and count
  // 2, the ranges 0..1 and 3..5 give 10 40 50. Text elements are left out of both, unlike in
  // REMOVE, which moves them along with the rest.
  array_push_range(&list, source, 0, start);
  array_push_range(&list, source, start + c, n);
  return list;
}

}  // namespace

// --- ValueList -----------------------------------------------------------------------------

int32_t list_grow_capacity(int32_t count, int32_t capacity) {
  int32_t base = array_option_base();
  // A list of this length still fits an array, because its last index, base + limit - 1, stays
  // below kMaxArrayIndex.
  int64_t limit = kMaxArrayIndex - base;
  // A full list and an inconsistent count or capacity end in the same fatal error, so the code
  // below can rely on 0 <= count <= capacity <= limit.
  if (base < 0 || count < 0 || capacity < 0 || count > capacity || capacity > limit ||
      count >= limit) {
    rt_raise_error(kArrayMsgAppendOverflow);
  }
  if (count < capacity) return capacity;
  if (capacity == 0) return static_cast<int32_t>(kFirstListCapacity < limit ? kFirstListCapacity : limit);
  // Doubling stops at half the limit: beyond it the capacity jumps straight to the limit, which
  // also keeps capacity * 2 inside int32_t. Small lists grow 0, 16, 32, 64.
  if (capacity > limit / 2) return static_cast<int32_t>(limit);
  return capacity * 2;
}

namespace {
// Hands out the next free slot and counts it at once, so the caller must fill it straight away.
// The pointer holds until the next push, because growing may move the whole block.
Value* list_slot(ValueList* list) {
  int32_t cap = list_grow_capacity(list->count, list->capacity);
  if (cap != list->capacity) {
    uint64_t bytes = 0;
    if (mem_mul_overflows(static_cast<uint64_t>(cap), sizeof(Value), &bytes)) {
      rt_raise_error(kArrayMsgAppendOverflow);
    }
    Value* items = static_cast<Value*>(mem_realloc(list->items, static_cast<size_t>(bytes)));
    // mem_realloc gives no promise about the added part. Zeroing it means a slot holds no stray
    // text pointer when elem_set_number or elem_copy first writes to it.
    std::memset(items + list->capacity, 0, static_cast<size_t>(cap - list->capacity) * sizeof(Value));
    list->items = items;
    list->capacity = cap;
  }
  return &list->items[list->count++];
}
}  // namespace

// is_null wins over number, so callers may pass any number along with it.
void array_push_number(ValueList* list, double number, int32_t is_null) {
  elem_set_number(list_slot(list), is_null ? rt_null_value() : number);
}

// The list gets its own copy, text included, which valuelist_free later releases; the caller keeps
// its value.
void array_push_value(ValueList* list, const Value* value) { elem_copy(list_slot(list), value); }

// Appends the numbers at offsets start up to but not including end, both limited to the array.
// Texts are skipped, so the list can grow by less than end - start. An unknown or null name adds
// nothing.
void array_push_range(ValueList* list, const char* name, int64_t start, int64_t end) {
  ArrayDesc* a = name ? array_find(name) : nullptr;
  if (!a) return;
  int64_t n = element_count(a);
  if (start < 0) start = 0;
  if (end > n) end = n;
  int64_t skipped = 0;
  const int64_t base = array_option_base();
  // The lambda is generic because the span's type depends on the array's storage; span_slot and
  // the slot_ helpers hide the difference.
  array_visit_slots(a, [&](auto span) {
    for (int64_t i = start; i < end; ++i) {
      const auto* v = span_slot(span, base + i);
      // No slot means the allocated storage ends before the element count does, so the rest of the
      // range is given up.
      if (!v) break;
      if (slot_is_text(*v)) {
        ++skipped;
        continue;
      }
      array_push_number(list, slot_number(*v), 0);
    }
  });
  // One warning with the total per range, not one per text. A source read in two ranges, as for an
  // insert, can therefore warn twice.
  if (skipped > 0) {
    char text[kWarningBytes];
    std::snprintf(text, sizeof text, kArrayNoteIgnoredStrings, static_cast<long long>(skipped), name);
    report_array_push_issue(text);
  }
}

void array_push_numbers(ValueList* list, const char* name) {
  // The open end is cut down to the element count by array_push_range.
  array_push_range(list, name, 0, INT64_MAX);
}

void valuelist_free(ValueList* list) {
  if (!list) return;
  for (int32_t i = 0; i < list->count; ++i) elem_clear(&list->items[i]);
  mem_free(list->items);
  list->items = nullptr;
  // Pointer, count and capacity are cleared together: list_slot trusts the capacity, so a leftover
  // value would make it write through the null pointer. After this the list can be freed again or
  // refilled.
  list->count = list->capacity = 0;
}

void report_array_push_issue(const char* text) { warn("PUSH", text); }

// --- arrayop_resize --------------------------------------------------------------------------

bool arrayop_resize(ArrayDesc* a, int32_t upper) {
  if (!a) return false;
  array_resize_storage(a, upper);
  return true;
}

// --- Take entry points ------------------------------------------------------------------------

double cmd_array_pop_value(const char* source, double count, int32_t given) {
  return take_value(Take::kTail, "POP", source, 0, count, given);
}
void cmd_array_pop_discard(const char* source, double count, int32_t given) {
  take_discard(Take::kTail, source, 0, count, given);
}
void cmd_array_pop_into(const char* target, const char* source, double count, int32_t given) {
  take_into(Take::kTail, target, source, 0, count, given);
}
void cmd_array_pop_print(const char* source, double count, int32_t given) {
  take_print(Take::kTail, source, 0, count, given);
}
double cmd_array_shift_value(const char* source, double count, int32_t given) {
  return take_value(Take::kHead, "SHIFT", source, 0, count, given);
}
void cmd_array_shift_discard(const char* source, double count, int32_t given) {
  take_discard(Take::kHead, source, 0, count, given);
}
void cmd_array_shift_into(const char* target, const char* source, double count, int32_t given) {
  take_into(Take::kHead, target, source, 0, count, given);
}
void cmd_array_shift_print(const char* source, double count, int32_t given) {
  take_print(Take::kHead, source, 0, count, given);
}
double cmd_array_remove_value(const char* source, double position, double count, int32_t given) {
  // REMOVE differs from POP and SHIFT just in passing its position on. In all of them a given of 0
  // means the count is ignored and one element is taken.
  return take_value(Take::kRange, "REMOVE", source, position, count, given);
}
void cmd_array_remove_discard(const char* source, double position, double count, int32_t given) {
  take_discard(Take::kRange, source, position, count, given);
}
void cmd_array_remove_into(const char* target, const char* source, double position, double count,
                           int32_t given) {
  take_into(Take::kRange, target, source, position, count, given);
}
void cmd_array_remove_print(const char* source, double position, double count, int32_t given) {
  take_print(Take::kRange, source, position, count, given);
}

// The source stays untouched unless the target names it as well. That case works because the list
// is complete before valuelist_to_array re-DIMs the target.
void cmd_array_without_to_array(const char* target, const char* source, double position,
                                double count, int32_t given) {
  ValueList list = build_without_list(source, position, count, given);
  valuelist_to_array(target, &list);
  valuelist_free(&list);
}

void cmd_array_without_to_hash(const char* hash, const char* source, double position,
                               double count, int32_t given) {
  ValueList list = build_without_list(source, position, count, given);
  valuelist_to_hash(hash, &list);
  valuelist_free(&list);
}

// When no numbers are left this prints nothing at all, whereas cmd_array_remove_print writes the
// NULL text for an empty take.
void cmd_array_without_print(const char* source, double position, double count, int32_t given) {
  ValueList list = build_without_list(source, position, count, given);
  valuelist_print(&list);
  valuelist_free(&list);
}

// --- Building -------------------------------------------------------------------------------------

ValueList arrayop_build_item_list(const ArrayItemList* items) {
  // As in the other builders, the returned list owns its items and the caller must pass it to
  // valuelist_free.
  ValueList list{};
  append_items(&list, items);
  return list;
}

// Source first, then items. A null or unknown source contributes nothing, so the result is then
// the items alone.
ValueList arrayop_build_push_list(const char* source, const ArrayItemList* items) {
  ValueList list{};
  array_push_numbers(&list, source);
  append_items(&list, items);
  return list;
}

ValueList arrayop_build_unshift_list(const char* source, const ArrayItemList* items) {
  ValueList list{};
  append_items(&list, items);
  array_push_numbers(&list, source);
  return list;
}

ValueList arrayop_build_insert_list(const char* source, double position, const ArrayItemList* items) {
  ValueList list{};
  int64_t n = element_count(array_find(source));
  // Items go in front of the element at pos: with 3 elements, position -1 gives pos 2, just before
  // the last one. NULL gives n, which appends.
  int64_t pos = normalize_position(position, n);
  array_push_range(&list, source, 0, pos);
  append_items(&list, items);
  array_push_range(&list, source, pos, n);
  return list;
}

ValueList arrayop_build_replaceat_list(const char* source, double position,
                                       const ArrayItemList* items) {
  ValueList list{};
  int64_t n = element_count(array_find(source));
  int64_t pos = normalize_position(position, n);
  array_push_range(&list, source, 0, pos);
  append_items(&list, items);
  // Exactly one element makes way, however many items there are: 10 20 30 with pos 1 and items 7 8
  // becomes 10 7 8 30, and with no items it becomes 10 30. At pos = n there is nothing to replace,
  // so the items are appended.
  if (pos < n) array_push_range(&list, source, pos + 1, n);
  return list;
}

// --- Delivery ---------------------------------------------------------------------------------------

void valuelist_print(const ValueList* list) {
  if (!list || list->count == 0) return;
  print_values(list->items, list->count);
}

void valuelist_to_array(const char* target, const ValueList* list) {
  int32_t k = list ? list->count : 0;
  const int64_t base = array_option_base();
  // An empty list gives the upper bound base - 1. The list holds its own copies, so re-DIMming the
  // array they came from does not disturb them.
  ArrayDesc* t = cmd_dim(target, static_cast<double>(base) + k - 1);
  for (int32_t i = 0; i < k; ++i) array_slot_set_value(t, base + i, &list->items[i]);
  t->used_count = k;
  array_reset_metadata(t);
}

void valuelist_to_hash(const char* hash, const ValueList* list) {
  // Runs before the list is looked at, so a null or empty list also goes through it.
  result_hash_begin(hash);
  int32_t k = list ? list->count : 0;
  for (int32_t i = 0; i < k; ++i) {
    const Value* v = &list->items[i];
    result_hash_set(hash, i, elem_is_null(v) ? rt_null_value() : elem_to_number(v));
  }
}

// --- PUSH and friends -----------------------------------------------------------------------------

void cmd_array_push(const char* target, const char* source, int32_t count, const char* const* kinds,
                    const char* const* names, const double* numbers) {
  ArrayItemList items = item_list(count, kinds, names, numbers);
  // PUSH onto itself extends the array directly, so elements already there, texts included, do not
  // pass through a ValueList, which would skip the texts. A different or null source takes the
  // rebuilding path further down.
  if (target && source && std::strcmp(target, source) == 0) {
    // Append in place after the used elements.
    ValueList list = arrayop_build_item_list(&items);
    // The list already holds the item values, even where an item names the target itself, so
    // creating or resizing the array from here on cannot alter them.
    var_check_array_name(target);
    ArrayDesc* a = array_get_or_create(frame_find_array_owner(target), target);
    int64_t n = element_count(a);
    int64_t k = list.count;
    int32_t base = array_option_base();
    // Summed in 64 bits so that the test itself cannot overflow. The list is released first
    // because the raised error is fatal.
    if (n + k > kMaxArrayIndex - base) {
      valuelist_free(&list);
      rt_raise_error(kArrayMsgAppendOverflow);
    }
    // With no items the storage is left alone, while the used count and the metadata are still
    // reset below.
    if (k > 0) {
      array_make_unique(a);
      // The new highest index: 3 elements plus 2 items at base 0 give 4, and the items land on
      // offsets 3 and 4.
      arrayop_resize(a, static_cast<int32_t>(base + n + k - 1));
      // Moved out of the list.
      for (int64_t i = 0; i < k; ++i) array_slot_adopt_value(a, base + n + i, &list.items[i]);
    }
    a->used_count = static_cast<int32_t>(n + k);
    array_reset_metadata(a);
    valuelist_free(&list);
    return;
  }
  // The list replaces the target's old contents completely; they survive only where the source or
  // an item supplied them.
  ValueList list = arrayop_build_push_list(source, &items);
  valuelist_to_array(target, &list);
  // Delivery has already ended any pixel-array status (array_reset_metadata); with items,
  // the target also stops describing a QR symbol.
  if (list.count > 0) array_clear_image_tags(array_find_or_error(target));
  valuelist_free(&list);
}

void cmd_array_push_print(const char* source, int32_t count, const char* const* kinds,
                          const char* const* names, const double* numbers) {
  ArrayItemList items = item_list(count, kinds, names, numbers);
  ValueList list = arrayop_build_push_list(source, &items);
  valuelist_print(&list);
  valuelist_free(&list);
}

void cmd_array_push_to_hash(const char* hash, const char* source, int32_t count,
                            const char* const* kinds, const char* const* names,
                            const double* numbers) {
  ArrayItemList items = item_list(count, kinds, names, numbers);
  ValueList list = arrayop_build_push_list(source, &items);
  valuelist_to_hash(hash, &list);
  valuelist_free(&list);
}

void cmd_array_unshift_print(const char* source, int32_t count, const char* const* kinds,
                             const char* const* names, const double* numbers) {
  ArrayItemList items = item_list(count, kinds, names, numbers);
  ValueList list = arrayop_build_unshift_list(source, &items);
  valuelist_print(&list);
  valuelist_free(&list);
}

void cmd_array_unshift_to_array(const char* target, const char* source, int32_t count,
                                const char* const* kinds, const char* const* names,
                                const double* numbers) {
  ArrayItemList items = item_list(count, kinds, names, numbers);
  // Unlike cmd_array_push there is no in-place path: everything in front of the old elements
  // shifts them, so the array is rebuilt even when target and source are the same.
  ValueList list = arrayop_build_unshift_list(source, &items);
  valuelist_to_array(target, &list);
  valuelist_free(&list);
}

void cmd_array_unshift_to_hash(const char* hash, const char* source, int32_t count,
                               const char* const* kinds, const char* const* names,
                               const double* numbers) {
  ArrayItemList items = item_list(count, kinds, names, numbers);
  ValueList list = arrayop_build_unshift_list(source, &items);
  valuelist_to_hash(hash, &list);
  valuelist_free(&list);
}

void cmd_array_insert_print(const char* source, double position, int32_t count,
                            const char* const* kinds, const char* const* names,
                            const double* numbers) {
  ArrayItemList items = item_list(count, kinds, names, numbers);
  ValueList list = arrayop_build_insert_list(source, position, &items);
  valuelist_print(&list);
  valuelist_free(&list);
}

void cmd_array_insert_to_array(const char* target, const char* source, double position,
                               int32_t count, const char* const* kinds, const char* const* names,
                               const double* numbers) {
  ArrayItemList items = item_list(count, kinds, names, numbers);
  ValueList list = arrayop_build_insert_list(source, position, &items);
  valuelist_to_array(target, &list);
  valuelist_free(&list);
}

void cmd_array_insert_to_hash(const char* hash, const char* source, double position, int32_t count,
                              const char* const* kinds, const char* const* names,
                              const double* numbers) {
  ArrayItemList items = item_list(count, kinds, names, numbers);
  ValueList list = arrayop_build_insert_list(source, position, &items);
  valuelist_to_hash(hash, &list);
  valuelist_free(&list);
}

void cmd_array_replaceat_print(const char* source, double position, int32_t count,
                               const char* const* kinds, const char* const* names,
                               const double* numbers) {
  ArrayItemList items = item_list(count, kinds, names, numbers);
  ValueList list = arrayop_build_replaceat_list(source, position, &items);
  valuelist_print(&list);
  valuelist_free(&list);
}

void cmd_array_replaceat_to_array(const char* target, const char* source, double position,
                                  int32_t count, const char* const* kinds,
                                  const char* const* names, const double* numbers) {
  ArrayItemList items = item_list(count, kinds, names, numbers);
  ValueList list = arrayop_build_replaceat_list(source, position, &items);
  valuelist_to_array(target, &list);
  valuelist_free(&list);
}

void cmd_array_replaceat_to_hash(const char* hash, const char* source, double position,
                                 int32_t count, const char* const* kinds,
                                 const char* const* names, const double* numbers) {
  ArrayItemList items = item_list(count, kinds, names, numbers);
  ValueList list = arrayop_build_replaceat_list(source, position, &items);
  valuelist_to_hash(hash, &list);
  valuelist_free(&list);
}

// --- REPLACE() ---------------------------------------------------------------------------------------

bool array_matches_at(const ArrayDesc* a, int64_t n, int64_t offset, int32_t length,
                      const unsigned char* flags, const double* numbers) {
  // Testing n - offset instead of offset + length rejects a pattern that would run past the end
  // without any overflow. An empty pattern matches nowhere.
  if (length <= 0 || offset < 0 || offset > n || n - offset < length) return false;
  for (int32_t i = 0; i < length; ++i) {
    // A zero flag accepts whatever is at this place, including text and NULL, though the pattern
    // must still fit inside the array. Without flags all places are compared.
    if (flags && flags[i] == 0) continue;
    const int64_t slot = array_option_base() + offset + i;
    if (!array_slot_valid(a, slot)) return false;
    const Value v = array_slot_peek(a, slot);
    double p = numbers ? numbers[i] : rt_null_value();
    // A NULL in the pattern matches only a NULL element. A number needs an exactly equal number,
    // with no tolerance, and does not match a text.
    if (rt_is_null(p)) {
      if (!elem_is_null(&v)) return false;
    } else if (elem_is_string(&v) || elem_is_null(&v) || v.number != p) {
      return false;
    }
  }
  return true;
}

// Scans from left to right and writes the replacement for each match, so matches do not overlap
// and replaced values are not searched again. With pattern 1 1 and replacement 9, the array 1 1 1
// becomes 9 1. A replacement count of 0 deletes the matches.
ValueList arrayop_build_replace_list(const char* source, int32_t pattern_length,
                                     const unsigned char* pattern_flags,
                                     const double* pattern_numbers, int32_t replacement_count,
                                     const double* replacement) {
  ValueList list{};
  ArrayDesc* a = array_find(source);
  if (!a) return list;
  // An empty pattern replaces nothing. Returning here also ensures that the loop below moves
  // forward by at least one element per match.
  if (pattern_length <= 0) {
    array_push_numbers(&list, source);
    return list;
  }
  int64_t n = element_count(a);
  int64_t i = 0;
  while (i < n) {
    if (array_matches_at(a, n, i, pattern_length, pattern_flags, pattern_numbers)) {
      for (int32_t r = 0; r < replacement_count; ++r) {
        double v = replacement ? replacement[r] : rt_null_value();
        array_push_number(&list, v, rt_is_null(v) ? 1 : 0);
      }
      i += pattern_length;
    } else {
      const int64_t slot = array_option_base() + i;
      if (array_slot_valid(a, slot)) {
        const Value v = array_slot_peek(a, slot);
        // Pushes the whole Value instead of its number, so unmatched texts survive a replacement,
        // which array_push_range would have skipped.
        array_push_value(&list, &v);
      }
      ++i;
    }
  }
  return list;
}

void cmd_replace_array_print(const char* source, int32_t pattern_length,
                             const unsigned char* pattern_flags, const double* pattern_numbers,
                             int32_t replacement_count, const double* replacement) {
  ValueList list = arrayop_build_replace_list(source, pattern_length, pattern_flags,
                                              pattern_numbers, replacement_count, replacement);
  valuelist_print(&list);
  valuelist_free(&list);
}

void cmd_replace_array_to_array(const char* target, const char* source, int32_t pattern_length,
                                const unsigned char* pattern_flags, const double* pattern_numbers,
                                int32_t replacement_count, const double* replacement) {
  // Matching is finished before the target is touched, so replacing within one and the same array
  // reads its old values throughout.
  ValueList list = arrayop_build_replace_list(source, pattern_length, pattern_flags,
                                              pattern_numbers, replacement_count, replacement);
  valuelist_to_array(target, &list);
  valuelist_free(&list);
}
