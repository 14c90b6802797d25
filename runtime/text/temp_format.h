// printf-style formatting into statement temporaries, with the checks every FORMAT form
// and runtime message builder relies on (64 MiB bounds, no unresolved "*").
#pragma once

#include <cstdarg>

// The format check every formatting here runs first (format_check_spec).
#include "runtime/text/format.h"

// Formats into a new statement temporary (valid until the next statement). Fatal
// "FORMAT length calculation failed" (also for a "%n" conversion, which would write
// through an argument), "FORMAT result exceeds 64 MiB limit", "FORMAT output failed".
char* temp_format(const char* format, ...) __attribute__((format(printf, 1, 2)));
char* temp_vformat(const char* format, va_list ap);
