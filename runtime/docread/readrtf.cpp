// The RTF tokenizer: a 33-entry group stack, control words and symbols, skipped
// destinations, \uc and \u with surrogate pairs, \bin, and the three code pages.
#include "runtime/docread/readrtf.h"

#include <cstring>

#include "runtime/core/ascii.h"
#include "runtime/core/errors.h"
#include "runtime/core/memory.h"
#include "runtime/core/sysconst.h"
#include "runtime/core/text.h"
#include "runtime/docread/jp_tables.h"
#include "runtime/docread/read_tx.h"
#include "runtime/docread/readrtf_messages.h"
#include "runtime/io/file_bytes.h"
#include "runtime/io/safe_output.h"

namespace {

// The output never passes the text limit.
constexpr size_t kRtfMaxOutputBytes = 67108864;
constexpr int32_t kMaxFallback = 16;

// Indexed by byte - 0x80, so byte 0x93 reads entry 19, U+201C. The five undefined positions hold
// U+FFFD, which keeps the indexes aligned.
const uint16_t kCp1252High[32] = {
    0x20AC, 0xFFFD, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0xFFFD, 0x017D, 0xFFFD, 0xFFFD, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0xFFFD, 0x017E, 0x0178,
};

// Compared whole and case-sensitively. A group opened with \* is dropped even when its word is not
// listed here.
const char* const kSkipped[] = {
    "fonttbl",      "colortbl",     "stylesheet", "info",    "pict",    "object",   "objdata",
    "datastore",    "themedata",    "xmlopen",    "xmlattrname",       "xmlattrvalue",
    "expandedcolortbl", "generator", "filetbl",   "revtbl",  "listtable", "listoverridetable", "fldinst",
};

// The control words that stand for one typographic character, with its UTF-8 form.
const struct {
  const char* word;
  const char* utf8;
} kTypographic[] = {
    {"emdash", "\xE2\x80\x94"},    {"endash", "\xE2\x80\x93"},    {"lquote", "\xE2\x80\x98"},
    {"rquote", "\xE2\x80\x99"},    {"ldblquote", "\xE2\x80\x9C"}, {"rdblquote", "\xE2\x80\x9D"},
};

// Copied into the next stack entry at '{' and abandoned at '}', which is how a setting made inside
// a group reverts when the group ends.
struct GroupState {
  // Nothing sets this back to 0, and nested groups inherit it, so a dropped group stays dropped
  // down to its closing brace.
  int32_t skip;
  int32_t code_page;
  int32_t fallback;
};


// The output and the bytes of the current code page not yet converted.
struct RtfOut {
  rt::string text;
  // A CP932 lead byte waiting for its trail byte; meaningful only while pending_count is 1.
  unsigned char pending = 0;
  int32_t pending_count = 0;
  // Appends without a size check failing: a too-large document makes the data invalid.
  bool append(const char* bytes, size_t n) {
    if (text.size() + n > kRtfMaxOutputBytes) return false;
    text.append(bytes, n);
    return true;
  }
  // Appends where the document's marks go (newline, tab, bullet, escapes): past the limit
  // this is the reader's out-of-memory stop.
  void append_mark(const char* bytes, size_t n) {
    if (!append(bytes, n)) rt_raise_error(kReadRtfMsgOutOfMemory);
  }
  bool codepoint(uint32_t cp) {
    // Surrogate halves have no UTF-8 form, so a low half without its high half ends here and makes
    // the document invalid.
    if (cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return false;
    char bytes[4];
    return append(bytes, static_cast<size_t>(utf8_encode(cp, bytes)));
  }
  void ensure_newline() {
    // Writes nothing at the start of the text or after a line end, so a run such as \par\pard\par
    // gives one line end and no blank lines.
    if (!text.empty() && text.back() != '\n') append_mark("\n", 1);
  }
  // Writes out a lead byte that never got its trail byte. Callers run it before emitting anything
  // that is not a text byte, otherwise the held byte would land after later output.
  bool flush(int32_t code_page) {
    if (pending_count == 0) return true;
    pending_count = 0;
    if (code_page == 65001) return append(reinterpret_cast<const char*>(&pending), 1);
    return codepoint(pending == 0x80 ? 0x80 : cp1252_to_unicode(pending));
  }
  bool push(int32_t code_page, unsigned char byte) {
    if (code_page == 65001) return flush(code_page) && append(reinterpret_cast<const char*>(&byte), 1);
    if (code_page == 1252) return flush(code_page) && codepoint(cp1252_to_unicode(byte));
    if (pending_count == 1) {
      pending_count = 0;
      uint32_t cp = 0;
      // For bytes 0x82 0xA0 the code is 0x82A0, which is U+3042. A pair without a mapping is not
      // lost: both bytes are then written as Windows-1252.
      if (cp932_pair_lookup(pending * 256 + byte, &cp)) return codepoint(cp);
      return codepoint(cp1252_to_unicode(pending)) && codepoint(cp1252_to_unicode(byte));
    }
    if (byte < 0x80) return codepoint(byte);
    // Single-byte half-width katakana: 0xA1 becomes U+FF61 and 0xDF becomes U+FF9F. The remaining
    // bytes from 0x80 up are held as lead bytes.
    if (byte >= 0xA1 && byte <= 0xDF) return codepoint(byte + 0xFEC0u);
    pending = byte;
    pending_count = 1;
    return true;
  }
};

}  // namespace

uint32_t cp1252_to_unicode(unsigned char byte) {
  if (byte >= 0x80 && byte <= 0x9F) return kCp1252High[byte - 0x80];
  return byte;
}

bool cp932_pair_lookup(int32_t code, uint32_t* code_point) {
  int32_t lead = (code >> 8) & 0xFF, trail = code & 0xFF;
  int32_t row = -1;
  if (lead >= 0x81 && lead <= 0x9F) row = lead - 0x81;
  // Leads 0x81..0x9F fill rows 0..30, so 0xE0 continues at row 31 and 0xFC ends at row 59; the
  // table has no rows for the gap between.
  if (lead >= 0xE0 && lead <= 0xFC) row = 31 + lead - 0xE0;
  if (row < 0 || trail < 0x40 || trail > 0xFC) return false;
  uint16_t cp = kCp932Double[row * kJpTrailsPerRow + (trail - 0x40)];
  // A zero entry marks an unassigned code; code_point is left untouched on every false return.
  if (cp == 0) return false;
  *code_point = cp;
  return true;
}

const char* rtf_typographic_word(const char* word) {
  for (const auto& t : kTypographic)
    if (strcmp(t.word, word) == 0) return t.utf8;
  return nullptr;
}

bool rtf_is_skipped_destination(const char* word) {
  for (const char* s : kSkipped)
    if (strcmp(s, word) == 0) return true;
  return false;
}

char* rtf_extract_text(const unsigned char* data, size_t size) {
  if (size <= 4 || memcmp(data, "{\\rtf", 5) != 0) return nullptr;
  // Entry 0 is the state outside the outermost group, hence the extra slot. Deeper entries need no
  // setup because '{' overwrites them before use.
  GroupState stack[kRtfMaxGroups + 1] = {{0, 1252, 1}};
  int32_t depth = 0;
  RtfOut out;
  int32_t countdown = 0;
  uint32_t high = 0;
  size_t i = 0;
  while (i < size) {
    unsigned char c = data[i];
    GroupState& g = stack[depth];
    if (c == '{') {
      // The flush comes before the depth changes so the held byte is converted under the code page
      // of the group it was read in.
      if (!out.flush(g.code_page) || depth == kRtfMaxGroups) return nullptr;
      stack[depth + 1] = stack[depth];
      ++depth;
      ++i;
      continue;
    }
    if (c == '}') {
      if (!out.flush(g.code_page) || depth == 0) return nullptr;
      --depth;
      ++i;
      continue;
    }
    // Raw line breaks only wrap the source. They neither use up the fallback count nor flush, so a
    // double-byte pair split over two lines still joins.
    if (c == '\r' || c == '\n') {
      ++i;
      continue;
    }
    if (c != '\\') {
      if (countdown > 0) {
        --countdown;
      } else if (!g.skip && !out.push(g.code_page, c)) {
        return nullptr;
      }
      ++i;
      continue;
    }
    if (i + 1 >= size) return nullptr;
    unsigned char next = data[i + 1];
    if (next == '\'') {
      if (i + 3 >= size) return nullptr;
      int hi = ascii_hex_value(data[i + 2]), lo = ascii_hex_value(data[i + 3]);
      if (hi < 0 || lo < 0) return nullptr;
      i += 4;
      if (countdown > 0) {
        // An escaped byte counts as one fallback character, and otherwise goes through the same
        // push as raw bytes, so \'82\'a0 forms one CP932 pair.
        --countdown;
      } else if (!g.skip && !out.push(g.code_page, static_cast<unsigned char>(hi * 16 + lo))) {
        return nullptr;
      }
      continue;
    }
    if (ascii_is_letter(next)) {
      char word[kRtfMaxWordLetters + 1];
      int32_t letters = 0;
      size_t p = i + 1;
      while (p < size && ascii_is_letter(data[p])) {
        if (letters == kRtfMaxWordLetters) return nullptr;
        word[letters++] = static_cast<char>(data[p++]);
      }
      word[letters] = '\0';
      bool negative = false, has_param = false;
      int64_t param = 0;
      // q looks ahead and p moves only when digits were found, so in "\emdash-" the hyphen stays
      // in the input as text.
      size_t q = p;
      if (q < size && data[q] == '-') {
        negative = true;
        ++q;
      }
      while (q < size && ascii_is_digit(data[q])) {
        has_param = true;
        // Stops growing once the limit is reached, so a long digit run cannot overflow 64 bits;
        // the extra digits are still consumed and the value is clamped below.
        if (param < 0x7FFFFFFF) param = param * 10 + (data[q] - '0');
        ++q;
      }
      if (has_param) {
        p = q;
      }
      if (param > 0x7FFFFFFF) param = 0x7FFFFFFF;
      if (negative) param = -param;
      // One space after a control word is its delimiter and not text; a second space is kept.
      if (p < size && data[p] == ' ') ++p;
      i = p;
      if (has_param && strcmp(word, "ansicpg") == 0) {
        if (param != 932 && param != 1252 && param != 65001) return nullptr;
        g.code_page = static_cast<int32_t>(param);
      } else if (has_param && strcmp(word, "uc") == 0) {
        if (param < 0 || param > kMaxFallback) return nullptr;
        g.fallback = static_cast<int32_t>(param);
      } else if (has_param && strcmp(word, "bin") == 0) {
        // Binary data may contain braces and backslashes, so it is jumped over unscanned. A length
        // beyond the remaining bytes is rejected before i moves.
        if (param < 0 || static_cast<uint64_t>(param) > size - i) return nullptr;
        i += static_cast<size_t>(param);
      } else if (rtf_is_skipped_destination(word)) {
        g.skip = 1;
      } else if (has_param && strcmp(word, "u") == 0) {
        int64_t value = param < 0 ? param + 65536 : param;
        if (!g.skip) {
          if (value >= 0xD800 && value <= 0xDBFF) {
            if (high != 0) return nullptr;
            high = static_cast<uint32_t>(value);
          } else if (value >= 0xDC00 && value <= 0xDFFF && high != 0) {
            uint32_t cp = (high - 0xD800) * 1024 + static_cast<uint32_t>(value - 0xDC00) + 0x10000;
            high = 0;
            if (!out.flush(g.code_page) || !out.codepoint(cp)) return nullptr;
          } else {
            if (high != 0 || value < 0) return nullptr;
            if (!out.flush(g.code_page) || !out.codepoint(static_cast<uint32_t>(value))) return nullptr;
          }
        }
        countdown = g.fallback;
      } else if (g.skip) {
        // words inside a dropped group do nothing
      } else {
        if (!out.flush(g.code_page)) return nullptr;
        if (strcmp(word, "par") == 0 || strcmp(word, "pard") == 0 || strcmp(word, "line") == 0 ||
            strcmp(word, "row") == 0) {
          out.ensure_newline();
        } else if (strcmp(word, "tab") == 0 || strcmp(word, "cell") == 0) {
          out.append_mark("\t", 1);
        } else if (strcmp(word, "bullet") == 0) {
          out.append_mark("\xE2\x80\xA2", 3);
        } else if (const char* typographic = rtf_typographic_word(word)) {
          out.append_mark(typographic, strlen(typographic));
        }
      }
      continue;
    }
    // A control symbol.
    i += 2;
    // Tested before the symbol is interpreted, so an escaped brace or backslash standing in as
    // fallback is swallowed and not written.
    if (countdown > 0) {
      --countdown;
      continue;
    }
    if (next == '*') {
      g.skip = 1;
      continue;
    }
    if (g.skip) continue;
    if (!out.flush(g.code_page)) return nullptr;
    if (next == '\\' || next == '{' || next == '}') {
      out.append_mark(reinterpret_cast<const char*>(&next), 1);
    } else if (next == '~') {
      out.append_mark(" ", 1);
    } else if (next == '_') {
      out.append_mark("-", 1);
    }
  }
  // Every group must be closed and no high surrogate left waiting; a last held lead byte is still
  // written out here.
  if (depth != 0 || high != 0 || !out.flush(stack[0].code_page)) return nullptr;
  if (!out.text.empty() && out.text.back() == '\n') out.text.pop_back();
  char* text = static_cast<char*>(mem_alloc(out.text.size() + 1));
  memcpy(text, out.text.data(), out.text.size());
  text[out.text.size()] = '\0';
  return text;
}

char* cmd_readrtf(const char* path) {
  if (path == nullptr || *path == '\0') rt_raise_error(kReadRtfMsgEmptyPath);
  size_t size = 0;
  rt::owned<unsigned char> data(file_read_all(path, &size));
  if (!data) rt_raise_error(kReadRtfMsgNotFound);
  file_register_read_path(path);
  char* text = rtf_extract_text(data.get(), size);
  data.reset();
  if (text == nullptr) rt_raise_error(kReadRtfMsgInvalid);
  return text;
}

char* cmd_readrtf_by_index(int32_t n) {
  if (n == 0) rt_raise_error(kReadRtfMsgIndexZero);
  int32_t index = 0;
  char reason[128];
  // Index 0 is refused after resolving too, because a nonzero n is not taken as proof of a nonzero
  // result.
  if (!file_resolve_argument_index(n, &index, reason, sizeof reason) || index == 0) rt_raise_error(kReadRtfMsgBadIndex);
  return cmd_readrtf(rt_argument_path(index));
}
