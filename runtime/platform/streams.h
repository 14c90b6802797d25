// What kind of thing a stdio stream reads from (regular file, pipe or socket, terminal or
// other character device), cached per stream; readability waits; whether a FIFO has a
// writer; bytes already buffered inside the stream; and raw writes for code that must not
// use stdio (the watchdog thread).
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>

enum PlatStreamKind : int32_t {
  kStreamUnknown = 0,  // no descriptor, or it could not be examined
  kStreamRegular = 1,  // regular file (or directory, block device): never waits
  kStreamPipe = 2,     // pipe, FIFO or socket
  kStreamTty = 3,      // terminal or other character device
};

// Kind of stream's descriptor, examined once per (stream, descriptor) and then cached.
PlatStreamKind plat_stream_kind(FILE* stream);
// Drops the cached kind of stream (call before closing it: a later stream may reuse both
// the FILE address and the descriptor).
void plat_stream_forget(FILE* stream);
// Descriptor of the stream, -1 when it has none.
int plat_stream_fd(FILE* stream);
// Bytes the stream has read ahead into its own buffer (pushed-back bytes included): a read
// of that many bytes will not touch the descriptor.
size_t plat_stream_buffered_input(FILE* stream);
// Moves bytes the stream already holds in its buffer to out (at most max), stopping before
// the first LF or CR (and NUL when stop_at_nul); returns how many were taken. Touches no
// descriptor: 0 when nothing is buffered or the next byte is a stop byte.
size_t plat_stream_take_line_bytes(FILE* stream, char* out, size_t max, bool stop_at_nul);
// Waits at most timeout_ms (0 = just look) for fd to become readable. 1 readable (data,
// end of input or an error the read will report), 0 not yet (time-out or a signal).
int plat_fd_wait_readable(int fd, int timeout_ms);
// 1 when stream reads from a FIFO or pipe that holds no bytes (none in the pipe, none in the
// stream's buffer) and that no writer has open: a blocking open of such a FIFO waits for a
// writer, and a read of it meets the end at once. 0 for a pipe with bytes or a writer, for
// every other stream, and when the question cannot be asked. Takes no byte from the pipe.
int plat_pipe_idle_without_writer(FILE* stream);

// Writes all bytes to fd with write(2); 1 when everything was written. Async-signal-safe.
int plat_write_all(int fd, const char* bytes, size_t length);
// Appends bytes to the file at path (created 0644 when missing) with open/write/close;
// 1 on success. On a failed write the file is left as it was (removed when this call
// created it, cut back otherwise) and 0 is returned with errno set. No stdio, no allocation.
int plat_append_file_raw(const char* path, const char* bytes, size_t length);
