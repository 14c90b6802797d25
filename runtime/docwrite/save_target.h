// The target of the SAVEPDF and SAVESVG savers, which write through a temporary sibling: the
// path check with the saver's extension, the lib-folder refusal and the read-lock fallback
// with its notice. Failures are not fatal: each saver reports them its own way.
#pragma once

#include <cstddef>
#include <cstdint>

// How a saver reports a failure or a notice for a path at a BASIC line.
using SaveReporter = void (*)(const char* path, int32_t line, const char* message);

// A tracked copy of path, with extension (".pdf", ".svg") added unless the file name already
// ends in it (ASCII case ignored); null with the reason in message for an empty path, a ".."
// step or an empty file name.
char* save_target_check_path(const char* path, const char* extension, char* message, size_t message_size);

// The tracked path the saver writes to: the checked path, or its read-lock fallback (the
// notice "read-locked source file; saved to ..." reported first). Null when the path is
// refused, the reason reported through fail. Nothing is reported unless report is set.
char* save_target_resolve(const char* path, const char* extension, int32_t report, int32_t line,
                          SaveReporter fail, SaveReporter notice);
