// Minimal fatal-error and log routines so the runtime links while the full versions are
// written; every definition here is weak and gives way to the real one.
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <unistd.h>

#include "runtime/core/errors.h"
#include "runtime/core/logs.h"
#include "runtime/core/position.h"

#define ORV_WEAK __attribute__((weak))

ORV_WEAK const char* rt_source_path = "";
ORV_WEAK int32_t rt_basic_line = 0;

ORV_WEAK void rt_raise_error(const char* message) {
  std::fprintf(stderr, "Runtime error in %s at BASIC line %d: %s\n", rt_source_path, rt_basic_line,
               message ? message : "");
  rt_exit_process(1);
}
ORV_WEAK void rt_raise_errorf(const char* format, ...) {
  char buf[8192];
  va_list ap;
  va_start(ap, format);
  std::vsnprintf(buf, sizeof buf, format, ap);
  va_end(ap);
  rt_raise_error(buf);
}
ORV_WEAK void rt_exit_process(int code) {
  std::fflush(nullptr);
  std::exit(code);
}
ORV_WEAK int rt_process_is_exiting() { return 0; }
ORV_WEAK void rt_mark_process_exiting() {}
ORV_WEAK void mem_write_dump_if_enabled(int* status, char* path, unsigned long path_size) {
  if (status) *status = 0;
  if (path && path_size) path[0] = 0;
}
ORV_WEAK void log_warning(const char*) {}
ORV_WEAK void log_append(const char*, const char*) {}
ORV_WEAK void rt_record_recoverable_error(int, const char*, const char*, const char*, long, const char*) {}
ORV_WEAK int rt_clear_recoverable_error() { return 0; }
