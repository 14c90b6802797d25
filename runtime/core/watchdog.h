// The I/O watchdog. A soft wait before blocking reads from pipes and terminals gives up
// after OPTION IOTIMEOUT seconds (the caller records 5001 and fails its own way); a hard
// watch brackets every guarded read, write, flush and close, and a monitor thread ends the
// process with exit code 124 when one makes no progress for IOTIMEOUT + 2 seconds.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <cstdio>

constexpr int32_t kIoTimeoutErrorCode = 5001;
constexpr int32_t kIoWatchExitCode = 124;
constexpr int64_t kIoWatchHardMarginMs = 2000;
constexpr int32_t kIoWatchCommandBytes = 64;
constexpr int32_t kIoWatchOperationBytes = 16;
constexpr int32_t kIoWatchPathBytes = 512;

// Elapsed seconds of the last soft wait that timed out.
extern double iowatch_last_wait_seconds;

// Opens a guarded section (names default to "I/O" and "IO"); nested sections only count
// and push the deadline. Nothing when IOTIMEOUT is 0.
void iowatch_begin(const char* command, const char* path, const char* operation);
// Pushes the deadline after progress (at most once per 100 ms).
void iowatch_progress();
// Closes a guarded section; the outermost one disarms the watch.
void iowatch_end();

// The stream operation of the same name inside a guarded section ("READ" for fgetc and
// fread, "WRITE" for the others); the result is the operation's own. A read the stream's
// buffer already holds cannot block and runs without a section.
int iowatch_fgetc(FILE* stream, const char* command, const char* path);
size_t iowatch_fread(void* buffer, size_t size, size_t count, FILE* stream, const char* command,
                     const char* path);
size_t iowatch_fwrite(const void* buffer, size_t size, size_t count, FILE* stream, const char* command,
                      const char* path);
int iowatch_fflush(FILE* stream, const char* command, const char* path);
int iowatch_fclose(FILE* stream, const char* command, const char* path);

// 1 = go ahead and read, 0 = nothing became readable within IOTIMEOUT seconds (errno
// ETIMEDOUT, iowatch_last_wait_seconds set). Regular files, skip != 0, a null stream,
// IOTIMEOUT 0 and bytes already buffered inside the stream never wait.
int32_t iowatch_wait_readable(FILE* stream, int32_t skip, const char* command, const char* path);
// Records the soft time-out as recoverable error 5001 (category "IO") with its timeout
// fields; prints nothing and does not stop the program.
void iowatch_report_timeout(const char* command, const char* path, const char* operation,
                            const char* outcome, double elapsed);

// Starts the monitor thread once (fatal when it cannot be created).
void iowatch_start_thread();
// Exit handler: disarms, asks the monitor to stop, wakes it from its nap and waits for it
// to end (at most 1 s; it ends at once unless it is reporting a hard time-out).
void iowatch_stop_at_exit();
// 1 when the last iowatch_stop_at_exit found a monitor, woke it from its nap and joined
// it; 0 otherwise (no monitor, or one that had to be let go).
int32_t iowatch_last_stop_woken();
// 1 while the monitor thread exists.
int32_t iowatch_thread_running();
// The watch state: 0 idle, 1 armed, 2 firing; and the open guarded sections.
int32_t iowatch_armed_state();
int32_t iowatch_nesting();
// The monitor's body (runs on its own thread).
void* io_watchdog_thread(void* unused);
