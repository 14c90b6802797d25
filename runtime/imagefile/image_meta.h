// The image block of every array: resolution, sample range and what the decoder reported
// about the file (format, alpha, animation). LOADIMAGE writes all of it; SCREEN and the
// image operations write the first five fields. The array code's resets and copies of it
// are done by the image files' module record (imagefile_module.cpp).
#pragma once

#include <cstdint>

// PixelMode: the sample range of a pixel array.
enum : int32_t { kPixelUnit = 0, kPixel8 = 1, kPixel16 = 2 };
// ImageFormatCode.
enum : int32_t {
  kImageFormatNone = 0, kImageFormatWebp = 1, kImageFormatHeif = 2,
  kImageFormatAvif = 3, kImageFormatMag = 4,
};

struct ImageMeta {
  int32_t resolutionX;     // pixels per unit (PNG pHYs), else 0
  int32_t resolutionY;
  int32_t resolutionUnit;  // 1 per metre, 0 no unit
  int32_t pixelMode;       // PixelMode
  double valueMax;         // largest sample value of the range
  int32_t format;          // ImageFormatCode
  int32_t hasAlpha;
  int32_t isAnimated;
  int32_t frameCount;
  int32_t loopCount;
  int32_t sourceFrame;
  int32_t hasICCP;
  int32_t hasEXIF;
  int32_t hasXMP;
};
