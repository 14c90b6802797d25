// Text values by code point and grapheme cluster, kana voicing composition, and the
// measured concatenation and join. No operation validates or repairs UTF-8: invalid bytes
// step as single characters and are copied through unchanged.
#include "runtime/core/text.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "runtime/core/ascii.h"
#include "runtime/core/core_messages.h"
#include "runtime/core/errors.h"
#include "runtime/core/memory.h"
#include "runtime/core/temps.h"

namespace {

constexpr uint32_t kZeroWidthJoiner = 0x200D;
constexpr uint32_t kCombiningVoiced = 0x3099;
constexpr uint32_t kCombiningSemiVoiced = 0x309A;

// Code point and byte length at p (p not at the NUL).
inline uint32_t code_point_at(const char* p, int* length) {
  // utf8_char_length answers 0 at a NUL, so the clamp to 1 keeps every caller's loop moving
  // forward even then.
  int n = utf8_char_length(p);
  if (n < 1) n = 1;
  *length = n;
  return utf8_decode(p, n);
}

// False when the byte cannot begin a joiner or an extending mark, so the cluster ends
// before it without decoding. Decoding does not check continuation bytes, so the leads
// that can reach those code points through over-long forms (E0, F0) count as well.
constexpr bool attach_lead(unsigned lead) {
  switch (lead) {
    case 0xCC: case 0xCD:              // U+0300..U+036F
    case 0xE0: case 0xF0:              // over-long forms of any of them; U+1F3FB..U+1F3FF
    case 0xE1: case 0xE2: case 0xEF:   // U+1AB0.., U+1DC0.., U+200D, U+20D0.., U+FE00..
    case 0xF3:                         // U+E0100..U+E01EF
      return true;
    default:
      return false;
  }
}

// Holds the answers of attach_lead for all 256 byte values, filled in at compile time, so the
// cluster loops pay one array read per byte.
struct AttachTable {
  bool lead[256];
  constexpr AttachTable() : lead() {
    for (unsigned i = 0; i < 256; ++i) lead[i] = attach_lead(i);
  }
};
constexpr AttachTable kAttach;

inline bool may_attach(unsigned char lead) { return kAttach.lead[lead]; }

// True when some code point decoded anywhere in text could be U+3099 or U+309A (with the
// decoder's leniency: any non-NUL follower bytes, or a 4-byte over-long form). A text
// without one is its own normalised form.
bool may_hold_voicing_mark(const char* text) {
  // The scan moves byte by byte, not character by character, so it may answer true for bytes that
  // never decode as a mark. That only costs a needless normalisation; a false must be certain,
  // because text_compare_normalized then skips text_normalize.
  const unsigned char* p = reinterpret_cast<const unsigned char*>(text);
  for (; *p; ++p) {
    if (*p == 0xE3) {
      // The masks keep the bits that utf8_decode keeps. U+3099 is E3 82 99, whose followers reduce
      // to 0x02 and 0x19; U+309A ends in 0x1A.
      if (p[1] && p[2] && (p[1] & 0x3F) == 0x02 && ((p[2] & 0x3F) == 0x19 || (p[2] & 0x3F) == 0x1A)) return true;
    } else if (*p == 0xF0) {
      // The over-long form F0 83 82 99 decodes to 0x3000 + 0x80 + 0x19 = 0x3099, so it has to be
      // found too.
      if (p[1] && p[2] && p[3] && (p[1] & 0x3F) == 0x03 && (p[2] & 0x3F) == 0x02 &&
          ((p[3] & 0x3F) == 0x19 || (p[3] & 0x3F) == 0x1A))
        return true;
    }
  }
  return false;
}

}  // namespace

uint64_t text_length_checked(const char* text) {
  if (!text) return 0;
  // One byte more than the limit is searched because a text of exactly 67108864 bytes has its NUL
  // at that offset.
  const void* nul = std::memchr(text, 0, kMaxTextBytes + 1);
  if (!nul) rt_raise_error(kCoreMsgTextInputTooLong);
  return static_cast<uint64_t>(static_cast<const char*>(nul) - text);
}

bool text_budget_add(uint64_t* total, uint64_t bytes) {
  if (!total) return false;
  // Comparing with the room left avoids a sum that could wrap, and the first test keeps the
  // subtraction from going below zero. With 67108860 used, 4 more bytes are accepted and 5 are
  // refused.
  if (*total > kMaxTextBytes || bytes > kMaxTextBytes - *total) return false;
  *total += bytes;
  return true;
}

int utf8_char_length(const char* position) {
  if (!position) return 0;
  const unsigned char* p = reinterpret_cast<const unsigned char*>(position);
  unsigned char c = p[0];
  if (c == 0) return 0;
  if (c < 0x80) return 1;
  // Followers are tested left to right and the test stops at the first NUL, so nothing behind the
  // terminator is read. A cut sequence counts as 1: E3 82 NUL steps as two single bytes.
  if ((c & 0xE0) == 0xC0) return p[1] ? 2 : 1;
  if ((c & 0xF0) == 0xE0) return (p[1] && p[2]) ? 3 : 1;
  if ((c & 0xF8) == 0xF0) return (p[1] && p[2] && p[3]) ? 4 : 1;
  return 1;
}

uint32_t utf8_decode(const char* position, int length) {
  const unsigned char* p = reinterpret_cast<const unsigned char*>(position);
  // Each follower adds its low six bits: E3 81 8B gives 0x3000 + 0x40 + 0x0B = 0x304B. A length of
  // 1 returns the raw byte, so a stray 0x99 reads as 0x99 and cannot be taken for a voicing mark.
  switch (length) {
    case 2:
      return (static_cast<uint32_t>(p[0] & 0x1F) << 6) | (p[1] & 0x3F);
    case 3:
      return (static_cast<uint32_t>(p[0] & 0x0F) << 12) | (static_cast<uint32_t>(p[1] & 0x3F) << 6) |
             (p[2] & 0x3F);
    case 4:
      return (static_cast<uint32_t>(p[0] & 0x07) << 18) | (static_cast<uint32_t>(p[1] & 0x3F) << 12) |
             (static_cast<uint32_t>(p[2] & 0x3F) << 6) | (p[3] & 0x3F);
    default:
      return p[0];
  }
}

// The caller must leave room for up to 4 bytes. For example, 0x3094 takes the three-byte branch
// and becomes E3 82 94.
int utf8_encode(uint32_t code_point, char* out) {
  unsigned char* o = reinterpret_cast<unsigned char*>(out);
  if (code_point < 0x80) {
    o[0] = static_cast<unsigned char>(code_point);
    return 1;
  }
  if (code_point < 0x800) {
    o[0] = static_cast<unsigned char>(0xC0 | (code_point >> 6));
    o[1] = static_cast<unsigned char>(0x80 | (code_point & 0x3F));
    return 2;
  }
  if (code_point <= 0xFFFF) {
    o[0] = static_cast<unsigned char>(0xE0 | (code_point >> 12));
    o[1] = static_cast<unsigned char>(0x80 | ((code_point >> 6) & 0x3F));
    o[2] = static_cast<unsigned char>(0x80 | (code_point & 0x3F));
    return 3;
  }
  // Keeping 21 bits limits the lead byte to F0..F7, the range utf8_char_length reads as a
  // four-byte lead.
  code_point &= 0x1FFFFF;
  o[0] = static_cast<unsigned char>(0xF0 | (code_point >> 18));
  o[1] = static_cast<unsigned char>(0x80 | ((code_point >> 12) & 0x3F));
  o[2] = static_cast<unsigned char>(0x80 | ((code_point >> 6) & 0x3F));
  o[3] = static_cast<unsigned char>(0x80 | (code_point & 0x3F));
  return 4;
}

bool is_combining_mark(uint32_t c) {
  return (c >= 0x0300 && c <= 0x036F) || (c >= 0x1AB0 && c <= 0x1AFF) || (c >= 0x1DC0 && c <= 0x1DFF) ||
         (c >= 0x20D0 && c <= 0x20FF) || (c >= 0xFE20 && c <= 0xFE2F) || (c >= 0xFE00 && c <= 0xFE0F) ||
         (c >= 0xE0100 && c <= 0xE01EF) || (c >= 0x1F3FB && c <= 0x1F3FF);
}

bool is_regional_indicator(uint32_t c) { return c >= 0x1F1E6 && c <= 0x1F1FF; }

size_t text_grapheme_length(const char* position) {
  if (!position || !*position) return 0;
  int n = 0;
  uint32_t first = code_point_at(position, &n);
  size_t len = static_cast<size_t>(n);
  // Two indicators form a whole cluster and return at once, so four in a row make two flags. An
  // indicator without a partner goes on to the loop like any other character.
  if (is_regional_indicator(first) && position[len]) {
    int m = 0;
    if (is_regional_indicator(code_point_at(position + len, &m))) return len + static_cast<size_t>(m);
  }
  // The table is false for 0, so the loop also ends at the terminator.
  while (may_attach(static_cast<unsigned char>(position[len]))) {
    int m = 0;
    uint32_t next = code_point_at(position + len, &m);
    // A joiner takes the next code point with it, whatever that is, and the loop then looks for
    // more marks or joiners. Two four-byte emoji around the three-byte joiner measure 4 + 3 + 4 =
    // 11. A joiner at the end of the text stays in the cluster.
    if (next == kZeroWidthJoiner) {
      len += static_cast<size_t>(m);
      if (!position[len]) break;
      int k = 0;
      code_point_at(position + len, &k);  // the joined code point, whatever it is
      len += static_cast<size_t>(k);
    } else if (is_combining_mark(next)) {
      len += static_cast<size_t>(m);
    } else {
      // The table only says that a lead may attach: E2 82 AC (U+20AC) passes it but is no mark, so
      // it starts the next cluster.
      break;
    }
  }
  return len;
}

const char* text_next_grapheme(const char* position) {
  return position ? position + text_grapheme_length(position) : position;
}

int32_t text_grapheme_count_range(const char* start, const char* end) {
  if (!start || !end || start >= end) return 0;
  int32_t count = 0;
  for (const char* p = start; p < end && *p;) {
    const size_t n = text_grapheme_length(p);
    // Clusters are measured in the full text, without regard to end, so one that straddles end
    // shows up here as longer than the remaining range and is left out.
    if (n == 0 || n > static_cast<size_t>(end - p)) break;
    p += n;
    ++count;
  }
  return count;
}

int32_t text_grapheme_count(const char* text) {
  if (!text) return 0;
  int32_t count = 0;
  const char* p = text;
  while (*p) {
    unsigned char lead = static_cast<unsigned char>(*p);
    // Only an F0 lead can start a regional indicator; for every other character the
    // cluster is the character itself unless the next byte may begin a mark or joiner.
    size_t len = lead < 0x80 ? 1 : static_cast<size_t>(utf8_char_length(p));
    // An "a" followed by CC 81 (U+0301) is measured in full as 3 bytes and counted once, while in
    // "ab" the "a" is stepped over without decoding.
    if (lead == 0xF0 || may_attach(static_cast<unsigned char>(p[len]))) len = text_grapheme_length(p);
    p += len;
    ++count;
  }
  return count;
}

bool text_has_non_ascii(const char* text) {
  if (!text) return false;
  for (const unsigned char* p = reinterpret_cast<const unsigned char*>(text); *p; ++p) {
    if (*p >= 0x80) return true;
  }
  return false;
}

void text_copy_cut(char* buffer, size_t size, const char* text) {
  if (!text) text = "";
  text_copy_cut_bytes(buffer, size, text, std::strlen(text));
}

void text_copy_cut_bytes(char* buffer, size_t size, const char* bytes, size_t count) {
  if (!buffer || size == 0) return;
  // One byte is reserved for the terminator: with size 8 and count 10, 7 bytes are copied.
  if (count >= size) count = size - 1;
  // With a count of 0 bytes may be null, so memcpy is not called.
  if (count > 0) std::memcpy(buffer, bytes, count);
  buffer[count] = 0;
}

void text_format_cut(char* buffer, size_t size, const char* format, ...) {
  if (!buffer || size == 0) return;
  va_list ap;
  va_start(ap, format);
  const int n = std::vsnprintf(buffer, size, format, ap);
  va_end(ap);
  // Only a negative result means failure; a cut result returns the full length it would have
  // needed and keeps its text.
  if (n < 0) buffer[0] = 0;
}

bool text_ascii_equal_nocase(const char* a, const char* b) {
  if (!a || !b) return false;
  for (;; ++a, ++b) {
    const char x = ascii_upper(*a);
    // A shorter text differs here through its NUL, so neither pointer runs past its end. A zero
    // that gets beyond this test means both texts ended together.
    if (x != ascii_upper(*b)) return false;
    if (x == 0) return true;
  }
}

uint32_t kana_compose_pair(uint32_t base, uint32_t mark) {
  if (mark == kCombiningVoiced) {
    // K, S, T and H rows of hiragana, and the same rows of katakana (+0x60): base + 1.
    static constexpr uint32_t kVoicable[] = {0x304B, 0x304D, 0x304F, 0x3051, 0x3053, 0x3055, 0x3057,
                                             0x3059, 0x305B, 0x305D, 0x305F, 0x3061, 0x3064, 0x3066,
                                             0x3068, 0x306F, 0x3072, 0x3075, 0x3078, 0x307B};
    // 0x304B becomes 0x304C, and its katakana 0x304B + 0x60 = 0x30AB becomes 0x30AC.
    for (uint32_t k : kVoicable) {
      if (base == k || base == k + 0x60) return base + 1;
    }
    // For these bases the distance to the composed kana varies: 0x3046 moves by 0x4E, 0x30EF by 8
    // and 0x309D by 1.
    switch (base) {
      case 0x3046: return 0x3094;  // う -> ゔ
      case 0x309D: return 0x309E;  // ゝ -> ゞ
      case 0x30A6: return 0x30F4;  // ウ -> ヴ
      case 0x30EF: return 0x30F7;  // ワ -> ヷ
      case 0x30F0: return 0x30F8;
      case 0x30F1: return 0x30F9;
      case 0x30F2: return 0x30FA;
      default: return 0;
    }
  }
  if (mark == kCombiningSemiVoiced) {
    static constexpr uint32_t kHRow[] = {0x306F, 0x3072, 0x3075, 0x3078, 0x307B,
                                         0x30CF, 0x30D2, 0x30D5, 0x30D8, 0x30DB};
    // The semi-voiced form follows the voiced one, hence + 2: 0x306F becomes 0x3071.
    for (uint32_t k : kHRow) {
      if (base == k) return base + 2;
    }
  }
  return 0;
}

char* text_normalize(const char* text) {
  uint64_t n = text_length_checked(text);
  // Merging only shortens the text, so the input length plus a terminator is enough for the
  // output.
  char* out = static_cast<char*>(mem_alloc(static_cast<size_t>(n) + 1));
  size_t used = 0;
  const char* p = text ? text : "";
  while (*p) {
    int len = 0;
    uint32_t c = code_point_at(p, &len);
    // A mark with nothing before it has no base and is copied as it is.
    if ((c == kCombiningVoiced || c == kCombiningSemiVoiced) && used > 0) {
      // The base is looked up in the output by walking back over continuation bytes. With E3 81 8B
      // written, used is 3 and start goes from 2 to 0; the mark turns 0x304B into 0x304C, which
      // overwrites those 3 bytes. A second mark then meets 0x304C, finds no pair and is copied.
      size_t start = used - 1;
      while (start > 0 && (static_cast<unsigned char>(out[start]) & 0xC0) == 0x80) --start;
      size_t last_len = used - start;
      // A run of stray continuation bytes can be longer than any length utf8_decode takes; the
      // mark is then copied unmerged.
      if (last_len >= 1 && last_len <= 4) {
        uint32_t composed = kana_compose_pair(utf8_decode(out + start, static_cast<int>(last_len)), c);
        if (composed) {
          // A composed kana is never longer than the kana plus its mark, so it fits.
          used = start + static_cast<size_t>(utf8_encode(composed, out + start));
          p += len;
          continue;
        }
      }
    }
    std::memcpy(out + used, p, static_cast<size_t>(len));
    used += static_cast<size_t>(len);
    p += len;
  }
  out[used] = 0;
  return out;
}

int text_compare_normalized(const char* a, const char* b) {
  const char* x = a ? a : "";
  const char* y = b ? b : "";
  // The lengths are not used: the calls make a text over the limit fatal on the in-place path as
  // well.
  text_length_checked(x);
  text_length_checked(y);
  // Texts without a voicing mark normalise to themselves: compare them in place.
  if (!may_hold_voicing_mark(x) && !may_hold_voicing_mark(y)) return std::strcmp(x, y);
  char* nx = text_normalize(x);
  char* ny = text_normalize(y);
  int result = std::strcmp(nx, ny);
  mem_free(nx);
  mem_free(ny);
  return result;
}

char* text_duplicate(const char* text) {
  uint64_t n = text_length_checked(text);
  char* copy = static_cast<char*>(mem_alloc(static_cast<size_t>(n) + 1));
  // A null text has length 0, so this test also keeps null away from memcpy.
  if (n) std::memcpy(copy, text, static_cast<size_t>(n));
  copy[n] = 0;
  return copy;
}

char* text_concat(const char* a, const char* b) {
  uint64_t na = text_length_checked(a);
  uint64_t nb = text_length_checked(b);
  // na is already within the limit, so the subtraction cannot wrap.
  if (nb > kMaxTextBytes - na) rt_raise_error(kCoreMsgConcatTooLong);
  char* out = static_cast<char*>(temp_alloc(na + nb + 1));
  if (na) std::memcpy(out, a, static_cast<size_t>(na));
  if (nb) std::memcpy(out + na, b, static_cast<size_t>(nb));
  out[na + nb] = 0;
  return out;
}

char* text_join_list(int32_t count, const char* const* texts) {
  uint64_t total = 0;
  // The first pass measures everything, so a result that is too long fails before anything is
  // allocated and the second pass can write into a block of the exact size.
  for (int32_t i = 0; i < count; ++i) {
    if (!text_budget_add(&total, text_length_checked(texts[i]))) rt_raise_error(kCoreMsgPrintResultTooLong);
  }
  char* out = static_cast<char*>(temp_alloc(total + 1));
  uint64_t used = 0;
  for (int32_t i = 0; i < count; ++i) {
    // A null text was measured as 0 bytes, but strlen cannot take it.
    if (!texts[i]) continue;
    size_t n = std::strlen(texts[i]);
    std::memcpy(out + used, texts[i], n);
    used += n;
  }
  out[used] = 0;
  return out;
}

char* text_join(int32_t count, ...) {
  if (count <= 0) return text_join_list(0, nullptr);
  // The arguments are gathered in an array because text_join_list walks the texts twice. Each one
  // must be passed as const char*, and there must be at least count of them.
  rt::vector<const char*> texts(static_cast<size_t>(count));
  va_list ap;
  va_start(ap, count);
  for (int32_t i = 0; i < count; ++i) texts[static_cast<size_t>(i)] = va_arg(ap, const char*);
  va_end(ap);
  return text_join_list(count, texts.data());
}

double text_first_grapheme_code(const char* text) {
  size_t n = text_grapheme_length(text);
  uint64_t code = 0;
  // The bytes E3 81 8B give 0xE3818B = 14909835. From the ninth byte on, the shift pushes the
  // oldest byte out. A double is exact only up to 2^53, so codes of 7 or 8 bytes may be rounded.
  for (size_t i = 0; i < n; ++i) code = (code << 8) | static_cast<unsigned char>(text[i]);
  return static_cast<double>(code);
}

// Null is replaced first because text_ascii_equal_nocase answers false for it; here two nulls are
// equal.
bool text_ascii_iequal(const char* a, const char* b) { return text_ascii_equal_nocase(a ? a : "", b ? b : ""); }
