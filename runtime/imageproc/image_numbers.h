// Number checks shared by every IMAGE and FILTER operation: finite parameters, pixel
// coordinates in int32, the image size limit, and checked conversion of user numbers.
#pragma once

#include <cstdint>

// Channels per pixel in every pixel array and working buffer.
inline constexpr int32_t kImageChannels = 4;

// Fatal "non-finite parameter" for an infinity or NaN. Callers skip NULL arguments
// themselves, so that NULL keeps meaning "not given".
void check_finite_parameter(double value);
// x unchanged; NaN, an infinity or a value outside [-2147483648, 2147483647] is the fatal
// "coordinate out of range".
double check_image_coordinate(double x);
// check_image_coordinate, then truncation toward zero.
int32_t image_coord_trunc(double x);
// Rounds half away from zero (2.5 -> 3, -2.5 -> -3), then image_coord_trunc.
int32_t image_round_to_int(double x);
// Ceiling, then image_coord_trunc.
int32_t image_ceil_to_int(double x);

// Element count w*h*4 of a w x h image. Fatal "image size out of range" unless w >= 1,
// h >= 1 and w <= floor(floor((2147483647 - base) / 4) / h); fatal "image buffer size out of
// range" for a product beyond the 64-bit guards. base is OPTION BASE.
int64_t image_buffer_size_checked_base(int32_t w, int32_t h, int32_t base);
// The same with the current OPTION BASE.
int64_t image_buffer_size_checked(int32_t w, int32_t h);
// True when w x h pixels plus OPTION BASE fit the element index range (no message).
bool image_size_fits(int32_t w, int32_t h, int32_t base);

// How a user number becomes an integer in image_checked_int32/_int64.
enum class ImageRounding { kTrunc, kFloor, kCeil, kHalfAwayFromZero };

// Converts a user number to int32 under the rounding: false (out untouched) for NaN, an
// infinity or a result outside int32. The range test runs on the double before any cast,
// so no out-of-range conversion can happen.
bool image_checked_int32(double value, ImageRounding rounding, int32_t* out);
// The same for sizes and element counts in 64 bits: false outside [lo, hi].
bool image_checked_int64(double value, ImageRounding rounding, int64_t lo, int64_t hi,
                         int64_t* out);

// A user size rounded half away from zero through image_checked_int64, with values beyond
// +-2^53 (infinities included) held at +-2^53, so a huge size stays huge and never wraps.
// The caller treats NaN (NULL) itself first.
int64_t image_size_held(double value);

// The current OPTION BASE as the image operations use it.
int32_t image_option_base();

// Mode-word comparison of the image operations: English words match without regard to ASCII
// case, everything else (the Japanese aliases, "%") byte for byte. A null word never matches.
bool image_word_is(const char* word, const char* candidate);
