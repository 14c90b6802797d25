// READEXCELDATA and the worksheet reader under it: shared strings, date styles, cell values
// with shared formulas and merged ranges, the grid walk with its six key styles, and the
// sheet cache that keeps each load by workbook path, selector, key style and value mode
// while the file's stamp is unchanged.
#pragma once

#include <cstdint>

#include "runtime/core/memory.h"
#include "runtime/docread/readexcel_messages.h"
#include "runtime/docread/xlsx_workbook.h"

// A grid that writes its empty positions may hold at most this many positions; a larger
// one stops with kReadExcelMsgGridTooLarge (one far cell would otherwise make billions of keys).
constexpr int64_t kExcelMaxGridPositions = 10000000;


// How a workbook counts its date serials: from 1899-12-30 with the 29 February 1900 that
// never was as serial 60 (the default), or from 1904-01-01 (workbookPr date1904).
enum class ExcelDateSystem { k1900, k1904 };

struct ExcelMergeRange {
  int32_t first_row, first_column, last_row, last_column;
};

struct ExcelSharedFormula {
  rt::string id;
  rt::string text;
  int32_t row, column;
};

struct ExcelParsedCell {
  int32_t row, column;
  int32_t is_number;
  double number;
  rt::string text;
};

struct ExcelCachedCell {
  rt::string key;
  int32_t is_number;
  double number;
  rt::string text;
};

struct ExcelSheetCacheEntry {
  rt::string path, kind, value;
  int32_t key_style = 0, value_mode = 0;
  FileStamp stamp{};
  int32_t columns = 0, rows = 0;
  rt::vector<ExcelCachedCell> cells;
  ExcelSheetCacheEntry* next = nullptr;
};

// Discards every cached load of path whose stamp differs from stamp.
void excel_cache_drop_stale(const char* path, const FileStamp& stamp);
// The newest cached load equal in all five, or none.
ExcelSheetCacheEntry* excel_cache_find(const char* path, const char* kind, const char* value, int32_t key_style,
                                       int32_t value_mode);
// Loads the sheet into a new entry at the front of the cache. Fatal kReadExcelMsgWorkbookUnreadable
// when the selector does not resolve and the workbook cannot be read, kReadExcelMsgSheetXmlMissing
// when the worksheet part cannot be read, kReadExcelMsgGridTooLarge (see above).
ExcelSheetCacheEntry* excel_load_sheet(const char* path, const char* kind, const char* value, int32_t key_style,
                                       int32_t value_mode, const FileStamp& stamp);
// The part of a load after the package parts are read: merged ranges and cells of the
// worksheet text, keyed into a new entry at the front of the cache (fatal kReadExcelMsgGridTooLarge
// as above).
ExcelSheetCacheEntry* excel_sheet_from_xml(const char* xml, const rt::vector<rt::string>& strings,
                                           const rt::vector<int32_t>& styles, const char* path, const char* kind,
                                           const char* value, int32_t key_style, int32_t value_mode,
                                           const FileStamp& stamp,
                                           ExcelDateSystem date_system = ExcelDateSystem::k1900);
// Empties (or creates) the hash and zeroes the given count variables and slots.
void excel_clear_outputs(const char* hash, const char* columns_var, const char* rows_var, double* columns_slot,
                         double* rows_slot);
void excel_set_counts(const char* columns_var, const char* rows_var, double* columns_slot, double* rows_slot,
                      int32_t columns, int32_t rows);
// Clears the outputs again, sets the counts and stores every cached cell.
void excel_copy_to_hash(const ExcelSheetCacheEntry* entry, const char* hash, const char* columns_var,
                        const char* rows_var, double* columns_slot, double* rows_slot);

// The texts of the shared-string table in order: rich-text runs joined, phonetic runs left
// out.
void excel_parse_shared_strings(const char* xml, rt::vector<rt::string>* strings);
// The cellXfs positions whose number format shows a date, each once, in order.
void excel_parse_date_styles(const char* xml, rt::vector<int32_t>* styles);
bool excel_format_code_is_date(const char* code);
bool excel_builtin_date_format(int32_t id);
// Shared strings, date styles and date system of one workbook, kept for key style 5 by path
// and stamp; the views belong to the cache.
void excel_workbook_common_get(const char* path, const FileStamp& stamp, const rt::vector<rt::string>** strings,
                               const rt::vector<int32_t>** styles, ExcelDateSystem* date_system);
void excel_workbook_common_free();
// The formula with its relative references moved from (group_row, group_column) to
// (row, column); a result below 1 becomes 1, a run that is no int32 reference stays as it is.
rt::string excel_shift_formula(const char* formula, int32_t group_row, int32_t group_column, int32_t row,
                               int32_t column);
// The joined t texts of the inline string whose is start tag is at tag (phonetic runs left
// out), "" when it does not end before cell_end.
rt::string excel_inline_string_text(const char* tag, const char* cell_end);
// The date system "xl/workbook.xml" names: 1904 when its workbookPr has date1904 "1" or
// "true", else 1900.
ExcelDateSystem excel_workbook_date_system(const char* workbook_xml);
// "yyyy/mm/dd" or "yyyy/mm/dd hh:mm:ss" of a date serial, rounded to the second: in the
// 1900 system 25569 = 1970/01/01, serials 1..59 a day later (1 = 1900/01/01, 60 =
// 1900/02/28) and 0 <= serial < 1 a time of 1899/12/30; in the 1904 system 0 = 1904/01/01.
// A serial outside 0001/01/01 .. 9999/12/31 23:59:59 gives the serial as a number text;
// infinities and NaN give "0".
rt::string excel_serial_to_date_text(double serial, ExcelDateSystem date_system = ExcelDateSystem::k1900);
bool excel_is_merged_away(const ExcelMergeRange* ranges, int64_t count, int32_t row, int32_t column);
bool excel_keeps_empty_cells(int32_t key_style, int32_t value_mode);
void excel_cache_put_cell_keys(ExcelSheetCacheEntry* entry, int32_t key_style, int32_t row, int32_t column,
                               int64_t position, int32_t is_number, double number, const char* text);
// Frees every cached sheet load (the cache is otherwise kept for the whole process).
void excel_sheet_cache_free();

// READEXCELDATA. kind "name" or "index"; every name, slot and the sheet name may be absent.
void readexceldata_src(int32_t n, const char* hash, const char* kind, const char* value, const char* columns_var,
                       const char* rows_var, double* columns_slot, double* rows_slot, int32_t key_style,
                       int32_t value_mode);
void readexceldata_path(const char* path, const char* hash, const char* kind, const char* value,
                        const char* columns_var, const char* rows_var, double* columns_slot, double* rows_slot,
                        int32_t key_style, int32_t value_mode);
void readexceldata_src_sheet_name(int32_t n, const char* hash, const char* sheet_name, const char* columns_var,
                                  const char* rows_var, int32_t key_style, int32_t value_mode);
void readexceldata_src_sheet_index(int32_t n, const char* hash, int32_t sheet_index, const char* columns_var,
                                   const char* rows_var, int32_t key_style, int32_t value_mode);
void readexceldata_src_sheet_name_out(int32_t n, const char* hash, const char* sheet_name, double* columns_slot,
                                      double* rows_slot, int32_t key_style, int32_t value_mode);
void readexceldata_src_sheet_index_out(int32_t n, const char* hash, int32_t sheet_index, double* columns_slot,
                                       double* rows_slot, int32_t key_style, int32_t value_mode);
void readexceldata_path_sheet_name(const char* path, const char* hash, const char* sheet_name,
                                   const char* columns_var, const char* rows_var, int32_t key_style,
                                   int32_t value_mode);
void readexceldata_path_sheet_index(const char* path, const char* hash, int32_t sheet_index,
                                    const char* columns_var, const char* rows_var, int32_t key_style,
                                    int32_t value_mode);
