// The input-source table: source 0 is standard input, source n the n-th command-line
// argument, opened "rb" on first use with at most 16 open at once (the others parked with
// their position saved). Also the two path caches (text reads and binary reads of a file
// named by a path), the one read primitive every text reader uses (a line ended by LF, CR
// or CRLF, or the whole rest in 4096-byte chunks, each read watched by the I/O watchdog),
// EOF(n) and the display names of streams. Prepared at start-up; freed by its exit handlers.
#pragma once

#include <cstdint>
#include <cstdio>

struct InputSourceTable {
  int32_t count;           // max(argc, 1)
  int32_t default_source;  // 1 when there is an argument after the program, else 0
  FILE** streams;          // entry 0 is stdin; others empty until opened
  const char** paths;      // borrowed argument texts; entry 0 none
  fpos_t* saved_positions;
  uint8_t* saved_flags;    // 1 once parking saved the position (never cleared)
};

// One node of a path cache; nodes live until exit.
struct InputFileCacheEntry {
  char* path;                  // owned copy, compared byte for byte
  FILE* stream;                // empty while released
  fpos_t saved_position;
  int32_t position_saved;
  InputFileCacheEntry* next;
};

// Numbered files open at once (standard input not counted).
constexpr int32_t kMaxOpenInputSources = 16;
// Bytes of one chunk of the whole-text reads.
constexpr size_t kInputChunkBytes = 4096;
// Largest text a read returns, and the largest buffer it holds (with the terminator).
constexpr uint64_t kMaxInputTextBytes = 67108864;
constexpr uint64_t kMaxInputBufferBytes = kMaxInputTextBytes + 1;

// Outcome of input_read_unit.
enum InputReadStatus : int32_t {
  kInputReadOk = 0,
  kInputReadTooLong = 1,     // the text would exceed 64 MiB
  kInputReadNoMemory = 2,    // the buffer cannot be grown
  kInputReadIoError = 3,     // read error, failed push-back, or no stream
  kInputReadEnd = 4,         // end of input before any byte of a line (line modes)
  kInputReadNul = 5,         // a NUL byte in a mode that refuses it
  kInputReadTimedOut = 6,    // the readiness wait timed out (already recorded as 5001)
};

// Read modes of input_read_unit.
enum InputReadMode : int32_t {
  kReadModeWhole = 0,     // whole rest, NUL kept ("READTEXT")
  kReadModeLine = 1,      // one line, NUL kept ("READ")
  kReadModeData = 2,      // one line, NUL refused ("READDATA")
  kReadModeReadline = 3,  // one line, NUL refused ("READLINE")
  kReadModeText = 4,      // whole rest, NUL refused ("READTEXT")
  kReadModeHtml = 5,      // whole rest, NUL refused ("READHTML")
};

InputSourceTable* input_source_table();
// Start-up: fills the table from the argument table (borrowing the texts).
void input_prepare_sources(int32_t argc, char** argument_texts);

// The stream of entry n: standard input for 0; a numbered entry is opened on first use
// (parking another when 16 are open) or reopened at its saved position. Fatal "File index
// #%d out of range", "Could not open input file: %s: %s / ...", "Could not restore indexed
// input position / ...", "Could not close indexed input file / ...".
FILE* input_source_stream(int32_t n);
// The UTF-8 path of entry n (borrowed); fatal "File index #%d out of range" unless
// 0 < n < count and the entry has one.
const char* input_source_path(int32_t n);
// 1 when the command line has an argument after the program, else 0.
int32_t input_default_source();

// Reads one unit of stream in mode (table above). Returns an owned text (tracked heap; the
// caller frees it with mem_free) with *status 0, or null with the failing status. Never
// stops the program; a time-out has been recorded as recoverable error 5001.
char* input_read_unit(FILE* stream, int32_t mode, int32_t* status);
// Turns a non-zero status into its fatal error: 1 "Text input exceeds 64 MiB limit",
// 2 "Out of memory while reading text", 3 the I/O error text with fail_text (or "Text input
// failed"), 4 with eof_text that text, 6 the recorded time-out message, else fail_text.
[[noreturn]] void input_raise_status(int32_t status, const char* eof_text, const char* fail_text);
// The whole rest of source n (owned); failures are fatal with "Could not read input text".
char* input_read_source_text(int32_t n);
// "<stdin>", the path of the numbered entry or cache node that holds stream, else
// "<stream>".
const char* input_source_name(FILE* stream);
// EOF(n): 1 at end of input, 0 when a byte is left (it stays to be read). Opens the source
// like a read. Fatal "Failed to unread input stream", "EOF check failed because ...", or
// the time-out message.
int32_t input_eof(int32_t n);

// The text cache: the stream of the node for path (opened, reopened at its saved position,
// or the open one). Fatal "Could not open input file", "Could not reopen input file / ...",
// "Could not restore input file position / ...".
FILE* input_text_path_stream(const char* path);
// Parks the node that holds stream (position saved, closed); nothing for an unknown stream
// or one with its error indicator set. Fatal "Could not close input file / ...".
void input_text_path_release(FILE* stream);
// The same pair over the binary cache (READBLOCK by path); its paths are not read-locked,
// and its open never waits (a FIFO without a writer opens at once; reads wait, watched).
FILE* input_binary_path_stream(const char* path);
void input_binary_path_release(FILE* stream);
// True when the binary cache holds an open stream for path (one it could not park, such as
// a FIFO's, or one a time-out left open): the next READBLOCK of path goes on reading it.
bool input_binary_path_is_open(const char* path);

// Grows a read buffer so that used + add bytes and a terminator fit: 0 done, 1 the text
// would exceed 64 MiB, 2 out of memory (the old buffer stays valid).
int32_t grow_text_buffer_64m(char** buffer, uint64_t* capacity, uint64_t used, uint64_t add);

// Exit handlers.
void input_free_sources_at_exit();
void input_free_text_cache_at_exit();
void input_free_binary_cache_at_exit();

// Exit handlers (and fatal-error releases) of the READ forms' per-run blocks; each
// tolerates an empty list.
void readdata_free_tokens_at_exit();
void readdata_free_targets_at_exit();
void readline_free_batches_at_exit();

