// The file-system layer under safe output, LOADIMAGE and SAVEIMAGE: POSIX calls behind
// small functions that take UTF-8 paths. Nothing outside runtime/platform/ touches the
// POSIX headers; callers see plain results and errno-style error numbers.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>

// Deletes a file: 0, or -1 with errno set.
int plat_file_remove(const char* path);
// access(2) with mode (0 = existence): 0 when it passes, else -1.
int plat_file_access(const char* path, int mode);
// mkdir(2) with mode 0777 (umask applies): 0, or -1 with errno set.
int plat_make_dir(const char* path);
// 1 when the error number means "already exists".
int plat_error_is_exists(int error_number);
// 1 for errors a replace may wait out (EINTR, EBUSY, ETXTBSY, EAGAIN).
int plat_error_is_transient(int error_number);
// 1 when path names an existing directory.
int plat_path_is_directory(const char* path);
// Opens a file for reading ("rb") without waiting in the open itself: a FIFO that has no
// writer, or a device waiting for its carrier, opens at once; reads then block as usual.
// Null on failure (errno from the open).
FILE* plat_open_read_nowait(const char* path);
// Number of successful plat_open_read_nowait calls since the process started (tests use it
// to see whether a reader opened its file again).
uint64_t plat_read_open_count();

// Flushes a stream and asks the kernel to write its file to the disk: 0 or -1.
int plat_stream_sync(FILE* stream);
// Opens path read-only, fsyncs it and closes it: 0 or -1 (errno set).
int plat_file_sync(const char* path);
// fsyncs the directory that holds path ("." when it has no '/'); best effort, 0 or -1.
int plat_sync_parent_dir(const char* path);
// rename(2) of from over to: 0, or the errno value of the failure.
int plat_rename_replace(const char* from, const char* to);
// Renames from to to only when nothing has the name to: renameat2 with RENAME_NOREPLACE,
// or, where the file system refuses that flag, link(2) then unlink(2) of from (regular
// files). 0, or the errno value of the failure (EEXIST when to is taken).
int plat_rename_noreplace(const char* from, const char* to);
// 1 when path itself is a symbolic link (lstat, the link not followed), else 0.
int plat_path_is_symlink(const char* path);
// Bytes available to an unprivileged caller on the volume holding path (statvfs:
// f_bavail x f_frsize); 0 when the query fails.
uint64_t plat_free_space(const char* path);

// Creates a new file for writing, only when nothing (not even a dangling symlink) has the
// name: O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode 0666 under the umask as fopen
// gives. The descriptor, or -1 with errno set (EEXIST when the name is taken).
int plat_file_create_new(const char* path);
// Empties the file open on fd and gives a new "wb" stream over a duplicate of it, so the
// stream can be closed while fd stays open. Null with errno set.
FILE* plat_stream_rewrite_fd(int fd);
// A new file as a "wb" stream, created as plat_file_create_new creates it (never through a
// link, never over an existing name). Null with errno set (EEXIST when the name is taken).
FILE* plat_stream_create_new(const char* path);
// An existing file opened for appending, without creating it: O_WRONLY | O_APPEND. Null
// with errno set (ENOENT when it does not exist).
FILE* plat_stream_open_append_existing(const char* path);
// fsync(2) of an open descriptor: 0 or -1 (errno set).
int plat_fd_sync(int fd);
// close(2): 0 or -1 (errno set).
int plat_fd_close(int fd);

void plat_sleep_ms(unsigned milliseconds);

// The system temporary directory: $TMPDIR when set and non-empty, else "/tmp"; trailing
// '/' removed (a lone "/" stays). 1 when it fitted into buf, else 0.
int plat_temp_directory(char* buf, size_t capacity);

// Creates a new empty file, mode 0600, exclusively, named dir + "/" + prefix + six random
// characters + suffix (mkstemps). The file stays (the name is never given back for reuse).
// 1 with the path in out, 0 with errno set.
int plat_make_unique_file(const char* dir, const char* prefix, const char* suffix, char* out,
                          size_t capacity);

// Creates a new private folder, mode 0700, named dir + "/" + prefix + six random
// characters (mkdtemp). 1 with the path in out, 0 with errno set.
int plat_make_private_dir(const char* dir, const char* prefix, char* out, size_t capacity);
// Creates a new file for writing readable by its owner only: O_CREAT | O_EXCL |
// O_NOFOLLOW | O_CLOEXEC, mode 0600. The descriptor, or -1 with errno set.
int plat_file_create_private(const char* path);

// realpath(3) of an existing path into out: 1, or 0 when it does not resolve or fit.
int plat_real_path(const char* path, char* out, size_t capacity);

// Local wall-clock time broken down, milliseconds included.
struct PlatLocalTime {
  int year, month, day, hour, minute, second, millisecond;
};
void plat_local_time(PlatLocalTime* out);
// Seconds since 1970-01-01 UTC.
int64_t plat_unix_time();

// 1 when the stream is a terminal.
int plat_stream_is_tty(FILE* stream);
// Size of an open stream's file through fstat, or -1.
int64_t plat_stream_file_size(FILE* stream);
// Cuts the file open under stream to size bytes (ftruncate of its descriptor; the stream's
// buffer is not flushed): 0, or -1 with errno set.
int plat_stream_truncate(FILE* stream, int64_t size);
// Text of an error number (strerror).
const char* plat_error_text(int error_number);

// The effective user id of this process.
uint32_t plat_effective_uid();
// Makes the folder at path (mode 0700) when it does not exist, then checks what is there
// without following a link: 1 when it is a real folder owned by the effective user that no
// group or other user may write; 0 otherwise (a link, a file, another owner, group- or
// world-writable, or a failed mkdir), with errno set.
int plat_make_owned_private_dir(const char* path);
// Opens an existing regular file for reading without following a link at its last
// component ("rb"). Null with errno set.
FILE* plat_open_read_nofollow(const char* path);
// Creates a symbolic link at link_path whose contents are target (never over an existing
// name). 0, or -1 with errno set.
int plat_make_symlink(const char* target, const char* link_path);
