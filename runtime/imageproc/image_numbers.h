// Number checks shared by every IMAGE and FILTER operation: finite parameters, pixel
// coordinates in int32, the image size limit, and checked conversion of user numbers.
#pragma once

#include <cstdint>

// Fatal texts of the image operations, one place each.
inline constexpr const char* kImageMsgInvalidMeta =
    "IMAGE failed: invalid image metadata / 【IMAGE】画像メタ情報が不正です。";
inline constexpr const char* kImageMsgMissingMeta =
    "IMAGE failed: missing SCREEN metadata / "
    "【IMAGE】SCREEN または LOADIMAGE で初期化された画像配列が必要です。";
inline constexpr const char* kImageMsgBufferTooSmall =
    "IMAGE failed: pixel buffer too small / 【IMAGE】画像配列のピクセル数が不足しています。";
inline constexpr const char* kImageMsgSizeRange =
    "IMAGE failed: image size out of range / 【IMAGE】画像サイズが処理可能な範囲を超えています。";
inline constexpr const char* kImageMsgBufferRange =
    "IMAGE failed: image buffer size out of range / "
    "【IMAGE】画像バッファサイズが処理可能な範囲を超えています。";
inline constexpr const char* kImageMsgNonFinite =
    "IMAGE failed: non-finite parameter / 【IMAGE】有限の数値を指定してください。";
inline constexpr const char* kImageMsgCoordinate =
    "IMAGE failed: coordinate out of range / 【IMAGE】座標が処理可能な範囲を超えています。";
inline constexpr const char* kImageMsgOutOfMemory =
    "IMAGE failed: out of memory / 【IMAGE】メモリ不足です。";
inline constexpr const char* kFilterMsgNotPixelArray =
    "FILTER error: ピクセル配列ではない配列が指定されました。SCREEN等でピクセル配列に変換してください。";
inline constexpr const char* kSaveImageMsgMissingMeta =
    "SAVEIMAGE failed: missing SCREEN metadata / 【画像保存】SCREEN で初期化された配列ではありません。";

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
// True for a null or empty word (the "not given" of optional mode words).
bool image_word_is_empty(const char* word);
