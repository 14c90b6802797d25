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
  return plat_current_directory(buffer, capacity);
}

ORV_WEAK const char* var_get_string_constant(const char*) { return ""; }

ORV_WEAK const char* rt_temp_directory() {
  static char dir[4096];
  if (!plat_temp_directory(dir, sizeof dir)) std::strcpy(dir, ".");
  return dir;
}

ORV_WEAK int32_t rt_argument_count() { return 1; }
