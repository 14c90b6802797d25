// The position record: written by the compiled program at the start of every statement,
// read by every error, notice, log entry, recoverable error and watchdog report.
#pragma once

#include <cstdint>

extern const char* rt_source_path;  // the program's full source path (UTF-8)
extern int32_t rt_basic_line;       // BASIC line of the running statement, 0 before the first
