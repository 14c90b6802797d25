// BASE64 and the byte-text codecs (see base64.h). Nothing here keeps state: results are new
// heap buffers or statement temporaries.
#include "runtime/numeric/base64.h"

#include <cmath>
#include <cstring>

#include "runtime/core/arrays.h"
#include "runtime/core/ascii.h"
#include "runtime/core/errors.h"
#include "runtime/core/memory.h"
#include "runtime/core/number_text.h"
#include "runtime/core/temps.h"
#include "runtime/core/values.h"
#include "runtime/numeric/numeric_messages.h"
#include "runtime/numeric/text_results.h"

namespace {

// A character's position is its 6-bit value, so base64_value must stay the exact inverse of this
// order.
constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
constexpr char kHexDigits[] = "0123456789ABCDEF";
// How far an element may lie above an integer and still count as that byte.
constexpr double kByteTolerance = 1e-9;

// Turns one character back into its 6-bit value, e.g. 'a' into 26. "=" gives -1 like a foreign
// character, so base64_decode has to test for padding separately.
int base64_value(unsigned char c) {
  if (c >= 'A' && c <= 'Z') return c - 'A';
  if (c >= 'a' && c <= 'z') return c - 'a' + 26;
  if (c >= '0' && c <= '9') return c - '0' + 52;
  if (c == '+') return 62;
  if (c == '/') return 63;
  return -1;
}

// Copies the encoding into statement-temporary storage and frees the heap buffer, so callers own
// nothing.
const char* encode_to_temp(const char* bytes, uint64_t n) {
  char* encoded = base64_encode(bytes, n);
  // An encoding of kShortTempBytes characters or more ends the program here.
  const char* result = temp_copy_short_string(encoded);
  mem_free(encoded);
  return result;
}

}  // namespace

char* base64_encode(const char* bytes, uint64_t n) {
  // Rounds up by testing the remainder; n + 2 could wrap near the top of the range. For n = 4: 2
  // groups, 8 characters, 9 bytes with the terminator.
  uint64_t groups = n / 3 + (n % 3 != 0), size = 0;
  if (mem_mul_overflows(groups, 4, &size) || mem_add_overflows(size, 1, &size) || size > SIZE_MAX)
    rt_fatal_memory_error(3, UINT64_MAX);
  char* out = static_cast<char*>(mem_alloc(static_cast<size_t>(size)));
  const unsigned char* in = reinterpret_cast<const unsigned char*>(bytes);
  char* p = out;
  uint64_t i = 0;
  // Whole groups only: 24 bits are cut into four 6-bit indexes. "Man" (77, 97, 110) gives 19, 22,
  // 5, 46, which is "TWFu".
  for (; i + 3 <= n; i += 3) {
    unsigned b0 = in[i], b1 = in[i + 1], b2 = in[i + 2];
    p[0] = kAlphabet[b0 >> 2];
    p[1] = kAlphabet[((b0 & 3) << 4) | (b1 >> 4)];
    p[2] = kAlphabet[((b1 & 15) << 2) | (b2 >> 6)];
    p[3] = kAlphabet[b2 & 63];
    p += 4;
  }
  // One or two bytes remain. The missing bits count as zero and "=" fills the group: "M" gives
  // "TQ==", "Ma" gives "TWE=".
  if (i < n) {
    unsigned b0 = in[i], b1 = i + 1 < n ? in[i + 1] : 0;
    p[0] = kAlphabet[b0 >> 2];
    p[1] = kAlphabet[((b0 & 3) << 4) | (b1 >> 4)];
    p[2] = i + 1 < n ? kAlphabet[(b1 & 15) << 2] : '=';
    p[3] = '=';
    p += 4;
  }
  *p = '\0';
  return out;
}

const char* base64_encode_text(const char* text) {
  if (text == nullptr) text = "";
  return encode_to_temp(text, std::strlen(text));
}

// Collects the usable elements from OPTION BASE on into a byte buffer, then encodes it. It is all
// or nothing: a single unsuitable element turns the whole result into the text of NULL.
const char* base64_encode_array(const char* name) {
  const ArrayDesc* array = array_find_or_error(name);
  int32_t n = pix_usable_element_count(array);
  if (n <= 0) return temp_copy_string("");
  rt::vector<char> bytes(static_cast<size_t>(n));
  int64_t base = array_option_base();
  for (int32_t i = 0; i < n; ++i) {
    int64_t slot = base + i;
    // Slot validity and kind are settled before array_slot_number reads the slot.
    if (!array_slot_valid(array, slot) || array_slot_is_text(array, slot)) return format_number_temp(rt_null_value());
    double x = array_slot_number(array, slot);
    if (rt_is_null(x) || x < 0 || x > 255) return format_number_temp(rt_null_value());
    double f = std::floor(x);
    // The tolerance works upwards only: 65.0000000005 counts as byte 65, while 64.9999999999 has
    // floor 64 and is rejected.
    if (x - f > kByteTolerance) return format_number_temp(rt_null_value());
    bytes[static_cast<size_t>(i)] = static_cast<char>(static_cast<unsigned char>(f));
  }
  return encode_to_temp(bytes.data(), bytes.size());
}

// Strips white space, then decodes group by group. The result carries no terminator, so callers
// must go by *count; a non-null result needs freeing even when *count is 0.
char* base64_decode(const char* text, uint64_t* count, int32_t* valid) {
  *count = 0;
  *valid = 0;
  if (text == nullptr) text = "";
  size_t length = std::strlen(text);
  char* work = static_cast<char*>(mem_alloc(length + 1));
  size_t chars = 0;
  // White space goes first, so that the length test and the grouping by four see only significant
  // characters, even when a line break splits a group.
  for (size_t i = 0; i < length; ++i)
    if (!ascii_is_space(text[i])) work[chars++] = text[i];
  if (chars == 0) {
    mem_free(work);
    *valid = 1;
    // An empty text is valid: a non-null one-byte buffer with *count 0 keeps it distinct from the
    // null of a failure.
    return static_cast<char*>(mem_alloc(1));
  }
  if (chars % 4 != 0) {
    mem_free(work);
    return nullptr;
  }
  // Three bytes per group is the upper bound; padded groups write fewer, and the true number is
  // kept in written.
  char* out = static_cast<char*>(mem_alloc(chars / 4 * 3));
  uint64_t written = 0;
  for (size_t g = 0; g < chars; g += 4) {
    const unsigned char* q = reinterpret_cast<const unsigned char*>(work + g);
    int a = base64_value(q[0]), b = base64_value(q[1]), c = base64_value(q[2]), d = base64_value(q[3]);
    bool pad3 = q[2] == '=', pad4 = q[3] == '=';
    // "=" may stand only in the last place or the last two places of a group. "TQ==" passes;
    // "T=Q=" fails on its second character, and "TW=u" because a padded third place needs a padded
    // fourth.
    if (a < 0 || b < 0 || (c < 0 && !pad3) || (d < 0 && !pad4) || (pad3 && !pad4)) {
      mem_free(work);
      mem_free(out);
      return nullptr;
    }
    out[written++] = static_cast<char>((a << 2) | (b >> 4));
    // c is -1 when the third place is padded, so it must not be used then. A padded third place
    // implies a padded fourth, which skips the next line too. The mask drops the high bits already
    // written with the previous byte.
    if (!pad3) out[written++] = static_cast<char>(((b << 4) | (c >> 2)) & 255);
    if (!pad4) out[written++] = static_cast<char>(((c << 6) | d) & 255);
  }
  mem_free(work);
  *count = written;
  *valid = 1;
  return out;
}

void base64_decode_to_array(const char* name, const char* text) {
  uint64_t count = 0;
  int32_t valid = 0;
  char* bytes = base64_decode(text, &count, &valid);
  // A failed decode returned null, so there is no buffer to free on this path.
  if (!valid) {
    ArrayDesc* array = array_result_sized(name, 1);
    array_slot_set_number(array, array_option_base(), rt_null_value());
    return;
  }
  // Handled apart because the upper bound computed below would fall under OPTION BASE; the
  // one-byte buffer still has to be freed.
  if (count == 0) {
    mem_free(bytes);
    array_result_empty(name);
    return;
  }
  // Keeps the count within the int32 used_count set at the end.
  if (count > static_cast<uint64_t>(INT32_MAX) - 1) {
    mem_free(bytes);
    rt_fatal_memory_error(3, count);
  }
  // cmd_dim gets the highest index, not a size: with base 1 and 3 bytes it is 3.
  ArrayDesc* array = cmd_dim(name, static_cast<double>(array_option_base()) + static_cast<double>(count) - 1.0);
  array_make_unique(array);
  // Byte values all fit the byte kind: one pass over the typed slots, no Value built.
  int64_t base = array_option_base();
  array_visit_slots_mut(array, ElemKind::kU8, [&](auto span) {
    for (uint64_t i = 0; i < count; ++i)
      slot_set_number(span.slots[base + static_cast<int64_t>(i)], static_cast<unsigned char>(bytes[i]));
  });
  mem_free(bytes);
  array->used_count = static_cast<int32_t>(count);
}

char* hex_encode_text(const char* text) {
  if (text == nullptr) text = "";
  size_t n = std::strlen(text);
  char* out = static_cast<char*>(mem_alloc(2 * n + 1));
  for (size_t i = 0; i < n; ++i) {
    // The unsigned conversion keeps bytes of 128 and above from becoming negative table indexes.
    unsigned char b = static_cast<unsigned char>(text[i]);
    out[2 * i] = kHexDigits[b >> 4];
    out[2 * i + 1] = kHexDigits[b & 15];
  }
  out[2 * n] = '\0';
  return out;
}

char* hex_payload_decode(const char* text) {
  if (text == nullptr) return mem_strdup("");
  size_t n = std::strlen(text);
  // Checked up front, so the loop can read text[i + 1] without passing the terminator.
  if (n % 2 != 0) rt_raise_error(kBase64MsgHexPayload);
  char* out = static_cast<char*>(mem_alloc(n / 2 + 1));
  for (size_t i = 0; i < n; i += 2) {
    // Each pair packs the high digit first: "4A" gives 4 * 16 + 10 = 74. Either digit being
    // invalid releases the buffer before the error ends the program.
    int hi = ascii_hex_value(text[i]), lo = ascii_hex_value(text[i + 1]);
    if (hi < 0 || lo < 0) {
      mem_free(out);
      rt_raise_error(kBase64MsgHexPayload);
    }
    out[i / 2] = static_cast<char>((hi << 4) | lo);
  }
  out[n / 2] = '\0';
  return out;
}

char* shell_quote_argument(const char* text) {
  if (text == nullptr) text = "";
  // Two passes over the same rules: the first counts, the second writes.
  auto emit = [text](char* out) -> uint64_t {
    uint64_t n = 0;
    auto put = [&](char c) {
      if (out) out[n] = c;
      ++n;
    };
    put('"');
    for (const char* p = text; *p;) {
      // Backslashes are special to the parser only in front of a quote, so a whole run is measured
      // before deciding how to write it.
      if (*p == '\\') {
        uint64_t run = 0;
        while (p[run] == '\\') ++run;
        const char* after = p + run;
        uint64_t copies = (*after == '"' || *after == '\0') ? 2 * run : run;
        for (uint64_t i = 0; i < copies; ++i) put('\\');
        if (*after == '"') {
          put('\\');
          put('"');
          ++after;
        }
        p = after;
      } else if (*p == '"') {
        put('\\');
        put('"');
        ++p;
      } else {
        put(*p++);
      }
    }
    put('"');
    return n;
  };
  // The counting pass includes both outer quotes but not the terminator, hence the extra byte.
  // Both passes must produce the same length, or the second would overrun the buffer.
  uint64_t size = emit(nullptr);
  char* out = static_cast<char*>(mem_alloc(static_cast<size_t>(size) + 1));
  emit(out);
  out[size] = '\0';
  return out;
}
