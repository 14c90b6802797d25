// HEIF/HEIC decoding through libheif: the primary image as interleaved 8-bit RGBA,
// converted into the pixel mode's range. libheif allocates its own buffers (not counted
// by the tracked allocator); the sample buffer handed back is tracked.
//
// libheif is loaded on the first HEIF picture, not linked: loading it pulls in every codec
// library it was built with (x265, libde265, dav1d, aom) and runs their start-up, which
// cost every run of a program tens of milliseconds whether or not it ever met a HEIF file.
// Without the library a HEIF picture has no decoder (-2), as in a build without libheif.
#include <cstring>

#include "runtime/core/memory.h"
#include "runtime/imagefile/loadimage.h"
#include "runtime/platform/shared_library.h"

#if defined(ORV_HAVE_LIBHEIF)
#include <libheif/heif.h>
#endif

namespace {
constexpr uint64_t kMaxHeifBytes = 4294967295ull;

#if defined(ORV_HAVE_LIBHEIF)
#if !defined(ORV_LIBHEIF_FILE)
#define ORV_LIBHEIF_FILE "libheif.so.1"
#endif

// The libheif calls the decoder makes, resolved from the loaded library.
struct HeifApi {
  decltype(&heif_context_alloc) context_alloc = nullptr;
  decltype(&heif_context_free) context_free = nullptr;
  decltype(&heif_context_read_from_memory_without_copy) read_from_memory = nullptr;
  decltype(&heif_context_get_number_of_top_level_images) top_level_images = nullptr;
  decltype(&heif_context_get_primary_image_handle) primary_image_handle = nullptr;
  decltype(&heif_image_handle_get_width) handle_width = nullptr;
  decltype(&heif_image_handle_get_height) handle_height = nullptr;
  decltype(&heif_image_handle_release) handle_release = nullptr;
  decltype(&heif_decode_image) decode_image = nullptr;
  decltype(&heif_image_get_plane_readonly) plane_readonly = nullptr;
  decltype(&heif_image_get_width) image_width = nullptr;
  decltype(&heif_image_get_height) image_height = nullptr;
  decltype(&heif_image_release) image_release = nullptr;
  bool ready = false;
};

template <typename F>
bool resolve(void* library, const char* name, F* slot) {
  *slot = reinterpret_cast<F>(plat_library_symbol(library, name));
  return *slot != nullptr;
}

// Loads libheif once (thread-safe); the table's ready flag says whether every call resolved.
const HeifApi& heif_api() {
  static const HeifApi api = [] {
    HeifApi a;
    void* lib = plat_library_open(ORV_LIBHEIF_FILE);
    if (lib == nullptr) return a;
    a.ready = resolve(lib, "heif_context_alloc", &a.context_alloc) &&
              resolve(lib, "heif_context_free", &a.context_free) &&
              resolve(lib, "heif_context_read_from_memory_without_copy", &a.read_from_memory) &&
              resolve(lib, "heif_context_get_number_of_top_level_images", &a.top_level_images) &&
              resolve(lib, "heif_context_get_primary_image_handle", &a.primary_image_handle) &&
              resolve(lib, "heif_image_handle_get_width", &a.handle_width) &&
              resolve(lib, "heif_image_handle_get_height", &a.handle_height) &&
              resolve(lib, "heif_image_handle_release", &a.handle_release) &&
              resolve(lib, "heif_decode_image", &a.decode_image) &&
              resolve(lib, "heif_image_get_plane_readonly", &a.plane_readonly) &&
              resolve(lib, "heif_image_get_width", &a.image_width) &&
              resolve(lib, "heif_image_get_height", &a.image_height) &&
              resolve(lib, "heif_image_release", &a.image_release);
    return a;
  }();
  return api;
}
#endif
}  // namespace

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
  const HeifApi& heif = heif_api();
  if (!heif.ready) {
    (void)pixel_mode;
    return -2;
  }
  heif_context* ctx = heif.context_alloc();
  if (!ctx) return -3;
  int32_t result = 0;
  heif_image_handle* handle = nullptr;
  heif_image* image = nullptr;
  do {
    heif_error err = heif.read_from_memory(ctx, bytes, length, nullptr);
    if (err.code != heif_error_Ok) {
      if (err.code == heif_error_Unsupported_feature || err.code == heif_error_Unsupported_filetype) result = -2;
      break;
    }
    int frames = heif.top_level_images(ctx);
    if (frames <= 0) break;
    err = heif.primary_image_handle(ctx, &handle);
    if (err.code != heif_error_Ok) break;
    int w = heif.handle_width(handle);
    int h = heif.handle_height(handle);
    if (!image_size_fits(w, h)) break;
    err = heif.decode_image(handle, &image, heif_colorspace_RGB, heif_chroma_interleaved_RGBA, nullptr);
    if (err.code != heif_error_Ok) {
      if (err.code == heif_error_Unsupported_feature || err.code == heif_error_Decoder_plugin_error) result = -2;
      if (err.code == heif_error_Memory_allocation_error) result = -3;
      break;
    }
    int stride = 0;
    const uint8_t* plane = heif.plane_readonly(image, heif_channel_interleaved, &stride);
    if (!plane || stride < w * 4 || heif.image_width(image, heif_channel_interleaved) != w ||
        heif.image_height(image, heif_channel_interleaved) != h)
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
  if (image) heif.image_release(image);
  if (handle) heif.handle_release(handle);
  heif.context_free(ctx);
  return result;
#endif
}
