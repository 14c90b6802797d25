// PRINT to files: the safe forms (a path, an argument #n, standard error), which write a new
// file through the safe-output driver and move the existing one to a numbered backup just
// before the new one takes its name, or append with the file put back on a failure, and
// never stop the program; and the direct PRINT #n, which stops on any open or write
// failure. The safe forms record their outcome in __LAST_PRINT_PATH / __LAST_PRINT_ERROR
// and report failures to the error log.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>

#include "runtime/io/safe_output_driver.h"

constexpr size_t kPrintPathBytes = 4096;       // target path, backup names (4095 + NUL)
constexpr size_t kPrintReasonBytes = 2048;     // __LAST_PRINT_ERROR
constexpr size_t kPrintPieceBytes = 4096;      // one guarded write
constexpr size_t kPrintMkdirReasonBytes = 1024;
constexpr size_t kPrintArgumentReasonBytes = 256;
constexpr int32_t kPrintBackupSlots = 999;

constexpr char kPrintStderrName[] = "__STDERR";

// One PRINT statement's output: the stream, whether it was opened here (and must be
// closed), the statement's BASIC line and the path ("__STDERR" for standard error, empty
// for standard output). A new file is written through its temporary sibling (replacing:
// the driver's write, whose stream is the target's); an appended file remembers its size
// before the statement (-1: the statement created it), so a failure puts it back.
struct PrintTarget {
  FILE* stream;
  int32_t owned;
  int32_t line;
  char path[kPrintPathBytes];
  int32_t replacing;
  SafeWrite write;
  int64_t append_from;
};

// --- Statements -----------------------------------------------------------------------
// PRINT to the file at path: backup (unless append), write, LF when newline, close.
void print_to_path(const char* path, int32_t append, const char* text, int32_t newline, int32_t line);
// PRINT #n, safe form: 0 standard output, negative n counts from the end.
void print_to_argument(int32_t n, int32_t append, const char* text, int32_t newline, int32_t line);
// PRINT to "__STDERR" or "__STDERR$"; append is ignored.
void print_to_special(const char* name, int32_t append, const char* text, int32_t newline, int32_t line);
// PRINT #n, direct form: opens "a" or "w" (no backup, no lib test) and stops with
// kPrintMsgDirectOpen or kPrintMsgDirectWrite on any failure, the close included. Fatal
// "Command-line argument #%d was not provided" for a missing argument and the read-lock
// error for a file the program read.
void print_file_direct(int32_t n, int32_t append, const char* text, int32_t newline);

// --- Target operations ------------------------------------------------------------------
void print_target_init(PrintTarget* target, int32_t line);
// Each open sets the last-PRINT record; false after print_target_fail. A file target
// without append is the temporary sibling of path; the file at path is untouched until
// print_target_close. With append it is the file itself (created when missing).
bool open_print_target(PrintTarget* target, const char* path, int32_t append, int32_t line);
bool open_argument_print_target(PrintTarget* target, int32_t n, int32_t append, int32_t line);
bool open_special_print_target(PrintTarget* target, const char* name, int32_t append, int32_t line);
// Writes text (null: empty) in guarded pieces of at most 4096 bytes; false after the
// failure step ("write error: %s"). True without a stream.
bool print_target_write(PrintTarget* target, const char* text);
bool print_write_newline(PrintTarget* target);
// Flushes and closes an owned stream ("flush error: %s", "close error: %s"); forgets a
// standard stream. A new file then takes its name: the existing one moves to its backup
// (rotate_backup's reasons) and the temporary file replaces it ("atomic replace error").
// False after a failure. A new file's failure leaves the file at the path as it was and no
// temporary file behind (a failed replace puts the backup back in its place); a failed
// write or flush of an append cuts the file back to its old size, or removes it when the
// statement created it.
bool print_target_close(PrintTarget* target);
// The common failure: ends the target (a new file's temporary removed, an append undone),
// stores path, sets the last-PRINT record and reports the failure.
void print_target_fail(PrintTarget* target, const char* path, const char* reason, int32_t line);

// Moves an existing file at path to the first free backup name (slot 001..999). A name
// that appears between the test and the rename is never replaced: the next slot is taken.
// True when nothing had to move or the move succeeded; false with the reason.
bool rotate_backup(const char* path, char* reason, size_t reason_size);
// "%.*s.backup%03d%s": path up to the extension of its last component, the slot, the
// extension. False for a slot outside 1..999, an empty path, no buffer, or no fit.
bool print_make_backup_name(const char* path, int32_t slot, char* buffer, size_t size);
// __LAST_PRINT_PATH and __LAST_PRINT_ERROR (null counts as empty; texts cut to the buffers).
void print_set_last(const char* path, const char* reason);

// --- Test hooks -----------------------------------------------------------------------------
// Called with the chosen backup name right before the rename (null: none).
void print_set_backup_hook(void (*hook)(const char* backup_path));
// Called with the byte count of every guarded piece print_target_write hands on (null: none).
void print_set_piece_observer(void (*observer)(size_t bytes));
