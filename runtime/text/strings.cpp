// The string built-ins over grapheme clusters. Slicing, INSTR, case and trims work on the
// text unchanged; REPLACE, subtraction and counting compare bytes of kana-composed copies.
#include "runtime/text/strings.h"

#include <cmath>
#include <cstring>

#include "runtime/core/ascii.h"
#include "runtime/core/arrays.h"
#include "runtime/core/errors.h"
#include "runtime/core/memory.h"
#include "runtime/core/text.h"
#include "runtime/core/values.h"
#include "runtime/text/text_messages.h"

namespace {

// text_right, text_mid and text_slice return this object itself for an empty result, so such a
// result takes no ring slot and stays valid for the whole run.
const char kEmpty[] = "";

// The ring of text_left, shared by right, mid, slice and the first grapheme.
TextRing& left_ring() {
  // Created on the first call and kept for the run. A returned piece is overwritten once later
  // slices have gone round the slots, so a caller that needs it longer must copy it.
  static TextRing ring;
  return ring;
}

const char* safe(const char* text) { return text ? text : kEmpty; }

// Skips n graphemes (fewer when the text ends first).
const char* skip_graphemes(const char* p, int64_t n) {
  while (n > 0 && *p) {
    size_t g = text_grapheme_length(p);
    // A zero length would leave p and n unchanged, and the loop would never end.
    if (g == 0) break;
    p += g;
    --n;
  }
  return p;
}

// Copies up to n whole graphemes of p into a fresh slot of the left ring.
const char* take_left(const char* p, int64_t n) {
  char* out = left_ring().next();
  size_t used = 0;
  while (n > 0 && *p) {
    size_t g = text_grapheme_length(p);
    if (g == 0) break;
    // Tested before each copy, so a cluster is never cut in half: the piece either holds it whole
    // or the call fails. The limit leaves one byte of the slot for the terminator.
    if (used + g > kMaxRingTextBytes) rt_raise_error(kStringMsgSliceTooLong);
    std::memcpy(out + used, p, g);
    used += g;
    p += g;
    --n;
  }
  out[used] = 0;
  return out;
}

// A relative grapheme position: from OPTION BASE, negative from the end, a non-negative
// value below OPTION BASE as the first; never below 0.
int64_t relative_position(int64_t p, int64_t count) {
  // With OPTION BASE 1 and five graphemes, 1 becomes 0, 0 also becomes 0, -1 becomes 4, and -9
  // becomes -4 and is raised to 0. The result can still be count or more, which callers must test.
  const int64_t base = array_option_base();
  if (p >= base) {
    p -= base;
  } else if (p < 0) {
    p += count;
  } else {
    p = 0;
  }
  return p < 0 ? 0 : p;
}

// Appends bytes to a ring slot with the result limit; false when it would not fit.
bool append_bounded(char* out, size_t* used, const char* bytes, size_t n) {
  // Tested before anything is written, so on false both the slot and the used count are as they
  // were.
  if (*used + n > kMaxRingTextBytes) return false;
  // Subtraction passes a null replacement with length 0, and memcpy must not be given a null
  // pointer even for zero bytes.
  if (n == 0) return true;
  std::memcpy(out + *used, bytes, n);
  *used += n;
  return true;
}

// The scan of REPLACE and subtraction: every non-overlapping occurrence of search in text
// replaced by replacement (none for subtraction) into ring slot out; an empty search copies
// the text. False when the result would not fit.
bool replace_into(char* out, const char* text, const char* search, const char* replacement) {
  size_t used = 0;
  const size_t search_bytes = std::strlen(search);
  if (search_bytes == 0) {  // nothing to find: the text itself
    const size_t n = std::strlen(text);
    if (n > kMaxRingTextBytes) return false;
    std::memcpy(out, text, n + 1);
    return true;
  }
  const size_t replacement_bytes = replacement ? std::strlen(replacement) : 0;
  const char* p = text;
  while (*p) {
    // The match is tried at each byte, not at each grapheme, so it can begin inside a cluster.
    // After a hit p passes the whole search text: replacing "aa" in "aaa" by "b" gives "ba".
    // strncmp stops at the terminator, so a short tail is not read past its end.
    if (std::strncmp(p, search, search_bytes) == 0) {
      if (!append_bounded(out, &used, replacement, replacement_bytes)) return false;
      p += search_bytes;
    } else {
      if (!append_bounded(out, &used, p, 1)) return false;
      ++p;
    }
  }
  out[used] = 0;
  return true;
}

// Owned kana-composed copy after the 64 MiB check.
char* normalized(const char* text) {
  (void)text_length_checked(text);
  return text_normalize(text);
}

// The mapping works byte by byte and keeps the length, so the limit can be tested before a slot is
// taken. Bytes of the text are read in full before the terminator is written at n.
const char* mapped_case(const char* text, TextRing& ring, bool upper) {
  const char* s = safe(text);
  size_t n = std::strlen(s);
  if (n > kMaxRingTextBytes) rt_raise_error(kStringMsgResultTooLong);
  char* out = ring.next();
  for (size_t i = 0; i < n; ++i) {
    out[i] = upper ? ascii_upper(s[i]) : ascii_lower(s[i]);
  }
  out[n] = 0;
  return out;
}

// The source must not overlap the new slot, as memcpy requires. text_trim meets this because its
// two steps use separate rings.
const char* copy_to_ring(TextRing& ring, const char* bytes, size_t n, const char* too_long) {
  if (n > kMaxRingTextBytes) rt_raise_error(too_long);
  char* out = ring.next();
  std::memcpy(out, bytes, n);
  out[n] = 0;
  return out;
}

}  // namespace

double text_code(const char* text) {
  if (!text || !*text) return -1;
  return text_first_grapheme_code(text);
}

double number_code(double x) { return rt_is_null(x) ? -1 : x; }

const char* text_char_from_code(double x) {
  static CharRing ring;
  char* out = ring.next();
  // Ending the slot first lets the NULL and zero cases return it at once as an empty text.
  out[0] = 0;
  if (rt_is_null(x)) return out;
  int64_t code = 0;
  if (!rt_double_to_i64(x, &code)) rt_raise_error(kStringMsgChrRange);
  if (code == 0) return out;
  // A negative code turns into a large unsigned value here and so takes the byte branch: -1 gives
  // eight FF bytes, the longest result, which with its terminator still fits a 16-byte slot.
  uint64_t u = static_cast<uint64_t>(code);
  if (u > 0x10FFFF || (u >= 0xD800 && u <= 0xDFFF)) {
    // Starts at the top byte and moves down to the first one that is not zero; 0x110203 stops at
    // shift 16 and yields the bytes 11 02 03.
    int shift = 56;
    while (shift > 0 && ((u >> shift) & 0xFF) == 0) shift -= 8;
    size_t n = 0;
    for (; shift >= 0; shift -= 8) out[n++] = static_cast<char>((u >> shift) & 0xFF);
    out[n] = 0;
    return out;
  }
  int n = utf8_encode(static_cast<uint32_t>(u), out);
  out[n] = 0;
  return out;
}

// NULL gives a temporary copy while other values give a slot of the CHR ring, so the two results
// do not live equally long.
const char* number_char(double x) {
  if (rt_is_null(x)) return temp_copy_string("");
  return text_char_from_code(x);
}

const char* text_first_grapheme(const char* text) {
  if (!text || !*text) return temp_copy_string("");
  return text_left(text, 1);
}

int64_t slice_position(double x) {
  if (!std::isfinite(x)) {
    rt_raise_error(kStringMsgSliceNotFinite);
  }
  int64_t v = 0;
  // Rounding goes toward minus infinity, so 2.7 becomes 2 and -0.5 becomes -1. Callers sort out
  // NULL before they come here.
  if (!rt_double_to_i64(std::floor(x), &v)) {
    rt_raise_error(kStringMsgSliceRange);
  }
  return v;
}

const char* text_left(const char* text, double n) {
  if (rt_is_null(n)) return take_left(kEmpty, 0);
  return take_left(safe(text), slice_position(n));
}

const char* text_right(const char* text, double n) {
  if (rt_is_null(n)) return kEmpty;
  int64_t k = slice_position(n);
  if (k <= 0) return kEmpty;
  const char* s = safe(text);
  int64_t count = text_grapheme_count(s);
  // Returns the argument itself, so the ring limit does not apply and the result lives only as
  // long as the argument does.
  if (k >= count) return s;
  // For "abcde" and k = 2 the count is 5, so three graphemes are skipped and "de" is copied.
  return take_left(skip_graphemes(s, count - k), k);
}

const char* text_mid(const char* text, double position, double length) {
  if (rt_is_null(position) || rt_is_null(length)) return kEmpty;
  int64_t p = slice_position(position);
  int64_t len = slice_position(length);
  if (len == 0) return kEmpty;
  const char* s = safe(text);
  int64_t count = text_grapheme_count(s);
  if (count == 0) return kEmpty;
  p = relative_position(p, count);
  if (p >= count) return kEmpty;
  int64_t start = 0;
  int64_t end = 0;
  if (len > 0) {
    start = p;
    // Comparing len with count - p avoids the sum p + len, which could overflow for a huge length.
    end = len > count - p ? count : p + len;
  } else {
    // The grapheme at position is the last one taken. In "abcde" with OPTION BASE 1, position 4
    // and length -2 give p = 3, start = 2 and end = 4, so "cd". A length reaching before the text
    // starts at 0.
    start = len < -p ? 0 : p + len + 1;
    end = p + 1;
  }
  if (start < 0) start = 0;
  if (end > count) end = count;
  if (end <= start) return kEmpty;
  return take_left(skip_graphemes(s, start), end - start);
}

const char* text_slice(const char* text, double a, double b, int32_t mode) {
  // Both bounds are tested before the mode is looked at, so mode 0 also keeps to the int32 range.
  for (double bound : {a, b}) {
    if (rt_is_null(bound)) continue;
    if (!std::isfinite(bound) || bound < -2147483648.0 || bound > 2147483647.0) {
      rt_raise_error(kStringMsgSliceIndex);
    }
  }
  if (mode == 0) return text_mid(text, a, b);
  if (rt_is_null(a) || rt_is_null(b)) return kEmpty;
  const char* s = safe(text);
  int64_t count = text_grapheme_count(s);
  if (count == 0) return kEmpty;
  int64_t start = relative_position(static_cast<int64_t>(std::floor(a)), count);
  int64_t end = relative_position(static_cast<int64_t>(std::floor(b)), count);
  if (start >= count) return kEmpty;
  // An end past the text is pulled back to the last grapheme, while a start past the text gives
  // the empty text.
  if (end >= count) end = count - 1;
  if (start > end) return kEmpty;
  // The zero-based start is turned back into an OPTION BASE position because text_mid converts it
  // again. With base 1, 2 to 4 of "abcde" becomes start 1, end 3 and the call text_mid(s, 2, 3),
  // "bcd".
  return text_mid(s, static_cast<double>(start + array_option_base()), static_cast<double>(end - start + 1));
}

const char* text_slice_list(const char* text, int32_t count, const double* firsts, const double* seconds,
                            const int32_t* kinds) {
  // A ring of its own, since the pieces come from the left ring; each is appended before the next
  // call can reuse its slot.
  static TextRing ring;
  char* out = ring.next();
  out[0] = 0;
  size_t used = 0;
  for (int32_t i = 0; i < count; ++i) {
    const char* piece;
    if (kinds[i] == 0) {
      piece = text_mid(text, firsts[i], 1);
    } else {
      piece = text_slice(text, firsts[i], seconds[i], kinds[i] == 2 ? 1 : 0);
    }
    if (!append_bounded(out, &used, piece, std::strlen(piece))) rt_raise_error(kStringMsgArraySliceTooLong);
  }
  out[used] = 0;
  return out;
}

double text_instr(const char* text, const char* search, double start) {
  const char* s = safe(text);
  int64_t count = text_grapheme_count(s);
  int64_t from = 1;
  if (!rt_is_null(start)) {
    if (!std::isfinite(start)) {
      rt_raise_error(kStringMsgInstrNotFinite);
    }
    if (!rt_double_to_i64(std::floor(start), &from)) {
      rt_raise_error(kStringMsgInstrRange);
    }
    if (from < 1) from = 1;
  }
  // A start of count + 1 is let through so that an empty search can report the place just after
  // the text.
  if (from > count + 1) return 0;
  const char* needle = safe(search);
  if (!*needle) return static_cast<double>(from);
  const size_t needle_bytes = std::strlen(needle);
  const char* p = skip_graphemes(s, from - 1);
  for (int64_t position = from; *p; ++position) {
    // Tried only at grapheme starts, so a match beginning inside a cluster is not found, unlike in
    // text_replace.
    if (std::strncmp(p, needle, needle_bytes) == 0) return static_cast<double>(position);
    size_t g = text_grapheme_length(p);
    if (g == 0) break;
    p += g;
  }
  return 0;
}

const char* text_lower(const char* text) {
  static TextRing ring;
  return mapped_case(text, ring, false);
}

const char* text_upper(const char* text) {
  static TextRing ring;
  return mapped_case(text, ring, true);
}

const char* text_trim_left(const char* text) {
  static TextRing ring;
  const char* s = safe(text);
  while (*s && ascii_is_space(*s)) ++s;
  return copy_to_ring(ring, s, std::strlen(s), kStringMsgResultTooLong);
}

const char* text_trim_right(const char* text) {
  static TextRing ring;
  const char* s = safe(text);
  size_t n = std::strlen(s);
  while (n > 0 && ascii_is_space(s[n - 1])) --n;
  return copy_to_ring(ring, s, n, kStringMsgResultTooLong);
}

const char* text_trim(const char* text) { return text_trim_right(text_trim_left(text)); }

const char* text_replace(const char* text, const char* search, const char* replacement) {
  static TextRing ring;
  char* t = normalized(text);
  char* s = normalized(search);
  char* r = normalized(replacement);
  char* out = ring.next();
  const bool ok = replace_into(out, t, s, r);
  mem_free(t);
  mem_free(s);
  mem_free(r);
  // Raised only after the three copies are freed, so the failing path releases them too.
  if (!ok) rt_raise_error(kStringMsgReplaceTooLong);
  return out;
}

const char* text_subtract(const char* text, const char* search) {
  static TextRing ring;
  char* t = normalized(text);
  char* s = normalized(search);
  char* out = ring.next();
  const bool ok = replace_into(out, t, s, nullptr);
  mem_free(t);
  mem_free(s);
  if (!ok) rt_raise_error(kStringMsgSubtractTooLong);
  return out;
}

double text_count(const char* text, const char* search) {
  char* t = normalized(text);
  char* s = normalized(search);
  double n = 0;
  const size_t search_bytes = std::strlen(s);
  // strstr finds an empty search everywhere and p would not advance, so the loop is entered only
  // for a non-empty one.
  if (search_bytes > 0) {
    for (const char* p = std::strstr(t, s); p; p = std::strstr(p + search_bytes, s)) ++n;
  }
  mem_free(t);
  mem_free(s);
  return n;
}

const char* text_repeat(const char* text, double factor) {
  static TextRing ring;
  char* out = ring.next();
  out[0] = 0;
  const char* s = safe(text);
  if (!*s || rt_is_null(factor) || factor <= 0) return out;
  const int64_t count = text_grapheme_count(s);
  int64_t n = 0;
  // "abc" times 2.5 is 7.5, rounded down to 7 graphemes, "abcabca". A product below 1 gives the
  // empty text.
  if (!rt_double_to_i64(std::floor(static_cast<double>(count) * factor), &n)) rt_raise_error(kStringMsgRepeatTooLong);
  if (n <= 0) return out;
  size_t used = 0;
  const char* p = s;
  for (int64_t i = 0; i < n; ++i) {
    if (!*p) p = s;
    size_t g = text_grapheme_length(p);
    if (!append_bounded(out, &used, p, g)) rt_raise_error(kStringMsgRepeatTooLong);
    p += g;
  }
  out[used] = 0;
  return out;
}

const char* text_divide(const char* text, double divisor) {
  if (rt_is_null(divisor)) return kEmpty;
  if (divisor == 0) rt_raise_error(kStringMsgDivisionByZero);
  return text_repeat(text, 1.0 / divisor);
}
