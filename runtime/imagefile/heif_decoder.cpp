// HEIF/HEIC decoding through libheif: the primary image as interleaved 8-bit RGBA,
// converted into the pixel mode's range. libheif allocates its own buffers (not counted
// by the tracked allocator); the sample buffer handed back is tracked.
#include <cstring>

#include "runtime/core/memory.h"
#include "runtime/imagefile/loadimage.h"

#if defined(ORV_HAVE_LIBHEIF)
#include <libheif/heif.h>
#endif

namespace {
constexpr uint64_t kMaxHeifBytes = 4294967295ull;
}

int32_t decode_with_wic(const unsigned char* bytes, size_t length, int32_t pixel_mode,
                        int32_t* width, int32_t* height, double** samples, int32_t* has_alpha,
                        int32_t* frame_count, int32_t* source_frame) {
  if (!bytes || !width || !height || !samples || !has_alpha || !frame_count || !source_frame) return 0;
  if (length == 0 || static_cast<uint64_t>(length) > kMaxHeifBytes) return 0;
  *width = *height = 0;
  *samples = nullptr;
  *has_alpha = 0;
  *frame_count = 0;
  *source_frame = 0;
#if !defined(ORV_HAVE_LIBHEIF)
  (void)pixel_mode;
  return -2;
#else
  heif_context* ctx = heif_context_alloc();
  if (!ctx) return -3;
  int32_t result = 0;
  heif_image_handle* handle = nullptr;
  heif_image* image = nullptr;
  do {
    heif_error err = heif_context_read_from_memory_without_copy(ctx, bytes, length, nullptr);
    if (err.code != heif_error_Ok) {
      if (err.code == heif_error_Unsupported_feature || err.code == heif_error_Unsupported_filetype) result = -2;
      break;
    }
    int frames = heif_context_get_number_of_top_level_images(ctx);
    if (frames <= 0) break;
    err = heif_context_get_primary_image_handle(ctx, &handle);
    if (err.code != heif_error_Ok) break;
    int w = heif_image_handle_get_width(handle);
    int h = heif_image_handle_get_height(handle);
    if (!image_size_fits(w, h)) break;
    err = heif_decode_image(handle, &image, heif_colorspace_RGB, heif_chroma_interleaved_RGBA, nullptr);
    if (err.code != heif_error_Ok) {
      if (err.code == heif_error_Unsupported_feature || err.code == heif_error_Decoder_plugin_error) result = -2;
      if (err.code == heif_error_Memory_allocation_error) result = -3;
      break;
    }
    int stride = 0;
    const uint8_t* plane = heif_image_get_plane_readonly(image, heif_channel_interleaved, &stride);
    if (!plane || stride < w * 4 || heif_image_get_width(image, heif_channel_interleaved) != w ||
        heif_image_get_height(image, heif_channel_interleaved) != h)
      break;
    size_t n = static_cast<size_t>(w) * static_cast<size_t>(h) * 4;
    auto* out = static_cast<double*>(mem_alloc(n * sizeof(double)));
    int32_t alpha_seen = 0;
    for (int y = 0; y < h; ++y) {
      const uint8_t* row = plane + static_cast<size_t>(y) * static_cast<size_t>(stride);
      double* dst = out + static_cast<size_t>(y) * static_cast<size_t>(w) * 4;
      for (int i = 0; i < w * 4; ++i) {
        dst[i] = imgfile_sample_from_u8(row[i], pixel_mode);
        if ((i & 3) == 3 && row[i] < 255) alpha_seen = 1;
      }
    }
    *width = w;
    *height = h;
    *samples = out;
    *has_alpha = alpha_seen;
    *frame_count = frames;
    *source_frame = 1;
    result = 1;
  } while (false);
  if (image) heif_image_release(image);
  if (handle) heif_image_handle_release(handle);
  heif_context_free(ctx);
  return result;
#endif
}
