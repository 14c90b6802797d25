// The safe-output driver: the one sequence every file writer goes through (target rules,
// temporary sibling, the writer, checked flush and close, atomic replace, clean-up on every
// failure, one report per failure), built on the services of runtime/io/safe_output.h.
#include "runtime/io/safe_output_driver.h"

#include <cerrno>
#include <cstring>

#include "runtime/core/memory.h"
#include "runtime/core/text.h"
#include "runtime/core/watchdog.h"
#include "runtime/io/safe_output.h"
#include "runtime/io/safe_output_messages.h"
#include "runtime/platform/files.h"

namespace {

// The fallback notice: its text and the fallback path, however long that is.
constexpr size_t kNoticeBytes = kSafeFilePathBytes + 64;

// Both pointers are cleared after the free, so an ended write holds no stale path. When the caller
// takes over the target, safe_write_commit has already set it to null here.
void release(SafeWrite* write) {
  mem_free(write->target);
  mem_free(write->temp);
  write->target = write->temp = nullptr;
  write->stream = nullptr;
}

// The driver's own reason for a stage that has none from the writer.
const char* default_reason(SafeStage stage, int error, char* buffer, size_t size) {
  const char* format = nullptr;
  switch (stage) {
    case SafeStage::kCreate:
    case SafeStage::kOpen:
      format = kSafeMsgOpenError;
      break;
    case SafeStage::kWrite:
      format = kSafeMsgWriteError;
      break;
    case SafeStage::kFlush:
      format = kSafeMsgFlushError;
      break;
    case SafeStage::kClose:
      format = kSafeMsgCloseError;
      break;
    // This text has no %s, so it is returned directly and the buffer stays unused.
    case SafeStage::kReplace:
      return kSafeMsgReplaceError;
    default:
      return "";
  }
  std::snprintf(buffer, size, format, plat_error_text(error));
  return buffer;
}

// Ends the write at stage: the stream closed unchecked, the temporary file removed, then the
// one report (which may not return), then the texts freed. Always false.
bool fail(SafeWrite* write, SafeStage stage, const char* reason, int error) {
  // The stream is detached from the write before it is closed. safe_write_close does the same
  // before it calls this, so a stream it has already closed is not closed a second time.
  if (FILE* stream = write->stream) {
    write->stream = nullptr;
    const char* watch = write->policy->watch;
    if (watch)
      iowatch_fclose(stream, watch, write->temp);
    else
      std::fclose(stream);
  }
  // Removal comes before the report because a reporter may be fatal and not return. Stages before
  // kCreate have no temporary file yet.
  if (write->temp) file_remove_temp(write->temp);
  char text[kSafeReasonBytes];
  // error was captured by the caller, so the close and the removal above cannot change the text
  // built from it.
  if (!reason) reason = default_reason(stage, error, text, sizeof text);
  if (write->policy->report) {
    // The failure points into text and into the write's own strings, which end with this call. A
    // reporter that keeps any of it must copy it.
    const SafeFailure failure{stage, safe_write_report_path(write, stage), reason, error};
    write->policy->report(failure, write->context);
  }
  release(write);
  return false;
}

// The target of path under the policy's path check; null with the reason.
char* checked_target(const char* path, const SafePolicy& policy, char* reason, size_t reason_size) {
  // An extension takes precedence: check_path is not called when both are set.
  if (policy.extension)
    return safe_write_check_path(path, policy.extension, policy.replaced_extension, reason, reason_size);
  if (policy.check_path) return policy.check_path(path, reason, reason_size);
  // A null path becomes a copy of "", since a null result would mean a refusal. It is a copy
  // because release frees the target.
  return mem_strdup(path ? path : "");
}

}  // namespace

const char* safe_write_report_path(SafeWrite* write, SafeStage stage) {
  return stage == SafeStage::kPath ? write->given : write->target;
}

char* safe_write_check_path(const char* path, const char* extension, const char* replaced_extension,
                            char* reason, size_t reason_size) {
  if (reason && reason_size) reason[0] = 0;
  if (!path || !*path) {
    text_copy_cut(reason, reason_size, kSafeMsgEmptyPath);
    return nullptr;
  }
  // Three tests are needed: "../a" is caught by the first, a bare ".." by the second, and "a/.."
  // only by the third.
  if (std::strstr(path, "../") || std::strcmp(path, "..") == 0 || std::strstr(path, "/..")) {
    text_copy_cut(reason, reason_size, kSafeMsgParentPath);
    return nullptr;
  }
  const char* slash = std::strrchr(path, '/');
  const char* name = slash ? slash + 1 : path;
  if (!*name) {
    text_copy_cut(reason, reason_size, kSafeMsgInvalidName);
    return nullptr;
  }
  // The dot is searched in the file name alone, so the one in "a.b/out" does not count. It is
  // compared from the dot on, so both extensions must be given with their leading dot.
  const char* dot = std::strrchr(name, '.');
  if (dot && text_ascii_equal_nocase(dot, extension)) return mem_strdup(path);
  // With extension ".json" and replaced_extension ".txt", "out.txt" keeps 3 bytes and gives
  // "out.json". Without a replaced_extension all 7 bytes stay and the result is "out.txt.json".
  size_t stem = std::strlen(path);  // bytes kept before the extension
  if (dot && replaced_extension && text_ascii_equal_nocase(dot, replaced_extension))
    stem = static_cast<size_t>(dot - path);
  const size_t extension_length = std::strlen(extension);
  char* out = static_cast<char*>(mem_alloc(stem + extension_length + 1));
  std::memcpy(out, path, stem);
  std::memcpy(out + stem, extension, extension_length + 1);
  return out;
}

bool safe_write_begin(SafeWrite* write, const char* path, const SafePolicy& policy, void* context) {
  *write = SafeWrite{};
  // Only the address is kept, so the policy must outlive the write. The same holds for the path
  // stored in given.
  write->policy = &policy;
  write->context = context;
  write->given = path;
  char reason[kSafeReasonBytes] = "";
  write->target = checked_target(path, policy, reason, sizeof reason);
  if (!write->target) return fail(write, SafeStage::kPath, reason, 0);
  // The lib and read-lock tests look at the settled target, after any extension was added, because
  // that is the file that would be replaced.
  if (policy.lib == SafeLib::kRefused && file_is_lib_target(write->target))
    return fail(write, SafeStage::kLib, policy.lib_refusal, 0);
  if (policy.read_lock != SafeReadLock::kAllowed && file_is_read_locked(write->target)) {
    if (policy.read_lock == SafeReadLock::kRefused) return fail(write, SafeStage::kReadLocked, policy.lock_refusal, 0);
    char* fallback = file_read_lock_fallback_path(write->target, reason, sizeof reason);
    if (!fallback) return fail(write, SafeStage::kReadLocked, reason[0] ? reason : policy.lock_refusal, 0);
    if (policy.notice) {
      char text[kNoticeBytes];
      std::snprintf(text, sizeof text, kSafeNoteFallback, fallback);
      // The notice names the locked target, so it has to run before that text is freed and the
      // fallback takes its place.
      policy.notice(write->target, text, context);
    }
    mem_free(write->target);
    write->target = fallback;
  }
  // From here on the target may be the fallback, and that is the path the writer's check sees.
  if (policy.check && !policy.check(write, context))
    return fail(write, SafeStage::kCheck, write->failure ? write->failure : "", 0);
  if (policy.folders == SafeFolders::kMake && !file_make_parent_dirs(write->target, reason, sizeof reason))
    return fail(write, SafeStage::kFolders, reason, errno);
  if (policy.folders == SafeFolders::kMakeOrFail) file_make_parent_dirs_or_fail(write->target);
  if (policy.prepare && !policy.prepare(write, context))
    return fail(write, SafeStage::kPrepare, write->failure ? write->failure : "", 0);
  // The temporary file comes after every refusal and preparation step, so the failures above have
  // no file to remove.
  write->temp = file_create_temp_sibling(write->target);
  if (!write->temp) return fail(write, SafeStage::kCreate, nullptr, errno);
  if (policy.stream) {
    write->stream = file_open_output(write->temp);
    if (!write->stream) return fail(write, SafeStage::kOpen, nullptr, errno);
  }
  return true;
}

bool safe_write_close(SafeWrite* write) {
  FILE* stream = write->stream;
  // No stream means a policy without one, or a stream already closed. A writer may therefore close
  // early and still commit.
  if (!stream) return true;
  write->stream = nullptr;
  const char* watch = write->policy->watch;
  const bool flushed = (watch ? iowatch_fflush(stream, watch, write->temp) : std::fflush(stream)) == 0;
  // errno is saved at once, because the close below may overwrite it.
  const int flush_error = errno;
  // The error flag also reveals a write that failed earlier, even when this last flush succeeds.
  const bool clean = !std::ferror(stream);
  const bool closed = (watch ? iowatch_fclose(stream, watch, write->temp) : std::fclose(stream)) == 0;
  const int close_error = errno;
  // The stream is closed by now in either case. A flush failure is reported ahead of a close
  // failure, so one write gives one report.
  if (!flushed || !clean) return fail(write, SafeStage::kFlush, nullptr, flush_error);
  if (!closed) return fail(write, SafeStage::kClose, nullptr, close_error);
  return true;
}

bool safe_write_commit(SafeWrite* write, char** written) {
  if (!safe_write_close(write)) return false;
  if (!file_replace_atomic(write->temp, write->target)) return fail(write, SafeStage::kReplace, nullptr, errno);
  if (written) {
    *written = write->target;
    // Ownership passes to the caller, and the null keeps release from freeing the text just handed
    // out.
    write->target = nullptr;
  }
  release(write);
  return true;
}

void safe_write_abort(SafeWrite* write) {
  // errno is read first, before the clean-up in fail can change it. It supplies the reason when
  // the writer left failure null.
  const int error = errno;
  fail(write, SafeStage::kWrite, write->failure, error);
}

char* safe_write_file(const char* path, const SafePolicy& policy, SafeWriter writer, void* context) {
  SafeWrite write;
  if (!safe_write_begin(&write, path, policy, context)) return nullptr;
  // Nothing may run between a failed writer and the abort, which still needs the writer's errno.
  if (!writer(&write, context)) {
    safe_write_abort(&write);
    return nullptr;
  }
  char* written = nullptr;
  return safe_write_commit(&write, &written) ? written : nullptr;
}
