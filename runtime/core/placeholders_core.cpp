// Weak stand-ins for services of other runtime modules that the core calls before those
// modules exist; each owner's strong definition replaces the one here.
#include "runtime/core/placeholders_core.h"

#include <cstring>

#include "runtime/core/errors.h"
#include "runtime/core/arrays.h"
#include "runtime/core/frames.h"
#include "runtime/core/gosub.h"
#include "runtime/core/hashes.h"
#include "runtime/core/options.h"
#include "runtime/core/startup.h"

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


ORV_WEAK void iowatch_stop_at_exit() {}
ORV_WEAK void read_tx_pop_all_at_exit() {}
ORV_WEAK void fromutf8_free_buffers_at_exit() {}
ORV_WEAK void rt_free_arguments_at_exit() { rt_argument_table_free(); }
ORV_WEAK void con_reset_keyboard_at_exit() {}
ORV_WEAK void con_restore_input_mode() {}
ORV_WEAK void term_restore_screen_at_exit() {}
ORV_WEAK void rt_remove_ctrl_handler() {}
ORV_WEAK void rt_install_ctrl_handler() {}
ORV_WEAK void rt_poll_interrupt() {}
ORV_WEAK int32_t con_init_terminal_output() { return 0; }
ORV_WEAK int con_resolve_color_mode() { return 3; }
ORV_WEAK void con_flush_if_tty() {}

// Hash services used for ARGS until the collections module's are in.
ORV_WEAK HashVar* hash_get_or_create(VarFrame*, const char*) { return nullptr; }
ORV_WEAK void hash_clear(HashVar*) {}
ORV_WEAK void hash_set_string(const char*, const char*, const char*) {}
ORV_WEAK void gosub_clear_all() {}
ORV_WEAK void gosub_check_return(int32_t) {}
ORV_WEAK void gosub_restore_loop_depth() {}
ORV_WEAK int32_t gosub_returnx() { return 0; }
ORV_WEAK int32_t gosub_pop_args() { return 0; }
ORV_WEAK int32_t gosub_pop_level() { rt_raise_error("RETURN without GOSUB"); }
ORV_WEAK GosubStack* gosub_stack() { return nullptr; }
ORV_WEAK void opt_set_lib_error_code(double) {}
ORV_WEAK void rt_free_input_buffers() {}
ORV_WEAK const char* mem_dump_directory() { return "err_dump"; }
// Memory dump (OPTION MEMORYDUMP): nothing is written until the dump writer is in.
ORV_WEAK void mem_write_dump_if_enabled(int* status, char* path, unsigned long path_size) {
  if (status) *status = 0;
  if (path && path_size) path[0] = 0;
}
