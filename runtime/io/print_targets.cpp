// PRINT targets: opening a file, argument or standard stream for one PRINT statement, a new
// file written through the safe-output driver with the old one moved to its backup just
// before the replace, appends undone on failure, guarded writes in 4096-byte pieces, and
// the last-PRINT record with its error report. The direct PRINT #n sits beside them.
#include "runtime/io/print_targets.h"

#include <cerrno>
#include <cstring>

#include "runtime/core/errors.h"
#include "runtime/core/logs.h"
#include "runtime/core/memory.h"
#include "runtime/core/options.h"
#include "runtime/core/startup.h"
#include "runtime/core/sysconst.h"
#include "runtime/core/text.h"
#include "runtime/core/watchdog.h"
#include "runtime/core/wide_text.h"
#include "runtime/io/print_messages.h"
#include "runtime/io/safe_output.h"
#include "runtime/io/safe_output_messages.h"
#include "runtime/platform/files.h"

namespace {

constexpr char kCommand[] = "PRINT";
constexpr char kStdoutName[] = "<stdout>";

void (*g_backup_hook)(const char*) = nullptr;
void (*g_piece_observer)(size_t) = nullptr;

const char* write_name(const PrintTarget* t) { return t->path[0] ? t->path : kStdoutName; }

// The driver's report of a new file's failure: the target ends, the record and the log
// take the failure. The temporary file is gone by now.
void report_new_file_failure(const SafeFailure& failure, void* context) {
  auto* t = static_cast<PrintTarget*>(context);
  t->stream = nullptr;
  t->owned = 0;
  t->replacing = 0;
  const char* path = failure.path ? failure.path : "";
  text_copy_cut(t->path, sizeof t->path, path);
  print_set_last(path, failure.reason);
  print_report_write_error(path, failure.reason, t->line);
}

// A new file: the lib and read-lock refusals with PRINT's reasons, the parent folders, and
// a stream over the temporary sibling whose flush and close run in the I/O watch.
const SafePolicy kNewFilePolicy = {
    .lib = SafeLib::kRefused,
    .read_lock = SafeReadLock::kRefused,
    .lib_refusal = kPrintMsgLibDenied,
    .lock_refusal = kPrintMsgReadLocked,
    .folders = SafeFolders::kMake,
    .stream = true,
    .watch = kCommand,
    .report = report_new_file_failure,
};

// An append that failed: the bytes it added are cut off again (the stream is unbuffered, so
// nothing is left to reach the file later), or the file it created is removed.
void undo_append(PrintTarget* t) {
  if (t->append_from >= 0) {
    (void)plat_stream_truncate(t->stream, t->append_from);
    std::fclose(t->stream);
  } else {
    std::fclose(t->stream);
    (void)file_remove(t->path);
  }
  t->stream = nullptr;
  t->owned = 0;
}

// The failure step with a formatted reason carrying the platform's error text.
void fail_with_errno(PrintTarget* t, const char* format, int error_number) {
  char reason[kPrintReasonBytes];
  text_format_cut(reason, sizeof reason, format, plat_error_text(error_number));
  char path[kPrintPathBytes];
  text_copy_cut(path, sizeof path, t->path);
  print_target_fail(t, path, reason, t->line);
}

// Writes bytes to a stream in guarded pieces; the errno of a short piece, else 0.
int write_pieces(FILE* stream, const char* bytes, size_t length, const char* name) {
  size_t done = 0;
  while (done < length) {
    size_t piece = length - done < kPrintPieceBytes ? length - done : kPrintPieceBytes;
    if (g_piece_observer) g_piece_observer(piece);
    errno = 0;
    size_t wrote = iowatch_fwrite(bytes + done, 1, piece, stream, kCommand, name);
    if (wrote != piece) return errno ? errno : EIO;
    done += piece;
  }
  return 0;
}

// The file to append to: the existing one, else a new one created exclusively and never
// through a link. *created tells which.
FILE* open_append(const char* path, bool* created) {
  char* native = path_to_native(path);
  *created = false;
  FILE* f = plat_stream_open_append_existing(native);
  if (!f && errno == ENOENT) {
    f = plat_stream_create_new(native);
    *created = f != nullptr;
  }
  // Created by someone else between the two opens: append to it after all.
  if (!f && errno == EEXIST) f = plat_stream_open_append_existing(native);
  const int err = errno;
  mem_free(native);
  errno = err;
  return f;
}

// The file a failed append puts back: its size now, or -1 when this statement made it. The
// stream goes unbuffered, so every piece reaches the file when it is written and a failure
// leaves nothing behind in the buffer.
bool prepare_append(PrintTarget* t, bool created) {
  t->append_from = created ? -1 : plat_stream_file_size(t->stream);
  if (!created && t->append_from < 0) return false;
  return std::setvbuf(t->stream, nullptr, _IONBF, 0) == 0;
}

}  // namespace

// ---------------------------------------------------------------- last-PRINT record

void print_set_last(const char* path, const char* reason) {
  char cut[kPrintReasonBytes];
  text_copy_cut(cut, sizeof cut, reason);
  opt_set_text(kOptTextLastPrintPath, path ? path : "");
  opt_set_text(kOptTextLastPrintError, cut);
}

// ---------------------------------------------------------------- backups

bool print_make_backup_name(const char* path, int32_t slot, char* buffer, size_t size) {
  if (!buffer || size == 0 || !path || !*path || slot < 1 || slot > kPrintBackupSlots) return false;
  const size_t length = std::strlen(path);
  size_t component = 0;
  for (size_t i = 0; i < length; ++i)
    if (path_is_separator(path[i])) component = i + 1;
  size_t extension = length;
  for (size_t i = length; i > component; --i) {
    if (path[i - 1] == '.') {
      extension = i - 1;
      break;
    }
  }
  int n = std::snprintf(buffer, size, "%.*s.backup%03d%s", static_cast<int>(extension), path,
                        static_cast<int>(slot), path + extension);
  if (n < 0 || static_cast<size_t>(n) >= size) {
    buffer[0] = 0;
    return false;
  }
  return true;
}

namespace {

// rotate_backup, also telling the backup name the file moved to (empty when nothing moved).
bool rotate_backup_to(const char* path, char* moved_to, size_t moved_size, char* reason, size_t reason_size) {
  if (moved_to && moved_size) moved_to[0] = 0;
  if (reason && reason_size) reason[0] = 0;
  if (!path || !*path) {
    text_copy_cut(reason, reason_size, kSafeMsgEmptyPath);
    return false;
  }
  char* from = path_to_native(path);
  // A link counts as present even when it leads nowhere: it moves to the backup like a
  // file, rather than vanish under the new file.
  if (file_access(path, 0) != 0 && !plat_path_is_symlink(from)) {
    mem_free(from);
    return true;
  }
  bool ok = false;
  bool decided = false;
  for (int32_t slot = 1; slot <= kPrintBackupSlots && !decided; ++slot) {
    char name[kPrintPathBytes];
    if (!print_make_backup_name(path, slot, name, sizeof name)) {
      text_copy_cut(reason, reason_size, kPrintMsgBackupTooLong);
      decided = true;
      break;
    }
    if (file_access(name, 0) == 0) continue;
    if (g_backup_hook) g_backup_hook(name);
    char* to = path_to_native(name);
    // Never over a name that appeared since the test: the rename refuses it and the next
    // slot is tried.
    int err = plat_rename_noreplace(from, to);
    if (err == 0) {
      plat_sync_parent_dir(to);
      text_copy_cut(moved_to, moved_size, name);
    }
    mem_free(to);
    if (err == EEXIST) continue;
    if (err != 0) text_format_cut(reason, reason_size, kPrintMsgBackupRename, plat_error_text(err));
    ok = err == 0;
    decided = true;
  }
  if (!decided) text_copy_cut(reason, reason_size, kPrintMsgBackupExhausted);
  mem_free(from);
  return ok;
}

}  // namespace

bool rotate_backup(const char* path, char* reason, size_t reason_size) {
  return rotate_backup_to(path, nullptr, 0, reason, reason_size);
}

// ---------------------------------------------------------------- targets

void print_target_init(PrintTarget* target, int32_t line) {
  if (!target) return;
  target->stream = nullptr;
  target->owned = 0;
  target->line = line;
  target->path[0] = 0;
  target->replacing = 0;
  target->write = SafeWrite{};
  target->append_from = -1;
}

void print_target_fail(PrintTarget* target, const char* path, const char* reason, int32_t line) {
  if (target && target->replacing) {
    // The driver removes the temporary file and hands the failure to the reporter.
    target->stream = nullptr;
    target->write.failure = reason;
    safe_write_abort(&target->write);
    return;
  }
  if (target) {
    if (target->owned && target->stream) undo_append(target);
    target->stream = nullptr;
    target->owned = 0;
    text_copy_cut(target->path, sizeof target->path, path);
  }
  print_set_last(path, reason);
  print_report_write_error(path, reason, line);
}

bool open_print_target(PrintTarget* target, const char* path, int32_t append, int32_t line) {
  print_target_init(target, line);
  if (!path || !*path) {
    print_target_fail(target, "", kSafeMsgEmptyPath, line);
    return false;
  }
  char* copy = mem_strdup(path);
  text_copy_cut(target->path, sizeof target->path, copy);
  if (!append) {
    // The old file stays whole until the new one is complete: the backup and the replace
    // happen at the close.
    bool ok = safe_write_begin(&target->write, copy, kNewFilePolicy, target);
    if (ok) {
      target->replacing = 1;
      target->stream = target->write.stream;
      target->owned = 1;
      print_set_last(copy, "");
    }
    mem_free(copy);
    return ok;
  }
  char reason[kPrintReasonBytes] = "";
  bool ok = false;
  if (file_is_lib_target(copy)) {
    text_copy_cut(reason, sizeof reason, kPrintMsgLibDenied);
  } else if (file_is_read_locked(copy)) {
    text_copy_cut(reason, sizeof reason, kPrintMsgReadLocked);
  } else {
    char mkdir_reason[kPrintMkdirReasonBytes];
    bool created = false;
    if (!file_make_parent_dirs(copy, mkdir_reason, sizeof mkdir_reason)) {
      text_copy_cut(reason, sizeof reason, mkdir_reason);
    } else {
      errno = 0;
      FILE* f = open_append(copy, &created);
      if (!f) {
        text_format_cut(reason, sizeof reason, kSafeMsgOpenError, plat_error_text(errno ? errno : EIO));
      } else {
        target->stream = f;
        target->owned = 1;
        errno = 0;
        if (!prepare_append(target, created)) {
          text_format_cut(reason, sizeof reason, kSafeMsgOpenError, plat_error_text(errno ? errno : EIO));
        } else {
          print_set_last(copy, "");
          ok = true;
        }
      }
    }
  }
  if (!ok) print_target_fail(target, copy, reason, line);
  mem_free(copy);
  return ok;
}

bool open_argument_print_target(PrintTarget* target, int32_t n, int32_t append, int32_t line) {
  print_target_init(target, line);
  int32_t index = 0;
  char reason[kPrintArgumentReasonBytes];
  if (!file_resolve_argument_index(n, &index, reason, sizeof reason)) {
    print_target_fail(target, "", reason, line);
    return false;
  }
  if (index == 0) {
    target->stream = stdout;
    print_set_last("", "");
    return true;
  }
  return open_print_target(target, rt_argument_text(index), append, line);
}

bool open_special_print_target(PrintTarget* target, const char* name, int32_t /*append*/, int32_t line) {
  print_target_init(target, line);
  if (!name || !*name) {
    print_target_fail(target, "", kPrintMsgEmptySpecial, line);
    return false;
  }
  if (std::strcmp(name, "__STDERR") != 0 && std::strcmp(name, "__STDERR$") != 0) {
    print_target_fail(target, name, kPrintMsgUnsupportedSpecial, line);
    return false;
  }
  target->stream = stderr;
  text_copy_cut(target->path, sizeof target->path, kPrintStderrName);
  print_set_last(kPrintStderrName, "");
  return true;
}

bool print_target_write(PrintTarget* target, const char* text) {
  if (!target || !target->stream) return true;
  const char* bytes = text ? text : "";
  int err = write_pieces(target->stream, bytes, std::strlen(bytes), write_name(target));
  if (err == 0) return true;
  fail_with_errno(target, kSafeMsgWriteError, err);
  return false;
}

bool print_write_newline(PrintTarget* target) {
  if (!target || !target->stream) return true;
  errno = 0;
  if (iowatch_fwrite("\n", 1, 1, target->stream, kCommand, write_name(target)) == 1) return true;
  fail_with_errno(target, kSafeMsgWriteError, errno ? errno : EIO);
  return false;
}

bool print_target_close(PrintTarget* target) {
  if (!target || !target->stream) return true;
  if (!target->owned) {
    target->stream = nullptr;
    return true;
  }
  if (target->replacing) {
    target->stream = nullptr;
    if (!safe_write_close(&target->write)) return false;
    // The new file is complete: the old one moves to its backup, then the new one takes
    // its name.
    char reason[kPrintReasonBytes];
    char backup[kPrintPathBytes];
    if (!rotate_backup_to(target->path, backup, sizeof backup, reason, sizeof reason)) {
      target->write.failure = reason;
      safe_write_abort(&target->write);
      return false;
    }
    char path[kPrintPathBytes];
    text_copy_cut(path, sizeof path, target->path);
    target->replacing = 0;
    target->owned = 0;
    if (safe_write_commit(&target->write)) return true;
    // The new file could not take the name: the old one goes back to it.
    if (backup[0]) {
      char* from = path_to_native(backup);
      char* to = path_to_native(path);
      if (plat_rename_noreplace(from, to) == 0) plat_sync_parent_dir(to);
      mem_free(from);
      mem_free(to);
    }
    return false;
  }
  errno = 0;
  if (iowatch_fflush(target->stream, kCommand, target->path) != 0 || std::ferror(target->stream)) {
    fail_with_errno(target, kSafeMsgFlushError, errno ? errno : EIO);
    return false;
  }
  FILE* stream = target->stream;
  target->stream = nullptr;
  target->owned = 0;
  errno = 0;
  if (std::fclose(stream) != 0) {
    fail_with_errno(target, kSafeMsgCloseError, errno ? errno : EIO);
    return false;
  }
  return true;
}

// ---------------------------------------------------------------- statements

namespace {

void print_through(PrintTarget* t, bool opened, const char* text, int32_t newline) {
  if (!opened) return;
  if (!print_target_write(t, text)) return;
  if (newline && !print_write_newline(t)) return;
  print_target_close(t);
}

}  // namespace

void print_to_path(const char* path, int32_t append, const char* text, int32_t newline, int32_t line) {
  PrintTarget t;
  bool opened = open_print_target(&t, path, append, line);
  print_through(&t, opened, text, newline);
}

void print_to_argument(int32_t n, int32_t append, const char* text, int32_t newline, int32_t line) {
  PrintTarget t;
  bool opened = open_argument_print_target(&t, n, append, line);
  print_through(&t, opened, text, newline);
}

void print_to_special(const char* name, int32_t append, const char* text, int32_t newline, int32_t line) {
  PrintTarget t;
  bool opened = open_special_print_target(&t, name, append, line);
  print_through(&t, opened, text, newline);
}

void print_file_direct(int32_t n, int32_t append, const char* text, int32_t newline) {
  const char* bytes = text ? text : "";
  if (n == 0) {
    std::fputs(bytes, stdout);
    if (newline) std::fputc('\n', stdout);
    return;
  }
  const char* path = rt_argument_text(rt_resolve_argv_index(n));
  file_check_not_read_locked(path);
  // A missing file is created exclusively; an existing one is appended to or emptied.
  FILE* f = nullptr;
  if (append) {
    bool created = false;
    f = open_append(path, &created);
  } else {
    char* native = path_to_native(path);
    f = plat_stream_create_new(native);
    if (!f && errno == EEXIST) f = std::fopen(native, "w");
    mem_free(native);
  }
  if (!f) rt_raise_error(kPrintMsgDirectOpen);
  bool ok = write_pieces(f, bytes, std::strlen(bytes), path) == 0;
  if (ok && newline) ok = iowatch_fwrite("\n", 1, 1, f, kCommand, path) == 1;
  if (ok) ok = iowatch_fflush(f, kCommand, path) == 0 && !std::ferror(f);
  // The stream is closed either way; a failed close loses buffered bytes as surely as a
  // failed write does.
  if (std::fclose(f) != 0) ok = false;
  if (!ok) rt_raise_error(kPrintMsgDirectWrite);
}

// ---------------------------------------------------------------- test hooks

void print_set_backup_hook(void (*hook)(const char*)) { g_backup_hook = hook; }
void print_set_piece_observer(void (*observer)(size_t)) { g_piece_observer = observer; }
