// The temporary files and folders the tool commands have made and not yet removed. Each is
// listed while it lives; an exit handler, registered on first use, removes whatever a fatal
// stop left, so no run leaves a file of ours in the temporary folder.
#pragma once

#include <cstdint>

// Most temporary paths alive at one time (a movie's stderr file and a few per statement).
constexpr int kMediaTempSlots = 32;

// Lists path (a copy is kept) as a temporary file, or a folder when is_dir is set. A full
// list leaves the path unlisted: the caller still removes it as usual.
void media_temp_track(const char* path, bool is_dir = false);
// Removes the file (or empty folder) at path and drops it from the list; null is ignored.
void media_temp_remove(const char* path);
// Removes every listed path, files first, then folders (the exit handler; also for tests).
void media_temps_remove_all();
// Number of listed paths.
int32_t media_temp_count();
// New tracked temporary file path in the system temporary folder (file_make_temp_path),
// listed at once. Failure is fatal.
char* media_make_temp_path(const char* suffix);
