// Safe output: read-lock registry, lib-directory test, temporary siblings (created
// exclusively, held open for their writer) and the atomic replace, fallback folders for
// read-locked targets, parent directories, temporary files and the copy of a temporary
// file to stdout. POSIX calls stay behind runtime/platform/files.h.
#include "runtime/io/safe_output.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "runtime/core/errors.h"
#include "runtime/core/memory.h"
#include "runtime/core/text.h"
#include "runtime/core/wide_text.h"
#include "runtime/io/safe_output_messages.h"
#include "runtime/io/safe_output_services.h"
#include "runtime/platform/files.h"
#include "runtime/platform/system.h"

namespace {

// Slots 0 to g_read_lock_count - 1 hold owned, non-null copies with no gaps. The lookups call
// strcmp on them without a null check, so removal has to keep the range dense.
char* g_read_locks[kReadLockSlots];
int g_read_lock_count = 0;
// Advances with each sibling name built, so repeated names for one target differ within the
// process.
uint32_t g_sibling_counter = 0;

// A temporary sibling this process created, held open from its creation to its replace or
// removal: writers get their stream from this descriptor instead of opening the name
// again, which someone could have swapped for a link in the meantime.
struct OpenTemp {
  // Owned copy of the name; null marks a free slot. The table starts zeroed, so an unused slot has
  // fd 0, and occupancy has to be read from path, not from fd.
  char* path;
  int fd;
};
OpenTemp g_open_temps[kOpenTempSlots];
bool g_open_temps_exit_registered = false;

void clear_reason(char* reason, size_t size) {
  if (reason && size) reason[0] = 0;
}

// A path in the form the file calls take ('\\' turned into '/'), freed with the holder.
class NativePath {
 public:
  // A null path stays null through get(). When used as an unnamed temporary in a call, the
  // converted text lives until that full expression ends, long enough for the platform call.
  explicit NativePath(const char* path) : text_(path ? path_to_native(path) : nullptr) {}
  ~NativePath() { mem_free(text_); }
  NativePath(const NativePath&) = delete;
  NativePath& operator=(const NativePath&) = delete;
  const char* get() const { return text_; }

 private:
  char* text_;
};

// Directory part of path: text before the last separator with trailing separators dropped,
// a single root separator kept; "." when there is no separator. False when it won't fit.
bool directory_of(const char* path, char* out, size_t capacity) {
  // Out is emptied before the path is examined, so a caller that ignores a later false result
  // reads an empty string.
  if (!out || capacity == 0) return false;
  out[0] = 0;
  if (!path || !*path) {
    if (capacity < 2) return false;
    std::strcpy(out, ".");
    return true;
  }
  // For "a/b/c.txt" cut falls from 9 to 4, just past the last separator, and the second loop drops
  // that separator to leave 3, "a/b". For "/c.txt" cut stops at 1, which keeps the root "/".
  size_t cut = std::strlen(path);
  while (cut > 0 && !path_is_separator(path[cut - 1])) --cut;
  if (cut == 0) {
    if (capacity < 2) return false;
    std::strcpy(out, ".");
    return true;
  }
  while (cut > 1 && path_is_separator(path[cut - 1])) --cut;
  // Equality is refused too, because the terminating NUL needs one byte beyond the cut characters.
  if (cut >= capacity) return false;
  std::memcpy(out, path, cut);
  out[cut] = 0;
  return true;
}

// Matches the exact text, so callers must pass the path as file_create_temp_sibling returned it;
// another spelling of the same file is not found.
OpenTemp* open_temp_of(const char* path) {
  if (!path) return nullptr;
  for (OpenTemp& t : g_open_temps)
    if (t.path && std::strcmp(t.path, path) == 0) return &t;
  return nullptr;
}

// Closes a held temporary (syncing it first when asked) and frees its slot.
void release_open_temp(OpenTemp* t, bool sync) {
  // Null is accepted, so file_remove_temp can pass the lookup result on for paths that were not
  // created here.
  if (!t) return;
  if (sync) (void)plat_fd_sync(t->fd);
  (void)plat_fd_close(t->fd);
  mem_free(t->path);
  t->path = nullptr;
  t->fd = -1;
}

}  // namespace

// ---------------------------------------------------------------- read-lock registry

void file_register_read_path(const char* path) {
  if (!path || !*path) return;
  // A path gets one entry however often it is registered, so a single unregister call ends its
  // lock.
  if (file_is_read_locked(path)) return;
  if (g_read_lock_count >= kReadLockSlots) return;
  g_read_locks[g_read_lock_count++] = mem_strdup(path);
}

void file_unregister_read_path(const char* path) {
  if (!path) return;
  for (int i = 0; i < g_read_lock_count; ++i) {
    if (std::strcmp(g_read_locks[i], path) != 0) continue;
    mem_free(g_read_locks[i]);
    // Later entries move down one place to close the gap, and the vacated last slot is cleared as
    // the count drops.
    for (int j = i + 1; j < g_read_lock_count; ++j) g_read_locks[j - 1] = g_read_locks[j];
    g_read_locks[--g_read_lock_count] = nullptr;
    return;
  }
}

bool file_is_read_locked(const char* path) {
  if (!path) return false;
  for (int i = 0; i < g_read_lock_count; ++i)
    if (std::strcmp(g_read_locks[i], path) == 0) return true;
  return false;
}

void file_check_not_read_locked(const char* path) {
  if (file_is_read_locked(path)) rt_raise_error(kSafeMsgReadLocked);
}

int file_read_lock_count() { return g_read_lock_count; }

// Affects the locks and the name counter; temporaries still held open keep their slots. Names may
// repeat after the counter restarts, and the exclusive create then steps over those that still
// exist on disk.
void file_reset_output_state() {
  for (int i = 0; i < g_read_lock_count; ++i) mem_free(g_read_locks[i]);
  g_read_lock_count = 0;
  g_sibling_counter = 0;
}

bool file_is_lib_target(const char* path) {
  if (!path) return false;
  const char* p = path;
  while (p[0] == '.' && path_is_separator(p[1])) p += 2;
  // Tests the relative form, after leading "./" pairs are dropped. "./lib/a" matches, while
  // "library/a" does not because its fourth character is neither the end nor a separator.
  if (std::strncmp(p, "lib", 3) == 0 && (p[3] == 0 || path_is_separator(p[3]))) return true;
  if (!*path) return false;
  char cwd[kSafeDirBufferBytes];
  if (!rt_current_directory(cwd, sizeof cwd)) return false;
  char lib[kSafeDirBufferBytes];
  if (!path_join(lib, sizeof lib, cwd, "lib")) return false;
  size_t n = std::strlen(lib);
  // Compares with the absolute lib directory, treating both separator characters as equal. With
  // "/w" as current directory, n is 6 for "/w/lib": "/w/lib/x" matches since a separator follows
  // at index 6, and "/w/library" fails there.
  for (size_t i = 0; i < n; ++i) {
    char a = path[i], b = lib[i];
    if (a == 0) return false;
    if (path_is_separator(a) && path_is_separator(b)) continue;
    if (a != b) return false;
  }
  return path[n] == 0 || path_is_separator(path[n]);
}

// ---------------------------------------------------------------- write, then replace

char* file_temp_sibling_path(const char* path) {
  if (!path || !*path) return nullptr;
  size_t len = std::strlen(path);
  const char* last_sep = nullptr;
  for (const char* q = path; *q; ++q)
    if (path_is_separator(*q)) last_sep = q;
  const char* dot = std::strrchr(path, '.');
  size_t ext_at = len;
  // A dot counts as the start of an extension when it lies after the last separator. In
  // "v1.2/data" the dot belongs to the folder, so ext_at stays at the length and the infix is
  // appended.
  if (dot && (!last_sep || dot > last_sep)) ext_at = static_cast<size_t>(dot - path);
  ++g_sibling_counter;
  char infix[96];
  std::snprintf(infix, sizeof infix, ".ovlndtmp.%lu.%lu", plat_process_id(),
                static_cast<unsigned long>(g_sibling_counter));
  size_t infix_len = std::strlen(infix);
  char* out = static_cast<char*>(mem_alloc(len + infix_len + 1));
  std::memcpy(out, path, ext_at);
  std::memcpy(out + ext_at, infix, infix_len);
  // The extra byte copies the terminating NUL along with the extension.
  std::memcpy(out + ext_at + infix_len, path + ext_at, len - ext_at + 1);
  return out;
}

// Returns an owned path whose file is already open in a slot; the slot keeps a separate copy. The
// caller ends the hold through file_replace_atomic or file_remove_temp. On failure the result is
// null and errno tells why.
char* file_create_temp_sibling(const char* target) {
  if (!target || !*target) {
    errno = EINVAL;
    return nullptr;
  }
  OpenTemp* slot = nullptr;
  for (OpenTemp& t : g_open_temps)
    if (!t.path) {
      slot = &t;
      break;
    }
  // A full table is reported like running out of descriptors, before any file is created.
  if (!slot) {
    errno = EMFILE;
    return nullptr;
  }
  if (!g_open_temps_exit_registered) {
    // The flag keeps the exit handler from being registered again with every temporary.
    g_open_temps_exit_registered = true;
    std::atexit(file_remove_open_temps_at_exit);
  }
  for (int attempt = 0; attempt < kTempSiblingAttempts; ++attempt) {
    // Each attempt advances the counter, so a name that is already taken is not tried twice in
    // this loop.
    char* path = file_temp_sibling_path(target);
    int fd = plat_file_create_new(NativePath(path).get());
    if (fd >= 0) {
      slot->path = mem_strdup(path);
      slot->fd = fd;
      return path;
    }
    // Saved at once because freeing the path may change errno, which callers read as the cause.
    int err = errno;
    mem_free(path);
    // Whatever holds the name (a file, a planted link) is not ours: leave it, take the next.
    if (!plat_error_is_exists(err)) {
      errno = err;
      return nullptr;
    }
  }
  return nullptr;  // errno is still EEXIST
}

FILE* file_open_output(const char* path) {
  if (!path) {
    errno = EINVAL;
    return nullptr;
  }
  // A held temporary is written through its existing descriptor; other paths are opened by name
  // and truncated by "wb".
  if (OpenTemp* t = open_temp_of(path)) return plat_stream_rewrite_fd(t->fd);
  return file_open_utf8(path, "wb");
}

// True means the target now has the new content. On false the temporary file may still be on disk
// but its slot is already free, so the exit handler no longer covers it and the caller has to
// remove it by name.
bool file_replace_atomic(const char* temp_path, const char* target_path) {
  if (!temp_path || !target_path) return false;
  // The writer has closed the temporary file; push its bytes to the disk before the
  // rename makes them visible under the target name.
  const NativePath from(temp_path);
  const NativePath to(target_path);
  if (OpenTemp* t = open_temp_of(temp_path))
    release_open_temp(t, true);
  else
    plat_file_sync(from.get());
  for (int attempt = 0; attempt < kReplaceAttempts; ++attempt) {
    int err = plat_rename_replace(from.get(), to.get());
    if (err == 0) {
      plat_sync_parent_dir(to.get());
      return true;
    }
    // Errors that are not transient end the loop at once. Transient ones wait longer each time: 10
    // ms, then 20, then 40, doubling with the attempt number.
    if (!plat_error_is_transient(err)) return false;
    plat_sleep_ms(10u << attempt);
  }
  return false;
}

void file_remove_temp(const char* path) {
  if (!path) return;
  // Closes the descriptor before the name is deleted. Nothing is synced, since the content is
  // being thrown away.
  release_open_temp(open_temp_of(path), false);
  (void)file_remove(path);
}

void file_remove_open_temps_at_exit() {
  for (OpenTemp& t : g_open_temps) {
    if (!t.path) continue;
    (void)file_remove(t.path);
    // Has to follow the removal, because releasing the slot frees the path text that the removal
    // reads.
    release_open_temp(&t, false);
  }
}

// Attempt 0 gives a plain stamp and later attempts add a two-digit number: 5 March 2024, 14:07 and
// 9 ms gives "temp202403051407_009", and attempt 2 ends in "_009_02". A name that would be cut is
// reported as false.
bool path_format_fallback_dir_name(char* buffer, size_t size, int attempt) {
  if (!buffer || size == 0) return false;
  PlatLocalTime t{};
  plat_local_time(&t);
  int n;
  if (attempt == 0)
    n = std::snprintf(buffer, size, "temp%04d%02d%02d%02d%02d_%03d", t.year, t.month, t.day, t.hour,
                      t.minute, t.millisecond);
  else
    n = std::snprintf(buffer, size, "temp%04d%02d%02d%02d%02d_%03d_%02d", t.year, t.month, t.day,
                      t.hour, t.minute, t.millisecond, attempt);
  return n > 0 && static_cast<size_t>(n) < size;
}

// Creates the dated folder and returns an owned path for a file inside it, leaving the file itself
// to the caller. On null, reason holds the cause.
char* path_make_fallback_output(const char* base_dir, const char* file_name, char* reason,
                                size_t reason_size) {
  clear_reason(reason, reason_size);
  if (!base_dir || !*base_dir) {
    text_format_cut(reason, reason_size, kSafeMsgFallbackBaseMissing);
    return nullptr;
  }
  if (!file_name || !*file_name) {
    text_format_cut(reason, reason_size, kSafeMsgFallbackNameMissing);
    return nullptr;
  }
  for (int n = 0; n < kFallbackCandidates; ++n) {
    char folder_name[kSafeFallbackNameBytes];
    if (!path_format_fallback_dir_name(folder_name, sizeof folder_name, n)) {
      text_format_cut(reason, reason_size, kSafeMsgFallbackDirNameTooLong);
      return nullptr;
    }
    char folder[kSafeDirBufferBytes];
    if (!path_join(folder, sizeof folder, base_dir, folder_name)) {
      text_format_cut(reason, reason_size, kSafeMsgFallbackDirPathTooLong);
      return nullptr;
    }
    char file_path[kSafeFilePathBytes];
    if (!path_join(file_path, sizeof file_path, folder, file_name)) {
      text_format_cut(reason, reason_size, kSafeMsgFallbackFilePathTooLong);
      return nullptr;
    }
    if (!file_make_parent_dirs(file_path, reason, reason_size)) return nullptr;
    // A folder that already exists is acceptable; what moves the loop to the next candidate is a
    // file of the same name inside it.
    if (file_exists(file_path)) continue;
    return mem_strdup(file_path);
  }
  text_format_cut(reason, reason_size, kSafeMsgFallbackCollision);
  return nullptr;
}

// Tries a dated folder beside the locked file first, then one under the temporary base directory.
// The two attempts keep separate reason buffers so that the final message can report both.
char* file_read_lock_fallback_path(const char* path, char* reason, size_t reason_size) {
  clear_reason(reason, reason_size);
  if (!path || !*path) {
    text_format_cut(reason, reason_size, kSafeMsgLockedPathMissing);
    return nullptr;
  }
  char dir[kSafeDirBufferBytes];
  if (!directory_of(path, dir, sizeof dir)) {
    text_format_cut(reason, reason_size, kSafeMsgParentTooLong);
    return nullptr;
  }
  const char* name = path_base_name(path);
  char sibling_reason[kSafeFallbackReasonBytes] = "";
  char* result = path_make_fallback_output(dir, name, sibling_reason, sizeof sibling_reason);
  if (result) return result;
  char base[kSafeDirBufferBytes];
  const char* tb = path_temp_base_dir();
  // A missing temporary directory becomes empty text, which path_make_fallback_output refuses with
  // its own reason.
  std::snprintf(base, sizeof base, "%s", tb ? tb : "");
  char temp_reason[kSafeFallbackReasonBytes] = "";
  result = path_make_fallback_output(base, name, temp_reason, sizeof temp_reason);
  if (result) return result;
  text_format_cut(reason, reason_size, kSafeMsgFallbackFailed,
             sibling_reason[0] ? sibling_reason : kSafeMsgUnknownError,
             temp_reason[0] ? temp_reason : kSafeMsgUnknownError);
  return nullptr;
}

const char* path_base_name(const char* path) {
  if (!path) return "";
  const char* name = path;
  for (const char* q = path; *q; ++q)
    if (path_is_separator(*q)) name = q + 1;
  return name;
}

const char* path_temp_base_dir() {
  // A non-empty __TEMPDIR constant takes precedence over the system's temporary directory.
  const char* configured = var_get_string_constant("__TEMPDIR");
  if (configured && *configured) return configured;
  return rt_temp_directory();
}

bool file_exists(const char* path) { return path && *path && file_access(path, 0) == 0; }

// ---------------------------------------------------------------- directories

int file_make_dir(const char* path) { return plat_make_dir(path); }

// Creates each directory that a slash closes, from the outermost inwards; the last component is
// taken as a file name and is not created. A null path counts as success, and the first real
// failure stops the walk.
bool file_make_parent_dirs(const char* path, char* reason, size_t reason_size) {
  clear_reason(reason, reason_size);
  if (!path) return true;
  char* copy = mem_strdup(path);
  for (char* q = copy; *q; ++q)
    if (*q == '\\') *q = '/';
  size_t start = 0;
  size_t len = std::strlen(copy);
  if (len >= 2 && ((copy[0] >= 'A' && copy[0] <= 'Z') || (copy[0] >= 'a' && copy[0] <= 'z')) &&
      copy[1] == ':') {
    // Skips the drive, and the slash after it is skipped below. For "C:/a/b.txt" the scan starts
    // at 3 and the first directory made is "C:/a", so no attempt is made to create "C:".
    start = 2;
  } else if (len >= 2 && copy[0] == '/' && copy[1] == '/') {
    // //server/share: skipped whole.
    const char* server_end = std::strchr(copy + 2, '/');
    if (server_end) {
      const char* share_end = std::strchr(server_end + 1, '/');
      // For "//srv/share/x/y.txt" share_end is at 11, so after the slash the scan starts at 12 and
      // first creates "//srv/share/x". With no slash after the share there is nothing to create.
      start = share_end ? static_cast<size_t>(share_end - copy) : len;
    } else {
      start = len;
    }
  }
  if (start < len && copy[start] == '/') ++start;
  bool ok = true;
  for (size_t i = start; i < len; ++i) {
    if (copy[i] != '/') continue;
    // The slash is replaced by a NUL for the moment, so the copy reads as the path up to here, and
    // is restored before the scan goes on.
    copy[i] = 0;
    if (copy[0] && std::strcmp(copy, ".") != 0) {
      if (file_make_dir(copy) != 0) {
        int err = errno;
        // An existing name counts as success, which lets the walk pass through the parents already
        // there.
        if (!plat_error_is_exists(err)) {
          text_format_cut(reason, reason_size, kSafeMsgMkdirError, plat_error_text(err));
          ok = false;
        }
      }
    }
    copy[i] = '/';
    if (!ok) break;
  }
  mem_free(copy);
  return ok;
}

void file_make_parent_dirs_or_fail(const char* path) {
  if (!path) return;
  char* copy = path_to_native(path);
  size_t len = std::strlen(copy);
  for (size_t i = 0; i < len; ++i) {
    if (copy[i] != '/') continue;
    copy[i] = 0;
    // The scan starts at index 0, so a leading slash yields an empty prefix; that and "." are
    // skipped. errno is read directly after the failed call, before anything can change it.
    if (copy[0] && std::strcmp(copy, ".") != 0 && file_make_dir(copy) != 0 && !plat_error_is_exists(errno)) {
      // Freed before the error is raised, as control may not come back here.
      mem_free(copy);
      rt_raise_error(kSafeMsgMkdirFatal);
    }
    copy[i] = '/';
  }
  mem_free(copy);
}

// ---------------------------------------------------------------- temporary files

char* file_make_temp_path(const char* suffix) {
  char dir[kSafeDirBufferBytes];
  if (!plat_temp_directory(dir, sizeof dir)) rt_raise_error(kSafeMsgTempCreate);
  char path[kSafeFilePathBytes];
  if (!plat_make_unique_file(dir, "ovl", suffix ? suffix : "", path, sizeof path))
    rt_raise_error(kSafeMsgTempCreate);
  char* out = mem_strdup(path);
  if (!out) rt_raise_error(kSafeMsgTempOutOfMemory);
  return out;
}

bool file_copy_to_stdout_and_remove(const char* path, char* reason, size_t reason_size) {
  clear_reason(reason, reason_size);
  FILE* in = path ? file_open_utf8(path, "rb") : nullptr;
  if (!in) {
    // Kept before the cleanup, whose own file calls may overwrite errno.
    int err = errno;
    file_remove_temp(path);
    text_format_cut(reason, reason_size, kSafeMsgTempReopen, plat_error_text(err));
    return false;
  }
  char block[kStdoutCopyBlock];
  bool ok = true;
  for (;;) {
    size_t n = std::fread(block, 1, sizeof block, in);
    if (n == 0) break;
    if (std::fwrite(block, 1, n, stdout) != n) {
      ok = false;
      break;
    }
  }
  // fwrite may just fill the stdio buffer, so a full disk or closed pipe can first show up in the
  // flush. Without this check such a failure would be reported as success.
  if (ok && std::fflush(stdout) != 0) ok = false;
  std::fclose(in);
  // The file is removed whether or not the copy succeeded, after its stream has been closed.
  file_remove_temp(path);
  if (!ok) text_format_cut(reason, reason_size, kSafeMsgStdoutWrite);
  return ok;
}

bool file_resolve_argument_index(int32_t n, int32_t* out_index, char* reason, size_t reason_size) {
  if (out_index) *out_index = 0;
  clear_reason(reason, reason_size);
  if (n == 0) return true;
  int64_t count = rt_argument_count();
  // Negative numbers count back from the end: with 4 arguments, -1 gives 3, while -4 gives 0 and
  // is refused like 4 itself. The sum is done in 64 bits so it cannot overflow.
  int64_t index = n > 0 ? n : static_cast<int64_t>(n) + count;
  if (index <= 0 || index >= count) {
    text_format_cut(reason, reason_size, kSafeMsgArgumentMissing, n);
    return false;
  }
  if (out_index) *out_index = static_cast<int32_t>(index);
  return true;
}

// ---------------------------------------------------------------- thin wrappers

int file_remove(const char* path) { return plat_file_remove(NativePath(path).get()); }

int file_access(const char* path, int mode) { return plat_file_access(NativePath(path).get(), mode); }

// An empty or "." directory adds no prefix, and a separator is inserted when dir lacks one: "/"
// and "a" give "/a". A false result can leave cut text in the buffer.
bool path_join(char* buffer, size_t size, const char* dir, const char* name) {
  if (!buffer || size == 0 || !name) return false;
  int n;
  if (!dir || !*dir || std::strcmp(dir, ".") == 0)
    n = std::snprintf(buffer, size, "%s", name);
  else if (path_is_separator(dir[std::strlen(dir) - 1]))
    n = std::snprintf(buffer, size, "%s%s", dir, name);
  else
    n = std::snprintf(buffer, size, "%s/%s", dir, name);
  // snprintf returns the full length without the NUL, so a length equal to size already means the
  // text was cut.
  return n >= 0 && static_cast<size_t>(n) < size;
}

char* mem_strdup_or_null(const char* text) { return text ? mem_strdup(text) : nullptr; }

// The result is an owned string in every case, empty for a null or empty path. If the platform
// cannot resolve the path, "./out/a.txt" under "/w" becomes "/w/out/a.txt"; if the join is
// impossible, the path comes back as given.
char* file_absolute_path(const char* path) {
  if (!path || !*path) return mem_strdup("");
  char resolved[kSafeFilePathBytes];
  if (plat_real_path(path, resolved, sizeof resolved)) return mem_strdup(resolved);
  if (path[0] == '/') return mem_strdup(path);
  char cwd[kSafeDirBufferBytes];
  if (!rt_current_directory(cwd, sizeof cwd)) return mem_strdup(path);
  // Join lexically: "./" prefixes dropped, the rest kept as written.
  const char* rest = path;
  while (rest[0] == '.' && rest[1] == '/') rest += 2;
  char joined[kSafeFilePathBytes];
  if (!path_join(joined, sizeof joined, cwd, rest)) return mem_strdup(path);
  return mem_strdup(joined);
}
