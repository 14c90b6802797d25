// The Z80 assembler core: the per-call context, its symbol table, the three passes over
// the source (sizing, equates, emit), the line scanner, expressions, directives and the
// emit operations the instruction encoder (encoder.h) writes through. Pure code: text in,
// bytes, symbols and errors out; the ASSEMBLE command (assemble_command.h) wraps it.
#pragma once

#include <cstdint>

// Limits enforced by the assembler.
constexpr int32_t kAsmMaxErrors = 100;            // errors counted per call
constexpr int32_t kAsmMaxSymbolBytes = 127;       // longest symbol name
constexpr int32_t kAsmMaxSymbols = 65536;         // symbol table entries
constexpr int32_t kAsmInitialSymbolCapacity = 128;
constexpr int64_t kAsmMaxOutputBytes = 65536;     // bytes one pass may emit
constexpr int32_t kAsmFirstMessageBytes = 512;    // stored first error, NUL included
constexpr int32_t kAsmMaxExpressionDepth = 256;   // nested "(" and unary operators
constexpr int32_t kAsmMaxDataItems = 512;         // DB / DW items per line
constexpr int32_t kAsmMaxReserveItems = 2;        // DS / ALIGN operands
constexpr int32_t kAsmMaxInstructionOperands = 3;

// Pass kinds, in the order the command runs them.
constexpr int32_t kAsmPassSizing = 1;
constexpr int32_t kAsmPassEquates = 0;
constexpr int32_t kAsmPassEmit = 2;

struct AsmSymbol {
  char* name;            // owned, upper-cased, 1..127 bytes
  int32_t value;
  int32_t defined;
  int32_t definingLine;  // 0 for symbols predefined by the command
};

struct AsmContext {
  AsmSymbol* symbols;        // in order of first insertion
  int32_t symbolCount, symbolCapacity;
  int32_t* symbolIndex;      // open-addressing hash index into symbols (-1 = empty slot)
  int32_t symbolIndexCapacity;
  uint8_t* output;           // emitted bytes (emit pass only)
  int64_t outputLength;
  int64_t outputCapacity;
  int32_t origin;
  int32_t location;          // the location counter $
  int32_t segmentStart;
  int32_t segmentEnd;
  int32_t executionAddress;
  int32_t fillValue;
  int32_t passKind;
  int32_t lineNumber;
  int32_t errorCount;
  int32_t warningCount;
  int32_t endSeen;
  int32_t orgSeen;
  char firstMessage[kAsmFirstMessageBytes];
};

// The value of an expression; resolved is 0 when an undefined symbol or a failed
// expression took part (the value is then 0 or a partial result).
struct AsmValue {
  int32_t value;
  int32_t resolved;
};

// Zeroes the context and sets origin, executionAddress = origin, segmentStart and fillValue.
void asm_context_init(AsmContext* ctx, int32_t origin, int32_t segmentStart, int32_t fillValue);
// Frees the symbol table, its index and the output buffer; the context can be reused
// after asm_context_init.
void asm_context_free(AsmContext* ctx);

// Runs one pass over source (length bytes, LF or CRLF lines). True when the error count
// is 0 afterwards.
bool asm_pass(AsmContext* ctx, const char* source, int64_t length, int32_t passKind);
// Runs the sizing, equate and emit passes, stopping after the first pass with errors.
// True on success; the bytes are then output[0..outputLength).
bool asm_run_passes(AsmContext* ctx, const char* source, int64_t length);

// Parses one line (NUL-terminated, modified in place).
void asm_parse_line(AsmContext* ctx, char* line);

// Finds a symbol by name (compared upper-cased). None for an empty name, one of 128
// bytes or more, a missing one when create is false, or a full table; with create a
// missing name is inserted undefined.
AsmSymbol* asm_symbol_lookup(AsmContext* ctx, const char* name, bool create);
// Defines name = value from line (0: predefined). A symbol defined on another line is a
// duplicate. False (with the error recorded) on failure.
bool asm_define_label(AsmContext* ctx, const char* name, int32_t value, int32_t line);

// Records an error: counted and, when it is the first, formatted into firstMessage;
// from the 101st on neither counted nor stored.
void asm_error(AsmContext* ctx, const char* format, ...) __attribute__((format(printf, 2, 3)));

// Evaluates text as one expression followed only by white space and then the end, ","
// or ")"; errors are recorded in the context.
AsmValue asm_eval_operand(AsmContext* ctx, const char* text);

// Makes room for one more byte: false (error recorded) when the pass already emitted
// 64 KiB or the buffer cannot grow within the memory limit. The buffer exists only in the
// emit pass; it grows from 256 bytes by doubling.
bool asm_reserve_output(AsmContext* ctx);
// Emits one byte (low 8 bits stored in the emit pass) and advances the location. False
// when the 64 KiB output is full (the error is recorded and nothing is emitted).
bool asm_emit_byte(AsmContext* ctx, int32_t value);
// As asm_emit_byte with the 0..255 check (emit pass, resolved values only).
bool asm_emit_byte_checked(AsmContext* ctx, int32_t value, int32_t resolved);
// Low byte then high byte.
bool asm_emit_word(AsmContext* ctx, int32_t value);
// As asm_emit_word with the 0..65535 check (emit pass, resolved values only).
bool asm_emit_word_checked(AsmContext* ctx, int32_t value, int32_t resolved);
// Emits a signed displacement byte with the -128..127 check (emit pass, resolved only).
bool asm_emit_displacement(AsmContext* ctx, int32_t value, int32_t resolved);

// Cuts text (modified in place) at the commas outside double quotes, character literals
// and parentheses; trims every item. At most maximum items are stored in items (further
// ones are dropped). Returns the item count; 0 for an empty text.
int32_t asm_split_operands(char* text, char** items, int32_t maximum);

// True for the bytes that may continue an identifier: letters, digits, . @ _ ?.
bool asm_is_identifier_char(char c);
