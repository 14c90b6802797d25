// Weak stand-ins for services of neighbouring modules that the settings code calls; each
// owner's strong definition replaces the one here at link time.
#include "runtime/core/placeholders_settings.h"

#include "runtime/core/exit_handlers.h"

#define ORV_WEAK __attribute__((weak))

// OPTION MEMORYDUMPDIR belongs to the memory dump; until it lands the default is reported.
ORV_WEAK const char* mem_dump_directory() { return "err_dump"; }

// The INPUT line buffer and scratch array belong to INPUT; nothing to free without it.
ORV_WEAK void rt_free_input_buffers() {}
