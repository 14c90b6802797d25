// Stream kinds through fstat, cached in a small table; poll for readability; whether a
// FIFO has a writer; the glibc read-ahead of a FILE; raw writes for the watchdog thread.
#include "runtime/platform/streams.h"

#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <stdio_ext.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Streams in use at once are few (standard streams plus the open input sources).
constexpr int kKindCacheSize = 64;

struct KindEntry {
  FILE* stream;
  int fd;
  PlatStreamKind kind;
};

KindEntry g_kinds[kKindCacheSize];
int g_kinds_next = 0;  // round-robin replacement once the table is full

PlatStreamKind examine(int fd) {
  struct stat st {};
  if (fstat(fd, &st) != 0) return kStreamUnknown;
  if (S_ISFIFO(st.st_mode) || S_ISSOCK(st.st_mode)) return kStreamPipe;
  if (S_ISCHR(st.st_mode)) return kStreamTty;
  return kStreamRegular;
}

}  // namespace

int plat_stream_fd(FILE* stream) {
  if (stream == nullptr) return -1;
  return fileno(stream);
}

PlatStreamKind plat_stream_kind(FILE* stream) {
  int fd = plat_stream_fd(stream);
  if (fd < 0) return kStreamUnknown;
  for (const KindEntry& e : g_kinds) {
    if (e.stream == stream && e.fd == fd) return e.kind;
  }
  PlatStreamKind kind = examine(fd);
  if (kind == kStreamUnknown) return kind;  // not cached: may work later
  KindEntry* slot = nullptr;
  for (KindEntry& e : g_kinds) {
    if (e.stream == nullptr) {
      slot = &e;
      break;
    }
  }
  if (slot == nullptr) {
    slot = &g_kinds[g_kinds_next];
    g_kinds_next = (g_kinds_next + 1) % kKindCacheSize;
  }
  *slot = KindEntry{stream, fd, kind};
  return kind;
}

void plat_stream_forget(FILE* stream) {
  for (KindEntry& e : g_kinds) {
    if (e.stream == stream) e = KindEntry{nullptr, -1, kStreamUnknown};
  }
}

size_t plat_stream_buffered_input(FILE* stream) {
  if (stream == nullptr) return 0;
  // glibc keeps the read-ahead between _IO_read_ptr and _IO_read_end, and bytes pushed
  // back with ungetc in a separate backup area while _IO_IN_BACKUP is set.
  if (__fwriting(stream) && !__freading(stream)) return 0;
  if (stream->_IO_write_ptr > stream->_IO_write_base) return 0;
  size_t ahead = 0;
  if (stream->_IO_read_end > stream->_IO_read_ptr) {
    ahead = static_cast<size_t>(stream->_IO_read_end - stream->_IO_read_ptr);
  }
  constexpr int kInBackup = 0x100;  // _IO_IN_BACKUP
  if ((stream->_flags & kInBackup) != 0 && stream->_IO_save_end > stream->_IO_save_base) {
    ahead += static_cast<size_t>(stream->_IO_save_end - stream->_IO_save_base);
  }
  return ahead;
}

size_t plat_stream_take_line_bytes(FILE* stream, char* out, size_t max, bool stop_at_nul) {
  if (stream == nullptr || max == 0) return 0;
  if (__fwriting(stream) && !__freading(stream)) return 0;
  size_t n = 0;
  // What getc_unlocked does while the read area holds bytes, without a call per byte; an
  // empty area (or the end of a pushed-back area) is left to the next real read.
  while (n < max && stream->_IO_read_ptr < stream->_IO_read_end) {
    const unsigned char c = static_cast<unsigned char>(*stream->_IO_read_ptr);
    if (c == '\n' || c == '\r' || (c == 0 && stop_at_nul)) break;
    out[n++] = static_cast<char>(c);
    ++stream->_IO_read_ptr;
  }
  return n;
}

int plat_fd_wait_readable(int fd, int timeout_ms) {
  if (fd < 0) return 1;
  pollfd p{fd, POLLIN, 0};
  int rc = poll(&p, 1, timeout_ms < 0 ? 0 : timeout_ms);
  if (rc > 0) return 1;  // POLLIN, POLLHUP, POLLERR, POLLNVAL: the read settles it
  if (rc == 0) return 0;
  return errno == EINTR ? 0 : 1;
}

int plat_pipe_idle_without_writer(FILE* stream) {
  if (plat_stream_buffered_input(stream) > 0) return 0;
  const int fd = plat_stream_fd(stream);
  struct stat st {};
  if (fd < 0 || fstat(fd, &st) != 0 || !S_ISFIFO(st.st_mode)) return 0;
  const int saved = errno;
  int scratch[2];
  if (pipe2(scratch, O_CLOEXEC | O_NONBLOCK) != 0) {
    errno = saved;
    return 0;
  }
  // tee(2) copies from the pipe without consuming: 0 only when it is empty and has no
  // writer, -1 (EAGAIN) when it is empty but a writer holds it, 1 when a byte waits. poll
  // cannot tell: a FIFO that no writer has opened since this open reports no hang-up.
  ssize_t n;
  do {
    n = tee(fd, scratch[1], 1, SPLICE_F_NONBLOCK);
  } while (n < 0 && errno == EINTR);
  close(scratch[0]);
  close(scratch[1]);
  errno = saved;
  return n == 0 ? 1 : 0;
}

int plat_write_all(int fd, const char* bytes, size_t length) {
  size_t done = 0;
  while (done < length) {
    ssize_t n = write(fd, bytes + done, length - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return 0;
    done += static_cast<size_t>(n);
  }
  return 1;
}

int plat_append_file_raw(const char* path, const char* bytes, size_t length) {
  // Open an existing file, else create it exclusively, so that a failed write knows
  // whether the file is its own to remove.
  int fd;
  bool created = false;
  for (;;) {
    fd = open(path, O_WRONLY | O_APPEND | O_CLOEXEC);
    if (fd >= 0 || errno != ENOENT) {
      if (fd < 0 && errno == EINTR) continue;
      break;
    }
    fd = open(path, O_WRONLY | O_APPEND | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    if (fd >= 0) {
      created = true;
      break;
    }
    if (errno != EEXIST && errno != EINTR) break;
  }
  if (fd < 0) return 0;
  struct stat before {};
  bool sized = fstat(fd, &before) == 0;
  int ok = plat_write_all(fd, bytes, length);
  int saved = errno;
  if (!ok && !created && sized) (void)ftruncate(fd, before.st_size);
  if (close(fd) != 0 && ok) {
    ok = 0;
    saved = errno;
  }
  if (!ok && created) unlink(path);
  errno = saved;
  return ok;
}
