// The safe-output driver: every file writer writes through it. The caller names the target,
// a policy (path check, lib folder, read lock, parent folders, stream) and a writer; the
// driver settles the target, creates the temporary sibling, hands it to the writer, checks
// the flush and the close, replaces the target atomically, removes the temporary file on
// every failure and reports each failure once, through the policy's reporter.
#pragma once

#include <cstddef>
#include <cstdio>

#include "runtime/io/safe_output_messages.h"

// Reason buffers of the driver (a read-lock fallback reason is cut to this size).
constexpr size_t kSafeReasonBytes = 1024;

// Where a write stopped. Each failure is reported once, with its stage.
enum class SafeStage : unsigned char {
  kPath,        // the path check refused the path
  kLib,         // the target lies in the lib folder
  kReadLocked,  // the target is read-locked: refused, or no fallback path could be made
  kCheck,       // the writer's check refused
  kFolders,     // a parent folder could not be made
  kPrepare,     // the writer's preparation refused
  kCreate,      // the temporary sibling could not be created
  kOpen,        // no stream could be opened on it
  kWrite,       // the writer failed
  kFlush,       // the flush failed, or the stream holds an error
  kClose,       // the close failed
  kReplace,     // the atomic replace failed
};

enum class SafeLib : unsigned char { kAllowed, kRefused };
// A read-locked target: written, refused, or redirected to file_read_lock_fallback_path
// with the notice "read-locked source file; saved to <fallback>" naming the target.
enum class SafeReadLock : unsigned char { kAllowed, kRefused, kFallback };
// Parent folders of the target: left alone, made by file_make_parent_dirs (its reason
// reported), or made by file_make_parent_dirs_or_fail (fatal SAVEIMAGE mkdir error).
enum class SafeFolders : unsigned char { kNone, kMake, kMakeOrFail };

// One failure as the reporter sees it: the stage, the path to name, the reason (the
// driver's for its own stages, the writer's for its check, preparation and write; a %s
// reason already holds the system's text) and errno at the failure (0 for refusals).
struct SafeFailure {
  SafeStage stage;
  const char* path;
  const char* reason;
  int error;
};

struct SafeWrite;

// How a writer wants its file written. Built once per writer, usually as a constant.
struct SafePolicy {
  // The path check: with extension, safe_write_check_path (".." refused, the extension
  // kept or appended, replaced_extension replaced); else check_path when given; else the
  // path is taken as it is.
  const char* extension = nullptr;
  const char* replaced_extension = nullptr;
  char* (*check_path)(const char* path, char* reason, size_t reason_size) = nullptr;
  SafeLib lib = SafeLib::kAllowed;
  SafeReadLock read_lock = SafeReadLock::kAllowed;
  // The reasons of a lib refusal and of a read-lock refusal (or a fallback that failed
  // without a reason of its own).
  const char* lib_refusal = kSafeMsgLibDenied;
  const char* lock_refusal = kSafeMsgReadLockedSource;
  SafeFolders folders = SafeFolders::kNone;
  // True: the writer gets a stream over the temporary file (SafeWrite::stream), which the
  // driver flushes and closes. False: the writer opens the temporary file by its name with
  // file_open_output (which hands out the very file the driver created) and closes it.
  bool stream = false;
  // Command name under which the driver's flushes and closes of the stream run in the I/O
  // watch (iowatch_fflush, iowatch_fclose with the temporary file's name); null: unwatched.
  const char* watch = nullptr;
  // The writer's own steps: check runs once the target is settled, before the folders;
  // prepare after the folders, before the temporary file exists. False (with the reason in
  // SafeWrite::failure) stops the write.
  bool (*check)(SafeWrite* write, void* context) = nullptr;
  bool (*prepare)(SafeWrite* write, void* context) = nullptr;
  // Called once per failure, after the temporary file is gone; may be fatal. Null: silent.
  void (*report)(const SafeFailure& failure, void* context) = nullptr;
  // The fallback notice (path, text); null: none.
  void (*notice)(const char* path, const char* text, void* context) = nullptr;
};

// One write in progress. The texts are owned by the driver until the write ends.
struct SafeWrite {
  const SafePolicy* policy = nullptr;
  void* context = nullptr;
  const char* given = nullptr;  // the path as the caller named it
  char* target = nullptr;       // the file replaced in the end: checked, or the fallback
  char* temp = nullptr;         // the temporary sibling, once created
  FILE* stream = nullptr;       // open on temp from begin to close (stream policies)
  const char* failure = nullptr;  // the writer's reason for a refused step or a failed write
};

// Starts a write of path: path check, lib test, read lock, the writer's check, folders, the
// writer's preparation, the temporary sibling and (stream policies) its stream. True when
// the writer may write; false after the failure was reported, nothing left held.
bool safe_write_begin(SafeWrite* write, const char* path, const SafePolicy& policy, void* context);
// Flushes and closes the stream when one is open, each checked. False after the failure
// (kFlush, kClose) was reported and the write ended; the temporary file is gone.
bool safe_write_close(SafeWrite* write);
// Ends a write that went well: the close when still open, then the atomic replace. True when
// the target holds the new file; *written (when given) then takes the target's tracked
// path. The write is over either way; a failure was reported and the temporary removed.
bool safe_write_commit(SafeWrite* write, char** written = nullptr);
// Ends a write the writer could not finish: the stream closed unchecked (in the I/O watch
// when the policy names one), the temporary file removed, the failure reported (kWrite with write->failure, else "write error: " and the
// text of errno as the call finds it).
void safe_write_abort(SafeWrite* write);

// The writer of the callback form: fills the temporary file (write->stream, or write->temp
// by name); false, with write->failure or errno telling why, when it could not.
using SafeWriter = bool (*)(SafeWrite* write, void* context);
// The whole write around one writer call: begin, the writer, then commit or abort. The
// written target (tracked, the caller frees it), or null after the failure was reported.
char* safe_write_file(const char* path, const SafePolicy& policy, SafeWriter writer, void* context);

// The path a report of stage names: the one place that decides it. A refused path names the
// path as given; every later stage names the target the program asked for (or its fallback),
// never the temporary file.
const char* safe_write_report_path(SafeWrite* write, SafeStage stage);

// The path check of the savers: a new tracked copy of path with extension appended unless
// the file name's extension already is it, or in place of replaced_extension (may be null;
// both compared in any ASCII case). Null with "empty path", "parent path not allowed" (a
// "../" or "/.." step, or ".." alone) or "invalid file name" (nothing after the last '/').
char* safe_write_check_path(const char* path, const char* extension, const char* replaced_extension,
                            char* reason, size_t reason_size);
