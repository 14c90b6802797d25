// The list of live temporary files and folders of the tool commands and its exit handler.
#include "runtime/media/media_temps.h"

#include <cstdlib>
#include <cstring>

#include "runtime/core/memory.h"
#include "runtime/io/safe_output.h"
#include "runtime/platform/process.h"

namespace {

// Keeps a fixed table of path copies in which a null path marks a free slot. Tracking fills the
// first free slot; removal finds a path by its text, asks for its deletion and frees the slot for
// reuse. Single removals and the exit sweep share the same slot removal.
struct TempSlot {
  char* path;  // tracked copy; null when free
  bool is_dir;
};
TempSlot g_temps[kMediaTempSlots];
bool g_exit_registered = false;

void forget(TempSlot& slot) {
  mem_free(slot.path);
  slot.path = nullptr;
  slot.is_dir = false;
}

void remove_slot(TempSlot& slot) {
  if (slot.is_dir) {
    plat_remove_dir(slot.path);
  } else {
    file_remove(slot.path);
  }
  // Comes last because the removal above still reads the slot's own copy of the path.
  forget(slot);
}

}  // namespace

void media_temp_track(const char* path, bool is_dir) {
  if (!path || !*path) return;
  if (!g_exit_registered) {
    g_exit_registered = true;
    std::atexit(media_temps_remove_all);
  }
  for (TempSlot& slot : g_temps) {
    if (!slot.path) {
      slot.path = mem_strdup(path);
      slot.is_dir = is_dir;
      return;
    }
  }
}

void media_temp_remove(const char* path) {
  if (!path) return;
  for (TempSlot& slot : g_temps) {
    if (slot.path && std::strcmp(slot.path, path) == 0) {
      remove_slot(slot);
      return;
    }
  }
  // An unlisted path, such as one that met a full table, is removed as a file.
  file_remove(path);
}

void media_temps_remove_all() {
  // Files go first so that a folder holding listed files can be empty by its turn.
  for (TempSlot& slot : g_temps)
    if (slot.path && !slot.is_dir) remove_slot(slot);
  for (TempSlot& slot : g_temps)
    if (slot.path) remove_slot(slot);
}

int32_t media_temp_count() {
  int32_t n = 0;
  for (const TempSlot& slot : g_temps)
    if (slot.path) ++n;
  return n;
}

char* media_make_temp_path(const char* suffix) {
  char* path = file_make_temp_path(suffix);
  media_temp_track(path);
  return path;
}
