// READEXCELSTYLE: the formatting of cells of an .xlsx workbook (fill and font colours, font
// flags, size, name and family, alignment, protection, row height, column width, sheet
// protection) as one text, over a range into a hash, or every attribute of one cell into a
// hash; the all-attributes records are cached by workbook, selector and cell text.
#pragma once

#include <cstdint>

#include "runtime/core/memory.h"
#include "runtime/docread/readexcel_messages.h"
#include "runtime/docread/xlsx_workbook.h"

struct ExcelStylePair {
  rt::string name;
  rt::string value;
};

struct ExcelStyleCacheEntry {
  rt::string path, kind, value, cell;
  FileStamp stamp{};
  rt::vector<ExcelStylePair> pairs;
  ExcelStyleCacheEntry* next = nullptr;
};

// The canonical attribute name ("fill", "fontColor", ... "sheetProtection"); a word that
// matches nothing means "fill".
const char* excel_style_attribute_name(const char* attribute);
// True for "すべて" and, in any letter case, "ALL".
bool excel_is_all_attribute(const char* attribute);
// One attribute of one cell as a new tracked text; none when the path is empty, the cell is
// no reference, or the workbook cannot be read.
char* excel_style_query_direct(const char* path, const char* kind, const char* value, const char* cell,
                               const char* attribute);
// The style index of the cell (reference in capitals) in the worksheet text, 0 when absent.
int32_t excel_find_cell_style(const char* worksheet, const char* reference);
// The canonical attribute of cellXfs entry index (a new tracked text).
char* excel_style_property(const char* styles, int32_t index, const char* name);
char* excel_fill_color(const char* styles, int32_t fill_id);
char* excel_font_property(const char* styles, int32_t font_id, const char* name);
// "#RRGGBB" of an RGB or ARGB text, "" for anything else.
rt::string excel_color_text(const char* rgb);
// "#RRGGBB" of an indexed colour 0..63, "" otherwise.
rt::string excel_indexed_color(const char* indexed);
rt::string excel_align_text(const char* value);
rt::string excel_valign_text(const char* value);
rt::string excel_protection_text(bool locked_present, bool locked, bool hidden_present, bool hidden);
rt::string excel_font_style_text(bool bold, bool italic, bool underline);
bool excel_attr_truthy(const char* value);
// rowHeight, columnWidth and sheetProtection from the worksheet part (a new tracked text,
// "" when the part cannot be read); none for any other name.
char* excel_row_col_property(const char* path, const char* part, int32_t row, int32_t column, const char* name);
// The all-attributes record of one cell; true when a record (possibly empty) was made.
bool excel_query_style(const char* path, const char* kind, const char* value, const char* cell,
                       rt::vector<ExcelStylePair>* pairs);
const ExcelStyleCacheEntry* excel_style_record_path(const char* path, const char* kind, const char* value,
                                                    const char* cell);
const ExcelStyleCacheEntry* excel_style_record_src(int32_t n, const char* kind, const char* value, const char* cell);
// The value of the canonical name in the record (not a copy), or none.
const char* excel_style_record_get(const ExcelStyleCacheEntry* entry, const char* name);
void excel_style_record_to_hash(const char* hash, const ExcelStyleCacheEntry* entry);
// The attribute of every cell of the range into the hash (non-empty values only); false for
// the ALL word or a text that is no range.
bool excel_style_range_to_hash(const char* hash, const char* path, const char* kind, const char* value,
                               const char* range, const char* attribute);
// Frees every cached record (the cache is otherwise kept for the whole process).
void excel_style_cache_free();

// The text forms: a new tracked text. Fatal kReadExcelMsgStyleWorkbookUnreadable when nothing was
// found and the workbook cannot be read.
char* readexcelstyle_src_sheet_name(int32_t n, const char* sheet_name, const char* cell, const char* attribute);
char* readexcelstyle_src_sheet_index(int32_t n, int32_t sheet_index, const char* cell, const char* attribute);
char* readexcelstyle_path_sheet_name(const char* path, const char* sheet_name, const char* cell,
                                     const char* attribute);
char* readexcelstyle_path_sheet_index(const char* path, int32_t sheet_index, const char* cell,
                                      const char* attribute);
// The hash forms: ALL with one cell fills the record; one attribute needs a range. Fatal
// kReadExcelMsgStyleRangeFailed otherwise, kReadExcelMsgStyleWorkbookUnreadable as above.
void readexcelstyle_hash_src_sheet_name(const char* hash, int32_t n, const char* sheet_name, const char* cell,
                                        const char* attribute);
void readexcelstyle_hash_src_sheet_index(const char* hash, int32_t n, int32_t sheet_index, const char* cell,
                                         const char* attribute);
void readexcelstyle_hash_path_sheet_name(const char* hash, const char* path, const char* sheet_name,
                                         const char* cell, const char* attribute);
void readexcelstyle_hash_path_sheet_index(const char* hash, const char* path, int32_t sheet_index,
                                          const char* cell, const char* attribute);
