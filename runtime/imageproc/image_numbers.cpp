// Number checks of the image operations. Every conversion from a double tests the range on
// the double first: a cast of an out-of-range double is undefined behaviour in C++.
#include "runtime/imageproc/image_numbers.h"

#include <cmath>
#include <cstring>

#include "runtime/core/errors.h"
#include "runtime/core/text.h"
#include "runtime/imageproc/image_messages.h"

namespace {

// Guards of image_buffer_size_checked: products beyond these cannot address elements.
constexpr uint64_t kMaxElementProduct = 0x1FFFFFFFFFFFFFFFull;
constexpr uint64_t kMaxElementsBeforeBase = 0x0FFFFFFFFFFFFFFFull;

double apply_rounding(double value, ImageRounding rounding) {
  switch (rounding) {
    case ImageRounding::kTrunc: return std::trunc(value);
    case ImageRounding::kFloor: return std::floor(value);
    case ImageRounding::kCeil: return std::ceil(value);
    case ImageRounding::kHalfAwayFromZero: return std::round(value);
  }
  return value;
}

}  // namespace

void check_finite_parameter(double value) {
  if (!std::isfinite(value)) rt_raise_error(kImageMsgNonFinite);
}

double check_image_coordinate(double x) {
  if (!std::isfinite(x) || x < INT32_MIN || x > INT32_MAX) {
    rt_raise_error(kImageMsgCoordinate);
  }
  return x;
}

int32_t image_coord_trunc(double x) {
  check_image_coordinate(x);
  return static_cast<int32_t>(std::trunc(x));
}

int32_t image_round_to_int(double x) {
  // std::round rounds half away from zero; NaN and infinities stay and are refused below.
  return image_coord_trunc(std::round(x));
}

int32_t image_ceil_to_int(double x) { return image_coord_trunc(std::ceil(x)); }

bool image_size_fits(int32_t w, int32_t h, int32_t base) {
  if (w < 1 || h < 1) return false;
  const int64_t room = (INT32_MAX - static_cast<int64_t>(base)) / kImageChannels;
  if (room < 1) return false;
  return static_cast<int64_t>(w) <= room / h;
}

int64_t image_buffer_size_checked_base(int32_t w, int32_t h, int32_t base) {
  if (!image_size_fits(w, h, base)) rt_raise_error(kImageMsgSizeRange);
  const uint64_t product = static_cast<uint64_t>(w) * static_cast<uint64_t>(h) * kImageChannels;
  // Unreachable after the int32 limit above, kept as the documented last guard.
  const uint64_t base_room =
      kMaxElementsBeforeBase - static_cast<uint64_t>(base < 0 ? 0 : static_cast<int64_t>(base));
  if (product > kMaxElementProduct || product > base_room) rt_raise_error(kImageMsgBufferRange);
  return static_cast<int64_t>(product);
}

int64_t image_buffer_size_checked(int32_t w, int32_t h) {
  return image_buffer_size_checked_base(w, h, image_option_base());
}

bool image_checked_int32(double value, ImageRounding rounding, int32_t* out) {
  int64_t wide = 0;
  if (!image_checked_int64(value, rounding, INT32_MIN, INT32_MAX, &wide)) return false;
  if (out != nullptr) *out = static_cast<int32_t>(wide);
  return true;
}

bool image_checked_int64(double value, ImageRounding rounding, int64_t lo, int64_t hi,
                         int64_t* out) {
  if (!std::isfinite(value)) return false;
  const double rounded = apply_rounding(value, rounding);
  // Bounds as doubles: lo and hi within +-2^53 convert exactly; beyond that the comparison
  // against 2^63 still keeps the cast defined.
  if (rounded < static_cast<double>(lo) || rounded > static_cast<double>(hi)) return false;
  if (rounded >= 9223372036854775808.0 || rounded < -9223372036854775808.0) return false;
  const int64_t result = static_cast<int64_t>(rounded);
  if (result < lo || result > hi) return false;
  if (out != nullptr) *out = result;
  return true;
}

int64_t image_size_held(double value) {
  constexpr int64_t kHold = int64_t{1} << 53;
  int64_t out = 0;
  if (image_checked_int64(value, ImageRounding::kHalfAwayFromZero, -kHold, kHold, &out)) {
    return out;
  }
  return value > 0 ? kHold : -kHold;
}

bool image_word_is(const char* word, const char* candidate) {
  if (word == nullptr || candidate == nullptr) return false;
  // A candidate with any byte beyond ASCII is a Japanese word (or holds one, as "ANSI256色"
  // does): it matches exactly, its ASCII part included.
  for (const char* p = candidate; *p != '\0'; ++p)
    if (static_cast<unsigned char>(*p) >= 0x80) return std::strcmp(word, candidate) == 0;
  return text_ascii_equal_nocase(word, candidate);
}

