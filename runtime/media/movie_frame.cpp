// The conversion of a pixel array into an RGBA8 movie frame. Samples are scaled to bytes
// by the image writers' rule (imgfile_scale_to_u8), so a frame shows what SAVEIMAGE saves.
#include "runtime/media/movie_frame.h"

#include <cstdio>
#include <cstring>

#include "runtime/core/arrays.h"
#include "runtime/core/frames.h"
#include "runtime/imagefile/sample_scale.h"
#include "runtime/media/movie_messages.h"
#include "runtime/numeric/arrayops.h"

namespace {

// Turns a named array into a frame in two stages. The first checks the array, its element count
// and the frame size, and every refusal there returns through one helper that fills the reason,
// before the frame is touched. The second paints the frame opaque black, then scales the
// overlapping rows over it through a visitor that works on the array's own slot type.
int32_t fail(char* reason, size_t size, const char* text) {
  if (reason && size > 0) std::snprintf(reason, size, "%s", text);
  return 0;
}

}  // namespace

int32_t movie_pixel_array_to_frame(const char* array_name, unsigned char* frame, int32_t frame_width,
                                   int32_t frame_height, char* reason, size_t reason_size) {
  if (reason && reason_size > 0) reason[0] = 0;
  var_check_array_name(array_name);
  const ArrayDesc* array = array_find(array_name);
  if (!array || array->width <= 0 || array->height <= 0) return fail(reason, reason_size, kMovieMsgNotPixelArray);
  const int64_t w = array->width;
  const int64_t h = array->height;
  const int64_t count = static_cast<int64_t>(arrayop_used_count(array_name));
  const int64_t pixels = w * h;  // both below 2^31: no overflow in 64 bits
  if (pixels <= 0 || count <= 0) return fail(reason, reason_size, kMovieMsgPixelSizeInvalid);
  bool colour;
  // The element count alone decides between colour and grey: a 2x2 array has 4 pixels, so 16 or
  // more elements are colour, 4 to 15 are grey and fewer are refused.
  if (count >= 4 * pixels) {
    colour = true;
  } else if (count >= pixels) {
    colour = false;
  } else {
    return fail(reason, reason_size, kMovieMsgPixelsTooShort);
  }
  if (!frame || frame_width <= 0 || frame_height <= 0) return fail(reason, reason_size, kMovieMsgPixelSizeInvalid);
  int32_t mode = array->image.pixelMode;
  // An unknown pixel mode is treated as mode 1, so the scale below gets only 0, 1 or 2.
  if (mode < 0 || mode > 2) mode = 1;
  const double max = imgfile_value_max(array, mode, mode == 0);

  const int64_t fw = frame_width;
  const int64_t fh = frame_height;
  const size_t frame_bytes = static_cast<size_t>(fw * fh * 4);
  std::memset(frame, 0, frame_bytes);
  for (size_t i = 3; i < frame_bytes; i += 4) frame[i] = 255;

  const int64_t cw = w < fw ? w : fw;
  const int64_t ch = h < fh ? h : fh;
  const int64_t base = array_option_base();
  const int64_t per_pixel = colour ? 4 : 1;
  array_visit_slots(array, [&](auto span) {
    for (int64_t y = 0; y < ch; ++y) {
      unsigned char* row = frame + static_cast<size_t>(y * fw * 4);
      // Rows step by the array's width, not the clipped one: with base 1, w = 3 and colour, row 2
      // starts at 1 + 2 * 3 * 4 = 25.
      const int64_t first = base + y * w * per_pixel;
      if (first < 0 || first + cw * per_pixel > span.count) {
        // A row the storage does not hold in full: element by element, missing ones 0.
        for (int64_t i = 0; i < cw * per_pixel; ++i) {
          const auto* slot = span_slot(span, first + i);
          const unsigned char v = imgfile_scale_to_u8(slot ? slot_number(*slot) : 0.0, max);
          if (colour) {
            row[i] = v;
          } else {
            row[i * 4] = row[i * 4 + 1] = row[i * 4 + 2] = v;
          }
        }
        continue;
      }
      const auto* src = span.slots + first;
      if (colour) {
        // The fourth sample of each pixel replaces the 255 set above, so a colour array brings its
        // own alpha; grey pixels keep 255.
        for (int64_t i = 0; i < cw * 4; ++i) row[i] = imgfile_scale_to_u8(slot_number(src[i]), max);
      } else {
        for (int64_t x = 0; x < cw; ++x) {
          const unsigned char v = imgfile_scale_to_u8(slot_number(src[x]), max);
          row[x * 4] = row[x * 4 + 1] = row[x * 4 + 2] = v;
        }
      }
    }
  });
  return 1;
}
