// POSIX side of the file layer: unlink, mkdir, fsync, rename(2), exclusive creation,
// mkstemps, realpath and the clocks that name fallback folders.
#include "runtime/platform/files.h"

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/time.h>
#include <unistd.h>

// Puts POSIX calls on files, folders, streams and clocks behind small functions with plain
// results. They are largely independent: the exclusive-create stream builds on the
// exclusive-create descriptor, and the no-wait open shares one process-wide counter with the
// function that reports it. The two renames return the errno value itself, while other failures
// show as -1, 0 or null. Where a close follows a failure, errno is usually saved around it,
// because close may replace the error that matters.
int plat_file_remove(const char* path) {
  if (!path) {
    errno = EINVAL;
    return -1;
  }
  return unlink(path) == 0 ? 0 : -1;
}

int plat_file_access(const char* path, int mode) {
  if (!path) return -1;
  return access(path, mode) == 0 ? 0 : -1;
}

int plat_make_dir(const char* path) {
  if (!path) {
    errno = EINVAL;
    return -1;
  }
  return mkdir(path, 0777) == 0 ? 0 : -1;
}

int plat_error_is_exists(int error_number) { return error_number == EEXIST; }

int plat_error_is_transient(int error_number) {
  return error_number == EINTR || error_number == EBUSY || error_number == ETXTBSY ||
         error_number == EAGAIN;
}

int plat_path_is_directory(const char* path) {
  struct stat st;
  if (!path || stat(path, &st) != 0) return 0;
  return S_ISDIR(st.st_mode) ? 1 : 0;
}

namespace {
// Atomic, so that opens made on several threads at once are all counted.
std::atomic<uint64_t> g_read_opens{0};
}  // namespace

uint64_t plat_read_open_count() { return g_read_opens.load(); }

FILE* plat_open_read_nowait(const char* path) {
  if (!path) return nullptr;
  // O_NONBLOCK only for the open: a FIFO's open otherwise waits for a writer with no bound
  // and no way to interrupt it. Taken off again so that reads wait (under the watchdog).
  int fd = open(path, O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return nullptr;
  int flags = fcntl(fd, F_GETFL);
  // A failure to read or clear the flags gives null just as a failed fdopen does, so a single
  // branch below closes the descriptor for all three.
  FILE* f = flags < 0 || fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) < 0 ? nullptr : fdopen(fd, "rb");
  if (!f) {
    int saved = errno;
    close(fd);
    errno = saved;
  } else {
    g_read_opens.fetch_add(1);
  }
  return f;
}

int plat_stream_sync(FILE* stream) {
  if (!stream) return -1;
  // The flush has to come first: fsync covers what the kernel has received, not bytes still in the
  // stream's buffer.
  if (std::fflush(stream) != 0) return -1;
  return fsync(fileno(stream)) == 0 ? 0 : -1;
}

int plat_file_sync(const char* path) {
  if (!path) return -1;
  int fd = open(path, O_RDONLY | O_CLOEXEC);
  if (fd < 0) return -1;
  int rc = fsync(fd);
  int saved = errno;
  close(fd);
  errno = saved;
  return rc == 0 ? 0 : -1;
}

// Syncing a file does not by itself make its name durable; a newly created or renamed entry also
// needs its directory synced.
int plat_sync_parent_dir(const char* path) {
  if (!path) return -1;
  const char* slash = std::strrchr(path, '/');
  char dir[4096];
  if (!slash) {
    std::strcpy(dir, ".");
  } else {
    // The part before the last slash: "/tmp/a" gives "/tmp".
    size_t len = static_cast<size_t>(slash - path);
    if (len == 0) len = 1;  // "/x" lives in "/"
    // A directory name too long for the buffer is refused, since a cut one could name a different
    // folder.
    if (len >= sizeof dir) return -1;
    std::memcpy(dir, path, len);
    dir[len] = 0;
  }
  int fd = open(dir, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return -1;
  int rc = fsync(fd);
  close(fd);
  return rc == 0 ? 0 : -1;
}

int plat_rename_replace(const char* from, const char* to) {
  if (!from || !to) return EINVAL;
  // 0 means success to the caller, so a failure that left errno at 0 is reported as EIO.
  return rename(from, to) == 0 ? 0 : (errno ? errno : EIO);
}

int plat_rename_noreplace(const char* from, const char* to) {
  if (!from || !to) return EINVAL;
  // The kernel checks the name and renames in one step, so no other process can take the name in
  // between.
  if (renameat2(AT_FDCWD, from, AT_FDCWD, to, RENAME_NOREPLACE) == 0) return 0;
  const int err = errno ? errno : EIO;
  // File systems without the flag answer EINVAL (or ENOSYS on old kernels); a hard link
  // fails with EEXIST just as the flag would, so no name that appeared meanwhile is lost.
  if (err != EINVAL && err != ENOSYS) return err;
  // Between the link and the unlink the file has both names.
  if (link(from, to) != 0) return errno ? errno : EIO;
  if (unlink(from) != 0) {
    // Kept before the new name is withdrawn, because that unlink may change errno. The caller is
    // then told why the old name could not be removed.
    const int unlink_err = errno ? errno : EIO;
    (void)unlink(to);
    return unlink_err;
  }
  return 0;
}

int plat_path_is_symlink(const char* path) {
  if (!path) return 0;
  struct stat st;
  return lstat(path, &st) == 0 && S_ISLNK(st.st_mode) ? 1 : 0;
}

uint64_t plat_free_space(const char* path) {
  if (!path) return 0;
  struct statvfs vfs;
  if (statvfs(path, &vfs) != 0) return 0;
  // Both factors are widened before multiplying, so the product is formed in 64 bits: 1000 blocks
  // of 4096 bytes give 4096000.
  return static_cast<uint64_t>(vfs.f_bavail) * static_cast<uint64_t>(vfs.f_frsize);
}

int plat_file_create_new(const char* path) {
  if (!path) {
    errno = EINVAL;
    return -1;
  }
  int fd;
  do {
    // O_EXCL joins the test for an existing name and the creation into one step. Only an
    // interrupted open is tried again.
    fd = open(path, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
  } while (fd < 0 && errno == EINTR);
  return fd;
}

FILE* plat_stream_rewrite_fd(int fd) {
  if (fd < 0) {
    errno = EBADF;
    return nullptr;
  }
  // ftruncate does not move the file offset. Without the seek, a descriptor at offset 100 would
  // write its next bytes there and leave 100 zero bytes in front.
  if (ftruncate(fd, 0) != 0 || lseek(fd, 0, SEEK_SET) != 0) return nullptr;
  // The duplicate shares its file offset with fd, so writing through the stream moves fd's
  // position as well.
  int copy = fcntl(fd, F_DUPFD_CLOEXEC, 0);
  if (copy < 0) return nullptr;
  FILE* stream = fdopen(copy, "wb");
  if (!stream) {
    int saved = errno;
    close(copy);
    errno = saved;
  }
  return stream;
}

FILE* plat_stream_create_new(const char* path) {
  int fd = plat_file_create_new(path);
  if (fd < 0) return nullptr;
  FILE* stream = fdopen(fd, "wb");
  if (!stream) {
    int saved = errno;
    close(fd);
    errno = saved;
  }
  return stream;
}

FILE* plat_stream_open_append_existing(const char* path) {
  if (!path) {
    errno = EINVAL;
    return nullptr;
  }
  // With O_APPEND the kernel puts each write at the current end, even when the file has grown
  // since it was opened.
  int fd = open(path, O_WRONLY | O_APPEND | O_CLOEXEC);
  if (fd < 0) return nullptr;
  FILE* stream = fdopen(fd, "ab");
  if (!stream) {
    int saved = errno;
    close(fd);
    errno = saved;
  }
  return stream;
}

int plat_fd_sync(int fd) { return fsync(fd) == 0 ? 0 : -1; }

int plat_fd_close(int fd) { return close(fd) == 0 ? 0 : -1; }

void plat_sleep_ms(unsigned milliseconds) {
  // The split keeps the nanoseconds below one second, as nanosleep requires: 1500 ms becomes 1 s
  // and 500000000 ns.
  timespec ts{static_cast<time_t>(milliseconds / 1000), static_cast<long>(milliseconds % 1000) * 1000000L};
  // An interrupted nanosleep stores the time still left in ts, so the next round sleeps only for
  // the rest.
  while (nanosleep(&ts, &ts) != 0 && errno == EINTR) {
  }
}

int plat_temp_directory(char* buf, size_t capacity) {
  if (!buf || capacity == 0) return 0;
  const char* dir = std::getenv("TMPDIR");
  if (!dir || !*dir) dir = "/tmp";
  size_t len = std::strlen(dir);
  while (len > 1 && dir[len - 1] == '/') --len;
  // A length equal to the capacity is refused too, because the terminator needs a byte.
  if (len >= capacity) {
    buf[0] = 0;
    return 0;
  }
  std::memcpy(buf, dir, len);
  buf[len] = 0;
  return 1;
}

int plat_make_unique_file(const char* dir, const char* prefix, const char* suffix, char* out,
                          size_t capacity) {
  if (!dir || !out || capacity == 0) {
    errno = EINVAL;
    return 0;
  }
  if (!prefix) prefix = "";
  if (!suffix) suffix = "";
  // The six X characters must stand directly before the suffix. "/tmp", "a" and ".png" make
  // "/tmp/aXXXXXX.png", and the suffix length 4 tells mkstemps where to find them.
  int n = std::snprintf(out, capacity, "%s/%sXXXXXX%s", dir, prefix, suffix);
  if (n < 0 || static_cast<size_t>(n) >= capacity) {
    out[0] = 0;
    errno = ENAMETOOLONG;
    return 0;
  }
  // mkstemps creates with O_EXCL and mode 0600; the name is ours until the caller deletes it.
  int fd = mkstemps(out, static_cast<int>(std::strlen(suffix)));
  if (fd < 0) {
    out[0] = 0;
    return 0;
  }
  // The caller gets the path, not the descriptor, and opens the file again by name.
  close(fd);
  return 1;
}

int plat_make_private_dir(const char* dir, const char* prefix, char* out, size_t capacity) {
  if (!dir || !out || capacity == 0) {
    errno = EINVAL;
    return 0;
  }
  int n = std::snprintf(out, capacity, "%s/%sXXXXXX", dir, prefix ? prefix : "");
  if (n < 0 || static_cast<size_t>(n) >= capacity) {
    out[0] = 0;
    errno = ENAMETOOLONG;
    return 0;
  }
  // mkdtemp replaces the X characters in out itself, so out then holds the final path.
  if (!mkdtemp(out)) {
    out[0] = 0;
    return 0;
  }
  return 1;
}

int plat_file_create_private(const char* path) {
  if (!path || !*path) {
    errno = EINVAL;
    return -1;
  }
  int fd;
  do {
    fd = open(path, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
  } while (fd < 0 && errno == EINTR);
  return fd;
}

int plat_real_path(const char* path, char* out, size_t capacity) {
  if (!path || !out || capacity == 0) return 0;
  char* resolved = realpath(path, nullptr);
  if (!resolved) return 0;
  size_t len = std::strlen(resolved);
  int ok = len < capacity;
  // The extra byte is the terminator, for which len < capacity has left room.
  if (ok) std::memcpy(out, resolved, len + 1);
  std::free(resolved);  // realpath's own malloc'd block
  return ok;
}

void plat_local_time(PlatLocalTime* out) {
  if (!out) return;
  timeval tv{};
  // Seconds and milliseconds come from this one reading, so they belong to the same moment.
  gettimeofday(&tv, nullptr);
  time_t secs = tv.tv_sec;
  tm parts{};
  localtime_r(&secs, &parts);
  out->year = parts.tm_year + 1900;
  out->month = parts.tm_mon + 1;
  out->day = parts.tm_mday;
  out->hour = parts.tm_hour;
  out->minute = parts.tm_min;
  out->second = parts.tm_sec;
  out->millisecond = static_cast<int>(tv.tv_usec / 1000);
}

int64_t plat_unix_time() { return static_cast<int64_t>(std::time(nullptr)); }

int plat_stream_is_tty(FILE* stream) { return stream && isatty(fileno(stream)) ? 1 : 0; }

int64_t plat_stream_file_size(FILE* stream) {
  struct stat st;
  // Bytes still waiting in the stream's buffer are not part of this size.
  if (!stream || fstat(fileno(stream), &st) != 0) return -1;
  return static_cast<int64_t>(st.st_size);
}

int plat_stream_truncate(FILE* stream, int64_t size) {
  if (!stream || size < 0) {
    errno = EINVAL;
    return -1;
  }
  return ftruncate(fileno(stream), static_cast<off_t>(size));
}

const char* plat_error_text(int error_number) { return std::strerror(error_number); }

uint32_t plat_effective_uid() { return static_cast<uint32_t>(geteuid()); }

int plat_make_owned_private_dir(const char* path) {
  if (!path || !*path) {
    errno = EINVAL;
    return 0;
  }
  // An existing name is not an error yet; the checks below decide whether what stands there is
  // acceptable.
  if (mkdir(path, 0700) != 0 && errno != EEXIST) return 0;
  struct stat st;
  // lstat describes a link itself, so a link to a folder fails the S_ISDIR test.
  if (lstat(path, &st) != 0) return 0;
  // Only the write bits of group and others count: mode 0755 passes, 0775 does not.
  if (!S_ISDIR(st.st_mode) || st.st_uid != geteuid() || (st.st_mode & (S_IWGRP | S_IWOTH)) != 0) {
    errno = EPERM;
    return 0;
  }
  return 1;
}

FILE* plat_open_read_nofollow(const char* path) {
  if (!path || !*path) {
    errno = EINVAL;
    return nullptr;
  }
  int fd;
  do {
    fd = open(path, O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) return nullptr;
  struct stat st;
  // The check is made on the open descriptor rather than the path, so the file examined is the one
  // that will be read.
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    close(fd);
    // Set after the close, which could otherwise overwrite it.
    errno = EINVAL;
    return nullptr;
  }
  FILE* f = fdopen(fd, "rb");
  if (!f) close(fd);
  return f;
}

int plat_make_symlink(const char* target, const char* link_path) {
  if (!target || !*target || !link_path || !*link_path) {
    errno = EINVAL;
    return -1;
  }
  return symlink(target, link_path) == 0 ? 0 : -1;
}
