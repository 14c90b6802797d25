// Host environment facts through POSIX: uname, /proc/self/exe, getenv, getcwd.
#include "runtime/platform/environment.h"

#include <cstdlib>
#include <cstring>
#include <sys/utsname.h>
#include <unistd.h>

namespace {
// Copies host facts into caller buffers. A long uname text is cut to size - 1 bytes and still
// counts as success, whereas a path that does not fit is a failure.
int copy_text(char* buf, size_t size, const char* text) {
  if (!buf || size == 0) return 0;
  size_t n = std::strlen(text);
  if (n >= size) n = size - 1;
  std::memcpy(buf, text, n);
  buf[n] = 0;
  return 1;
}
}  // namespace

int plat_os_release(char* buf, size_t size) {
  utsname u{};
  if (uname(&u) != 0) return 0;
  return copy_text(buf, size, u.release);
}

int plat_machine(char* buf, size_t size) {
  utsname u{};
  if (uname(&u) != 0) return 0;
  return copy_text(buf, size, u.machine);
}

size_t plat_executable_path(char* buf, size_t size) {
  if (!buf || size < 2) return 0;
  ssize_t n = readlink("/proc/self/exe", buf, size - 1);
  // readlink adds no terminator and cuts silently, so a completely filled read counts as cut: with
  // size 10, at most 8 bytes are accepted.
  if (n <= 0 || static_cast<size_t>(n) >= size - 1) return 0;
  buf[n] = 0;
  return static_cast<size_t>(n);
}

int plat_current_directory(char* buf, size_t size) {
  if (!buf || size == 0) return 0;
  return getcwd(buf, size) != nullptr ? 1 : 0;
}

const char* plat_getenv(const char* name) { return std::getenv(name); }
