// The memory dump and its directory setting. Neither the dump writer nor OPTION
// MEMORYDUMPDIR is built yet: the directory is always the default and no dump is written.
#include "runtime/core/memory_dump.h"

namespace {
constexpr char kDefaultDumpDirectory[] = "err_dump";
}

// not yet built: OPTION MEMORYDUMPDIR (cmd_option_memorydumpdir) and its stored text; until
// then the default directory is reported.
const char* mem_dump_directory() { return kDefaultDumpDirectory; }

// not yet built: the dump writer (manifest, one CSV per array and hash, completion marker);
// until then nothing is written and the status is "none" with an empty path.
void mem_write_dump_if_enabled(int* status, char* path, unsigned long path_size) {
  if (status) *status = 0;
  if (path && path_size) path[0] = 0;
}
