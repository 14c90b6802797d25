// POSIX side of folder enumeration (opendir/readdir) and of the descriptor-relative calls
// (openat, mkdirat, renameat, unlinkat) that keep extraction inside its destination.
#include "runtime/platform/folders.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

// Wraps a directory stream for listing and offers thin wrappers over system calls that work
// relative to an open folder descriptor. Both enumeration functions advance the same stream, so
// mixing them on one listing splits the entries between them. Extraction starts from a folder
// descriptor, steps down one component at a time, creates a file there, writes it, and can then
// rename or unlink it through the same descriptor. Failures are reported through return values,
// mostly with errno left for the caller.
struct PlatDir {
  DIR* dir;
};

namespace {

// The link result can come only from a status taken without following links; after stat the mode
// is the target's.
int32_t kind_of_mode(mode_t mode) {
  if (S_ISDIR(mode)) return kPlatKindDir;
  if (S_ISLNK(mode)) return kPlatKindLink;
  return kPlatKindFile;
}

}  // namespace

int32_t plat_path_kind(const char* path) {
  struct stat st;
  if (!path || stat(path, &st) != 0) return kPlatKindMissing;
  return kind_of_mode(st.st_mode);
}

int32_t plat_path_kind_nofollow(const char* path) {
  struct stat st;
  if (!path || lstat(path, &st) != 0) return kPlatKindMissing;
  return kind_of_mode(st.st_mode);
}

PlatDir* plat_dir_open(const char* path) {
  if (!path) {
    errno = EINVAL;
    return nullptr;
  }
  DIR* d = opendir(path);
  if (!d) return nullptr;
  // Plain malloc: the record is the platform's, freed by plat_dir_close on every path.
  auto* out = static_cast<PlatDir*>(std::malloc(sizeof(PlatDir)));
  if (!out) {
    // Closing comes first because closedir may change errno, which must reach the caller as
    // ENOMEM.
    closedir(d);
    errno = ENOMEM;
    return nullptr;
  }
  out->dir = d;
  return out;
}

const char* plat_dir_next(PlatDir* dir) {
  if (!dir) return nullptr;
  for (;;) {
    struct dirent* e = readdir(dir->dir);
    if (!e) return nullptr;
    if (std::strcmp(e->d_name, ".") == 0 || std::strcmp(e->d_name, "..") == 0) continue;
    return e->d_name;
  }
}

void plat_dir_close(PlatDir* dir) {
  if (!dir) return;
  closedir(dir->dir);
  std::free(dir);
}

int plat_dir_open_fd(const char* path) {
  if (!path) {
    errno = EINVAL;
    return -1;
  }
  return open(path, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
}

int plat_dir_open_at(int dir_fd, const char* name, bool create) {
  if (!name || !*name) {
    errno = EINVAL;
    return -1;
  }
  // EEXIST does not prove that a folder is there. The open below decides: a plain file or a
  // symbolic link under that name fails it.
  if (create && mkdirat(dir_fd, name, 0777) != 0 && errno != EEXIST) return -1;
  int fd;
  do {
    // O_NOFOLLOW guards only the last component, which is why name must be a single one.
    fd = openat(dir_fd, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  } while (fd < 0 && errno == EINTR);
  return fd;
}

int plat_file_create_at(int dir_fd, const char* name) {
  if (!name || !*name) {
    errno = EINVAL;
    return -1;
  }
  int fd;
  do {
    // O_EXCL makes an existing name fail, so no earlier content is ever truncated or written
    // through.
    fd = openat(dir_fd, name, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
  } while (fd < 0 && errno == EINTR);
  return fd;
}

int plat_rename_at(int dir_fd, const char* from, const char* to) {
  if (!from || !to) {
    errno = EINVAL;
    return -1;
  }
  return renameat(dir_fd, from, dir_fd, to) == 0 ? 0 : -1;
}

void plat_unlink_at(int dir_fd, const char* name) {
  // Flag 0 removes non-folders only; for a symbolic link the link itself goes, not its target.
  if (name) (void)unlinkat(dir_fd, name, 0);
}

bool plat_fd_write_all(int fd, const void* bytes, size_t n) {
  const char* p = static_cast<const char*>(bytes);
  while (n > 0) {
    ssize_t w = write(fd, p, n);
    if (w < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    // A zero-byte write sets no errno and could repeat forever, so it becomes an error.
    if (w == 0) {
      errno = EIO;
      return false;
    }
    // After a short write the rest follows: with n = 10 and 6 written, p moves by 6 and 4 remain.
    p += w;
    n -= static_cast<size_t>(w);
  }
  return true;
}

const char* plat_dir_next_entry(PlatDir* dir, int32_t* kind) {
  if (!dir) return nullptr;
  for (;;) {
    struct dirent* e = readdir(dir->dir);
    if (!e) return nullptr;
    if (std::strcmp(e->d_name, ".") == 0 || std::strcmp(e->d_name, "..") == 0) continue;
    int32_t k;
    switch (e->d_type) {
      case DT_DIR: k = kPlatKindDir; break;
      case DT_LNK: k = kPlatKindLink; break;
      // The query is relative to the listing's own descriptor, so it works whatever the current
      // directory is.
      case DT_UNKNOWN: {
        struct stat st;
        k = fstatat(dirfd(dir->dir), e->d_name, &st, AT_SYMLINK_NOFOLLOW) == 0
                ? kind_of_mode(st.st_mode)
                : kPlatKindMissing;
        break;
      }
      // Sockets, pipes and devices are reported as files too.
      default: k = kPlatKindFile; break;
    }
    if (kind) *kind = k;
    return e->d_name;
  }
}
