// The bit-stream cursor of every array, used by BITWRITE and BITREAD; all zero when the
// array is created, re-dimensioned or reset.
#pragma once

#include <cstdint>

struct BitCursor {
  uint64_t writeBuffer;   // bits written but not yet emitted as a byte
  int32_t pendingCount;   // valid bits in the write buffer (0..7 between calls)
  int32_t writeOrder;     // 0 LSB, 1 MSB
  int64_t readPosition;   // next bit to read, from bit 0 of the element at OPTION BASE
  int32_t readStarted;    // 1 once BITREAD has run
  int32_t readOrder;      // 0 LSB, 1 MSB
};
