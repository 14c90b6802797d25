// Weak stand-ins for services of neighbouring modules that the image files and safe output
// call; each owner's real definition replaces the one here at link time.
#include <cstdio>
#include <cstring>

#include "runtime/imagefile/imagefile_services.h"
#include "runtime/imagefile/loadimage.h"
#include "runtime/io/safe_output_services.h"
#include "runtime/platform/files.h"

#define ORV_WEAK __attribute__((weak))

ORV_WEAK FILE* file_open_utf8(const char* path, const char* mode) {
  if (!path || !mode) return nullptr;
  return std::fopen(path, mode);
}

ORV_WEAK char* rt_current_directory(char* buffer, size_t capacity) {
  return plat_real_path(".", buffer, capacity) ? buffer : nullptr;
}

ORV_WEAK int32_t rt_argument_count() { return 1; }

ORV_WEAK bool decode_mag(const unsigned char*, size_t, int32_t, int32_t* width, int32_t* height,
                         double** samples) {
  imgfile_set_decode_message(nullptr);
  if (width) *width = 0;
  if (height) *height = 0;
  if (samples) *samples = nullptr;
  return false;
}
