// SAVEEXCEL: one worksheet of columns x rows cells, filled row by row from tagged arguments
// ("NV|name" numeric variable, "SV|name" string variable, "NA|name"/"SA|name" whole array),
// as a spreadsheet workbook (.xlsx) of five parts: number cells, inline-string cells, no
// styles. A number cell holds the shortest text that reads back as its value; a line break
// in a cell text (LF, CR or CR LF) is one LF. Every failure is fatal; folder, open, write
// and close failures and a cell text holding a control byte (the office writers' control
// rule) are also logged to "__SAVEEXCEL_ERROR.log" when report is non-zero.
#pragma once

#include <cstddef>
#include <cstdint>

// Largest grid, in cells.
constexpr int64_t kExcelMaxCells = 2147483647;
// Reason buffer of the folder failure.
constexpr size_t kExcelReasonBytes = 2048;

// One cell of the grid (16 bytes): a number, or an owned copy of a text.
enum ExcelCellType : int32_t { kExcelEmpty = 0, kExcelNumber = 1, kExcelText = 2 };
struct ExcelCell {
  int32_t type;
  union {
    double number;
    char* text;
  };
};

// Saves to path as given (no extension checked or added) and answers path. Fatal with the
// SAVEEXCEL texts of saveexcel_messages.h (empty path, lib folder, read lock, grid size,
// cell count, control character, folders, open, write, close, replace), and "Array not
// found" / "String value not found" of the arguments. No temporary file is left after any
// of them.
const char* cmd_saveexcel(const char* path, int32_t columns, int32_t rows, int32_t argument_count,
                          const char* const* arguments, int32_t report, int32_t line);
// The same to the text of command-line argument n: fatal "Command-line argument #%d was not
// provided" when there is none, kSaveExcelMsgBadIndex for #0.
const char* cmd_saveexcel_by_index(int32_t n, int32_t columns, int32_t rows, int32_t argument_count,
                                   const char* const* arguments, int32_t report, int32_t line);

// Builds the workbook and writes it to target through the safe-output driver; the fatal
// errors above but the empty path.
void ooxml_write_xlsx(const char* target, int32_t columns, int32_t rows, int32_t argument_count,
                      const char* const* arguments, int32_t report, int32_t line);
// Fills cells[0..cell_count) from the arguments in order (see the header comment); leftover
// arguments are ignored, leftover cells stay empty.
void ooxml_collect_cells(ExcelCell* cells, int64_t cell_count, int32_t argument_count,
                         const char* const* arguments);
// New tracked worksheet part of the grid.
char* ooxml_worksheet_xml(const ExcelCell* cells, int32_t columns, int32_t rows);
// Column in bijective base 26 (1 A, 26 Z, 27 AA, 703 AAA) and the row in decimal; false when
// either is not positive or the buffer is too small.
bool ooxml_cell_ref(char* buffer, size_t size, int64_t column, int64_t row);
// Frees every cell text and the grid.
void free_excel_cells(ExcelCell* cells, int64_t count);
