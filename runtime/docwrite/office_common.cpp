// The office savers' shared pieces: text check, newlines, escaping, output buffer, target
// path checks, the package file write and the failure logs.
#include "runtime/docwrite/office_common.h"

#include <cstdio>
#include <cstring>

#include "runtime/core/arrays.h"
#include "runtime/core/errors.h"
#include "runtime/core/memory.h"
#include "runtime/core/sysconst.h"
#include "runtime/core/temps.h"
#include "runtime/core/text.h"
#include "runtime/core/values.h"
#include "runtime/docwrite/office_messages.h"
#include "runtime/imagefile/image_writers.h"
#include "runtime/imagefile/saveimage.h"
#include "runtime/io/safe_output.h"
#include "runtime/io/safe_output_driver.h"
#include "runtime/platform/files.h"

namespace {

// Spaces one <text:s> element counts at most (readers bound the count they take; ours at
// 1,000,000); a longer run takes several.
constexpr size_t kOdfMaxCountedSpaces = 1000000;
// "<text:s text:c=\"n\"/>" for any such count.
constexpr size_t kOdfSpaceElementBytes = 48;

bool is_continuation(unsigned char b) { return b >= 0x80 && b <= 0xBF; }

}  // namespace

// Picks the sequence length and the allowed range of the second byte from the lead, then takes
// bytes while they fit. Stopping at the first byte that does not fit leaves that byte to start the
// next scan: E2 82 41 gives 2, ill-formed, and 41 is then read as a character of its own.
size_t utf8_scan(const unsigned char* p, const unsigned char* end, bool* well_formed) {
  *well_formed = false;
  // The only return of 0; before end the result is at least 1, which is what lets the loops over a
  // text advance by it without stalling.
  if (p >= end) return 0;
  const unsigned char lead = p[0];
  if (lead < 0x80) {
    *well_formed = true;
    return 1;
  }
  size_t need = 0;
  unsigned char low = 0x80, high = 0xBF;  // bounds of the second byte
  if (lead >= 0xC2 && lead <= 0xDF) {
    need = 2;
  } else if (lead == 0xE0) {
    // E0 80..9F would be an overlong form of a character that fits two bytes.
    need = 3, low = 0xA0;
  } else if ((lead >= 0xE1 && lead <= 0xEC) || lead == 0xEE || lead == 0xEF) {
    need = 3;
  } else if (lead == 0xED) {
    // ED A0..BF would encode the surrogates U+D800 to U+DFFF.
    need = 3, high = 0x9F;
  } else if (lead == 0xF0) {
    // F0 80..8F would be an overlong form of a three-byte character.
    need = 4, low = 0x90;
  } else if (lead >= 0xF1 && lead <= 0xF3) {
    need = 4;
  } else if (lead == 0xF4) {
    // F4 90 and above would pass U+10FFFF.
    need = 4, high = 0x8F;
  } else {
    // A stray continuation byte, C0, C1 or F5..FF starts no sequence, so it is an ill-formed part
    // of one byte.
    return 1;
  }
  size_t have = 1;
  while (have < need && p + have < end) {
    const unsigned char b = p[have];
    // Only the second byte has the narrowed range; the third and fourth may be any continuation
    // byte.
    const bool fits = have == 1 ? (b >= low && b <= high) : is_continuation(b);
    if (!fits) return have;
    ++have;
  }
  *well_formed = have == need;
  // When end cuts the sequence off, have is still below need: F0 9F 98 at the end of a text gives
  // 3, ill-formed.
  return have;
}

// An ill-formed part gives 0 whatever its length, so a caller must handle that case before
// advancing by the result.
size_t utf8_sequence_length(const unsigned char* p, const unsigned char* end) {
  bool well_formed = false;
  const size_t n = utf8_scan(p, end, &well_formed);
  return well_formed ? n : 0;
}

// Judges by length first, so the bytes must already have passed utf8_scan. DEL (7F) and the
// two-byte controls U+0080 to U+009F pass.
bool office_refused_character(const unsigned char* bytes, size_t length) {
  if (length == 1) return bytes[0] < 0x20 && bytes[0] != '\t' && bytes[0] != '\n' && bytes[0] != '\r';
  return length == 3 && bytes[0] == 0xEF && bytes[1] == 0xBF && (bytes[2] == 0xBE || bytes[2] == 0xBF);
}

bool office_has_refused_character(const char* text) {
  const auto* p = reinterpret_cast<const unsigned char*>(text ? text : "");
  const unsigned char* end = p + std::strlen(reinterpret_cast<const char*>(p));
  while (p < end) {
    bool well_formed = false;
    const size_t n = utf8_scan(p, end, &well_formed);
    // The check on well_formed comes first because the length of an ill-formed part says nothing
    // about a character.
    if (well_formed && office_refused_character(p, n)) return true;
    p += n;
  }
  return false;
}

bool ooxml_validate_text(const char* text, char* reason, size_t reason_size) {
  if (reason && reason_size) reason[0] = 0;
  const char* t = text ? text : "";
  const size_t length = std::strlen(t);
  // Exactly kOfficeMaxTextBytes still passes. Testing the length first spares an oversized text
  // the scan.
  if (length > kOfficeMaxTextBytes) {
    text_copy_cut(reason, reason_size, kOfficeMsgTextTooLarge);
    return false;
  }
  const auto* p = reinterpret_cast<const unsigned char*>(t);
  const unsigned char* end = p + length;
  while (p < end) {
    bool well_formed = false;
    const size_t n = utf8_scan(p, end, &well_formed);
    // Encoding is tested before the control rule, which is defined for well-formed characters
    // only. The scan ends at the first fault, so the reason names the earliest one in the text.
    if (!well_formed) {
      text_copy_cut(reason, reason_size, kOfficeMsgInvalidUtf8);
      return false;
    }
    if (office_refused_character(p, n)) {
      text_copy_cut(reason, reason_size, kOfficeMsgInvalidControl);
      return false;
    }
    p += n;
  }
  return true;
}

char* ooxml_normalize_newlines(const char* text) {
  const char* t = text ? text : "";
  const size_t length = std::strlen(t);
  // The result never grows, since each CR LF shrinks to one byte and all else keeps its size, so
  // length + 1 is enough.
  char* out = static_cast<char*>(mem_alloc(length + 1));
  size_t o = 0;
  for (size_t i = 0; i < length; ++i) {
    if (t[i] == '\r') {
      out[o++] = '\n';
      // Reading t[i + 1] is in bounds even for a final CR, as it then meets the terminator.
      // "a\r\n\rb" becomes "a\n\nb".
      if (t[i + 1] == '\n') ++i;
    } else {
      out[o++] = t[i];
    }
  }
  out[o] = 0;
  return out;
}

char* ooxml_escape_xml(const char* text) {
  const char* t = text ? text : "";
  OoxmlBuffer buffer;
  ooxml_buffer_append_escaped(&buffer, t, std::strlen(t));
  return ooxml_buffer_take(&buffer);
}

// bytes must not point into the buffer itself, because growing may move the data before the copy.
// A count of 0 returns early and leaves an unused buffer without an allocation.
void ooxml_buffer_append_bytes(OoxmlBuffer* buffer, const char* bytes, size_t count) {
  if (count == 0) return;
  const uint64_t need = buffer->length + count + 1;
  if (need > buffer->capacity) {
    // A first append of 3000 bytes needs 3001 with the terminator, so the capacity goes 1024,
    // 2048, 4096.
    uint64_t capacity = buffer->capacity ? buffer->capacity : kOfficeBufferFirstCapacity;
    while (capacity < need) capacity *= 2;
    buffer->data = static_cast<char*>(mem_realloc(buffer->data, static_cast<size_t>(capacity)));
    buffer->capacity = capacity;
  }
  std::memcpy(buffer->data + buffer->length, bytes, count);
  buffer->length += count;
  buffer->data[buffer->length] = 0;
}

void ooxml_buffer_append(OoxmlBuffer* buffer, const char* text) {
  if (text) ooxml_buffer_append_bytes(buffer, text, std::strlen(text));
}

// The apostrophe is not escaped, so an attribute value written this way has to stand in double
// quotes.
void ooxml_buffer_append_escaped(OoxmlBuffer* buffer, const char* text, size_t count) {
  size_t run = 0;  // bytes copied as they are, appended in one piece
  for (size_t i = 0; i < count; ++i) {
    const char* entity = nullptr;
    switch (text[i]) {
      case '&': entity = "&amp;"; break;
      case '<': entity = "&lt;"; break;
      case '>': entity = "&gt;"; break;
      case '"': entity = "&quot;"; break;
      default: break;
    }
    if (!entity) continue;
    // Flushes the plain bytes before the special one: for "a<b" this writes "a", then the entity,
    // and the call after the loop writes "b".
    ooxml_buffer_append_bytes(buffer, text + run, i - run);
    ooxml_buffer_append(buffer, entity);
    run = i + 1;
  }
  ooxml_buffer_append_bytes(buffer, text + run, count - run);
}

void odf_buffer_append_text(OoxmlBuffer* buffer, const char* text, size_t count) {
  size_t run = 0;             // bytes copied as they are, appended in one piece
  bool after_character = false;  // the last thing written is a character, not an element
  size_t i = 0;
  while (i < count) {
    const char c = text[i];
    // Ordinary bytes, including those of multi-byte characters, only extend the pending run; run
    // stays where it is until a special byte flushes it.
    if (c != ' ' && c != '\t' && c != '\n' && c != '\r' && c != '&' && c != '<' && c != '>' && c != '"') {
      after_character = true;
      ++i;
      continue;
    }
    ooxml_buffer_append_bytes(buffer, text + run, i - run);
    if (c == ' ') {
      size_t spaces = 0;
      while (i + spaces < count && text[i + spaces] == ' ') ++spaces;
      i += spaces;
      // A lone space between two characters is safe as it is. Any other run is counted
      // whole: readers collapse a literal space at the start, after another space or an
      // element, and some drop one that stands before an element or the paragraph's end.
      const bool between_characters =
          after_character && spaces == 1 && i < count && text[i] != '\t' && text[i] != '\n' && text[i] != '\r';
      if (between_characters) {
        ooxml_buffer_append_bytes(buffer, " ", 1);
      } else {
        // A run of 2,500,000 spaces becomes three elements counting 1,000,000, 1,000,000 and
        // 500,000.
        while (spaces > 0) {
          const size_t counted = spaces < kOdfMaxCountedSpaces ? spaces : kOdfMaxCountedSpaces;
          char element[kOdfSpaceElementBytes] = "<text:s/>";
          // A count of 1 keeps the short form set above.
          if (counted > 1) std::snprintf(element, sizeof element, "<text:s text:c=\"%zu\"/>", counted);
          ooxml_buffer_append(buffer, element);
          spaces -= counted;
        }
      }
      after_character = false;
    } else if (c == '\t' || c == '\n' || c == '\r') {
      ooxml_buffer_append(buffer, c == '\t' ? "<text:tab/>" : "<text:line-break/>");
      // CR LF is consumed as a pair so that it gives one line break, not two; callers need not
      // normalise the text first.
      i += c == '\r' && i + 1 < count && text[i + 1] == '\n' ? 2 : 1;
      after_character = false;
    } else {
      ooxml_buffer_append_escaped(buffer, text + i, 1);
      // An entity reads back as a character, so a lone space after it can stay literal, as in "&
      // b".
      after_character = true;
      ++i;
    }
    // All bytes before i are written by now, so the next plain run starts here.
    run = i;
  }
  ooxml_buffer_append_bytes(buffer, text + run, count - run);
}

// The length is cleared too, so a caller that needs the byte count must read it before taking the
// text.
char* ooxml_buffer_take(OoxmlBuffer* buffer) {
  char* data = buffer->data;
  // Nothing was ever appended; a one-byte allocation keeps the result a real text that the caller
  // can free like any other.
  if (!data) {
    data = static_cast<char*>(mem_alloc(1));
    data[0] = 0;
  }
  buffer->data = nullptr;
  buffer->length = buffer->capacity = 0;
  return data;
}

// Move assignment from a fresh buffer frees the old bytes and zeroes the length and capacity.
void ooxml_buffer_free(OoxmlBuffer* buffer) { *buffer = OoxmlBuffer{}; }

char* office_check_path(const char* path, const char* keep, const char* replace, char* reason,
                        size_t reason_size) {
  return safe_write_check_path(path, keep, replace, reason, reason_size);
}

char* ooxml_check_docx_path(const char* path, char* reason, size_t reason_size) {
  return office_check_path(path, ".docx", ".doc", reason, reason_size);
}

char* odf_check_odt_path(const char* path, char* reason, size_t reason_size) {
  // No extension is replaced here, so "a.doc" becomes "a.doc.odt", whereas the Word check turns it
  // into "a.docx".
  return office_check_path(path, ".odt", nullptr, reason, reason_size);
}

char* ooxml_check_pptx_path(const char* path, char* reason, size_t reason_size) {
  return office_check_path(path, ".pptx", ".ppt", reason, reason_size);
}

// The entry only points at name and data, so both must stay alive and unchanged until the package
// is written; a later change would no longer match the CRC.
ZipPackageEntry office_package_part(const char* name, const char* data, size_t size) {
  const auto* bytes = reinterpret_cast<const unsigned char*>(data);
  return ZipPackageEntry{name, bytes, size, imgfile_crc32_update(0, bytes, size), 0};
}

// The size comes from strlen, so data that may hold a NUL byte has to go through
// office_package_part with its size.
ZipPackageEntry office_package_text(const char* name, const char* text) {
  return office_package_part(name, text, std::strlen(text));
}

void office_log_failure(const char* log_name, int32_t report, int32_t line, const char* path,
                        const char* reason) {
  if (report) imgfile_log_save_failure(log_name, line, path ? path : "", reason, false);
}

void ooxml_log_saveword_failure(const char* path, int32_t line, const char* reason) {
  office_log_failure(kSaveWordLog, 1, line, path, reason);
}
void odf_log_saveodt_failure(const char* path, int32_t line, const char* reason) {
  office_log_failure(kSaveOdtLog, 1, line, path, reason);
}
void ooxml_log_savepowerpoint_failure(const char* path, int32_t line, const char* reason) {
  office_log_failure(kSavePowerPointLog, 1, line, path, reason);
}
void ooxml_log_saveexcel_failure(const char* path, int32_t line, const char* reason) {
  office_log_failure(kSaveExcelLog, 1, line, path, reason);
}

const char* office_argument_target(int32_t n, const char* log_name, const char* stdout_reason,
                                   int32_t report, int32_t line) {
  char reason[kOfficeIndexReasonBytes];
  int32_t index = 0;
  if (!file_resolve_argument_index(n, &index, reason, sizeof reason)) {
    office_log_failure(log_name, report, line, "", reason);
    return nullptr;
  }
  // Argument 0 resolves without an error but is no file target for these savers, hence the
  // separate reason from the caller.
  if (index == 0) {
    office_log_failure(log_name, report, line, "#0", stdout_reason);
    return nullptr;
  }
  return rt_argument_path(index);
}

char* office_empty_result() { return temp_copy_short_string(""); }
char* office_path_result(const char* path) { return temp_copy_short_string(path); }

// An empty text still gives one empty_paragraph, as it counts as one empty line. "a\n\nb" gives a
// paragraph, empty_paragraph, and another paragraph.
void office_append_paragraphs(OoxmlBuffer* buffer, const char* text, const char* open, const char* close,
                              const char* empty_paragraph, void (*append_line)(OoxmlBuffer*, const char*, size_t)) {
  const rt::owned_text normalised(ooxml_normalize_newlines(text));
  ooxml_for_each_line(normalised.get(), [&](const char* line, size_t length) {
    if (length == 0) {
      ooxml_buffer_append(buffer, empty_paragraph);
      return;
    }
    ooxml_buffer_append(buffer, open);
    append_line(buffer, line, length);
    ooxml_buffer_append(buffer, close);
  });
}

// Elements are checked one at a time, so those before a bad one have already reached the callback
// when the error is raised.
void office_for_each_element(const char* array_name, const char* bad_element, void (*element)(const char*, void*),
                             void* context) {
  const ArrayDesc* array = array_find_or_error(array_name);
  const int32_t base = array_option_base();
  const int32_t count = pix_usable_element_count(array);
  if (count == 0) {
    element("", context);
    return;
  }
  for (int32_t k = 0; k < count; ++k) {
    // Widened to 64 bits before adding, so base + k cannot overflow int32.
    Value value = array_slot_peek(array, static_cast<int64_t>(base) + k);
    // A number's byte text sits in a shared ring: copied before anything else runs.
    rt::owned_text text(mem_strdup(elem_to_byte_text(&value)));
    if (!ooxml_validate_text(text.get(), nullptr, 0)) {
      // Frees the copy before raising, so its release does not depend on this scope being left
      // normally.
      text.reset();
      rt_raise_error(bad_element);
    }
    // The text is freed at the end of this pass; a callback that needs it longer must copy it.
    element(text.get(), context);
  }
}
