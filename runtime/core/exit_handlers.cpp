// The core's exit handlers over the argument table and the iteration records; the
// handlers over other modules' lists are in those modules.
#include "runtime/core/exit_handlers.h"

#include "runtime/core/startup.h"

void rt_free_arguments_at_exit() {
  ArgumentTable* table = rt_argument_table();
  if (table != nullptr && table->owned && table->texts != nullptr) rt_argument_table_free();
}

// not yet built: the per-frame iteration records (and frame_free's release of them); until
// then no record exists and there is nothing to free.
void iter_states_free_all_at_exit() {}
