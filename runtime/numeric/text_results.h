// Where the text conversions keep their results: a function's ring of eight heap buffers
// (each slot grown to the size asked for and kept, so a result stays valid until the same
// ring has handed out eight more slots), and the target arrays of the array-result forms.
#pragma once

#include <cstdint>

#include "runtime/core/arrays.h"
#include "runtime/core/errors.h"
#include "runtime/core/memory.h"

struct HeapRing {
  static constexpr int kCount = 8;
  char* slots[kCount];
  uint64_t sizes[kCount];
  int index;
  // The next slot, at least size bytes, emptied (its first byte NUL).
  char* take(uint64_t size) {
    int i = index;
    index = (index + 1) % kCount;
    if (size == 0) size = 1;
    if (sizes[i] < size) {
      if (size > SIZE_MAX) rt_fatal_memory_error(3, size);
      mem_free(slots[i]);
      slots[i] = nullptr;
      sizes[i] = 0;
      slots[i] = static_cast<char*>(mem_alloc(static_cast<size_t>(size)));
      sizes[i] = size;
    }
    slots[i][0] = '\0';
    return slots[i];
  }
};

// The target becomes an empty array (upper index OPTION BASE - 1, used count 0).
inline ArrayDesc* array_result_empty(const char* name) {
  return cmd_dim(name, static_cast<double>(array_option_base()) - 1.0);
}

// The target re-dimensioned to count elements from OPTION BASE (count >= 1), private, every
// element the number 0, used count count. Elements are then set by slot.
inline ArrayDesc* array_result_sized(const char* name, int32_t count) {
  ArrayDesc* array = cmd_dim(name, static_cast<double>(array_option_base()) + count - 1.0);
  array_make_unique(array);
  for (int64_t i = 0; i < count; ++i) array_slot_set_number(array, array_option_base() + i, 0.0);
  array->used_count = count;
  return array;
}
