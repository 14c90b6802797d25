// IMAGE crop: a rectangle cut out in one of five rectangle modes, or the alpha channel
// faded outside a circle or an ellipse (with an optional feathered edge) at full size.
#pragma once

#include <cstdint>

enum CropMode : int32_t {
  kCropRect = 0,
  kCropPercent = 1,
  kCropSize = 2,
  kCropCenter = 3,
  kCropAspect = 4,
  kCropCircle = 5,
  kCropEllipse = 6,
};

// Mode code of a word; -1 for an empty, absent or unknown word.
int32_t parse_crop_mode(const char* word);

// Integer pixel rectangle [x1, x2) x [y1, y2) inside the image.
struct CropRect {
  int32_t x1;
  int32_t y1;
  int32_t x2;
  int32_t y2;
};

// Rectangle of a rectangle mode (RECT .. ASPECT) on a w x h image, clipped to the image.
// False (silent end) for a wrong count, a NULL needed number, a non-positive size or ratio,
// or an empty rectangle; an infinite computed edge is the fatal "non-finite parameter".
bool crop_compute_rect(int32_t mode, int32_t count, double a, double b, double c, double d,
                       int32_t w, int32_t h, CropRect* out);

// The alpha mask of CIRCLE and ELLIPSE, evaluated at pixel centres.
struct CropMask {
  bool ellipse;
  double cx;
  double cy;
  double radius;   // CIRCLE
  double rx;       // ELLIPSE
  double ry;
  double feather;  // pixels; 0 for a hard edge
};

// Mask parameters of CIRCLE or ELLIPSE; false (silent end) for a wrong count, a NULL needed
// number or a non-positive radius.
bool crop_mask_setup(int32_t mode, int32_t count, double a, double b, double c, double d,
                     double e, int32_t w, int32_t h, CropMask* out);
// Mask value 0..1 of pixel (x, y).
double crop_mask_at(const CropMask& mask, int32_t x, int32_t y);

// IMAGE crop. count is the number of numeric arguments given; a..e are those arguments,
// NULL where not given. The in-place flag is not read.
void cmd_image_crop(const char* destination, const char* source, int32_t in_place,
                    const char* mode, int32_t count, double a, double b, double c, double d,
                    double e);
