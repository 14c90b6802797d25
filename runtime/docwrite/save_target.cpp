// The checked target of the temporary-sibling savers (SAVEPDF, SAVESVG).
#include "runtime/docwrite/save_target.h"

#include <cstdio>
#include <cstring>

#include "runtime/core/memory.h"
#include "runtime/core/text.h"
#include "runtime/io/safe_output.h"

namespace {

// Turns a requested output path into the one to write, or null when the save must not go ahead.
// The path is first checked as text and given its extension; the completed name is then tested as
// a write target and for a read lock, which can swap in a fallback path. A non-null result is a
// tracked string that the caller releases with mem_free.
constexpr size_t kReasonBytes = 1024;
constexpr size_t kNoticeBytes = 4160;  // the notice names the fallback path

}  // namespace

char* save_target_check_path(const char* path, const char* extension, char* message, size_t message_size) {
  if (message && message_size) message[0] = 0;
  if (!path || !*path) {
    text_copy_cut(message, message_size, "empty path");
    return nullptr;
  }
  // Matches text, not path components, so out/..a.pdf is refused as well as out/../a.pdf.
  if (std::strstr(path, "../") || std::strcmp(path, "..") == 0 || std::strstr(path, "/..")) {
    text_copy_cut(message, message_size, "parent path not allowed");
    return nullptr;
  }
  const char* slash = std::strrchr(path, '/');
  const char* name = slash ? slash + 1 : path;
  if (!*name) {
    text_copy_cut(message, message_size, "invalid file name");
    return nullptr;
  }
  const char* dot = std::strrchr(name, '.');
  // The extension includes its dot. With ".pdf", A.PDF stays as it is, a.txt becomes a.txt.pdf,
  // and v1.2/a becomes v1.2/a.pdf because only the last component is searched.
  if (dot && text_ascii_equal_nocase(dot, extension)) return mem_strdup(path);
  const size_t length = std::strlen(path), extension_length = std::strlen(extension);
  char* out = static_cast<char*>(mem_alloc(length + extension_length + 1));
  std::memcpy(out, path, length);
  std::memcpy(out + length, extension, extension_length + 1);
  return out;
}

// With report 0 neither callback runs, so null is the only sign of failure.
char* save_target_resolve(const char* path, const char* extension, int32_t report, int32_t line,
                          SaveReporter fail, SaveReporter notice) {
  char reason[kReasonBytes];
  char* target = save_target_check_path(path, extension, reason, sizeof reason);
  if (!target) {
    if (report) fail(path, line, reason);
    return nullptr;
  }
  if (file_is_lib_target(target)) {
    if (report) fail(target, line, "unsafe write target");
    mem_free(target);
    return nullptr;
  }
  if (!file_is_read_locked(target)) return target;
  char* fallback = file_read_lock_fallback_path(target, reason, sizeof reason);
  if (!fallback) {
    // The successful path check left reason empty, so the default text appears only when the
    // fallback step gave none.
    if (report) fail(target, line, reason[0] ? reason : "read-locked source file");
    mem_free(target);
    return nullptr;
  }
  if (report) {
    char text[kNoticeBytes];
    std::snprintf(text, sizeof text, "read-locked source file; saved to %s", fallback);
    notice(target, line, text);
  }
  // Freed only now because notice is still given target.
  mem_free(target);
  return fallback;
}
