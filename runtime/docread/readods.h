// READODS: one sheet of an OpenDocument spreadsheet into a hash keyed by A1 cell names, with
// the sheet's column and row counts. "content.xml" comes out of the package through the
// office ZIP entry reader and is scanned directly; every value is stored as text.
#pragma once

#include <cstdint>

#include "runtime/core/memory.h"

// Cells stored by one call at most; one more is the too-many-cells stop.
constexpr uint64_t kOdsMaxCells = 1000000;
// Letters of a column name at most.
constexpr int32_t kOdsMaxColumnLetters = 31;

// One valued cell of a row element: its column (from 1) and its text.
struct OdsCell {
  int64_t column;
  int32_t stored;
  rt::string value;
};
// The cells of one row element and the columns it covers (empty, covered and repeated
// cells included).
struct OdsCellList {
  rt::vector<OdsCell> cells;
  int64_t width = 0;
};

// The statements: target is emptied and the count variables zeroed first; sheetName none
// counts as "". Fatal with the READODS messages (empty path, file not found, no
// content.xml, invalid sheet index, sheet name or index not found, too many cells).
void cmd_readods_by_name(const char* path, const char* target, const char* sheet_name, const char* columns_var,
                         const char* rows_var);
void cmd_readods_by_index(const char* path, const char* target, int32_t sheet_index, const char* columns_var,
                          const char* rows_var);
// The same for the path of input source n (fatal "File index #%d out of range" for #0).
void cmd_readods_source_by_name(int32_t n, const char* target, const char* sheet_name, const char* columns_var,
                                const char* rows_var);
void cmd_readods_source_by_index(int32_t n, const char* target, int32_t sheet_index, const char* columns_var,
                                 const char* rows_var);

// The cells of the row content [content_start, content_end) into cells (column counter from
// 1). Fatal too-many-cells when more than kOdsMaxCells would be listed.
void ods_parse_row_cells(const char* content_start, const char* content_end, OdsCellList* cells);
// The text of a cell's content: paragraphs joined by LF, tabs, spaces of text:s, entities
// decoded, trailing LF, tab and space removed.
rt::string ods_cell_text(const char* content_start, const char* content_end);
// The A1 key of column and row into buffer ("" below 1).
void ods_cell_key(int64_t column, int64_t row, char* buffer, size_t size);
// The integer attribute name inside [tag_start, tag_end) when it is a whole decimal number
// 1..1,000,000, else fallback.
int32_t ods_attr_int(const char* tag_start, const char* tag_end, const char* name, int32_t fallback);
// The end tag of the table whose tag starts at table_start (nested tables counted), or none.
const char* ods_find_table_end(const char* table_start);
