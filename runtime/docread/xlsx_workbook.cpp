// The workbook level of the Excel readers: the archive cache, its entries through the ZIP
// entry reader, sheet resolution and the text tools on package XML.
#include "runtime/docread/xlsx_workbook.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "runtime/core/ascii.h"
#include "runtime/core/memory.h"
#include "runtime/core/text.h"
#include "runtime/docread/read_tx.h"
#include "runtime/io/file_bytes.h"
#include "runtime/platform/c_numbers.h"
#include "runtime/platform/file_status.h"
#include "runtime/zip/zip_entry.h"

namespace {

// A range end of 128 bytes or more is refused, since the terminating NUL has to fit as well.
constexpr size_t kRangePartBytes = 128;
constexpr size_t kNumberTextBytes = 64;

// One slot holds the whole archive of the workbook used last, so reading several parts of the same
// file costs one disk read. The slot owns both bytes and path.
struct ArchiveCache {
  unsigned char* bytes = nullptr;
  uint64_t count = 0;
  char* path = nullptr;
  FileStamp stamp{};
};
ArchiveCache g_archive;
bool g_archive_handler_registered = false;

// The end of the start tag at tag: its first '>', or none.
const char* tag_end(const char* tag) { return strchr(tag, '>'); }

}  // namespace

// Reads leading digits after optional space and sign and ignores what follows, so "12abc" gives 12
// and a text without digits gives 0. Too large a number saturates instead of overflowing.
int64_t excel_atol(const char* text) {
  if (text == nullptr) return 0;
  const char* p = text;
  while (ascii_is_space(*p)) ++p;
  bool negative = false;
  if (*p == '+' || *p == '-') negative = *p++ == '-';
  int64_t value = 0;
  for (; ascii_is_digit(*p); ++p) {
    int digit = *p - '0';
    // The test runs before the multiplication, so value * 10 + digit cannot overflow. The
    // remaining digits are then skipped, and a negative number saturates at -INT64_MAX.
    if (value > (INT64_MAX - digit) / 10) {
      value = INT64_MAX;
      while (ascii_is_digit(*p)) ++p;
      break;
    }
    value = value * 10 + digit;
  }
  return negative ? -value : value;
}

// ------------------------------------------------------------------ stamps and the archive

bool file_stamp(const char* path, FileStamp* stamp) {
  *stamp = FileStamp{};
  if (path == nullptr || *path == '\0') return false;
  PlatFileStatus st{};
  if (!plat_file_status(path, &st)) return false;
  stamp->exists = 1;
  stamp->size = st.size;
  stamp->modified = st.mtime;
  stamp->modified_nsec = st.mtime_nsec;
  return true;
}

// Two absent files count as equal. Otherwise both must exist and agree in size and in modification
// time down to the nanoseconds, which catches a same-size rewrite within one second.
bool file_stamp_equal(const FileStamp& a, const FileStamp& b) {
  if (a.exists == 0 && b.exists == 0) return true;
  return a.exists == 1 && b.exists == 1 && a.size == b.size && a.modified == b.modified &&
         a.modified_nsec == b.modified_nsec;
}

void excel_archive_free() {
  mem_free(g_archive.bytes);
  mem_free(g_archive.path);
  g_archive = ArchiveCache{};
}

// The returned bytes belong to the cache. They stay valid only until a call with another path, a
// call after the file has changed, or excel_archive_free. The old archive is dropped before the
// new one is read, so a failed read leaves the slot empty.
const unsigned char* excel_archive_get(const char* path, uint64_t* count) {
  *count = 0;
  // The stamp is taken before the bytes are read. If the file changes in between, the slot keeps
  // the older stamp and the next call reads again.
  FileStamp stamp{};
  file_stamp(path, &stamp);
  if (g_archive.path != nullptr && path != nullptr && strcmp(g_archive.path, path) == 0 &&
      file_stamp_equal(g_archive.stamp, stamp)) {
    *count = g_archive.count;
    return g_archive.bytes;
  }
  excel_archive_free();
  size_t length = 0;
  unsigned char* bytes = file_read_all(path, &length);
  if (bytes == nullptr) return nullptr;
  g_archive.bytes = bytes;
  g_archive.count = length;
  g_archive.path = mem_strdup(path);
  g_archive.stamp = stamp;
  // The slot is refilled many times, but the exit handler must be registered only once.
  if (!g_archive_handler_registered) {
    g_archive_handler_registered = true;
    std::atexit(excel_archive_free);
  }
  *count = length;
  return bytes;
}

unsigned char* zip_read_entry_excel(const char* path, const char* entry_name, size_t* count) {
  if (count != nullptr) *count = 0;
  if (path == nullptr || *path == '\0' || entry_name == nullptr || *entry_name == '\0') return nullptr;
  uint64_t size = 0;
  const unsigned char* data = excel_archive_get(path, &size);
  if (data == nullptr) return nullptr;
  return zip_entry_read(data, static_cast<size_t>(size), entry_name, ZipOversized::kEndsLookup, count, nullptr);
}

// The scanners below run strstr and strchr over this text, so they depend on the entry reader
// ending it with a NUL. The caller owns the result.
rt::owned_text excel_read_part(const char* path, const char* entry_name, size_t* count) {
  return rt::owned_text(reinterpret_cast<char*>(zip_read_entry_excel(path, entry_name, count)));
}

bool xlsx_workbook_present(const char* path) {
  const rt::owned_text workbook = excel_read_part(path, "xl/workbook.xml", nullptr);
  const rt::owned_text rels = excel_read_part(path, "xl/_rels/workbook.xml.rels", nullptr);
  return workbook && rels;
}

// ------------------------------------------------------------------ tag scanner

bool xml_is_name_end(char c) {
  // NUL counts as an end too, so a name cut off at the end of the text still matches.
  return c == '\0' || ascii_is_xml_space(c) || c == '>' || c == '/';
}

// Returns the position of the '<'. End tags do not match because a '/' precedes their name, and a
// prefixed name such as "x:sheet" is not found under "sheet".
const char* xml_find_element(const char* text, const char* name) {
  if (text == nullptr || name == nullptr || *name == '\0') return nullptr;
  size_t n = strlen(name);
  for (const char* p = strstr(text, name); p != nullptr; p = strstr(p + 1, name)) {
    // In "<sheets><sheet " a search for "sheet" passes over the first tag, where an 's' follows,
    // and stops at the second.
    if (p > text && p[-1] == '<' && xml_is_name_end(p[n])) return p - 1;
  }
  return nullptr;
}

// The limit is exclusive for the name, but the byte at limit itself may be read as the name's end,
// so it must be readable.
const char* xml_find_element_in(const char* from, const char* limit, const char* name) {
  if (from == nullptr || limit == nullptr || name == nullptr || *name == '\0') return nullptr;
  size_t n = strlen(name);
  for (const char* p = from; p < limit; ++p) {
    if (*p == '\0') return nullptr;
    if (*p != '<') continue;
    // Later positions have even less room before the limit, so the search can end here.
    if (static_cast<size_t>(limit - p - 1) < n) return nullptr;
    if (memcmp(p + 1, name, n) == 0 && xml_is_name_end(p[1 + n])) return p;
  }
  return nullptr;
}

const char* xml_find_end_tag(const char* from, const char* limit, const char* name) {
  if (from == nullptr || limit == nullptr || name == nullptr) return nullptr;
  size_t n = strlen(name);
  // "</" and ">" add three bytes to the name. Only the exact form "</name>" matches, without a
  // space before the '>'.
  size_t whole = n + 3;
  for (const char* p = from; p < limit && static_cast<size_t>(limit - p) >= whole; ++p) {
    if (*p == '\0') return nullptr;
    if (p[0] == '<' && p[1] == '/' && memcmp(p + 2, name, n) == 0 && p[2 + n] == '>') return p;
  }
  return nullptr;
}

// The buffer is emptied first, so after a failure it holds "" and no value from an earlier tag. A
// null buffer merely tests for presence. The value is copied raw, with entities left undecoded.
bool xml_get_attribute(const char* tag, const char* name, char* buffer, size_t size) {
  if (buffer != nullptr && size > 0) buffer[0] = '\0';
  if (tag == nullptr || name == nullptr || *name == '\0') return false;
  const char* gt = tag_end(tag);
  if (gt == nullptr) return false;
  size_t n = strlen(name);
  for (const char* p = tag; p + n <= gt; ++p) {
    if (memcmp(p, name, n) != 0) continue;
    if (p > tag) {
      char before = p[-1];
      // A longer name may end in the wanted one: without this check "id" would be found inside
      // "r:id".
      if (ascii_is_alnum(before) || before == '-' || before == ':' || before == '_') continue;
    }
    const char* q = p + n;
    while (q < gt && ascii_is_xml_space(*q)) ++q;
    // This passes over the element's own name and longer attribute names, such as "TargetMode"
    // when "Target" is wanted.
    if (q >= gt || *q != '=') continue;
    ++q;
    while (q < gt && ascii_is_xml_space(*q)) ++q;
    if (q >= gt || (*q != '"' && *q != '\'')) return false;
    char quote = *q++;
    // Only the opening kind of quote closes the value, so the other kind may appear inside it.
    const char* close = static_cast<const char*>(memchr(q, quote, static_cast<size_t>(gt - q)));
    if (close == nullptr) return false;
    if (buffer != nullptr) text_copy_cut_bytes(buffer, size, q, static_cast<size_t>(close - q));
    return true;
  }
  return false;
}

char* xml_decode_text(const char* bytes, size_t count) {
  StrBuf out;
  strbuf_init(&out);
  size_t i = 0;
  while (i < count) {
    if (bytes[i] == '&') {
      // The decoder reads a NUL-terminated text: hand it the reference within the count.
      char reference[kHtmlEntityNameMax + 4];
      size_t take = count - i < sizeof reference - 1 ? count - i : sizeof reference - 1;
      memcpy(reference, bytes + i, take);
      reference[take] = '\0';
      size_t consumed = 0;
      // "a&amp;b" becomes "a&b": the reference consumes five bytes and the scan resumes at 'b'. A
      // reference that cannot be decoded falls through, keeping its '&' as plain text.
      if (decode_html_entity(reference, &consumed, &out) && consumed <= count - i) {
        i += consumed;
        continue;
      }
    }
    strbuf_push_char(&out, bytes[i]);
    ++i;
  }
  return strbuf_take(&out);
}

// Gives a new text: "" for a self-closing tag, none when the start or end tag is not complete
// before the limit. Child tags in between are not stripped.
char* xml_element_text(const char* tag, const char* limit, const char* name) {
  if (tag == nullptr || limit == nullptr) return nullptr;
  const char* gt = tag_end(tag);
  if (gt == nullptr || gt >= limit) return nullptr;
  if (gt > tag && gt[-1] == '/') return mem_strdup("");
  const char* close = xml_find_end_tag(gt + 1, limit, name);
  if (close == nullptr) return nullptr;
  return xml_decode_text(gt + 1, static_cast<size_t>(close - gt - 1));
}

// ------------------------------------------------------------------ sheets

bool excel_rel_target(const char* rels_xml, const char* id, char* part_path) {
  // The part_path buffer must hold kExcelPartPathBytes, and it stays "" when no relationship
  // matches.
  part_path[0] = '\0';
  if (rels_xml == nullptr || id == nullptr) return false;
  char rid[kExcelRelIdBytes];
  char target[kExcelPartPathBytes];
  for (const char* p = xml_find_element(rels_xml, "Relationship"); p != nullptr;
       p = xml_find_element(p + 1, "Relationship")) {
    if (!xml_get_attribute(p, "Id", rid, sizeof rid) || strcmp(rid, id) != 0) continue;
    if (!xml_get_attribute(p, "Target", target, sizeof target)) continue;
    // Targets become archive entry names without a leading slash: "/xl/a.xml" loses its slash,
    // "xl/a.xml" stays, and "worksheets/sheet1.xml" becomes "xl/worksheets/sheet1.xml".
    if (target[0] == '/') {
      text_copy_cut(part_path, kExcelPartPathBytes, target + 1);
    } else if (strncmp(target, "xl/", 3) == 0) {
      text_copy_cut(part_path, kExcelPartPathBytes, target);
    } else {
      // These three bytes carry no NUL; the copy that follows ends the text.
      memcpy(part_path, "xl/", 3);
      text_copy_cut(part_path + 3, kExcelPartPathBytes - 3, target);
    }
    return true;
  }
  return false;
}

// Looks the sheet up in the workbook part first, by exact name or by position, then for "index"
// alone tries the conventional file name. The outputs are cleared at the start, so a failure
// leaves "" and 0.
bool excel_resolve_sheet_path(const char* path, const char* kind, const char* value, char* sheet_name,
                              int32_t* sheet_index, char* part_path) {
  sheet_name[0] = '\0';
  *sheet_index = 0;
  part_path[0] = '\0';
  if (path == nullptr || kind == nullptr || value == nullptr) return false;
  bool by_name = strcmp(kind, "name") == 0;
  int64_t wanted = by_name ? 0 : excel_atol(value);
  rt::owned_text workbook = excel_read_part(path, "xl/workbook.xml", nullptr);
  rt::owned_text rels = excel_read_part(path, "xl/_rels/workbook.xml.rels", nullptr);
  bool found = false;
  if (workbook && rels) {
    const char* text = workbook.get();
    int64_t number = 0;
    char name[kExcelSheetNameBytes];
    char id[kExcelRelIdBytes];
    char target[kExcelPartPathBytes];
    for (const char* p = xml_find_element(text, "sheet"); p != nullptr && !found;
         p = xml_find_element(p + 1, "sheet")) {
      // The position counts from 1 in document order and includes sheets that cannot be resolved,
      // so later sheets keep their numbers.
      ++number;
      xml_get_attribute(p, "name", name, sizeof name);
      // A failed first lookup empties id, so the second one never leaves the previous sheet's id
      // behind.
      if (!xml_get_attribute(p, "r:id", id, sizeof id)) xml_get_attribute(p, "id", id, sizeof id);
      bool match = by_name ? strcmp(name, value) == 0 : number == wanted;
      if (!match || id[0] == '\0') continue;
      if (!excel_rel_target(rels.get(), id, target)) continue;
      text_copy_cut(sheet_name, kExcelSheetNameBytes, name);
      *sheet_index = static_cast<int32_t>(number);
      text_copy_cut(part_path, kExcelPartPathBytes, target);
      found = true;
    }
  }
  workbook.reset();
  rels.reset();
  // Index 3 falls back to "xl/worksheets/sheet3.xml", even when the workbook parts are unreadable.
  // The bounds keep the cast to int32_t exact, and sheet_name stays "" on this route.
  if (!found && strcmp(kind, "index") == 0 && wanted > 0 && wanted <= INT32_MAX) {
    char numbered[kExcelPartPathBytes];
    snprintf(numbered, sizeof numbered, "xl/worksheets/sheet%d.xml", static_cast<int32_t>(wanted));
    // The part is read only to prove that it exists; its text is freed at once.
    if (excel_read_part(path, numbered, nullptr)) {
      *sheet_index = static_cast<int32_t>(wanted);
      text_copy_cut(part_path, kExcelPartPathBytes, numbered);
      found = true;
    }
  }
  return found;
}

// ------------------------------------------------------------------ references and numbers

bool excel_parse_cell_ref(const char* text, int32_t* column, int32_t* row) {
  if (text == nullptr) return false;
  const char* p = text;
  int64_t c = 0, r = 0;
  if (!ascii_is_letter(*p)) return false;
  for (; ascii_is_letter(*p); ++p) {
    c = c * 26 + (ascii_upper(*p) - 'A' + 1);
    // Checking after each letter keeps the next multiplication well within 64 bits; the row loop
    // does the same.
    if (c > INT32_MAX) return false;
  }
  if (!ascii_is_digit(*p)) return false;
  for (; ascii_is_digit(*p); ++p) {
    r = r * 10 + (*p - '0');
    if (r > INT32_MAX) return false;
  }
  // Refuses trailing characters and row 0, so "A1x" and "A0" both fail.
  if (*p != '\0' || c < 1 || r < 1) return false;
  *column = static_cast<int32_t>(c);
  *row = static_cast<int32_t>(r);
  return true;
}

// The corners may come in any order: "C5:A2" gives columns 1 to 3 and rows 2 to 5. A single cell
// without a colon is no range.
bool excel_parse_cell_range(const char* text, int32_t* first_column, int32_t* first_row, int32_t* last_column,
                            int32_t* last_row) {
  if (text == nullptr) return false;
  const char* colon = strchr(text, ':');
  if (colon == nullptr) return false;
  size_t a_length = static_cast<size_t>(colon - text);
  size_t b_length = strlen(colon + 1);
  // An overlong part is refused, because cutting it could turn it into a different reference.
  if (a_length >= kRangePartBytes || b_length >= kRangePartBytes) return false;
  char a[kRangePartBytes], b[kRangePartBytes];
  text_copy_cut_bytes(a, sizeof a, text, a_length);
  text_copy_cut_bytes(b, sizeof b, colon + 1, b_length);
  int32_t c1, r1, c2, r2;
  if (!excel_parse_cell_ref(a, &c1, &r1) || !excel_parse_cell_ref(b, &c2, &r2)) return false;
  *first_column = c1 < c2 ? c1 : c2;
  *last_column = c1 < c2 ? c2 : c1;
  *first_row = r1 < r2 ? r1 : r2;
  *last_row = r1 < r2 ? r2 : r1;
  return true;
}

// Checks the form only. "A0" and numbers beyond int32_t pass here, although excel_parse_cell_ref
// refuses them.
bool is_cell_reference(const char* text) {
  if (text == nullptr || !ascii_is_letter(*text)) return false;
  const char* p = text;
  while (ascii_is_letter(*p)) ++p;
  if (!ascii_is_digit(*p)) return false;
  while (ascii_is_digit(*p)) ++p;
  return *p == '\0';
}

void column_letters(int64_t column, char* buffer, size_t size) {
  if (size == 0) return;
  buffer[0] = '\0';
  if (column < 1) return;
  char reversed[kExcelMaxColumnLetters];
  int32_t n = 0;
  // There is no zero digit, hence the minus one: 28 gives 'B' with 1 left, then 'A', which
  // reversed reads "AB". Likewise 26 gives 'Z' and stops.
  for (int64_t c = column; c > 0 && n < kExcelMaxColumnLetters; c = (c - 1) / 26)
    reversed[n++] = static_cast<char>('A' + (c - 1) % 26);
  size_t out = 0;
  // One byte stays free for the NUL, so a short buffer loses the last letters.
  for (int32_t i = n - 1; i >= 0 && out + 1 < size; --i) buffer[out++] = reversed[i];
  buffer[out] = '\0';
}

// Returns a new text in each case: " 1.50 " becomes "1.5", while a text that is not wholly a
// number comes back trimmed but otherwise unchanged.
char* excel_normalize_number_text(const char* text) {
  if (text == nullptr) return mem_strdup("");
  const char* start = text;
  while (ascii_is_xml_space(*start)) ++start;
  const char* end = start + strlen(start);
  while (end > start && ascii_is_xml_space(end[-1])) --end;
  size_t length = static_cast<size_t>(end - start);
  rt::owned_text trimmed(static_cast<char*>(mem_alloc(length + 1)));
  memcpy(trimmed.get(), start, length);
  trimmed.get()[length] = '\0';
  // An empty text must leave here: the parser would stop at its end, pass the check below and turn
  // it into "0".
  if (length == 0) return trimmed.release();
  char* stop = nullptr;
  // The parser sets errno only on failure, so a stale ERANGE would otherwise reject a good number.
  errno = 0;
  double number = plat_strtod_c(trimmed.get(), &stop);
  if (stop != trimmed.get() + length || errno == ERANGE) return trimmed.release();
  trimmed.reset();
  char formatted[kNumberTextBytes];
  // Fifteen significant digits hide binary rounding noise: 0.30000000000000004 is written as
  // "0.3".
  snprintf(formatted, sizeof formatted, "%.15g", number);
  return mem_strdup(formatted);
}
