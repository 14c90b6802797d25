// The input decoder: byte-order marks, the declaration scan, detection and a two-pass
// conversion (measure, then encode into one exact allocation) over the runtime's own
// Japanese tables. The work is done by functions that hand back the failure message, so
// the fuzz target can drive them; the entry points raise it.
#include "runtime/docread/input_decoding.h"

#include <cerrno>
#include <cstring>

#include "runtime/core/ascii.h"
#include "runtime/core/errors.h"
#include "runtime/core/memory.h"
#include "runtime/core/wide_text.h"
#include "runtime/docread/input_decoding_messages.h"
#include "runtime/docread/jp_tables.h"
#include "runtime/docread/read_tx.h"
#include "runtime/io/input_sources.h"
#include "runtime/io/safe_output.h"

namespace {


// The UTF-8 and UTF-32 readers can both produce larger values (F4 90 80 80 reads as 0x110000), so
// decode_code_point checks against this limit after them.
constexpr uint32_t kLastCodePoint = 0x10FFFF;

struct EncodingName {
  const char* name;
  int32_t code;
};

// Names are stored as encoding_code_of normalises its input: lower case, without '-' or '_'. An
// entry written any other way would never match. The bare "utf16" and "utf32" leave the byte order
// open and are usable only when a byte-order mark settles it.
const EncodingName kEncodingNames[] = {
    {"auto", kEncodingAuto},        {"utf8", kEncodingUtf8},         {"utf16le", kEncodingUtf16Le},
    {"utf16be", kEncodingUtf16Be},  {"utf32le", kEncodingUtf32Le},   {"utf32be", kEncodingUtf32Be},
    {"shiftjis", kEncodingShiftJis}, {"sjis", kEncodingShiftJis},     {"cp932", kEncodingCp932},
    {"windows31j", kEncodingCp932}, {"mskanji", kEncodingCp932},     {"eucjp", kEncodingEucJp},
    {"utf16", kEncodingUtf16Bom},   {"utf32", kEncodingUtf32Bom},
};

// Returns null on success, else the message. A null or empty name is no error: it leaves
// kEncodingNone, meaning that nothing was asked for.
const char* encoding_code_of(const char* name, int32_t* code) {
  *code = kEncodingNone;
  if (name == nullptr || name[0] == 0) return nullptr;
  char normal[kEncodingNameMax + 1];
  size_t n = 0;
  for (const char* p = name; *p; ++p) {
    if (*p == '-' || *p == '_') continue;
    // The limit counts only the bytes kept, not the dashes and underscores, and leaves the last
    // array element for the NUL. "Windows-31J" is stored as "windows31j".
    if (n == kEncodingNameMax) return kDecodeMsgNameTooLong;
    normal[n++] = ascii_lower(*p);
  }
  normal[n] = 0;
  if (n == 0) return kDecodeMsgNameUnknown;  // only dashes and underscores: a name, but none we know
  for (const EncodingName& e : kEncodingNames) {
    if (std::strcmp(e.name, normal) == 0) {
      *code = e.code;
      return nullptr;
    }
  }
  return kDecodeMsgNameUnknown;
}

bool is_attr_name_byte(char c) { return ascii_is_alnum(c) || c == '-' || c == '_' || c == ':'; }

// The value of attribute wanted between p and end (copied into value, max_len bytes of
// room); *found tells whether it was there.
const char* decl_find_attribute(const char* p, const char* end, const char* wanted, size_t max_len,
                                char* value, bool* found) {
  *found = false;
  // The loop runs to the end of the tag even after a hit, because a second attribute of the same
  // name must be reported and not ignored.
  while (p < end) {
    while (p < end && (ascii_is_html_space(*p) || *p == '?' || *p == '/')) ++p;
    if (p >= end) break;
    const char* name = p;
    while (p < end && is_attr_name_byte(*p)) ++p;
    size_t name_len = static_cast<size_t>(p - name);
    if (name_len == 0) {
      ++p;  // a byte that starts no name: step over it
      continue;
    }
    const char* q = p;
    while (q < end && ascii_is_html_space(*q)) ++q;
    // An attribute without a value: p already stands behind its name, so the next round carries on
    // from there.
    if (q >= end || *q != '=') continue;
    ++q;
    while (q < end && ascii_is_html_space(*q)) ++q;
    const char* v = q;
    const char* v_end;
    if (q < end && (*q == '"' || *q == '\'')) {
      char quote = *q;
      v = q + 1;
      v_end = v;
      while (v_end < end && *v_end != quote) ++v_end;
      // With the closing quote missing, the value reaches to end and the search stops after it.
      p = v_end < end ? v_end + 1 : end;
    } else {
      v_end = v;
      while (v_end < end && !ascii_is_html_space(*v_end)) ++v_end;
      p = v_end;
    }
    if (!read_name_equal_nocase(name, name_len, wanted)) continue;
    size_t len = static_cast<size_t>(v_end - v);
    // A repeated, empty or overlong value is an error. len has to stay below max_len because the
    // NUL takes the last byte.
    if (*found || len == 0 || len >= max_len) return kDecodeMsgBadAttribute;
    std::memcpy(value, v, len);
    value[len] = 0;
    *found = true;
  }
  return nullptr;
}

const char* decl_record_encoding(const char* value, int32_t* recorded) {
  int32_t code = 0;
  if (const char* error = encoding_code_of(value, &code)) return error;
  // A document may not declare "auto", and an empty name (possible with charset="" inside a
  // content attribute) declares nothing usable.
  if (code == kEncodingNone || code == kEncodingAuto) return kDecodeMsgBadDeclaration;
  // Several declarations are accepted as long as they are compatible; the latest one replaces the
  // earlier.
  if (*recorded != kEncodingNone && !encoding_compatible(*recorded, code)) return kDecodeMsgConflictingDecls;
  *recorded = code;
  return nullptr;
}

// The charset named in a content attribute ("text/html; charset=...").
const char* record_content_charset(const char* content, int32_t* recorded) {
  // Only text behind a semicolon is looked at, so the media type itself is never taken for a
  // parameter. In "text/html; charset=Shift_JIS" the search starts at the blank after "html;" and
  // ends with the value "Shift_JIS".
  for (const char* p = std::strchr(content, ';'); p; p = std::strchr(p + 1, ';')) {
    const char* q = p + 1;
    while (ascii_is_html_space(*q)) ++q;
    if (!read_name_equal_nocase(q, 7, "charset") || std::strlen(q) < 7) continue;
    q += 7;
    while (ascii_is_html_space(*q)) ++q;
    // Also rejects longer parameter names that merely begin with "charset"; the search then moves
    // on to the next semicolon.
    if (*q != '=') continue;
    ++q;
    while (ascii_is_html_space(*q)) ++q;
    // The same size as the buffer scan_html_tags passes in as content, so the length test in the
    // loop below never cuts a value short.
    char value[kDeclContentMax];
    size_t n = 0;
    char quote = (*q == '"' || *q == '\'') ? *q++ : 0;
    // A quoted value ends at its own quote and may contain blanks or semicolons; an unquoted one
    // ends at either of them.
    while (*q && n + 1 < sizeof(value) && (quote ? *q != quote : (*q != ';' && !ascii_is_html_space(*q)))) {
      value[n++] = *q++;
    }
    value[n] = 0;
    return decl_record_encoding(value, recorded);
  }
  return nullptr;
}

// Walks from one '<' to the next and records each charset found in a meta tag. Reaching the end,
// an unclosed comment or a tag cut off by the window is no error: the scan stops and keeps what it
// has recorded.
const char* scan_html_tags(const char* copy, const char* end, int32_t* recorded) {
  const char* p = copy;
  while (true) {
    p = static_cast<const char*>(std::memchr(p, '<', static_cast<size_t>(end - p)));
    if (p == nullptr) return nullptr;
    // Comments are skipped whole, so a meta tag that is commented out declares nothing.
    if (end - p >= 4 && std::memcmp(p, "<!--", 4) == 0) {
      const char* close = nullptr;
      for (const char* c = p + 4; c + 3 <= end; ++c) {
        if (std::memcmp(c, "-->", 3) == 0) {
          close = c;
          break;
        }
      }
      if (close == nullptr) return nullptr;
      p = close + 3;
      continue;
    }
    const char* tag_end = find_tag_end_quoted(p + 1, end);
    if (tag_end == nullptr) return nullptr;
    const char* name = p + 1;
    const char* name_end = name;
    while (name_end < tag_end && (ascii_is_alnum(*name_end) || *name_end == '-')) {
      ++name_end;
    }
    size_t name_len = static_cast<size_t>(name_end - name);
    // Script and style bodies may contain text that looks like tags, so the scan ends at the first
    // of them and keeps the declarations found before it.
    if (read_name_equal_nocase(name, name_len, "script") || read_name_equal_nocase(name, name_len, "style")) {
      return nullptr;
    }
    if (read_name_equal_nocase(name, name_len, "meta")) {
      char charset[kDeclValueMax];
      bool found = false;
      if (const char* e = decl_find_attribute(name_end, tag_end, "charset", sizeof(charset), charset, &found)) return e;
      if (found) {
        if (const char* e = decl_record_encoding(charset, recorded)) return e;
      }
      char equiv[kDeclValueMax];
      bool has_equiv = false;
      if (const char* e = decl_find_attribute(name_end, tag_end, "http-equiv", sizeof(equiv), equiv, &has_equiv)) {
        return e;
      }
      // The content attribute matters only for this http-equiv value; other meta tags may carry a
      // content of any form.
      if (has_equiv && read_name_equal_nocase(equiv, std::strlen(equiv), "content-type")) {
        char content[kDeclContentMax];
        bool has_content = false;
        if (const char* e = decl_find_attribute(name_end, tag_end, "content", sizeof(content), content, &has_content)) {
          return e;
        }
        if (has_content) {
          if (const char* e = record_content_charset(content, recorded)) return e;
        }
      }
    }
    p = tag_end + 1;
  }
}

// Looks for a declaration in the first kDeclarationWindow bytes. Finding none is a success with
// *declared left at kEncodingNone; a return value other than null is a message.
const char* scan_declaration(const uint8_t* bytes, size_t count, int32_t mode, int32_t* declared) {
  *declared = kEncodingNone;
  char copy[kDeclarationWindow + 1];
  size_t n = count < kDeclarationWindow ? count : kDeclarationWindow;
  // Blanking NUL and non-ASCII bytes keeps all offsets and lets strstr see the whole window.
  // UTF-16 text turns into "< ? x m l", which matches nothing, so its declaration is seen only
  // when the converted text is scanned. Shift_JIS trail bytes start at 0x40, above '<', '=', '>'
  // and both quotes, so they cannot imitate markup.
  for (size_t i = 0; i < n; ++i) copy[i] = (bytes[i] == 0 || bytes[i] >= 0x80) ? ' ' : static_cast<char>(bytes[i]);
  copy[n] = 0;
  const char* end = copy + n;
  if (mode == kScanXml) {
    // The declaration must start at the very first byte, and the blank after "<?xml" keeps
    // "<?xml-stylesheet" from being taken for one.
    if (n <= 5 || std::memcmp(copy, "<?xml", 5) != 0 || !ascii_is_html_space(copy[5])) return nullptr;
    const char* close = std::strstr(copy + 5, "?>");
    // The closing "?>" has to lie inside the window; a longer declaration is refused, not read in
    // part.
    if (close == nullptr) return kDecodeMsgXmlDeclIncomplete;
    char value[kDeclValueMax];
    bool found = false;
    if (const char* e = decl_find_attribute(copy + 5, close, "encoding", sizeof(value), value, &found)) return e;
    if (found) return decl_record_encoding(value, declared);
    return nullptr;
  }
  if (mode == kScanHtml) return scan_html_tags(copy, end, declared);
  return nullptr;
}

uint32_t read_u16(const uint8_t* b, bool big) {
  return big ? (static_cast<uint32_t>(b[0]) << 8 | b[1]) : (static_cast<uint32_t>(b[1]) << 8 | b[0]);
}

// dbl: the double-byte table, or null for Shift_JIS, which is read through JIS X 0208.
bool decode_sjis_family(const uint8_t* b, size_t left, const uint16_t* single, const uint16_t* dbl,
                        uint32_t* cp, size_t* used) {
  uint8_t lead = b[0];
  // A zero entry in the single-byte table means that this byte is not a character of its own, so
  // it must be a lead byte or is invalid.
  if (single[lead] != 0) {
    *cp = single[lead];
    *used = 1;
    return true;
  }
  // Leads 0x81..0x9F give rows 0..30 and 0xE0..0xFC continue with 31..59, closing the gap between
  // the two ranges.
  int row;
  if (lead >= 0x81 && lead <= 0x9F) {
    row = lead - 0x81;
  } else if (lead >= 0xE0 && lead <= 0xFC) {
    row = lead - 0xE0 + 31;
  } else {
    return false;
  }
  if (left < 2) return false;
  uint8_t trail = b[1];
  if (trail < 0x40 || trail == 0x7F || trail > 0xFC) return false;
  if (dbl != nullptr) {
    *cp = dbl[row * kJpTrailsPerRow + (trail - 0x40)];
  } else {
    // Shift_JIS proper holds JIS X 0208 alone: each lead row covers two JIS rows, the
    // trails below 0x9F the first (0x7F skipped), the rest the second.
    int32_t first = row * 2 + (trail >= 0x9F ? 1 : 0);
    // 0x7F is no trail byte, so trails above it move down by one: 0x7E gives 62 and 0x80 gives 63.
    // For 82 A0 the row is 1, first is 3 and second is 1, which is index 283. Leads from 0xF0 up
    // give first >= 94, outside JIS X 0208, and decode to 0.
    int32_t second = trail >= 0x9F ? trail - 0x9F : trail < 0x7F ? trail - 0x40 : trail - 0x41;
    *cp = first < 94 ? kEucJis0208[first * 94 + second] : 0;
  }
  *used = 2;
  // A table entry of 0 marks a pair without a character.
  return *cp != 0;
}

bool decode_euc(const uint8_t* b, size_t left, uint32_t* cp, size_t* used) {
  uint8_t first = b[0];
  if (first < 0x80) {
    *cp = first;
    *used = 1;
    return true;
  }
  // Half-width katakana: the offset moves A1..DF to U+FF61..U+FF9F.
  if (first == 0x8E) {
    if (left < 2 || b[1] < 0xA1 || b[1] > 0xDF) return false;
    *cp = b[1] + 0xFEC0u;
    *used = 2;
    return true;
  }
  if (first == 0x8F) {
    if (left < 3 || b[1] < 0xA1 || b[1] > 0xFE || b[2] < 0xA1 || b[2] > 0xFE) return false;
    *cp = kEucJis0212[(b[1] - 0xA1) * 94 + (b[2] - 0xA1)];
    *used = 3;
    return true;
  }
  // Two-byte JIS X 0208 character; A4 A2 gives index 3 * 94 + 1 = 283, the cell that Shift_JIS
  // reaches with 82 A0. An empty cell still returns true here, and the zero is refused by
  // decode_code_point.
  if (first < 0xA1 || first > 0xFE) return false;
  if (left < 2 || b[1] < 0xA1 || b[1] > 0xFE) return false;
  *cp = kEucJis0208[(first - 0xA1) * 94 + (b[1] - 0xA1)];
  *used = 2;
  return true;
}

// Strict, unlike the decoder in wide_text.cpp: an ill-formed sequence fails and is not replaced by
// U+FFFD.
bool decode_utf8(const uint8_t* b, size_t left, uint32_t* cp, size_t* used) {
  uint8_t lead = b[0];
  if (lead < 0x80) {
    *cp = lead;
    *used = 1;
    return true;
  }
  size_t extra;
  uint32_t value;
  if (lead >= 0xC2 && lead <= 0xDF) {
    extra = 1;
    value = lead & 0x1F;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    extra = 2;
    value = lead & 0x0F;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    extra = 3;
    value = lead & 0x07;
  } else {
    return false;
  }
  if (left < extra + 1) return false;
  for (size_t i = 1; i <= extra; ++i) {
    if ((b[i] & 0xC0) != 0x80) return false;
    value = value << 6 | (b[i] & 0x3F);
  }
  // Refuses overlong forms such as E0 80 80. Surrogates and values above U+10FFFF still pass here
  // and are caught by the final test of decode_code_point.
  if ((extra == 2 && value < 0x800) || (extra == 3 && value < 0x10000)) return false;
  *cp = value;
  *used = extra + 1;
  return true;
}

// Must agree with put_utf8 for each code point: measure adds up these lengths, and the output
// buffer is allocated from that sum.
size_t utf8_length(uint32_t cp) { return cp < 0x80 ? 1 : cp < 0x800 ? 2 : cp < 0x10000 ? 3 : 4; }

// Writes one to four bytes without a bounds check or a NUL and returns the position behind them;
// the caller provides the room.
char* put_utf8(char* out, uint32_t cp) {
  if (cp < 0x80) {
    *out++ = static_cast<char>(cp);
  } else if (cp < 0x800) {
    *out++ = static_cast<char>(0xC0 | (cp >> 6));
    *out++ = static_cast<char>(0x80 | (cp & 0x3F));
  } else if (cp < 0x10000) {
    *out++ = static_cast<char>(0xE0 | (cp >> 12));
    *out++ = static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    *out++ = static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    *out++ = static_cast<char>(0xF0 | (cp >> 18));
    *out++ = static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
    *out++ = static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    *out++ = static_cast<char>(0x80 | (cp & 0x3F));
  }
  return out;
}

// Pass one: the UTF-8 length of the whole input, or an error.
const char* measure(const uint8_t* bytes, size_t count, int32_t code, uint64_t* total) {
  uint64_t sum = 0;
  for (size_t pos = 0; pos < count;) {
    uint32_t cp;
    size_t used;
    // One undecodable sequence rejects the whole input. The later loops over the same bytes rely
    // on this pass and do not look at the decoder's result again.
    if (!decode_code_point(bytes + pos, count - pos, code, &cp, &used)) return kDecodeMsgInvalid;
    sum += utf8_length(cp);
    pos += used;
  }
  // The input limit does not cover the result, since text can grow: a half-width katakana is one
  // byte in Shift_JIS and three in UTF-8.
  if (sum > kDecodeMaxBytes) return kDecodeMsgConvertedTooLarge;
  *total = sum;
  return nullptr;
}

// length tells how many of the four bytes belong to the mark; the rest is padding.
struct ByteOrderMark {
  uint8_t bytes[4];
  size_t length;
  int32_t code;
};

// The first match wins, so UTF-32LE must stand before UTF-16LE, whose mark FF FE is the start of
// its own. In the other order, UTF-32LE input would be taken for UTF-16LE.
const ByteOrderMark kMarks[] = {
    {{0xFF, 0xFE, 0x00, 0x00}, 4, kEncodingUtf32Le},
    {{0x00, 0x00, 0xFE, 0xFF}, 4, kEncodingUtf32Be},
    {{0xEF, 0xBB, 0xBF, 0}, 3, kEncodingUtf8},
    {{0xFF, 0xFE, 0, 0}, 2, kEncodingUtf16Le},
    {{0xFE, 0xFF, 0, 0}, 2, kEncodingUtf16Be},
};

}  // namespace

int32_t parse_encoding_name(const char* name) {
  int32_t code = 0;
  if (const char* error = encoding_code_of(name, &code)) rt_raise_error(error);
  return code;
}

// The names without a byte order agree with both of their orders, whichever argument comes first.
// Other encodings agree only with themselves: Shift_JIS and CP932 count as different, so input
// read as CP932 that declares Shift_JIS is refused.
bool encoding_compatible(int32_t a, int32_t b) {
  if (a == b) return true;
  auto pair = [](int32_t x, int32_t y) {
    return (x == kEncodingUtf16Bom && (y == kEncodingUtf16Le || y == kEncodingUtf16Be)) ||
           (x == kEncodingUtf32Bom && (y == kEncodingUtf32Le || y == kEncodingUtf32Be));
  };
  return pair(a, b) || pair(b, a);
}

int32_t scan_encoding_declaration(const uint8_t* bytes, size_t count, int32_t mode) {
  int32_t declared = 0;
  if (const char* error = scan_declaration(bytes, count, mode, &declared)) rt_raise_error(error);
  return declared;
}

// Every conversion and detection loop here reads its input through this function. On success *used
// is at least 1, which lets those loops advance; on failure *cp and *used may be unset or hold a
// refused value.
bool decode_code_point(const uint8_t* b, size_t left, int32_t code, uint32_t* cp, size_t* used) {
  // The ASCII shortcut below leaves NUL out by wrap-around: 0 - 1u is the largest unsigned value,
  // while 0x01..0x7F give 0..0x7E. It comes before the tables, so 0x5C and 0x7E stay themselves in
  // Shift_JIS too.
  if (left == 0) return false;
  // ASCII is itself in every byte-oriented encoding here (NUL excepted).
  if (b[0] - 1u < 0x7Fu && (code == kEncodingUtf8 || code == kEncodingShiftJis || code == kEncodingCp932 ||
                            code == kEncodingEucJp)) {
    *cp = b[0];
    *used = 1;
    return true;
  }
  bool ok;
  switch (code) {
    case kEncodingUtf8:
      ok = decode_utf8(b, left, cp, used);
      break;
    case kEncodingUtf16Le:
    case kEncodingUtf16Be: {
      bool big = code == kEncodingUtf16Be;
      if (left < 2) return false;
      uint32_t unit = read_u16(b, big);
      // A high surrogate needs a low one in the next two bytes: big-endian D8 3D DE 00 gives
      // 0x10000 + 0x3D * 1024 + 0x200 = U+1F600. A lone low surrogate goes through the else branch
      // and is refused at the end.
      if (unit >= 0xD800 && unit <= 0xDBFF) {
        if (left < 4) return false;
        uint32_t low = read_u16(b + 2, big);
        if (low < 0xDC00 || low > 0xDFFF) return false;
        *cp = 0x10000 + (unit - 0xD800) * 1024 + (low - 0xDC00);
        *used = 4;
      } else {
        *cp = unit;
        *used = 2;
      }
      ok = true;
      break;
    }
    case kEncodingUtf32Le:
    case kEncodingUtf32Be:
      if (left < 4) return false;
      *cp = code == kEncodingUtf32Be
                ? (static_cast<uint32_t>(b[0]) << 24 | static_cast<uint32_t>(b[1]) << 16 | static_cast<uint32_t>(b[2]) << 8 | b[3])
                : (static_cast<uint32_t>(b[3]) << 24 | static_cast<uint32_t>(b[2]) << 16 | static_cast<uint32_t>(b[1]) << 8 | b[0]);
      *used = 4;
      ok = true;
      break;
    case kEncodingShiftJis:
      ok = decode_sjis_family(b, left, kSjisSingle, nullptr, cp, used);
      break;
    case kEncodingCp932:
      ok = decode_sjis_family(b, left, kCp932Single, kCp932Double, cp, used);
      break;
    case kEncodingEucJp:
      ok = decode_euc(b, left, cp, used);
      break;
    // kEncodingNone, kEncodingAuto and the two codes that wait for a mark describe no byte layout,
    // so they must be resolved before decoding.
    default:
      return false;
  }
  // Common final test for all encodings. NUL is refused because the result is a NUL-terminated
  // text that it would cut short.
  return ok && *cp != 0 && *cp <= kLastCodePoint && !(*cp >= 0xD800 && *cp <= 0xDFFF);
}

// Tests all bytes without producing output; empty input fits any encoding.
bool try_decode_as(const uint8_t* bytes, size_t count, int32_t code) {
  for (size_t pos = 0; pos < count;) {
    uint32_t cp;
    size_t used;
    if (!decode_code_point(bytes + pos, count - pos, code, &cp, &used)) return false;
    pos += used;
  }
  return true;
}

// A '>' inside a quoted value does not end the tag, and the other kind of quote is plain text
// there: for content="a>b"> the last '>' is returned. Null when end or a NUL comes first.
const char* find_tag_end_quoted(const char* text, const char* end) {
  char quote = 0;
  for (const char* p = text; p < end && *p; ++p) {
    if (quote != 0) {
      if (*p == quote) quote = 0;
    } else if (*p == '"' || *p == '\'') {
      quote = *p;
    } else if (*p == '>') {
      return p;
    }
  }
  return nullptr;
}

// Settles the encoding in a fixed order: byte-order mark, caller's name, declaration, then the
// UTF-8 default or detection. After that it validates, compares the declaration with the encoding
// used, and converts. A negative scan_mode switches both declaration scans off.
bool input_decode_bytes(const uint8_t* bytes, size_t count, const char* name, int32_t scan_mode,
                        DecodedText* out) {
  *out = DecodedText{nullptr, 0, 0, nullptr};
  // out was reset above, so a failed call leaves a null text and only the message.
  auto fail = [out](const char* error) {
    out->error = error;
    return false;
  };
  int32_t code = 0;
  if (const char* error = encoding_code_of(name, &code)) return fail(error);
  if (count > kDecodeMaxBytes) return fail(kDecodeMsgTooLarge);
  bool has_mark = false;
  for (const ByteOrderMark& mark : kMarks) {
    if (count >= mark.length && std::memcmp(bytes, mark.bytes, mark.length) == 0) {
      // A name given by the caller must agree with the mark. "utf-16" agrees with either order,
      // and the mark then replaces it with the exact one.
      if (code != kEncodingNone && code != kEncodingAuto && !encoding_compatible(code, mark.code)) {
        return fail(kDecodeMsgBomConflict);
      }
      code = mark.code;
      bytes += mark.length;
      count -= mark.length;
      has_mark = true;
      break;
    }
  }
  // The bytes "+/v" followed by '8', '9', '+' or '/' are the UTF-7 signature. They are plain ASCII
  // and would otherwise pass as valid UTF-8.
  if (!has_mark && count > 3 && bytes[0] == 0x2B && bytes[1] == 0x2F && bytes[2] == 0x76 &&
      (bytes[3] == 0x38 || bytes[3] == 0x39 || bytes[3] == 0x2B || bytes[3] == 0x2F)) {
    return fail(kDecodeMsgUtf7);
  }
  // The raw bytes are scanned only while neither a name nor a mark has settled the encoding; a
  // declaration also takes precedence over detection.
  if ((code == kEncodingNone || code == kEncodingAuto) && scan_mode >= 0) {
    int32_t declared = 0;
    if (const char* error = scan_declaration(bytes, count, scan_mode, &declared)) return fail(error);
    if (declared != kEncodingNone) code = declared;
  }
  if (code == kEncodingNone) code = kEncodingUtf8;
  if (code == kEncodingAuto) {
    // UTF-8 is tried first because its strict form seldom fits other encodings by chance; pure
    // ASCII is settled here as well.
    if (try_decode_as(bytes, count, kEncodingUtf8)) {
      code = kEncodingUtf8;
    } else {
      bool cp932 = try_decode_as(bytes, count, kEncodingCp932);
      bool euc = try_decode_as(bytes, count, kEncodingEucJp);
      // Exactly one of the two must fit. A4 A2 is one EUC-JP character but also two half-width
      // katakana in CP932, so such input alone stays undetermined and is refused.
      if (cp932 == euc) return fail(kDecodeMsgUndetermined);
      code = cp932 ? kEncodingCp932 : kEncodingEucJp;
    }
  }
  // Reached when a name or a declaration says only "utf-16" or "utf-32" and the input has no mark
  // to give the byte order.
  if (code == kEncodingUtf16Bom || code == kEncodingUtf32Bom) return fail(kDecodeMsgNeedsBom);
  uint64_t total = 0;
  if (const char* error = measure(bytes, count, code, &total)) return fail(error);
  if (scan_mode >= 0) {
    // The declaration is checked on the converted text before the program sees it.
    int32_t declared = 0;
    // The start of the text as UTF-8, at most one window long. The limit may split the last
    // character, which does not matter because the scan blanks non-ASCII bytes.
    rt::vector<uint8_t> head;
    head.reserve(kDeclarationWindow);
    for (size_t pos = 0; pos < count && head.size() < kDeclarationWindow;) {
      uint32_t cp;
      size_t used;
      decode_code_point(bytes + pos, count - pos, code, &cp, &used);
      char utf8[4];
      size_t n = static_cast<size_t>(put_utf8(utf8, cp) - utf8);
      for (size_t i = 0; i < n && head.size() < kDeclarationWindow; ++i) head.push_back(static_cast<uint8_t>(utf8[i]));
      pos += used;
    }
    if (const char* error = scan_declaration(head.data(), head.size(), scan_mode, &declared)) return fail(error);
    // Catches, for example, input with a UTF-8 mark that declares Shift_JIS, and UTF-16 input
    // whose declaration the raw scan could not read.
    if (declared != kEncodingNone && !encoding_compatible(declared, code)) return fail(kDecodeMsgDeclConflictsInput);
  }
  // Allocated only after the last check that can fail, so no error path has to release it. The
  // extra byte holds the NUL, which out->length does not count.
  char* text = static_cast<char*>(read_tx_alloc(static_cast<size_t>(total) + 1));
  char* w = text;
  for (size_t pos = 0; pos < count;) {
    uint32_t cp;
    size_t used;
    decode_code_point(bytes + pos, count - pos, code, &cp, &used);
    w = put_utf8(w, cp);
    pos += used;
  }
  *w = 0;
  out->text = text;
  out->length = total;
  out->encoding = code;
  return true;
}

// Raises the message that input_decode_bytes hands back. The text comes from read_tx_alloc, and
// its length and encoding are not passed on.
char* xml_decode_input_to_utf8(const uint8_t* bytes, size_t count, const char* name, int32_t scan_mode) {
  DecodedText out;
  if (!input_decode_bytes(bytes, count, name, scan_mode, &out)) rt_raise_error(out.error);
  return out.text;
}

uint8_t* read_stream_64m(FILE* stream, bool close, size_t* count) {
  // Streams are bytes already: there is no text mode to leave for the read.
  *count = 0;
  // Errors are collected and not raised on the spot, so that the stream is closed and the buffer
  // freed first.
  const char* error = nullptr;
  uint8_t* buffer = nullptr;
  size_t capacity = 0;
  size_t length = 0;
  if (stream == nullptr) error = kDecodeMsgRead;
  while (error == nullptr) {
    if (length == capacity) {
      if (capacity >= kDecodeMaxBytes + 1) {
        error = kDecodeMsgTooLarge;
        break;
      }
      size_t grown = capacity == 0 ? kStreamFirstBlock : capacity * 2;
      // The buffer may grow one byte beyond the limit: a read that fills this byte proves the
      // input too large, while input of exactly the limit still passes.
      if (grown > kDecodeMaxBytes + 1) grown = kDecodeMaxBytes + 1;
      buffer = static_cast<uint8_t*>(mem_realloc(buffer, grown));
      capacity = grown;
    }
    size_t got = std::fread(buffer + length, 1, capacity - length, stream);
    length += got;
    if (length > kDecodeMaxBytes) {
      error = kDecodeMsgTooLarge;
    } else if (std::ferror(stream)) {
      error = kDecodeMsgRead;
    } else if (got == 0) {
      if (!std::feof(stream)) error = kDecodeMsgRead;
      break;
    }
  }
  // A failed close counts as a read error, but does not hide an error found earlier.
  if (close && stream != nullptr && std::fclose(stream) != 0 && error == nullptr) {
    error = kDecodeMsgRead;
  }
  if (error != nullptr) {
    // The buffer is handed to read_tx_track only on success, so until then it has to be freed
    // here.
    mem_free(buffer);
    rt_raise_error(error);
  }
  if (length == capacity) buffer = static_cast<uint8_t*>(mem_realloc(buffer, capacity + 1));
  // The NUL lies behind the data and is not part of *count.
  buffer[length] = 0;
  *count = length;
  return static_cast<uint8_t*>(read_tx_track(buffer));
}

FILE* open_structured_input(int32_t n) {
  InputSourceTable* table = input_source_table();
  if (table == nullptr || table->streams == nullptr || n < 0 || n >= table->count) {
    rt_raise_error(kDecodeMsgIndexRange);
  }
  // Streams from 1 up are opened on first use and kept in the table, so later calls return the
  // same one. Entry 0 is never opened here and must already be present.
  if (n >= 1 && table->streams[n] == nullptr) {
    const char* path = table->paths[n];
    if (path == nullptr) rt_raise_error(kDecodeMsgIndexRange);
    // The path is registered before the open, so this happens even when the open then fails.
    resolve_input_path(path);
    table->streams[n] = file_open_utf8(path, "rb");
  }
  // After a failed open the slot is still null, so another call for the same index tries again.
  if (table->streams[n] == nullptr) rt_raise_error(kDecodeMsgOpen);
  return table->streams[n];
}

// Rejects a null path and registers any other; the path itself is not changed, and
// open_structured_input opens it as it was given.
void resolve_input_path(const char* path) {
  if (path == nullptr) rt_raise_error(kDecodeMsgResolve);
  file_register_read_path(path);
}
