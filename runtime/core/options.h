// The program's settings: every value that OPTION statements, setting assignments and the
// compiled program's stores change, with its default and range. The system constants
// (sysconst.h) report them; the commands read them through the getters here.
#pragma once

#include <cstdint>

// Text setting buffers (each holds at most size - 1 bytes).
constexpr int32_t kDataDelimiterBytes = 32;
constexpr int32_t kPrintTextBytes = 1024;  // print delimiter, print NULL text, input prompt
constexpr int32_t kFontNameBytes = 256;
constexpr int32_t kSettingPathBytes = 4096;  // OPTION TEMPDIR
constexpr int32_t kStatusTextBytes = 4096;   // __STATUS, __ERROR, __STDERR, last PRINT texts
constexpr int32_t kInputStatusBytes = 16;

// Ranges and defaults.
constexpr int32_t kDefaultTimeoutSeconds = 60;
constexpr int32_t kMaxTimeoutSeconds = 86400;
constexpr int32_t kDefaultIoTimeoutSeconds = 30;
constexpr int32_t kMaxIoTimeoutSeconds = 86400;
constexpr int64_t kDefaultReadbinMaxSize = 67108864;  // 64 MiB
constexpr uint64_t kDefaultSqlMaxSize = 67108864;     // 64 MiB
constexpr int64_t kMaxReadbinMaxSize = INT64_MAX;
constexpr int32_t kDefaultPiDigits = 15;
constexpr int32_t kMaxPiDigits = 15;
constexpr int32_t kMaxFontNameBytes = 255;

// --- Setters with validation (a refusal is fatal and keeps the old value) ----------------
void opt_set_data_delimiter(const char* text);
void opt_set_print_delimiter(const char* text);
void opt_set_print_null(const char* text);
void opt_set_input_prompt(const char* text);
// Never refused: NULL or infinite gives 60, <= 0 gives 0, above 86400 gives 86400, else
// the number rounded down.
void opt_set_timeout(double seconds);
// A whole number 0..86400 (0 switches the I/O watchdog off).
void cmd_option_iotimeout(double seconds);
// 0..4095 bytes; null is the empty text (back to the start-up temporary directory).
void cmd_option_tempdir(const char* path);
// slot 0 Latin, other Japanese; at most 255 bytes, no control bytes, not spaces only.
void cmd_option_font(int32_t slot, const char* name);
// Never refused: NULL/<=0 gives the default; >= 2^63 gives INT64_MAX; else rounded down
// (0 gives the default).
void cmd_option_readbin_maxsize(double bytes);
// "<number> KB|MB|GB" (case-insensitive).
void cmd_option_readbin_maxsize_text(const char* text);
// A whole number 0..15.
void cmd_option_pi(double digits);

// --- Codes and numbers the compiled program stores directly ------------------------------
// Each is an int32 code as the system constant tables read it.
enum OptCode : int32_t {
  kOptCursorMode,          // __CURSOR: 0 TERMINAL, other STRICT
  kOptLocateMode,          // __LOCATE
  kOptSavePdf,             // __SAVEPDF: 1 BUILTIN, 2 SYSTEM, other AUTO
  kOptPdfText,             // __PDFTEXT: 0 RASTER, other SEARCHABLE (default 1)
  kOptReaddataMissing,     // __READDATA_MISSING: 0 ERROR, other FILL
  kOptReadbinMaxsizeError, // __READBIN_MAXSIZE_ERROR: 0 STOP, 1 CONTINUE, other GOTO
  kOptReadbinMaxsizeErrorTarget,
  kOptBinaryArrayTrim,     // 0 OFF, other ON
  kOptSqlLog,              // 2 VALUES, 1 ON, other OFF
  kOptBitOrder,            // 0 LSB, other MSB
  kOptEndian,              // 0 LITTLE, other BIG
  kOptMemoryDump,          // 0 OFF, other ON
  kOptStructBase,          // first index of structured-document paths (default 1)
  kOptSqlTimeout,          // default 5000
  kOptSqlBackup,           // default 10
  kOptExitCode,            // default -1
  kOptCodeCount
};
int32_t opt_code(OptCode which);
void opt_set_code(OptCode which, int32_t value);

// __SQLMAXROWS (int64, default 100000) and __SQLMAXSIZE (u64, default 64 MiB).
int64_t opt_sql_max_rows();
void opt_set_sql_max_rows(int64_t rows);
uint64_t opt_sql_max_size();
void opt_set_sql_max_size(uint64_t bytes);
// __LIBERRORCODE (double, default 0).
double opt_lib_error_code();
void opt_set_lib_error_code(double code);

// Texts the compiled program or a command stores (copied with truncation; null = empty).
enum OptText : int32_t {
  kOptTextStatus,          // __STATUS, default "OK"
  kOptTextError,           // __ERROR / __ERR
  kOptTextStderr,          // __STDERR
  kOptTextInputStatus,     // __INPUT_STATUS
  kOptTextLastPrintPath,   // __LAST_PRINT_PATH
  kOptTextLastPrintError,  // __LAST_PRINT_ERROR
  kOptTextCount
};
const char* opt_text(OptText which);
void opt_set_text(OptText which, const char* text);

// --- Getters ---------------------------------------------------------------------------
const char* opt_data_delimiter();
const char* opt_print_delimiter();
const char* opt_print_null();
const char* opt_input_prompt();
int32_t opt_timeout_seconds();
int32_t opt_iotimeout_seconds();
// The OPTION TEMPDIR text (empty when not set).
const char* opt_tempdir();
const char* opt_font(int32_t slot);
int64_t opt_readbin_maxsize();
int32_t opt_pi_digits();
int32_t opt_struct_base();  // __STRUCTBASE
// OPTION BASE, the lowest array index (__BASE), stored by the compiled program.
int32_t opt_get_base();
void opt_set_base(int32_t base);

// The five writable system numbers (__ARRAY_INDEX, __ARRAY_PATTERN_INDEX,
// __ARRAY_PATTERN_LEN, __ARRAY_X, __ARRAY_Y), NULL until stored. Index 0..4 in that order;
// -1 from opt_array_number_index for any other name.
int32_t opt_array_number_index(const char* name);
double opt_array_number(int32_t index);
void opt_set_array_number(int32_t index, double value);

// Back to every default (tests; the program itself never resets settings).
void opt_reset_all();
