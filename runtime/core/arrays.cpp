// Arrays and their shared element storage. Storage is one zero-filled block of slots
// indexed directly by BASIC index, in one element kind (bytes, 16-bit integers, doubles or
// Values) that widens when a write does not fit, with a reference count that every array
// pointing at it holds once; a write to shared storage copies it first unless a
// by-reference parameter is bound to it, in which case every holder writes in place.
#include "runtime/core/arrays.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <utility>

#include "runtime/core/arrays_store.h"
#include "runtime/core/core_messages.h"
#include "runtime/core/errors.h"
#include "runtime/core/lanes.h"
#include "runtime/core/memory.h"
#include "runtime/core/module.h"
#include "runtime/core/options.h"
#include "runtime/platform/system.h"

namespace {

bool g_value_storage_only = false;

template <class T>
struct Tag {
  using type = T;
};

// f(Tag<T>{}) for the slot type T of kind.
template <class F>
decltype(auto) with_kind(ElemKind kind, F&& f) {
  switch (kind) {
    case ElemKind::kU8:
      return f(Tag<uint8_t>{});
    case ElemKind::kU16:
      return f(Tag<uint16_t>{});
    case ElemKind::kF64:
      return f(Tag<double>{});
    case ElemKind::kValue:
      break;
  }
  return f(Tag<Value>{});
}

// A kept bitmap describes the slots as they were: every writer drops it.
void drop_bits(ArrayStore* s) {
  if (!s || !s->bits) return;
  mem_free(s->bits);
  s->bits = nullptr;
  s->bits_slots = 0;
  s->bits_tag = 0;
}

// The slots for reading.
template <class T>
const T* typed(const ArrayStore* s) {
  return reinterpret_cast<const T*>(s->slots);
}
// The slots for writing: the kept bitmap is dropped first.
template <class T>
T* typed_mut(ArrayStore* s) {
  drop_bits(s);
  return reinterpret_cast<T*>(s->slots);
}

// The kind one element needs.
template <class T>
ElemKind kind_of_slot(const T& v) {
  if constexpr (std::is_same_v<T, Value>) {
    return v.type == kValueNumber ? elem_kind_for_number(v.number) : ElemKind::kValue;
  } else if constexpr (std::is_same_v<T, double>) {
    return elem_kind_for_number(v);
  } else {
    return kElemKindOf<T>;
  }
}

// Stores a number that fits the slot's kind.
template <class T>
void put_number(T& slot, double x) {
  if constexpr (std::is_same_v<T, Value>) {
    elem_set_number(&slot, x);
  } else {
    slot = static_cast<T>(x);
  }
}

// Copies one element into a slot of the same or a wider kind (a text is copied).
template <class O, class I>
void copy_slot(O& out, const I& in) {
  if constexpr (std::is_same_v<O, Value> && std::is_same_v<I, Value>) {
    elem_copy(&out, &in);
  } else if constexpr (std::is_same_v<O, Value>) {
    elem_set_number(&out, static_cast<double>(in));
  } else if constexpr (kElemKindOf<I> <= kElemKindOf<O>) {
    out = static_cast<O>(in);
  }
}

// Slots the storage was allocated with, bounded to what upper_index addresses.
int64_t addressable_slots(const ArrayDesc* a) {
  if (!a->store) return 0;
  int64_t slots = static_cast<int64_t>(a->upper_index) + 1;
  if (slots > a->store->capacity) slots = a->store->capacity;
  return slots < 0 ? 0 : slots;
}

bool in_storage(const ArrayDesc* a, int64_t slot) { return slot >= 0 && slot < addressable_slots(a); }

void zero_blocks(ArrayDesc* a) {
  a->width = 0;
  a->height = 0;
  // Every metadata block back to its released state, by the block's owner.
  modules_array_event(ArrayEvent::kRelease, a, nullptr);
}

// New zero-filled storage of slots elements of kind held once (Values under the test switch).
ArrayStore* new_storage(uint64_t slots, ElemKind kind, const char* overflow_message) {
  if (slots == 0) slots = 1;
  if (slots > kMaxArraySlots) rt_raise_error(overflow_message);
  if (g_value_storage_only) kind = ElemKind::kValue;
  void* block = mem_calloc(static_cast<size_t>(slots), elem_kind_bytes(kind));
  auto* store = static_cast<ArrayStore*>(mem_alloc(sizeof(ArrayStore)));
  store->holders = 1;
  store->kind = kind;
  store->capacity = static_cast<int64_t>(slots);
  store->block = block;
  store->slots = static_cast<unsigned char*>(block);
  store->bits = nullptr;
  store->bits_slots = 0;
  store->bits_tag = 0;
  return store;
}

// Frees the texts of the first slots slots of Value storage.
void clear_texts(ArrayStore* store, int64_t from, int64_t to) {
  if (store->kind != ElemKind::kValue) return;
  if (to > store->capacity) to = store->capacity;
  Value* v = typed_mut<Value>(store);
  for (int64_t i = from < 0 ? 0 : from; i < to; ++i) elem_clear(&v[i]);
}

// Frees storage with the texts of its first slots slots.
void free_storage(ArrayStore* store, int64_t slots) {
  clear_texts(store, 0, slots);
  drop_bits(store);
  mem_free(store->block);
  mem_free(store);
}

// Converts the whole storage to kind (wider than its own): a new block, every slot
// converted once, the old block freed.
void widen_store(ArrayStore* store, ElemKind kind) {
  drop_bits(store);
  void* block = mem_calloc(static_cast<size_t>(store->capacity), elem_kind_bytes(kind));
  const int64_t n = store->capacity;
  with_kind(store->kind, [&](auto in_tag) {
    using I = typename decltype(in_tag)::type;
    const I* in = typed<I>(store);
    with_kind(kind, [&](auto out_tag) {
      using O = typename decltype(out_tag)::type;
      O* out = static_cast<O*>(block);
      if constexpr (std::is_same_v<O, Value>) {
        if constexpr (!std::is_same_v<I, Value>) {
          for (int64_t i = 0; i < n; ++i) out[i].number = static_cast<double>(in[i]);
        }
      } else if constexpr (kElemKindOf<I> < kElemKindOf<O>) {
        for (int64_t i = 0; i < n; ++i) out[i] = static_cast<O>(in[i]);
      }
    });
  });
  mem_free(store->block);
  store->block = block;
  store->slots = static_cast<unsigned char*>(block);
  store->kind = kind;
}

// Stores a number into a slot inside the storage, widening the storage when it does not fit.
void store_number(ArrayDesc* a, int64_t slot, double x) {
  ArrayStore* s = a->store;
  const ElemKind need = elem_kind_for_number(x);
  if (need > s->kind) widen_store(s, need);
  with_kind(s->kind, [&](auto tag) {
    using T = typename decltype(tag)::type;
    put_number(typed_mut<T>(s)[slot], x);
  });
}

// The Value slot of a slot inside the storage, the storage widened to Values first.
Value* value_slot(ArrayDesc* a, int64_t slot) {
  if (a->store->kind != ElemKind::kValue) widen_store(a->store, ElemKind::kValue);
  return &typed_mut<Value>(a->store)[slot];
}

// Drops one hold on the array's storage, freeing it with its texts at the last hold.
void drop_storage(ArrayDesc* a) {
  if (a->store) {
    a->store->holders -= 1;
    if (a->store->holders <= 0) free_storage(a->store, addressable_slots(a));
  }
  a->store = nullptr;
}

// The target takes the source's storage and counts (one more hold on the storage).
void share_storage(ArrayDesc* target, const ArrayDesc* source) {
  target->store = source->store;
  target->upper_index = source->upper_index;
  target->used_count = source->used_count;
  if (target->store) target->store->holders += 1;
  target->by_reference = 0;
}

bool is_whole(double x) {
  // Below 2^52 in magnitude the integer round trip decides without a floor call.
  constexpr double kTwo52 = 4503599627370496.0;
  if (std::fabs(x) < kTwo52) return static_cast<double>(static_cast<int64_t>(x)) == x;
  return std::floor(x) == x;
}

[[noreturn]] void out_of_bounds() { rt_raise_error(kCoreMsgIndexOutOfBounds); }

}  // namespace

void array_set_value_storage_only(bool on) { g_value_storage_only = on; }
bool array_value_storage_only() { return g_value_storage_only; }

int32_t array_option_base() { return opt_get_base(); }

// --- Lookup and creation -------------------------------------------------------------

ArrayDesc* array_get_or_create(VarFrame* frame, const char* name) {
  if (!frame) rt_raise_error(kCoreMsgNoFrame);
  if (ArrayDesc* a = frame_find_array(frame, name)) return a;
  auto* a = static_cast<ArrayDesc*>(mem_calloc(1, sizeof(ArrayDesc)));
  var_store_name(a->name, name ? name : "");
  a->upper_index = array_option_base() - 1;
  array_reset_paint(a);
  a->next = frame->arrays;
  frame->arrays = a;
  var_scope_changed();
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
  if (!a) rt_raise_error(kCoreMsgArrayNotFound);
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
  var_scope_changed();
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

namespace {
// The array, released first, takes store as its storage of upper index upper; used count,
// width and height 0.
void give_storage(ArrayDesc* array, ArrayStore* store, int32_t upper) {
  array_release(array);
  array->store = store;
  array->upper_index = upper;
  array->used_count = 0;
  array->width = 0;
  array->height = 0;
}
}  // namespace

void array_install_new_storage(ArrayDesc* array, int32_t upper, ElemKind kind) {
  uint64_t slots = upper < 0 ? 1 : static_cast<uint64_t>(upper) + 1;
  give_storage(array, new_storage(slots, kind, kCoreMsgDimOverflow), upper);
}

bool array_adopt_storage(ArrayDesc* array, ElemKind kind, void* block, void* first, int32_t upper) {
  if (!array || !block || !first || kind == ElemKind::kValue) return false;
  const int64_t base = array_option_base();
  const size_t size = elem_kind_bytes(kind);
  auto* start = static_cast<unsigned char*>(block);
  auto* at = static_cast<unsigned char*>(first);
  if (base < 0 || at < start || static_cast<uint64_t>(at - start) < static_cast<uint64_t>(base) * size) return false;
  const int64_t slots = upper < 0 ? 1 : static_cast<int64_t>(upper) + 1;
  ArrayStore* store = nullptr;
  if (g_value_storage_only) {
    // Values, as storage was before packed kinds: the block is converted and given back.
    store = new_storage(static_cast<uint64_t>(slots), ElemKind::kValue, kCoreMsgDimOverflow);
    Value* out = typed_mut<Value>(store);
    for (int64_t i = base; i < slots; ++i) {
      out[i].number = kind == ElemKind::kU8    ? at[i - base]
                      : kind == ElemKind::kU16 ? reinterpret_cast<const uint16_t*>(at)[i - base]
                                               : reinterpret_cast<const double*>(at)[i - base];
    }
    mem_free(block);
  } else {
    store = static_cast<ArrayStore*>(mem_alloc(sizeof(ArrayStore)));
    store->holders = 1;
    store->kind = kind;
    store->capacity = slots;
    store->bits = nullptr;
    store->bits_slots = 0;
    store->bits_tag = 0;
    store->block = block;
    store->slots = at - static_cast<size_t>(base) * size;
    std::memset(store->slots, 0, static_cast<size_t>(base) * size);
  }
  give_storage(array, store, upper);
  return true;
}

bool array_replace_block(ArrayDesc* array, ElemKind kind, void* block) {
  if (!array || !array->store || !block || kind == ElemKind::kValue) return false;
  ArrayStore* store = array->store;
  if (kind < store->kind) return false;
  drop_bits(store);
  mem_free(store->block);
  store->block = block;
  store->slots = static_cast<unsigned char*>(block);
  store->kind = kind;
  return true;
}

ArrayDesc* cmd_dim(const char* name, double x) {
  var_check_array_name(name);
  VarFrame* frame = frame_find_array_owner(name);
  int32_t base = array_option_base();
  if (!std::isfinite(x) || x < static_cast<double>(base) - 1.0 || !is_whole(x)) {
    rt_raise_error(kCoreMsgDimSize);
  }
  if (x > static_cast<double>(kMaxDimUpperIndex)) rt_raise_error(kCoreMsgDimRange);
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
  ElemKind kind = ElemKind::kU8;
  while (rt_vals_next_number(p, &start, &end, &v)) {
    if (count + 1 >= limit) {
      rt_raise_error(kCoreMsgValsTooMany);
    }
    ++count;
    kind = elem_kind_max(kind, elem_kind_for_number(v));
    p = end;
  }
  int64_t slots = count + base;
  if (slots <= 0) slots = 1;
  if (static_cast<uint64_t>(slots) > kMaxArraySlots) {
    rt_raise_error(kCoreMsgValsOverflow);
  }
  ArrayDesc* a = array_get_or_create(frame_find_array_owner(name), name);
  ArrayStore* store = new_storage(
      static_cast<uint64_t>(slots), kind, kCoreMsgValsOverflow);
  p = text;
  with_kind(store->kind, [&](auto tag) {
    using T = typename decltype(tag)::type;
    T* out = typed_mut<T>(store);
    for (int64_t k = 0; k < count && rt_vals_next_number(p, &start, &end, &v); ++k) {
      int64_t slot = base + k;
      if (slot >= 0 && slot < slots) slot_init_number(out[slot], v);
      p = end;
    }
  });
  array_release(a);
  a->store = store;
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
  if (!array || !array->store || array->store->holders <= 1) return false;
  for (VarFrame* f = frame_current(); f; f = f->outer) {
    for (ArrayDesc* a = f->arrays; a; a = a->next) {
      if (a->store == array->store && a->by_reference) return true;
    }
  }
  return false;
}

void array_copy_elements(ArrayDesc* array) {
  if (!array || !array->store || array->store->holders <= 1) return;
  int64_t slots = static_cast<int64_t>(array->upper_index) + 1;
  if (slots < 1) slots = 1;
  ArrayStore* old = array->store;
  ArrayStore* store = new_storage(static_cast<uint64_t>(slots), old->kind, kCoreMsgArrayCopyOutOfMemory);
  int64_t have = addressable_slots(array);
  if (have > slots) have = slots;
  with_kind(old->kind, [&](auto in_tag) {
    using I = typename decltype(in_tag)::type;
    const I* in = typed<I>(old);
    with_kind(store->kind, [&](auto out_tag) {
      using O = typename decltype(out_tag)::type;
      O* out = typed_mut<O>(store);
      if constexpr (std::is_same_v<O, I> && !std::is_same_v<O, Value>) {
        if (have > 0) std::memcpy(out, in, static_cast<size_t>(have) * sizeof(O));
      } else {
        for (int64_t i = 0; i < have; ++i) copy_slot(out[i], in[i]);
      }
    });
  });
  old->holders -= 1;
  array->store = store;
  array->by_reference = 0;
}

void array_make_unique(ArrayDesc* array) {
  if (!array || array->by_reference) return;
  if (!array->store || array->store->holders <= 1) return;
  if (array_has_alias(array)) return;
  array_copy_elements(array);
}

void array_share_storage(ArrayDesc* target, const ArrayDesc* source) {
  if (!target || !source || target == source) return;
  if (target->store == source->store) {
    // Already on it: only the counts follow the source.
    target->upper_index = source->upper_index;
    target->used_count = source->used_count;
    target->by_reference = 0;
    return;
  }
  drop_storage(target);
  share_storage(target, source);
}

void array_move_storage(ArrayDesc* target, ArrayDesc* from) {
  if (!target || !from || target == from) return;
  drop_storage(target);
  target->store = from->store;
  target->upper_index = from->upper_index;
  target->used_count = from->used_count;
  from->store = nullptr;
  from->upper_index = array_option_base() - 1;
  from->used_count = 0;
}

void array_swap_storage(ArrayDesc* a, ArrayDesc* b) {
  if (!a || !b || a == b) return;
  std::swap(a->store, b->store);
  std::swap(a->upper_index, b->upper_index);
  std::swap(a->used_count, b->used_count);
}

namespace {

// Grows or shrinks private storage to exactly cap slots, zeroing added ones. The caller
// has cleared every text at or above cap.
void reallocate_slots(ArrayDesc* a, int64_t cap, const char* overflow_message) {
  const size_t size = elem_kind_bytes(a->store ? a->store->kind : ElemKind::kU8);
  const uint64_t lead = a->store ? static_cast<uint64_t>(a->store->slots - static_cast<unsigned char*>(a->store->block)) : 0;
  uint64_t bytes = 0;
  if (cap <= 0 || mem_mul_overflows(static_cast<uint64_t>(cap), size, &bytes) ||
      mem_add_overflows(bytes, lead, &bytes)) {
    if (overflow_message) rt_raise_error(overflow_message);
    rt_fatal_memory_error(3, UINT64_MAX);
  }
  if (!a->store) {
    a->store = new_storage(static_cast<uint64_t>(cap), ElemKind::kU8,
                           overflow_message ? overflow_message : kCoreMsgDimOverflow);
    return;
  }
  drop_bits(a->store);
  int64_t old = a->store->capacity;
  auto* block = static_cast<unsigned char*>(mem_realloc(a->store->block, static_cast<size_t>(bytes)));
  if (!block) {
    if (overflow_message) rt_raise_error(overflow_message);
    rt_fatal_memory_error(3, bytes);
  }
  a->store->block = block;
  a->store->slots = block + lead;
  if (cap > old) std::memset(a->store->slots + old * size, 0, static_cast<size_t>(cap - old) * size);
  a->store->capacity = cap;
}

}  // namespace

void array_resize_storage(ArrayDesc* a, int32_t upper) {
  if (!a) return;
  array_copy_elements(a);
  int32_t base = array_option_base();
  if (static_cast<int64_t>(upper) < static_cast<int64_t>(base) - 1) upper = base - 1;
  if (upper == a->upper_index && (a->store || upper < 0)) return;
  int64_t slots = static_cast<int64_t>(upper) + 1;
  int64_t have = addressable_slots(a);
  // Elements above the new upper index are cleared (texts freed) before anything moves.
  if (a->store) {
    with_kind(a->store->kind, [&](auto tag) {
      using T = typename decltype(tag)::type;
      T* v = typed_mut<T>(a->store);
      for (int64_t i = slots < 0 ? 0 : slots; i < have; ++i) {
        if constexpr (std::is_same_v<T, Value>) {
          elem_clear(&v[i]);
        } else {
          v[i] = 0;
        }
      }
    });
  }
  if (slots <= 0) {
    if (a->store) {
      mem_free(a->store->block);
      mem_free(a->store);
      a->store = nullptr;
    }
    a->upper_index = upper;
    return;
  }
  if (!a->store || slots > a->store->capacity) {
    // Geometric growth underneath keeps repeated appends linear.
    int64_t grown = a->store ? a->store->capacity * 2 : slots;
    int64_t cap = slots > grown ? slots : grown;
    if (static_cast<uint64_t>(cap) > kMaxArraySlots) cap = slots;
    reallocate_slots(a, cap, nullptr);
  } else if (slots < a->store->capacity / 4) {
    // Give back most of a block that shrank a lot.
    reallocate_slots(a, slots, nullptr);
  }
  // Slots between the old and the new upper index must read as the number 0.
  with_kind(a->store->kind, [&](auto tag) {
    using T = typename decltype(tag)::type;
    T* v = typed_mut<T>(a->store);
    for (int64_t i = have; i < slots; ++i) {
      if constexpr (std::is_same_v<T, Value>) {
        v[i].type = kValueNumber;
        v[i].number = 0;
      } else {
        v[i] = 0;
      }
    }
  });
  a->upper_index = upper;
}

void array_reserve_slots(ArrayDesc* a, int64_t slots, const char* overflow_message) {
  if (!a) return;
  if (a->store && slots <= a->store->capacity) return;
  if (slots <= 0) rt_raise_error(overflow_message);
  reallocate_slots(a, slots, overflow_message);
}

// --- Slots ---------------------------------------------------------------------------------

int64_t array_slot_count(const ArrayDesc* array) { return array ? addressable_slots(array) : 0; }
bool array_has_storage(const ArrayDesc* array) { return array && array->store; }
int32_t array_storage_holders(const ArrayDesc* array) {
  return array && array->store ? array->store->holders : 0;
}
int64_t array_storage_capacity(const ArrayDesc* array) {
  return array && array->store ? array->store->capacity : 0;
}

ElemKind array_elem_kind(const ArrayDesc* array) {
  return array && array->store ? array->store->kind : ElemKind::kU8;
}

void array_ensure_kind(ArrayDesc* array, ElemKind need) {
  if (array && array->store && need > array->store->kind) widen_store(array->store, need);
}

Value array_slot_peek(const ArrayDesc* array, int64_t slot) {
  Value out;
  out.type = kValueNumber;
  if (!array || !in_storage(array, slot)) {
    out.number = rt_null_value();
    return out;
  }
  const ArrayStore* s = array->store;
  switch (s->kind) {
    case ElemKind::kU8:
      out.number = typed<uint8_t>(s)[slot];
      return out;
    case ElemKind::kU16:
      out.number = typed<uint16_t>(s)[slot];
      return out;
    case ElemKind::kF64:
      out.number = typed<double>(s)[slot];
      return out;
    case ElemKind::kValue:
      break;
  }
  return typed<Value>(s)[slot];
}

double array_slot_number(const ArrayDesc* array, int64_t slot) {
  if (!array || !in_storage(array, slot)) return rt_null_value();
  return with_kind(array->store->kind, [&](auto tag) {
    using T = typename decltype(tag)::type;
    return slot_number(typed<T>(array->store)[slot]);
  });
}

const char* array_slot_text(const ArrayDesc* array, int64_t slot) {
  if (!array || !in_storage(array, slot) || array->store->kind != ElemKind::kValue) return nullptr;
  const Value& v = typed<Value>(array->store)[slot];
  return v.type == kValueText ? v.text : nullptr;
}

bool array_slot_is_text(const ArrayDesc* array, int64_t slot) {
  if (!array || !in_storage(array, slot) || array->store->kind != ElemKind::kValue) return false;
  return typed<Value>(array->store)[slot].type == kValueText;
}

void array_slot_set_number(ArrayDesc* array, int64_t slot, double number) {
  if (array && in_storage(array, slot)) store_number(array, slot, number);
}

void array_slot_set_text(ArrayDesc* array, int64_t slot, const char* text) {
  if (array && in_storage(array, slot)) elem_set_string(value_slot(array, slot), text);
}

void array_slot_set_value(ArrayDesc* array, int64_t slot, const Value* value) {
  if (!array || !in_storage(array, slot)) return;
  if (!value) {
    store_number(array, slot, 0);
  } else if (value->type == kValueNumber) {
    store_number(array, slot, value->number);
  } else {
    elem_copy(value_slot(array, slot), value);
  }
}

void array_slot_adopt_text(ArrayDesc* array, int64_t slot, char* text) {
  if (!array || !in_storage(array, slot)) {
    mem_free(text);
    return;
  }
  Value* v = value_slot(array, slot);
  elem_clear(v);
  v->type = kValueText;
  v->text = text;
}

char* array_slot_take_text(ArrayDesc* array, int64_t slot) {
  if (!array || !in_storage(array, slot) || array->store->kind != ElemKind::kValue) return nullptr;
  Value* v = &typed_mut<Value>(array->store)[slot];
  if (v->type != kValueText) return nullptr;
  char* text = v->text;
  v->type = kValueNumber;
  v->text = nullptr;
  return text;
}

void array_slot_adopt_value(ArrayDesc* array, int64_t slot, Value* value) {
  if (!value) return;
  if (array && in_storage(array, slot)) {
    if (value->type == kValueNumber) {
      store_number(array, slot, value->number);
    } else {
      Value* v = value_slot(array, slot);
      elem_clear(v);
      *v = *value;
    }
  } else {
    elem_clear(value);
  }
  value->type = kValueNumber;
  value->number = 0;
}

void array_slot_swap(ArrayDesc* array, int64_t a, int64_t b) {
  if (!array || !in_storage(array, a) || !in_storage(array, b)) return;
  with_kind(array->store->kind, [&](auto tag) {
    using T = typename decltype(tag)::type;
    T* v = typed_mut<T>(array->store);
    if constexpr (std::is_same_v<T, Value>) {
      elem_swap(&v[a], &v[b]);
    } else {
      std::swap(v[a], v[b]);
    }
  });
}

namespace {

// Sets count slots from to of one storage to the number 0.
void zero_slots(ArrayStore* s, int64_t to, int64_t count) {
  if (count <= 0) return;
  with_kind(s->kind, [&](auto tag) {
    using T = typename decltype(tag)::type;
    T* v = typed_mut<T>(s);
    for (int64_t i = to; i < to + count; ++i) {
      if constexpr (std::is_same_v<T, Value>) {
        elem_clear(&v[i]);
      } else {
        v[i] = 0;
      }
    }
  });
}

}  // namespace

void array_slots_copy(ArrayDesc* target, int64_t to, const ArrayDesc* source, int64_t from,
                      int64_t count) {
  if (!target || !source || count <= 0) return;
  // Offsets [lo, hi) have a target slot; within them [in_lo, in_hi) have a source slot too,
  // the others read a missing element. Whole pictures are copied through here, so the
  // bounds are worked out once and the common run is a plain loop.
  const int64_t target_slots = addressable_slots(target);
  const int64_t source_slots = addressable_slots(source);
  const int64_t lo = to < 0 ? -to : 0;
  const int64_t hi = target_slots - to < count ? target_slots - to : count;
  if (lo >= hi) return;
  int64_t in_lo = from < 0 ? -from : 0;
  if (in_lo < lo) in_lo = lo;
  if (in_lo > hi) in_lo = hi;
  int64_t in_hi = source_slots - from < hi ? source_slots - from : hi;
  if (in_hi < in_lo) in_hi = in_lo;
  ArrayStore* out_store = target->store;
  if (out_store == source->store) {
    // One storage, one kind: a move of the elements that copies texts.
    with_kind(out_store->kind, [&](auto tag) {
      using T = typename decltype(tag)::type;
      T* out = typed_mut<T>(out_store);
      const T* in = out;
      if (to > from) {
        for (int64_t i = hi - 1; i >= in_hi; --i) copy_slot(out[to + i], T{});
        for (int64_t i = in_hi - 1; i >= in_lo; --i) copy_slot(out[to + i], in[from + i]);
        for (int64_t i = in_lo - 1; i >= lo; --i) copy_slot(out[to + i], T{});
      } else {
        for (int64_t i = lo; i < in_lo; ++i) copy_slot(out[to + i], T{});
        for (int64_t i = in_lo; i < in_hi; ++i) copy_slot(out[to + i], in[from + i]);
        for (int64_t i = in_hi; i < hi; ++i) copy_slot(out[to + i], T{});
      }
    });
    return;
  }
  // The target widens once to the kind the copied elements need.
  ElemKind need = ElemKind::kU8;
  if (in_lo < in_hi) {
    with_kind(source->store->kind, [&](auto tag) {
      using T = typename decltype(tag)::type;
      if constexpr (std::is_same_v<T, uint8_t>) return;
      const T* in = typed<T>(source->store);
      for (int64_t i = in_lo; i < in_hi && need != ElemKind::kValue; ++i) {
        need = elem_kind_max(need, kind_of_slot(in[from + i]));
      }
    });
  }
  if (need > out_store->kind) widen_store(out_store, need);
  zero_slots(out_store, to + lo, in_lo - lo);
  zero_slots(out_store, to + in_hi, hi - in_hi);
  if (in_lo >= in_hi) return;
  with_kind(out_store->kind, [&](auto out_tag) {
    using O = typename decltype(out_tag)::type;
    O* out = typed_mut<O>(out_store);
    with_kind(source->store->kind, [&](auto in_tag) {
      using I = typename decltype(in_tag)::type;
      const I* in = typed<I>(source->store);
      if constexpr (std::is_same_v<O, I> && !std::is_same_v<O, Value>) {
        std::memcpy(out + to + in_lo, in + from + in_lo, static_cast<size_t>(in_hi - in_lo) * sizeof(O));
      } else if constexpr (std::is_same_v<I, Value> && !std::is_same_v<O, Value>) {
        // Value slots holding numbers that all fit the target's kind.
        for (int64_t i = in_lo; i < in_hi; ++i) out[to + i] = static_cast<O>(in[from + i].number);
      } else if constexpr (std::is_same_v<O, Value> || kElemKindOf<I> <= kElemKindOf<O>) {
        for (int64_t i = in_lo; i < in_hi; ++i) copy_slot(out[to + i], in[from + i]);
      } else {
        // A wider source whose copied elements all fit the target's kind.
        for (int64_t i = in_lo; i < in_hi; ++i) out[to + i] = static_cast<O>(in[from + i]);
      }
    });
  });
}

void array_slots_move(ArrayDesc* array, int64_t to, int64_t from, int64_t count) {
  if (!array || count <= 0 || to == from) return;
  int64_t slots = addressable_slots(array);
  if (to < 0 || from < 0 || to + count > slots || from + count > slots) return;
  with_kind(array->store->kind, [&](auto tag) {
    using T = typename decltype(tag)::type;
    T* v = typed_mut<T>(array->store);
    if constexpr (std::is_same_v<T, Value>) {
      // Texts about to be overwritten and not part of the moved range are freed first.
      for (int64_t i = to; i < to + count; ++i) {
        if (i < from || i >= from + count) elem_clear(&v[i]);
      }
    }
    std::memmove(static_cast<void*>(v + to), v + from, static_cast<size_t>(count) * sizeof(T));
    for (int64_t i = from; i < from + count; ++i) {
      if (i < to || i >= to + count) {
        if constexpr (std::is_same_v<T, Value>) {
          v[i].type = kValueNumber;
          v[i].number = 0;
        } else {
          v[i] = 0;
        }
      }
    }
  });
}

PLAT_WIDE_LOOPS ElemKind elem_kind_for_numbers(const double* numbers, int64_t count) {
  // Four numbers a lane each: all ones where the number is an integer 0..65535 (not -0.0;
  // a NaN fails the range), and where it is one up to 255. A block that holds a number no
  // 16-bit integer holds ends the look.
  constexpr int64_t kBlock = 64;
  const V4d zero{}, top16 = {65535, 65535, 65535, 65535}, top8 = {255, 255, 255, 255};
  const V4l negative_zero = {INT64_MIN, INT64_MIN, INT64_MIN, INT64_MIN};
  V4l all8 = ~V4l{}, all16 = ~V4l{};
  int64_t i = 0;
  for (; i + 4 <= count;) {
    const int64_t end = std::min(count, i + kBlock) & ~int64_t{3};
    for (; i < end; i += 4) {
      const V4d x = four(numbers + i);
      V4d magnitude;
      V4l whole;
      four_whole_magnitudes(x, &magnitude, &whole);
      const V4l fits = (x >= zero) & (x <= top16) & whole &
                       (reinterpret_cast<V4l>(x) != negative_zero);
      all16 &= fits;
      all8 &= fits & (x <= top8);
    }
    if ((all16[0] & all16[1] & all16[2] & all16[3]) == 0) return ElemKind::kF64;
  }
  ElemKind need = (all8[0] & all8[1] & all8[2] & all8[3]) != 0 ? ElemKind::kU8 : ElemKind::kU16;
  for (; i < count && need != ElemKind::kF64; ++i) {
    need = elem_kind_max(need, elem_kind_for_number(numbers[i]));
  }
  return need;
}

void array_read_numbers(const ArrayDesc* array, int64_t first, int64_t count, double* out) {
  if (count <= 0) return;
  if (!array || first < 0 || first + count > addressable_slots(array)) {
    for (int64_t i = 0; i < count; ++i) out[i] = array_slot_number(array, first + i);
    return;
  }
  with_kind(array->store->kind, [&](auto tag) {
    using T = typename decltype(tag)::type;
    const T* v = typed<T>(array->store) + first;
    for (int64_t i = 0; i < count; ++i) out[i] = slot_number(v[i]);
  });
}

void array_write_numbers(ArrayDesc* array, int64_t first, int64_t count, const double* numbers) {
  if (!array || count <= 0) return;
  int64_t slots = addressable_slots(array);
  if (first < 0 || first + count > slots) return;
  // Storage of doubles or general values holds any number: only narrower storage is
  // looked at for the kind the numbers need.
  if (array->store->kind < ElemKind::kF64) {
    const ElemKind need = elem_kind_for_numbers(numbers, count);
    if (need > array->store->kind) widen_store(array->store, need);
  }
  with_kind(array->store->kind, [&](auto tag) {
    using T = typename decltype(tag)::type;
    T* v = typed_mut<T>(array->store) + first;
    for (int64_t i = 0; i < count; ++i) slot_set_number(v[i], numbers[i]);
  });
}

uint64_t* array_take_slot_bits(ArrayDesc* array, uint32_t* tag) {
  *tag = 0;
  if (!array || !array->store || !array->store->bits) return nullptr;
  ArrayStore* s = array->store;
  if (s->bits_slots != array_slot_count(array)) {
    drop_bits(s);
    return nullptr;
  }
  *tag = s->bits_tag;
  uint64_t* bits = s->bits;
  s->bits = nullptr;
  s->bits_slots = 0;
  s->bits_tag = 0;
  return bits;
}

void array_keep_slot_bits(ArrayDesc* array, uint64_t* bits, uint32_t tag) {
  if (!array || !array->store) {
    mem_free(bits);
    return;
  }
  drop_bits(array->store);
  array->store->bits = bits;
  array->store->bits_slots = bits ? array_slot_count(array) : 0;
  array->store->bits_tag = bits ? tag : 0;
}

void array_drop_slot_bits(ArrayDesc* array) {
  if (array) drop_bits(array->store);
}

ArraySlots array_slots_view(const ArrayDesc* array) {
  if (!array || !array->store) return ArraySlots{ElemKind::kU8, nullptr, 0};
  return ArraySlots{array->store->kind, array->store->slots, addressable_slots(array)};
}

// --- Element access --------------------------------------------------------------------

int32_t array_resolve_index_of(const ArrayDesc* a, double index) {
  // NaN and the infinities fail the range test; inside it the int64 round trip tells a
  // whole number.
  if (!(index >= static_cast<double>(kMinArrayIndex) && index <= static_cast<double>(kMaxArrayIndex))) {
    out_of_bounds();
  }
  const int64_t i = static_cast<int64_t>(index);
  if (static_cast<double>(i) != index) out_of_bounds();
  const int64_t base = array_option_base();
  const int64_t n = static_cast<int64_t>(a->upper_index) - base + 1;
  if (n <= 0) out_of_bounds();
  int64_t slot = i < base ? base + n + i : i;
  if (slot < base || slot > kMaxArrayIndex || slot >= base + n) out_of_bounds();
  // The storage itself bounds every access, whatever the counts claim.
  if (slot < 0 || slot >= addressable_slots(a)) out_of_bounds();
  return static_cast<int32_t>(slot);
}

int32_t array_resolve_index(const char* name, double index) {
  return array_resolve_index_of(array_find_or_error(name), index);
}

Value array_peek_at(const char* name, double index) {
  ArrayDesc* a = array_find_or_error(name);
  return array_slot_peek(a, array_resolve_index_of(a, index));
}

double array_get_number_at(const char* name, double index) {
  ArrayDesc* a = array_find_or_error(name);
  return array_slot_number(a, array_resolve_index_of(a, index));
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
  store_number(a, slot, number);
}

void array_set_string_at(const char* name, double index, const char* text) {
  if (!text) rt_raise_error(kCoreMsgArrayTextRequired);
  int32_t slot = 0;
  ArrayDesc* a = prepare_write(name, index, &slot);
  elem_set_string(value_slot(a, slot), text);
}

namespace {
// Widens the array to need, then calls store(slot, k) with the typed slot for every index
// k from OPTION BASE to the upper index.
template <class Store>
void fill_each(const char* name, ElemKind need, Store store) {
  var_check_array_name(name);
  ArrayDesc* a = array_find_or_error(name);
  array_make_unique(a);
  int64_t base = array_option_base();
  int64_t slots = addressable_slots(a);
  int64_t n = array_element_count(a);
  if (a->store) {
    if (need > a->store->kind) widen_store(a->store, need);
    with_kind(a->store->kind, [&](auto tag) {
      using T = typename decltype(tag)::type;
      T* v = typed_mut<T>(a->store);
      for (int64_t k = base; k < base + n && k < slots; ++k) {
        if (k >= 0) store(v[k], k - base);
      }
    });
  }
  a->used_count = static_cast<int32_t>(n);
}
}  // namespace

void array_fill_number(const char* name, double number) {
  fill_each(name, elem_kind_for_number(number), [&](auto& v, int64_t) { put_number(v, number); });
}

void array_fill_text(const char* name, const char* text) {
  const char* t = text ? text : "";
  fill_each(name, ElemKind::kValue, [&](auto& v, int64_t) {
    if constexpr (std::is_same_v<std::remove_reference_t<decltype(v)>, Value>) elem_set_string(&v, t);
  });
}

void array_fill_list(const char* name, int32_t n, const int32_t* text_flags,
                     const double* numbers, const char* const* texts) {
  if (n < 1) rt_raise_error(kCoreMsgFillNoValue);
  ElemKind need = ElemKind::kU8;
  for (int32_t i = 0; i < n; ++i) {
    need = elem_kind_max(need, text_flags && text_flags[i] ? ElemKind::kValue
                                                           : elem_kind_for_number(numbers ? numbers[i] : 0.0));
  }
  fill_each(name, need, [&](auto& v, int64_t k) {
    int64_t item = k % n;
    if constexpr (std::is_same_v<std::remove_reference_t<decltype(v)>, Value>) {
      if (text_flags && text_flags[item]) {
        const char* t = texts ? texts[item] : nullptr;
        elem_set_string(&v, t ? t : "");
        return;
      }
    }
    put_number(v, numbers ? numbers[item] : 0.0);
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
    rt_raise_error(kCoreMsgReturnNoTarget);
  }
  if (!callee) {
    rt_raise_error(kCoreMsgReturnNoSource);
  }
  ArrayDesc* src = frame_chain_find_array(callee, source);
  if (!src) rt_raise_error(kCoreMsgReturnedArrayMissing);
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
    rt_raise_error(kCoreMsgParamNoTarget);
  }
  if (!caller) {
    rt_raise_error(kCoreMsgParamNoSource);
  }
  ArrayDesc* src = frame_chain_find_array(caller, source);
  if (!src) rt_raise_error(kCoreMsgParamArrayMissing);
  ArrayDesc* dst = array_get_or_create(callee, parameter);
  if (dst == src) return;
  array_make_unique(src);
  array_release(dst);
  share_storage(dst, src);
  array_copy_metadata(dst, src);
  dst->by_reference = 1;
}
