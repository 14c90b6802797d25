// Path normalisation and the absolute-path test of the listings and the archive code.
#include "runtime/io/path_names.h"

#include <cstring>

#include "runtime/core/memory.h"
#include "runtime/core/text.h"
#include "runtime/core/wide_text.h"

// Rebuilds a path component by component in a new buffer that the caller releases, and tests
// separately for an absolute one by its first two bytes. For example, "a\.\b\" becomes "a/b/", and
// "./" becomes ".".
char* path_normalize_slashes(const char* path) {
  if (!path || !*path) return mem_strdup("");
  char* composed = text_normalize(path);
  size_t len = std::strlen(composed);
  // The result is never longer than the input.
  char* out = static_cast<char*>(mem_alloc(len + 2));
  size_t o = 0;
  size_t i = 0;
  if (path_is_separator(composed[0])) {
    out[o++] = '/';
    if (path_is_separator(composed[1])) out[o++] = '/';
  }
  // Marks the end of the leading separators, so no second slash is added straight after them: "/a"
  // does not turn into "//a".
  const size_t root = o;
  bool trailing = len > 0 && path_is_separator(composed[len - 1]);
  while (i < len) {
    while (i < len && path_is_separator(composed[i])) ++i;
    size_t start = i;
    while (i < len && !path_is_separator(composed[i])) ++i;
    size_t n = i - start;
    if (n == 0 || (n == 1 && composed[start] == '.')) continue;
    if (o > root) out[o++] = '/';
    std::memcpy(out + o, composed + start, n);
    o += n;
  }
  if (o == 0) {
    out[o++] = '.';
  } else if (trailing && o > root) {
    out[o++] = '/';
  }
  out[o] = 0;
  mem_free(composed);
  return out;
}

bool path_is_absolute(const char* path) {
  if (!path || !*path) return false;
  // Reading path[1] is in bounds because a one-byte text has its terminator there.
  return path_is_separator(path[0]) || path[1] == ':';
}
