// The workbook level shared by READEXCELDATA and READEXCELSTYLE: one .xlsx archive kept in
// memory by path and file stamp, single package parts taken out of it, the sheet selector
// resolved to its worksheet part, and the small text tools both readers use on the package
// XML (a tag scanner, A1 references and ranges, column letters, number texts).
#pragma once

#include <cstddef>
#include <cstdint>

#include "runtime/core/memory.h"

// What the Excel caches compare to see that a file is unchanged. exists is 1 when the
// status query succeeded; modified_nsec tells a rewrite within the same second apart.
struct FileStamp {
  int32_t exists;
  int64_t size;
  int64_t modified;
  int64_t modified_nsec;
};

// Text limits of the package readers (a longer value is cut to the limit minus one byte).
constexpr size_t kExcelSheetNameBytes = 512;
constexpr size_t kExcelRelIdBytes = 256;
constexpr size_t kExcelPartPathBytes = 1024;
// Letters column_letters forms at most.
constexpr int32_t kExcelMaxColumnLetters = 31;

// The stamp of path; an empty path or a failing query gives all zeros (false).
bool file_stamp(const char* path, FileStamp* stamp);
// Equal when neither exists, or both exist with the same size and modification time.
bool file_stamp_equal(const FileStamp& a, const FileStamp& b);

// The bytes of the archive at path, from the process-wide cache when it holds the same path
// with an equal stamp, else read whole (the cache then holds it). None (count 0) when the
// file cannot be read; the cache is then empty. The bytes belong to the cache.
const unsigned char* excel_archive_get(const char* path, uint64_t* count);
// Empties the archive cache (also its exit handler, registered on the first fill).
void excel_archive_free();

// The unpacked entry of the cached archive at path through the ZIP entry reader
// (runtime/zip/zip_entry.h) as a new NUL-terminated tracked buffer (the caller frees it)
// with its byte count; none for a missing file and for every failure of the reader (a
// damaged directory or a record past kZipEntryMaxBytes up to the entry, a missing entry, a
// method other than stored and deflate, an inflate that fails or passes the declared size).
unsigned char* zip_read_entry_excel(const char* path, const char* entry_name, size_t* count);
// The same entry held as owned text (its bytes end with a NUL), or null.
rt::owned_text excel_read_part(const char* path, const char* entry_name, size_t* count);
// True when both "xl/workbook.xml" and "xl/_rels/workbook.xml.rels" can be read.
bool xlsx_workbook_present(const char* path);
// Resolves a sheet selector (kind "name", any other kind a position) to the sheet's name
// (kExcelSheetNameBytes), position and worksheet part path (kExcelPartPathBytes); a position
// not listed falls back to "xl/worksheets/sheet<n>.xml" when that entry exists. True when
// found; the outputs are cleared first.
bool excel_resolve_sheet_path(const char* path, const char* kind, const char* value, char* sheet_name,
                              int32_t* sheet_index, char* part_path);
// The part path of relationship id in the relationships XML ("/x" -> "x", "xl/x" kept, any
// other target gets "xl/" in front); true when the id was found with a target.
bool excel_rel_target(const char* rels_xml, const char* id, char* part_path);

// Tag scanner over package XML held as text (names exactly as written, no namespaces).
bool xml_is_name_end(char byte);
const char* xml_find_element(const char* text, const char* name);
const char* xml_find_element_in(const char* from, const char* limit, const char* name);
const char* xml_find_end_tag(const char* from, const char* limit, const char* name);
// The raw value of attribute name in the start tag at tag, cut to size - 1 bytes; false
// with "" when absent.
bool xml_get_attribute(const char* tag, const char* name, char* buffer, size_t size);
// The decoded text of the element whose start tag is at tag, up to its first end tag before
// limit (a new tracked text); "" for an empty-element tag; none without ">" or end tag.
char* xml_element_text(const char* tag, const char* limit, const char* name);
// count bytes with character references decoded (a new tracked text).
char* xml_decode_text(const char* bytes, size_t count);

// An A1 reference: letters (any case) then digits and nothing else, both above 0 and within
// int32 (a column or row that does not fit is no reference).
bool excel_parse_cell_ref(const char* text, int32_t* column, int32_t* row);
// Two references joined by the first colon, each part under 128 bytes, put in order.
bool excel_parse_cell_range(const char* text, int32_t* first_column, int32_t* first_row, int32_t* last_column,
                            int32_t* last_row);
// One or more ASCII letters followed by one or more digits, nothing else.
bool is_cell_reference(const char* text);
// Upper-case bijective base-26 letters of column ("" below 1), cut to size - 1 bytes.
void column_letters(int64_t column, char* buffer, size_t size);
// Trimmed text; when all of it is a number (no range error), that number "%.15g". A new
// tracked text; none gives "".
char* excel_normalize_number_text(const char* text);
// The integer value of the leading decimal digits of text (white space and a sign first),
// as atol reads it, limited to the int64 range; 0 for none.
int64_t excel_atol(const char* text);
