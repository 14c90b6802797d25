// The core's own exit handlers over the argument table and the iteration records. The run
// order of all nineteen handlers, whoever owns them, is ExitSlot in module.h.
#pragma once

// Frees the argument table when it is owned and present (the input sources that point to
// its texts were released before, by slot 8).
void rt_free_arguments_at_exit();
// Frees every per-frame iteration record, whatever frame it belongs to (an exit handler
// and a release of the fatal routine); none left gives nothing to do.
void iter_states_free_all_at_exit();
