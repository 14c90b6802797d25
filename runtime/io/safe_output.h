// Safe output: the services every file writer uses so that a failed write never leaves a
// half-written target. The read-lock registry of input paths, the lib-directory test, the
// temporary sibling and the atomic replace, the fallback folder for read-locked targets,
// parent-directory creation, temporary files and the copy of a temporary file to stdout.
// Paths are UTF-8; a null path is accepted everywhere. Reason buffers are emptied first
// and hold the failure reason, cut to their size. File writers do not call the temporary
// sibling and the replace themselves: they go through runtime/io/safe_output_driver.h.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>

// Sizes of the fixed path buffers used below.
constexpr size_t kSafeDirBufferBytes = 4096;
constexpr size_t kSafeFilePathBytes = 8192;
constexpr size_t kSafeFallbackNameBytes = 128;
constexpr size_t kSafeFallbackReasonBytes = 512;
constexpr int kReadLockSlots = 256;
constexpr int kFallbackCandidates = 100;
constexpr int kReplaceAttempts = 8;
// Names tried by file_create_temp_sibling before it gives up with EEXIST.
constexpr int kTempSiblingAttempts = 100;
// Temporary siblings created and not yet replaced or removed, at one time.
constexpr int kOpenTempSlots = 16;
constexpr size_t kStdoutCopyBlock = 8192;

// ---- Read-lock registry ----
// Adds path (byte-exact) to the registry; ignored for null/empty, duplicates and when full.
void file_register_read_path(const char* path);
// Drops path (byte-exact) from the registry again: for a temporary file a command read on
// its own behalf, which must not use up a slot that a real input needs.
void file_unregister_read_path(const char* path);
// True when path equals a registered path byte for byte.
bool file_is_read_locked(const char* path);
// Fatal "Writing to a file already used as input is prohibited" when path is read-locked.
void file_check_not_read_locked(const char* path);
// Number of registered paths.
int file_read_lock_count();
// Back to a fresh process: an empty registry and the temporary sibling count from 1 again
// (tests; a program never unregisters an input).
void file_reset_output_state();
// True when path lies in the "lib" directory of the current directory.
bool file_is_lib_target(const char* path);

// ---- Write, then replace ----
// New tracked text: target with ".ovlndtmp.<pid>.<counter>" inserted before its extension;
// null for a null or empty target. Names only: writers create theirs with the next call.
char* file_temp_sibling_path(const char* path);
// Creates the temporary sibling of target (the name above) as a new empty file: exclusively
// and never through a symlink, mode 0666 under the umask. A name already taken is left
// alone and the next counter value is tried. The file stays open, so file_open_output hands
// the writer this very file, until file_replace_atomic or file_remove_temp. New tracked
// path, or null with errno set (parent directories are not created here).
char* file_create_temp_sibling(const char* target);
// Opens a writer's output ("wb"): a temporary sibling made by file_create_temp_sibling gets
// a stream over the file that was created (emptied first), never a new open by name; any
// other path is opened by name. Null with errno set.
FILE* file_open_output(const char* path);
// Moves temp over target (fsync of the file, rename(2), fsync of the directory). Retries up
// to 8 times, sleeping 10 << attempt ms, on transient errors; any other error fails at once.
// On failure the temporary file stays for the caller to remove.
bool file_replace_atomic(const char* temp_path, const char* target_path);
// Deletes path when given; the result is ignored.
void file_remove_temp(const char* path);
// Removes every temporary sibling still held (registered as an exit handler by the first
// file_create_temp_sibling), so a program stopped between creation and replace, by a fatal
// error for example, leaves none behind.
void file_remove_open_temps_at_exit();
// New tracked fallback path (its folder created) for a read-locked target: a dated folder
// beside the target, else under the temporary base directory; null with a reason.
char* file_read_lock_fallback_path(const char* path, char* reason, size_t reason_size);
// base + "/" + new dated folder + "/" + file name, folder created, file not existing.
char* path_make_fallback_output(const char* base_dir, const char* file_name, char* reason,
                                size_t reason_size);
// "temp%04d%02d%02d%02d%02d_%03d" (attempt 0) or with "_%02d" (attempt > 0), local time.
bool path_format_fallback_dir_name(char* buffer, size_t size, int attempt);
// Text after the last '/' or '\' (points into path); "" for null or a trailing separator.
const char* path_base_name(const char* path);
// OPTION TEMPDIR, else the start-up temporary directory, else the system one.
const char* path_temp_base_dir();
// True when path is non-empty and exists.
bool file_exists(const char* path);

// ---- Directories ----
// Creates every missing parent directory of path; false with "mkdir error: %s".
bool file_make_parent_dirs(const char* path, char* reason, size_t reason_size);
// Same for '/' paths without a reason: failure is the fatal SAVEIMAGE mkdir error.
void file_make_parent_dirs_or_fail(const char* path);
// mkdir of one directory: 0 or -1 with errno set.
int file_make_dir(const char* path);

// ---- Temporary files, stdout, argument indexes ----
// New tracked path of a freshly created empty file (mode 0600) in the system temporary
// directory, named "ovl" + unique part + suffix. The file exists until the caller removes
// it. Failure is fatal ("Image temp file create failed").
char* file_make_temp_path(const char* suffix);
// Copies the file to stdout in 8192-byte blocks and deletes it in every case; false with
// "stdout write error" or "temp file reopen error: %s".
bool file_copy_to_stdout_and_remove(const char* path, char* reason, size_t reason_size);
// #n to an argument index without stopping: n = 0 gives 0, n < 0 counts from the end;
// false with "引数 #%d が指定されていません".
bool file_resolve_argument_index(int32_t n, int32_t* out_index, char* reason, size_t reason_size);

// ---- Thin wrappers ----
int file_remove(const char* path);             // 0, or -1 with errno set
int file_access(const char* path, int mode);   // 0 when the test passes, else -1
// Writes "dir/name" (no extra '/' after a trailing separator; the name alone for a null,
// empty or "." directory). True when it fitted; false, writing nothing, without buffer/name.
bool path_join(char* buffer, size_t size, const char* dir, const char* name);
char* mem_strdup_or_null(const char* text);
// New tracked absolute form of path: realpath when it exists, else the working directory
// joined with it; "" for an empty path; a path beginning with '/' is already absolute.
char* file_absolute_path(const char* path);
