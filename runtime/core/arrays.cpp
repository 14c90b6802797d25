// Arrays and their shared element storage. Storage is one zero-filled block of Values
// indexed directly by BASIC index, with a reference count that every array pointing at
// it holds once; a write to shared storage copies it first unless a by-reference
// parameter is bound to it, in which case every holder writes in place.
#include "runtime/core/arrays.h"

#include <cmath>
#include <cstdlib>
#include <cstring>

#include "runtime/core/errors.h"
#include "runtime/core/memory.h"
#include "runtime/core/module.h"
#include "runtime/core/options.h"

namespace {


// Slots the storage was allocated with, bounded to what upper_index addresses.
int64_t addressable_slots(const ArrayDesc* a) {
  if (!a->elements) return 0;
  int64_t slots = static_cast<int64_t>(a->upper_index) + 1;
  if (slots > a->capacity) slots = a->capacity;
  return slots < 0 ? 0 : slots;
}

void zero_blocks(ArrayDesc* a) {
  a->width = 0;
  a->height = 0;
  // Every metadata block back to its released state, by the block's owner.
  modules_array_event(ArrayEvent::kRelease, a, nullptr);
}

// New zero-filled storage of slots Values and a count of 1.
void new_storage(uint64_t slots, const char* overflow_message, Value** elements,
                 int32_t** count) {
  if (slots == 0) slots = 1;
  if (slots > kMaxArraySlots) rt_raise_error(overflow_message);
  *elements = static_cast<Value*>(mem_calloc(static_cast<size_t>(slots), sizeof(Value)));
  *count = static_cast<int32_t*>(mem_alloc(sizeof(int32_t)));
  **count = 1;
}

// Drops one hold on the array's storage, freeing it with its texts at the last hold.
void drop_storage(ArrayDesc* a) {
  if (a->ref_count) {
    *a->ref_count -= 1;
    if (*a->ref_count <= 0) {
      int64_t slots = addressable_slots(a);
      for (int64_t i = 0; i < slots; ++i) elem_clear(&a->elements[i]);
      mem_free(a->elements);
      mem_free(a->ref_count);
    }
  }
  a->elements = nullptr;
  a->ref_count = nullptr;
  a->capacity = 0;
}

// The target takes the source's storage and counts (one more hold on the count).
void share_storage(ArrayDesc* target, const ArrayDesc* source) {
  target->elements = source->elements;
  target->capacity = source->capacity;
  target->upper_index = source->upper_index;
  target->used_count = source->used_count;
  target->ref_count = source->ref_count;
  if (target->ref_count) *target->ref_count += 1;
  target->by_reference = 0;
}

bool is_whole(double x) { return std::floor(x) == x; }

[[noreturn]] void out_of_bounds() { rt_raise_error("Array index out of bounds"); }

}  // namespace

int32_t array_option_base() { return opt_get_base(); }

// --- Lookup and creation -------------------------------------------------------------

ArrayDesc* array_get_or_create(VarFrame* frame, const char* name) {
  if (!frame) rt_raise_error("No active variable frame");
  if (ArrayDesc* a = frame_find_array(frame, name)) return a;
  auto* a = static_cast<ArrayDesc*>(mem_calloc(1, sizeof(ArrayDesc)));
  var_store_name(a->name, name ? name : "");
  a->upper_index = array_option_base() - 1;
  array_reset_paint(a);
  a->next = frame->arrays;
  frame->arrays = a;
  return a;
}

ArrayDesc* array_find(const char* name) {
  var_check_array_name(name);
  // The array rule in one walk: '@' names live in the global frame, others in the first
  // frame outwards that holds one (a missing array is in no frame).
  if (name[0] == '@') return frame_find_array(frame_global(), name);
  return frame_chain_find_array(frame_current(), name);
}

ArrayDesc* array_find_or_error(const char* name) {
  ArrayDesc* a = array_find(name);
  if (!a) rt_raise_error("Array not found");
  return a;
}

ArrayDesc* array_find_or_create(const char* name) {
  if (ArrayDesc* a = array_find(name)) return a;
  return array_get_or_create(frame_find_array_owner(name), name);
}

namespace {
void free_record(ArrayDesc* array) {
  array_release(array);
  modules_array_event(ArrayEvent::kDestroy, array, nullptr);
  mem_free(array);
}
}  // namespace

void array_destroy(ArrayDesc* array) {
  if (!array) return;
  // The drawing registers may still name or cache this record.
  modules_array_event(ArrayEvent::kForget, array, nullptr);
  free_record(array);
}

void array_destroy_list(ArrayDesc* head) {
  // Every record is forgotten by the drawing registers while the whole list is still
  // intact (forgetting looks arrays up by name, which may walk this very list); only
  // then are the records freed.
  for (ArrayDesc* a = head; a; a = a->next) modules_array_event(ArrayEvent::kForget, a, nullptr);
  while (head) {
    ArrayDesc* next = head->next;
    free_record(head);
    head = next;
  }
}

// --- Storage ---------------------------------------------------------------------------

int64_t array_element_count(const ArrayDesc* array) {
  if (!array) return 0;
  int64_t n = static_cast<int64_t>(array->upper_index) - array_option_base() + 1;
  return n < 0 ? 0 : n;
}

void array_install_new_storage(ArrayDesc* array, int32_t upper) {
  uint64_t slots = upper < 0 ? 1 : static_cast<uint64_t>(upper) + 1;
  Value* elements = nullptr;
  int32_t* count = nullptr;
  new_storage(slots, "DIM allocation size overflow", &elements, &count);
  array_release(array);
  array->elements = elements;
  array->capacity = static_cast<int64_t>(slots);
  array->ref_count = count;
  array->upper_index = upper;
  array->used_count = 0;
  array->width = 0;
  array->height = 0;
}

ArrayDesc* cmd_dim(const char* name, double x) {
  var_check_array_name(name);
  VarFrame* frame = frame_find_array_owner(name);
  int32_t base = array_option_base();
  if (!std::isfinite(x) || x < static_cast<double>(base) - 1.0 || !is_whole(x)) {
    rt_raise_error("DIM size must be a finite integer at least OPTION BASE - 1");
  }
  if (x > static_cast<double>(kMaxDimUpperIndex)) rt_raise_error("DIM size exceeds the supported range");
  ArrayDesc* a = array_get_or_create(frame, name);
  array_install_new_storage(a, static_cast<int32_t>(x));
  return a;
}

int32_t cmd_vals_array(const char* name, const char* text) {
  var_check_array_name(name);
  if (!text) text = "";
  int32_t base = array_option_base();
  int64_t limit = kMaxArrayIndex - base;
  int64_t count = 0;
  const char* p = text;
  const char* start = nullptr;
  const char* end = nullptr;
  double v = 0;
  while (rt_vals_next_number(p, &start, &end, &v)) {
    if (count + 1 >= limit) {
      rt_raise_error("VALS failed: too many array elements / 【VALS】配列要素数が上限を超えています。");
    }
    ++count;
    p = end;
  }
  int64_t slots = count + base;
  if (slots <= 0) slots = 1;
  if (static_cast<uint64_t>(slots) > kMaxArraySlots) {
    rt_raise_error("VALS failed: array allocation size overflow / 【VALS】配列の確保サイズが上限を超えています。");
  }
  ArrayDesc* a = array_get_or_create(frame_find_array_owner(name), name);
  Value* elements = nullptr;
  int32_t* rc = nullptr;
  new_storage(static_cast<uint64_t>(slots),
              "VALS failed: array allocation size overflow / 【VALS】配列の確保サイズが上限を超えています。",
              &elements, &rc);
  p = text;
  for (int64_t k = 0; k < count && rt_vals_next_number(p, &start, &end, &v); ++k) {
    int64_t slot = base + k;
    if (slot >= 0 && slot < slots) elements[slot].number = v;
    p = end;
  }
  array_release(a);
  a->elements = elements;
  a->capacity = slots;
  a->ref_count = rc;
  a->upper_index = static_cast<int32_t>(count + base - 1);
  a->used_count = static_cast<int32_t>(count);
  return static_cast<int32_t>(count);
}

void array_release(ArrayDesc* array) {
  if (!array) return;
  drop_storage(array);
  array->upper_index = array_option_base() - 1;
  array->used_count = 0;
  zero_blocks(array);
  array->by_reference = 0;
}

void array_assign(const char* target, const char* source) {
  ArrayDesc* src = array_find_or_error(source);
  ArrayDesc* dst = array_find_or_create(target);
  if (dst == src) {
    dst->by_reference = 0;
    array_reset_all_metadata(dst);
    return;
  }
  array_release(dst);
  share_storage(dst, src);
  array_reset_all_metadata(dst);
  if (array_has_alias(src)) array_copy_elements(dst);
}

bool array_has_alias(const ArrayDesc* array) {
  if (!array || !array->ref_count || *array->ref_count <= 1) return false;
  for (VarFrame* f = frame_current(); f; f = f->outer) {
    for (ArrayDesc* a = f->arrays; a; a = a->next) {
      if (a->ref_count == array->ref_count && a->by_reference) return true;
    }
  }
  return false;
}

void array_copy_elements(ArrayDesc* array) {
  if (!array || !array->ref_count || *array->ref_count <= 1) return;
  int64_t slots = static_cast<int64_t>(array->upper_index) + 1;
  if (slots < 1) slots = 1;
  Value* elements = nullptr;
  int32_t* rc = nullptr;
  new_storage(static_cast<uint64_t>(slots), "Out of memory while copying array", &elements, &rc);
  int64_t have = addressable_slots(array);
  for (int64_t i = 0; i < have && i < slots; ++i) elem_copy(&elements[i], &array->elements[i]);
  *array->ref_count -= 1;
  array->elements = elements;
  array->capacity = slots;
  array->ref_count = rc;
  array->by_reference = 0;
}

void array_make_unique(ArrayDesc* array) {
  if (!array || array->by_reference) return;
  if (!array->ref_count || *array->ref_count <= 1) return;
  if (array_has_alias(array)) return;
  array_copy_elements(array);
}

// --- Element access --------------------------------------------------------------------

int32_t array_resolve_index_of(const ArrayDesc* a, double index) {
  if (!std::isfinite(index) || index < kMinArrayIndex || index > kMaxArrayIndex || !is_whole(index)) {
    out_of_bounds();
  }
  int64_t base = array_option_base();
  int64_t n = array_element_count(a);
  if (n == 0) out_of_bounds();
  int64_t i = static_cast<int64_t>(index);
  int64_t slot = i < base ? base + n + i : i;
  if (slot < base || slot > kMaxArrayIndex || slot >= base + n) out_of_bounds();
  // The storage itself bounds every access, whatever the counts claim.
  if (slot < 0 || slot >= addressable_slots(a)) out_of_bounds();
  return static_cast<int32_t>(slot);
}

int32_t array_resolve_index(const char* name, double index) {
  return array_resolve_index_of(array_find_or_error(name), index);
}

Value* array_element_at(const char* name, double index) {
  ArrayDesc* a = array_find_or_error(name);
  return &a->elements[array_resolve_index_of(a, index)];
}

double array_get_number_at(const char* name, double index) {
  return elem_to_number(array_element_at(name, index));
}

namespace {
ArrayDesc* prepare_write(const char* name, double index, int32_t* slot) {
  ArrayDesc* a = array_find_or_error(name);
  *slot = array_resolve_index_of(a, index);
  array_make_unique(a);
  int64_t used = static_cast<int64_t>(*slot) - array_option_base() + 1;
  if (used > a->used_count) a->used_count = static_cast<int32_t>(used);
  return a;
}
}  // namespace

void array_set_number_at(const char* name, double index, double number) {
  int32_t slot = 0;
  ArrayDesc* a = prepare_write(name, index, &slot);
  elem_set_number(&a->elements[slot], number);
}

void array_set_string_at(const char* name, double index, const char* text) {
  if (!text) rt_raise_error("Array string assignment requires a value");
  int32_t slot = 0;
  ArrayDesc* a = prepare_write(name, index, &slot);
  elem_set_string(&a->elements[slot], text);
}

namespace {
// Calls store(value, k) for every index k from OPTION BASE to the upper index.
template <class Store>
void fill_each(const char* name, Store store) {
  var_check_array_name(name);
  ArrayDesc* a = array_find_or_error(name);
  array_make_unique(a);
  int64_t base = array_option_base();
  int64_t slots = addressable_slots(a);
  int64_t n = array_element_count(a);
  for (int64_t k = base; k < base + n && k < slots; ++k) {
    if (k >= 0) store(&a->elements[k], k - base);
  }
  a->used_count = static_cast<int32_t>(n);
}
}  // namespace

void array_fill_number(const char* name, double number) {
  fill_each(name, [&](Value* v, int64_t) { elem_set_number(v, number); });
}

void array_fill_text(const char* name, const char* text) {
  const char* t = text ? text : "";
  fill_each(name, [&](Value* v, int64_t) { elem_set_string(v, t); });
}

void array_fill_list(const char* name, int32_t n, const int32_t* text_flags,
                     const double* numbers, const char* const* texts) {
  if (n < 1) rt_raise_error("FILL requires at least one value");
  fill_each(name, [&](Value* v, int64_t k) {
    int64_t item = k % n;
    if (text_flags && text_flags[item]) {
      const char* t = texts ? texts[item] : nullptr;
      elem_set_string(v, t ? t : "");
    } else {
      elem_set_number(v, numbers ? numbers[item] : 0.0);
    }
  });
}

// --- Metadata blocks -------------------------------------------------------------------

// The array code keeps the width and height; each block's owner does the rest of every
// reset and copy through its module record.

void array_reset_paint(ArrayDesc* array) {
  if (array) modules_array_event(ArrayEvent::kResetPaint, array, nullptr);
}

void array_reset_metadata(ArrayDesc* array) {
  if (!array) return;
  array->width = 0;
  array->height = 0;
  modules_array_event(ArrayEvent::kResetMetadata, array, nullptr);
}

void array_reset_all_metadata(ArrayDesc* array) {
  if (!array) return;
  array->width = 0;
  array->height = 0;
  modules_array_event(ArrayEvent::kResetAll, array, nullptr);
}

void array_reset_metadata_by_name(const char* name) {
  array_reset_all_metadata(array_find_or_error(name));
}

void array_clear_image_tags(ArrayDesc* array) {
  if (!array) return;
  array->width = 0;
  array->height = 0;
  modules_array_event(ArrayEvent::kClearImageTags, array, nullptr);
}

void array_copy_metadata(ArrayDesc* destination, const ArrayDesc* source) {
  if (!destination || !source || destination == source) return;
  destination->width = source->width;
  destination->height = source->height;
  modules_array_event(ArrayEvent::kCopy, destination, source);
}

void img_copy_array(const char* destination, const char* source) {
  ArrayDesc* from = array_find_or_error(source);
  ArrayDesc* to = array_get_or_create(frame_find_array_owner(destination), destination);
  if (to == from) return;
  array_release(to);
  share_storage(to, from);
  array_copy_metadata(to, from);
  if (array_has_alias(from)) array_copy_elements(to);
}

int32_t pix_usable_element_count(const ArrayDesc* array) {
  if (!array) return 0;
  int64_t n = static_cast<int64_t>(array->upper_index) - array_option_base() + 1;
  if (n < 0) n = 0;
  if (array->used_count > 0 && array->used_count <= n) return array->used_count;
  return n > INT32_MAX ? INT32_MAX : static_cast<int32_t>(n);
}

// --- GOSUBX bindings -------------------------------------------------------------------

void gosub_return_array(VarFrame* caller, const char* target, VarFrame* callee,
                        const char* source) {
  if (!caller) {
    rt_raise_error("No target frame for array return / 【GOSUBX】配列戻り値の格納先フレームがありません。");
  }
  if (!callee) {
    rt_raise_error("No source frame for array return / 【GOSUBX】配列戻り値の取得元フレームがありません。");
  }
  ArrayDesc* src = frame_chain_find_array(callee, source);
  if (!src) rt_raise_error("Returned array not found / 【GOSUBX】戻り値の配列が見つかりません。");
  ArrayDesc* dst = array_get_or_create(caller, target);
  if (dst == src) return;
  array_release(dst);
  share_storage(dst, src);
  array_copy_metadata(dst, src);
  if (array_has_alias(src)) array_copy_elements(dst);
}

void gosub_bind_array_param(VarFrame* callee, const char* parameter, VarFrame* caller,
                            const char* source) {
  if (!callee) {
    rt_raise_error("No target frame for array parameter / 【PARAM】配列参照の格納先フレームがありません。");
  }
  if (!caller) {
    rt_raise_error("No source frame for array parameter / 【PARAM】配列参照の取得元フレームがありません。");
  }
  ArrayDesc* src = frame_chain_find_array(caller, source);
  if (!src) rt_raise_error("Referenced array not found / 【PARAM】参照元の配列が見つかりません。");
  ArrayDesc* dst = array_get_or_create(callee, parameter);
  if (dst == src) return;
  array_make_unique(src);
  array_release(dst);
  share_storage(dst, src);
  array_copy_metadata(dst, src);
  dst->by_reference = 1;
}
