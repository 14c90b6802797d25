// Weak stand-ins for services of other runtime modules that the core calls before those
// modules exist; each owner's strong definition replaces the one here.
#include "runtime/core/placeholders_core.h"

#include <cstring>

#include "runtime/core/errors.h"
#include "runtime/core/arrays.h"
#include "runtime/core/frames.h"
#include "runtime/core/gosub.h"
#include "runtime/core/hashes.h"

#define ORV_WEAK __attribute__((weak))

// Per-frame list releases of the collections module.
ORV_WEAK void array_destroy_list(ArrayDesc*) {}
ORV_WEAK void hash_destroy_list(HashVar*) {}
ORV_WEAK void loop_state_free_list(LoopState*) {}
ORV_WEAK void forin_state_free_list(ForInState*) {}

ORV_WEAK double sysconst_get_number(const char*) {
  rt_raise_error("String system constant used as a number");
}
ORV_WEAK void sysconst_set_array_number(const char*, double) {}
ORV_WEAK const char* var_get_string_constant(const char*) {
  rt_raise_error("Unknown string system constant");
}

