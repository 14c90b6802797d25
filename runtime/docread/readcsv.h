// READCSV and READTSV: delimited text from a path or an input source, decoded to UTF-8, as a
// whole text into a string variable, as lines into a string array, or as the cells of a
// rectangular table into a hash with the column and row counts. The read runs in a read
// transaction, so a hash target changes only when everything succeeded; failures are fatal.
#pragma once

#include <cstddef>
#include <cstdint>

// Limits: raw input, converted text, cells of one table, key buffer.
constexpr uint64_t kCsvMaxInputBytes = 67108864;
constexpr uint64_t kCsvMaxTextBytes = 67108864;
constexpr uint64_t kCsvMaxCells = 1000000;
constexpr uint64_t kCsvFirstCellCapacity = 256;
constexpr size_t kCsvFirstReadBlock = 4096;
// Cell texts are cut from tracked blocks of this size; a longer text gets a block of its own.
constexpr uint64_t kCsvCellBlockBytes = 65536;

// One parsed field: its text (owned by the running transaction) and whether it was quoted.
struct CsvCell {
  char* text;
  int32_t quoted;
};

// The parse result in reading order. Create it zeroed.
struct CsvCellList {
  CsvCell* cells;
  uint64_t count;
  uint64_t capacity;
  int32_t columns;
  int32_t rows;
  char* arena;         // the rest of the current block that cell texts are cut from
  uint64_t arena_left;
};

// How a cell is keyed: 0 position, 1 A1 name, 2 "column,row", 3 "A1,position,column,row",
// 4 all four plus the ".complex" keys naming the style-3 key.
enum CellKeyStyle : int32_t {
  kCellKeyIndex = 0,
  kCellKeyA1 = 1,
  kCellKeyColumnRow = 2,
  kCellKeyComposite = 3,
  kCellKeyAll = 4,
};

// The statement. path (or none for input source number source); mode "scalar", "array", or
// anything else for the hash form; delimiter's first byte separates fields; encoding as the
// input decoder takes it ("" for a mark or UTF-8); command is the name reported by the I/O
// watchdog.
void cmd_readcsv(const char* path, int32_t source, const char* target, const char* mode,
                 const char* delimiter, int32_t key_style, int32_t as_text, const char* encoding,
                 const char* columns_var, const char* rows_var, const char* command);
// The raw bytes of the input (NUL after them), owned by the running transaction.
uint8_t* read_csv_input(const char* path, int32_t source, size_t* length, const char* command);
// The input converted to UTF-8, owned by the running transaction.
char* readcsv_load_text(const char* path, int32_t source, const char* encoding, const char* command,
                        uint64_t* length);
// Parses length bytes of text into list (cells owned by the running transaction). Returns
// the failure message, or none; csv_parse_cells raises it.
const char* csv_parse_cells_status(const char* text, uint64_t length, char delimiter, CsvCellList* list);
void csv_parse_cells(const char* text, uint64_t length, char delimiter, CsvCellList* list);
// Appends one cell with a copy of the bytes. Fatal past 1,000,000 cells.
void csv_cells_append(CsvCellList* list, const char* bytes, uint64_t length, int32_t quoted);
// Writes every cell into the staging hash of target under the keys of key_style.
void csv_store_cells(const char* target, const CsvCellList* list, int32_t key_style, int32_t as_text);
// True when the whole text reads as a number: "&H"/"0x" hexadecimal, "0b" binary, or what
// strtod reads in the "C" locale (NaN and out-of-range values excluded).
bool parse_number_text(const char* text, double* number);
// The lines of text (CR, LF or CRLF ends) into the string array target, replaced at once.
void readcsv_lines_to_array(const char* target, const char* text);
