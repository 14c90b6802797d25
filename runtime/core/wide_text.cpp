// UTF-8 <-> UTF-16 conversions (with U+FFFD for ill-formed input) and path helpers. The
// converted texts come from the tracked allocator; the file system is reached through the
// platform layer.
#include "runtime/core/wide_text.h"

#include <cstdint>
#include <cstring>

#include "runtime/core/memory.h"
#include "runtime/platform/environment.h"
#include "runtime/platform/files.h"

namespace {

constexpr char32_t kReplacement = 0xFFFD;
constexpr size_t kCurrentDirBytes = 4096;

// Decodes one code point at s (length n > 0). Ill-formed input yields U+FFFD and consumes
// the maximal subpart of a valid sequence (at least one byte).
char32_t decode_utf8(const unsigned char* s, size_t n, size_t* used) {
  unsigned char c = s[0];
  if (c < 0x80) {
    *used = 1;
    return c;
  }
  size_t len;
  char32_t cp;
  // Bounds for the second byte only; later continuation bytes take the full 0x80..0xBF. The
  // narrowed cases below reject what the lead byte alone cannot: after E0 and F0 the overlong
  // forms, after ED the surrogates U+D800..U+DFFF, after F4 values above U+10FFFF.
  unsigned char lo = 0x80, hi = 0xBF;
  // C0 and C1 could only start overlong forms, so they end in the last branch together with stray
  // continuation bytes and F5..FF.
  if (c >= 0xC2 && c <= 0xDF) {
    len = 2;
    cp = c & 0x1F;
  } else if (c >= 0xE0 && c <= 0xEF) {
    len = 3;
    cp = c & 0x0F;
    if (c == 0xE0) lo = 0xA0;
    if (c == 0xED) hi = 0x9F;
  } else if (c >= 0xF0 && c <= 0xF4) {
    len = 4;
    cp = c & 0x07;
    if (c == 0xF0) lo = 0x90;
    if (c == 0xF4) hi = 0x8F;
  } else {
    *used = 1;
    return kReplacement;
  }
  for (size_t i = 1; i < len; ++i) {
    if (i >= n) {
      *used = i;
      return kReplacement;
    }
    unsigned char b = s[i];
    unsigned char l = (i == 1) ? lo : 0x80, h = (i == 1) ? hi : 0xBF;
    // The offending byte is not consumed, so the caller decodes it afresh: E2 82 41 gives U+FFFD
    // with *used 2, then 'A'. ED A0 80 already fails at its second byte and ends as three U+FFFD,
    // one per byte.
    if (b < l || b > h) {
      *used = i;
      return kReplacement;
    }
    cp = (cp << 6) | (b & 0x3F);
  }
  *used = len;
  return cp;
}

}  // namespace

char32_t utf8_next_scalar(const unsigned char* s, size_t n, size_t* used) { return decode_utf8(s, n, used); }

size_t wide_length(const char16_t* text) {
  size_t n = 0;
  if (text)
    while (text[n]) ++n;
  return n;
}

char16_t* utf8_to_wide(const char* text) {
  if (!text) text = "";
  const auto* s = reinterpret_cast<const unsigned char*>(text);
  size_t n = std::strlen(text);
  // Every input byte gives at most one UTF-16 unit (4-byte sequences give two).
  auto* out = static_cast<char16_t*>(mem_calloc(n + 1, sizeof(char16_t)));
  size_t o = 0;
  for (size_t i = 0; i < n;) {
    size_t used = 1;
    char32_t cp = decode_utf8(s + i, n - i, &used);
    i += used;
    if (cp >= 0x10000) {
      // The 20 bits left after the subtraction are split ten and ten over a surrogate pair:
      // U+1F600 leaves 0xF600, which gives D83D and DE00.
      cp -= 0x10000;
      out[o++] = static_cast<char16_t>(0xD800 + (cp >> 10));
      out[o++] = static_cast<char16_t>(0xDC00 + (cp & 0x3FF));
    } else {
      out[o++] = static_cast<char16_t>(cp);
    }
  }
  out[o] = 0;
  return out;
}

char* utf8_from_wide(const char16_t* text) {
  if (!text) text = u"";
  size_t n = wide_length(text);
  // Three bytes per unit is the worst case: a single unit needs at most three, and a surrogate
  // pair spends two units on four bytes.
  auto* out = static_cast<char*>(mem_alloc(n * 3 + 1));
  size_t o = 0;
  for (size_t i = 0; i < n; ++i) {
    char32_t cp = text[i];
    // A high surrogate counts only with a low one right behind it. D83D DE00 becomes 0x10000 +
    // 0xF400 + 0x200 = U+1F600, and the extra step of i skips the second half.
    if (cp >= 0xD800 && cp <= 0xDBFF && i + 1 < n && text[i + 1] >= 0xDC00 && text[i + 1] <= 0xDFFF) {
      cp = 0x10000 + ((cp - 0xD800) << 10) + (text[i + 1] - 0xDC00);
      ++i;
    } else if (cp >= 0xD800 && cp <= 0xDFFF) {
      cp = kReplacement;
    }
    if (cp < 0x80) {
      out[o++] = static_cast<char>(cp);
    } else if (cp < 0x800) {
      out[o++] = static_cast<char>(0xC0 | (cp >> 6));
      out[o++] = static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
      out[o++] = static_cast<char>(0xE0 | (cp >> 12));
      out[o++] = static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
      out[o++] = static_cast<char>(0x80 | (cp & 0x3F));
    } else {
      out[o++] = static_cast<char>(0xF0 | (cp >> 18));
      out[o++] = static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
      out[o++] = static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
      out[o++] = static_cast<char>(0x80 | (cp & 0x3F));
    }
  }
  out[o] = 0;
  return out;
}

char16_t* path_utf8_to_wide(const char* path) {
  char* copy = mem_strdup(path ? path : "");
  for (char* p = copy; *p; ++p)
    if (*p == '/') *p = '\\';
  char16_t* w = utf8_to_wide(copy);
  mem_free(copy);
  return w;
}

// The caller owns the copy and releases it with mem_free. Replacing byte by byte cannot damage a
// multi-byte character, because UTF-8 uses only bytes from 0x80 up inside one.
char* path_to_native(const char* path) {
  char* copy = mem_strdup(path ? path : "");
  for (char* p = copy; *p; ++p)
    if (*p == '\\') *p = '/';
  return copy;
}

FILE* file_open_utf8(const char* path, const char* mode) {
  if (!path || !mode) return nullptr;
  char* native = path_to_native(path);
  FILE* f = std::fopen(native, mode);
  mem_free(native);
  return f;
}

FILE* file_open_utf8_nowait(const char* path) {
  if (!path) return nullptr;
  char* native = path_to_native(path);
  FILE* f = plat_open_read_nowait(native);
  mem_free(native);
  return f;
}

int path_is_directory(const char* path) {
  if (!path || !path[0]) return 0;
  char* native = path_to_native(path);
  int r = plat_path_is_directory(native);
  mem_free(native);
  return r;
}

char* rt_current_directory(char* buffer, size_t capacity) {
  // Fetched into a local array first, so the caller's buffer stays untouched when the path and its
  // NUL do not fit.
  char cwd[kCurrentDirBytes];
  if (!plat_current_directory(cwd, sizeof cwd)) return nullptr;
  size_t n = std::strlen(cwd);
  if (!buffer || capacity == 0 || n >= capacity) return nullptr;
  std::memcpy(buffer, cwd, n + 1);
  return buffer;
}

int path_is_separator(int byte) { return (byte == '/' || byte == '\\') ? 1 : 0; }

int path_directory_of(const char* path, char* out, size_t capacity) {
  if (!out || capacity == 0) return 0;
  // Cleared before any other check, so each failure below leaves an empty string in out.
  out[0] = 0;
  if (!path || !path[0]) {
    if (capacity < 2) return 0;
    std::memcpy(out, ".", 2);
    return 1;
  }
  size_t n = std::strlen(path);
  // last ends just behind the final separator, and trailing separators are then dropped down to
  // one byte, which keeps the root: "a//b" gives "a", "dir/" gives "dir", "/x" gives "/". A path
  // without a separator gives ".".
  size_t last = n;
  while (last > 0 && !path_is_separator(static_cast<unsigned char>(path[last - 1]))) --last;
  if (last == 0) {
    if (capacity < 2) return 0;
    std::memcpy(out, ".", 2);
    return 1;
  }
  size_t len = last;  // up to and including the separator
  while (len > 1 && path_is_separator(static_cast<unsigned char>(path[len - 1]))) --len;
  if (len >= capacity) return 0;
  std::memcpy(out, path, len);
  out[len] = 0;
  return 1;
}
