// The element storage record behind ArrayDesc::store, and the element read compiled code
// makes inline through an array record it has resolved once. Only runtime/core/arrays*
// looks inside the record; everything else goes through runtime/core/arrays.h.
#pragma once

#include <cstdint>

#include "runtime/core/arrays.h"

struct ArrayStore {
  int32_t holders;         // arrays pointing at this storage
  ElemKind kind;           // how every slot is held
  int64_t capacity;        // slots from slot 0 to the end of the block
  void* block;             // the tracked allocation
  unsigned char* slots;    // slot 0: the block's start, or further in for an adopted block
  // The bitmap a caller keeps beside the slots (array_keep_slot_bits), one bit per slot of
  // bits_slots, with the caller's tag; none after any write.
  uint64_t* bits;
  int64_t bits_slots;
  uint32_t bits_tag;
};

// array_slot_number(array, array_resolve_index_of(array, index)) for an array record that
// stands (a resolved one): a whole index from OPTION BASE up to the upper index inside the
// storage is read in place, with no name lookup and no call; every other index (negative
// ones counting from the end, fractions, NULL, out of range, no storage) takes the full
// index rule with its fatal errors.
inline double array_number_at_of(const ArrayDesc* array, double index) {
  const ArrayStore* s = array->store;
  // NaN fails the first test.
  if (s != nullptr && index >= 0.0 && index <= static_cast<double>(array->upper_index)) {
    const auto i = static_cast<int64_t>(index);
    if (static_cast<double>(i) == index && i < s->capacity && i >= array_option_base()) {
      switch (s->kind) {
        case ElemKind::kU8:
          return reinterpret_cast<const uint8_t*>(s->slots)[i];
        case ElemKind::kU16:
          return reinterpret_cast<const uint16_t*>(s->slots)[i];
        case ElemKind::kF64:
          return reinterpret_cast<const double*>(s->slots)[i];
        case ElemKind::kValue:
          break;
      }
      return slot_number(reinterpret_cast<const Value*>(s->slots)[i]);
    }
  }
  return array_slot_number(array, array_resolve_index_of(array, index));
}
