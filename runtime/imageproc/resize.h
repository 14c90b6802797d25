// IMAGE resize: a target size from one of eight size modes, resampled with one of four
// interpolations into a new pixel array, optionally reporting the sizes into an info hash.
#pragma once

#include <cstdint>

struct ArrayDesc;

// Size modes of the resize.
enum ResizeMode : int32_t {
  kResizePixel = 0,
  kResizePercent = 1,
  kResizeWidth = 2,
  kResizeHeight = 3,
  kResizeLong = 4,
  kResizeShort = 5,
  kResizeFit = 6,
  kResizeCover = 7,
};

// What the info hash is written from; ok is 1 once a positive target size was computed.
struct ResizeInfo {
  int32_t ok;
  int32_t sourceWidth;
  int32_t sourceHeight;
  int32_t outputWidth;
  int32_t outputHeight;
  double scaleX;
  double scaleY;
  const char* mode;           // canonical size-mode word (static text)
  int32_t keepAspect;
  const char* interpolation;  // canonical interpolation word (static text)
  double imageValueMax;
};

// Interpolation code of a word (PIXELART, NEAREST, BILINEAR and an empty word, BICUBIC,
// with their Japanese aliases); -1 for any other word.
int32_t parse_interpolation(const char* word);
// Size-mode code of a word (an empty word is PIXEL); -1 for any other word.
int32_t parse_resize_mode(const char* word);
const char* resize_mode_word(int32_t mode);
const char* interpolation_word(int32_t code);

// Target size of a w x h image. False (silent end) when a needed number is NULL or a side
// rounds below 1; a number that cannot be rounded into int32 is the fatal
// "coordinate out of range".
bool resize_target_size(int32_t mode, int32_t w, int32_t h, double a, double b, int32_t* out_w,
                        int32_t* out_h);

// Resamples the w x h source buffer into the out_w x out_h destination buffer with the
// interpolation code (values are not clamped). Allocates only per-row/column tables.
void resize_buffer(const double* source, int32_t w, int32_t h, double* destination,
                   int32_t out_w, int32_t out_h, int32_t interpolation);

// The same straight from the source array's slots (w*h*4 samples from OPTION BASE), every
// interpolation; false, with nothing written, when the storage holds fewer samples (the
// caller then resamples the working buffer).
bool resize_elements(const ArrayDesc* source, int32_t w, int32_t h, double* destination,
                     int32_t out_w, int32_t out_h, int32_t interpolation);

// The full operation. in_place is accepted and not read. write_image 0 or no destination
// name: no image; write_info 0 or no hash name: no hash. info (optional) receives the record.
void image_resize_ex(const char* destination, const char* info_hash, const char* source,
                     int32_t in_place, const char* size_mode, double a, double b,
                     const char* interpolation, int32_t write_image, int32_t write_info,
                     ResizeInfo* info);
// image_resize_ex with the image and without an info hash.
void cmd_image_resize(const char* destination, const char* source, int32_t in_place,
                      const char* size_mode, double a, double b, const char* interpolation);
// Empties the hash (created where a hash of that name lives, else in the current frame)
// and, when info.ok is 1, writes its ten keys.
void resize_info_to_hash(const char* hash_name, const ResizeInfo& info);
