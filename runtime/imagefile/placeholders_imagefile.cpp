// Weak stand-ins for services of neighbouring modules that the image files and safe output
// call; each owner's real definition replaces the one here at link time.
#include <cstdio>
#include <cstring>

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

ORV_WEAK const char* var_get_string_constant(const char*) { return ""; }

ORV_WEAK const char* rt_temp_directory() {
  static char dir[4096];
  if (!plat_temp_directory(dir, sizeof dir)) std::strcpy(dir, ".");
  return dir;
}

ORV_WEAK int32_t rt_argument_count() { return 1; }

// ---- image files: watchdog, drawing engine, resize, MAG reader ----
#include "runtime/core/arrays.h"
#include "runtime/core/errors.h"
#include "runtime/imagefile/imagefile_services.h"
#include "runtime/imagefile/loadimage.h"

ORV_WEAK double iowatch_last_wait_seconds = 0.0;

ORV_WEAK int32_t iowatch_wait_readable(FILE*, int32_t, const char*, const char*) { return 1; }

ORV_WEAK size_t iowatch_fread(void* buffer, size_t size, size_t count, FILE* stream, const char*,
                              const char*) {
  return std::fread(buffer, size, count, stream);
}

ORV_WEAK int32_t iowatch_fclose(FILE* stream, const char*, const char*) { return std::fclose(stream); }

ORV_WEAK void iowatch_report_timeout(const char*, const char*, const char*, const char*, double) {}

ORV_WEAK ArrayDesc* pix_normalize_draw_state(ArrayDesc* array) { return array; }

ORV_WEAK int32_t pix_usable_element_count(const ArrayDesc* array) {
  if (!array) return 0;
  int64_t slots = static_cast<int64_t>(array->upper_index) - array_option_base() + 1;
  if (slots < 0) slots = 0;
  if (array->used_count > 0 && array->used_count <= slots) return array->used_count;
  return static_cast<int32_t>(slots);
}

ORV_WEAK void cmd_image_resize(const char*, const char*, int32_t, const char*, double, double,
                               const char*) {}

ORV_WEAK const char* rt_argument_path(int32_t n) {
  if (n <= 0) rt_raise_error("File index #0 cannot be used as a path");
  rt_raise_errorf("Command-line argument #%d was not provided", n);
}

ORV_WEAK bool decode_mag(const unsigned char*, size_t, int32_t, int32_t* width, int32_t* height,
                         double** samples) {
  imgfile_set_decode_message(nullptr);
  if (width) *width = 0;
  if (height) *height = 0;
  if (samples) *samples = nullptr;
  return false;
}
