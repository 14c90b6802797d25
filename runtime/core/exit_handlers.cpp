// The exit handler over the argument table; the handlers over other modules' lists are in
// those modules (see exit_handlers.h for the run order).
#include "runtime/core/exit_handlers.h"

#include "runtime/core/startup.h"

void rt_free_arguments_at_exit() {
  ArgumentTable* table = rt_argument_table();
  if (table != nullptr && table->owned && table->texts != nullptr) rt_argument_table_free();
}
