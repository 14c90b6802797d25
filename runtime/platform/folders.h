// Folder enumeration and the descriptor-relative calls that extract files below a folder
// without ever following a symbolic link: opendir/readdir in the order the system returns
// the names, file kinds with and without following links, and the *at family of calls.
// Paths are UTF-8 as everywhere; names given to the *at calls are single components.
#pragma once

#include <cstddef>
#include <cstdint>

// What a path names.
enum PlatFileKind : int32_t {
  kPlatKindMissing = -1,  // the status query failed (errno set)
  kPlatKindFile = 0,      // a regular file or anything else that is neither below
  kPlatKindDir = 1,
  kPlatKindLink = 2,      // only from plat_path_kind_nofollow
};

// The kind of path, following links (stat).
int32_t plat_path_kind(const char* path);
// The kind of path itself (lstat): a symbolic link is kPlatKindLink.
int32_t plat_path_kind_nofollow(const char* path);

// An open folder listing.
struct PlatDir;
// Opens the listing of a folder; null with errno set.
PlatDir* plat_dir_open(const char* path);
// The next name in the order the system returns them, "." and ".." skipped; null at the
// end. The text stays valid until the next call.
const char* plat_dir_next(PlatDir* dir);
void plat_dir_close(PlatDir* dir);

// Opens a folder by path as a descriptor for the *at calls (the path's own links are
// followed: it is the caller's choice). -1 with errno set.
int plat_dir_open_fd(const char* path);
// Opens the folder name inside the folder dir_fd, creating it first when create is set (an
// existing one is no error); a symbolic link at name is refused (O_NOFOLLOW), whatever it
// points to. -1 with errno set.
int plat_dir_open_at(int dir_fd, const char* name, bool create);
// Creates the new file name inside dir_fd for writing: exclusively, never through a link,
// mode 0666 under the umask. -1 with errno set (EEXIST when the name is taken).
int plat_file_create_at(int dir_fd, const char* name);
// Moves from over to, both inside dir_fd; a link at to is replaced, not followed. 0, or -1
// with errno set.
int plat_rename_at(int dir_fd, const char* from, const char* to);
// Deletes the file name inside dir_fd; the result is ignored.
void plat_unlink_at(int dir_fd, const char* name);
// Writes all n bytes to fd (retrying short writes and EINTR): true, or false with errno set.
bool plat_fd_write_all(int fd, const void* bytes, size_t n);

// The next name of a listing as plat_dir_next gives it, with the entry's own kind in *kind
// (a symbolic link is kPlatKindLink, never followed; the kind comes from the listing itself
// and, where the file system does not say, from a status query of the entry without
// following it; kPlatKindMissing when that fails). Null at the end.
const char* plat_dir_next_entry(PlatDir* dir, int32_t* kind);
