// Weak stand-ins for services of other runtime modules that the core calls before those
// modules exist; each owner's strong definition replaces the one here.
#include "runtime/core/placeholders_core.h"

#include "runtime/core/errors.h"

#define ORV_WEAK __attribute__((weak))

// INPUT with raw keyboard mode is not built yet: there is no mode to restore.
ORV_WEAK void con_restore_input_mode() {}
ORV_WEAK const char* mem_dump_directory() { return "err_dump"; }
// Memory dump (OPTION MEMORYDUMP): nothing is written until the dump writer is in.
ORV_WEAK void mem_write_dump_if_enabled(int* status, char* path, unsigned long path_size) {
  if (status) *status = 0;
  if (path && path_size) path[0] = 0;
}
