// The FFT block of every array: zero on ordinary arrays, filled on an FFT spectrum so that
// IFFT and FFT_VIEW can find their way back.
#pragma once

#include <cstdint>

struct FftMeta {
  int32_t paddedWidth;   // smallest power of two >= the input width
  int32_t paddedHeight;
  int32_t inputWidth;
  int32_t inputHeight;
  int32_t isSpectrum;    // 1 on an FFT result
  int32_t planeCount;    // 1 or 3
  int32_t unitRange;     // 1 when every sample read was within 0..1
};
