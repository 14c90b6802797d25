// The Z80 assembler core: passes, line scanner, symbols, expressions, directives and the
// emit operations. Every expression is computed in uint32 so that +, -, * and shifts wrap
// as two's-complement 32-bit values without undefined behaviour.
#include "runtime/z80/assembler.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "runtime/core/ascii.h"
#include "runtime/core/memory.h"
#include "runtime/z80/encoder.h"
#include "runtime/z80/memory_room.h"
#include "runtime/z80/z80_messages.h"

namespace {

// Translates Z80 source into bytes by reading the whole text three times over one shared
// AsmContext. The sizing pass fixes label addresses, the equates pass settles equates that
// referred forward, and the emit pass stores bytes and reports what is still undefined. Each line
// goes through asm_parse_line to a label, an equate, a directive or the instruction encoder, and
// operands are evaluated on the way. Location and output length advance alike in all passes, which
// keeps addresses consistent. A context must be initialised first, may then receive predefined
// symbols, and is freed after the passes.
constexpr int64_t kInitialOutputCapacity = 256;
constexpr int32_t kInitialIndexCapacity = 256;  // twice the initial symbol capacity
constexpr int32_t kMaxNumberChars = 127;        // digits kept of one number
constexpr uint64_t kNumberSaturation = 2147483647u;  // larger literals read as this
constexpr int32_t kMaxUnsignedValue = 65535;
constexpr int32_t kMaxReserveCount = 65536;
constexpr int32_t kMaxAlignment = 65536;

bool is_identifier_start(char c) { return ascii_is_letter(c) || c == '.' || c == '@' || c == '_' || c == '?'; }

// Trims white space in place; returns the first kept byte.
char* trim(char* text) {
  while (ascii_is_space(*text)) text++;
  size_t n = std::strlen(text);
  while (n > 0 && ascii_is_space(text[n - 1])) text[--n] = 0;
  return text;
}

// Callers pass names already in upper case; that is what makes symbols case-insensitive. The
// multiplication is meant to wrap at 32 bits.
uint32_t hash_name(const char* upper, size_t length) {
  uint32_t h = 2166136261u;  // FNV-1a
  for (size_t i = 0; i < length; i++) {
    h ^= static_cast<uint8_t>(upper[i]);
    h *= 16777619u;
  }
  return h;
}

// Does not look for an existing entry, so each symbol must be inserted once per table. The probe
// ends because the table always has free slots.
void index_insert(AsmContext* ctx, int32_t symbol) {
  const char* name = ctx->symbols[symbol].name;
  // The capacity starts at 256 and doubles, so it stays a power of two and capacity - 1 works as a
  // bit mask.
  uint32_t mask = static_cast<uint32_t>(ctx->symbolIndexCapacity) - 1;
  uint32_t slot = hash_name(name, std::strlen(name)) & mask;
  while (ctx->symbolIndex[slot] >= 0) slot = (slot + 1) & mask;
  ctx->symbolIndex[slot] = symbol;
}

// Keeps the index at most half full so that probes stay short.
void index_grow_if_needed(AsmContext* ctx) {
  // Counts the symbol about to be added: 256 slots serve 128 symbols, and adding the 129th gives
  // 258 > 256 and a table of 512.
  if (ctx->symbolIndex && (ctx->symbolCount + 1) * 2 <= ctx->symbolIndexCapacity) return;
  int32_t capacity = ctx->symbolIndex ? ctx->symbolIndexCapacity * 2 : kInitialIndexCapacity;
  mem_free(ctx->symbolIndex);
  ctx->symbolIndex = static_cast<int32_t*>(mem_alloc(sizeof(int32_t) * static_cast<size_t>(capacity)));
  for (int32_t i = 0; i < capacity; i++) ctx->symbolIndex[i] = -1;
  ctx->symbolIndexCapacity = capacity;
  // Slots depend on the mask, so existing symbols are hashed again instead of having their slots
  // copied.
  for (int32_t i = 0; i < ctx->symbolCount; i++) index_insert(ctx, i);
}

// ---------------------------------------------------------------------------------------
// Expressions: recursive descent over the precedence levels, lowest first.

struct ExprParser {
  AsmContext* ctx;
  const char* p;
  // Open parentheses and unary signs; the bound on it also bounds the recursion on the C++ stack.
  int32_t depth;
  bool failed;     // an invalid expression or a missing ")" was recorded
  // Becomes false when an undefined symbol was read, in which case the value was computed with 0
  // in its place.
  bool resolved;
};

// Declared ahead because parse_primary returns to the lowest level inside parentheses.
uint32_t parse_or(ExprParser& e);

void skip_spaces(ExprParser& e) {
  while (ascii_is_space(*e.p)) e.p++;
}

// Records one error per expression; the callers then unwind on the failed flag without adding
// more.
void fail(ExprParser& e, const char* message) {
  if (!e.failed) asm_error(e.ctx, message, e.ctx->lineNumber);
  e.failed = true;
  e.resolved = false;
}

// A successful call must be paired with a decrement of depth by the caller; after a refusal the
// parse is over and the count no longer matters.
bool enter(ExprParser& e) {
  if (++e.depth > kAsmMaxExpressionDepth) {
    fail(e, kAssembleMsgInvalidExpression);
    return false;
  }
  return true;
}

// A token of hexadecimal digits ending in H is hexadecimal whatever its first digits
// look like, so 0BFH is 191 and 0B800H is 0xB800 rather than binary-prefixed numbers.
bool read_suffix_hex(ExprParser& e, uint32_t* out) {
  const char* q = e.p;
  while (ascii_is_hex_digit(*q)) q++;
  // On a false return the position has not moved, so parse_number can read the same characters
  // again under its other rules.
  if (q == e.p || (*q != 'H' && *q != 'h') || ascii_is_alnum(q[1]) || q[1] == '_') return false;
  uint64_t value = 0;
  for (const char* d = e.p; d < q; d++) {
    int digit = ascii_is_digit(*d) ? *d - '0' : ascii_upper(*d) - 'A' + 10;
    value = value * 16 + static_cast<uint64_t>(digit);
    // Clamping after each digit keeps the 64-bit product from overflowing however long the literal
    // is.
    if (value > kNumberSaturation) value = kNumberSaturation;
  }
  *out = static_cast<uint32_t>(value);
  e.p = q + 1;
  return true;
}

int digit_value(char c) {
  if (ascii_is_digit(c)) return c - '0';
  if (c >= 'A' && c <= 'Z') return c - 'A' + 10;
  if (c >= 'a' && c <= 'z') return c - 'a' + 10;
  // Larger than any base in use, so it ends the digit loop in parse_number.
  return 99;
}

uint32_t parse_number(ExprParser& e) {
  uint32_t suffix_value = 0;
  if (read_suffix_hex(e, &suffix_value)) return suffix_value;
  int base = 10;
  // A dollar sign is a prefix only in front of a hexadecimal digit; otherwise parse_primary has
  // already taken it as the current address.
  if (e.p[0] == '$' && ascii_is_hex_digit(e.p[1])) {
    base = 16;
    e.p += 1;
  } else if (e.p[0] == '&' && (e.p[1] == 'H' || e.p[1] == 'h')) {
    base = 16;
    e.p += 2;
  } else if (e.p[0] == '0' && (e.p[1] == 'x' || e.p[1] == 'X')) {
    base = 16;
    e.p += 2;
  } else if (e.p[0] == '%') {
    base = 2;
    e.p += 1;
  } else if (e.p[0] == '0' && (e.p[1] == 'b' || e.p[1] == 'B')) {
    base = 2;
    e.p += 2;
  }
  if (!ascii_is_hex_digit(*e.p)) {
    fail(e, kAssembleMsgInvalidExpression);
    return 0;
  }
  char kept[kMaxNumberChars + 1];
  int n = 0;
  while (ascii_is_alnum(*e.p) || *e.p == '_') {
    // Underscores are separators and are dropped, so 1_000 reads as 1000. Digits beyond the buffer
    // are consumed but not kept.
    if (*e.p != '_' && n < kMaxNumberChars) kept[n++] = *e.p;
    e.p++;
  }
  kept[n] = 0;
  // Reached by suffixed numbers that read_suffix_hex turned down because of a separator: 1_0H is
  // kept as 10H and gives 16.
  if (n > 1 && (kept[n - 1] == 'H' || kept[n - 1] == 'h')) {
    kept[--n] = 0;
    base = 16;
  } else if (n > 1 && base == 10 && (kept[n - 1] == 'B' || kept[n - 1] == 'b')) {
    // A final B marks binary only for a number without a base prefix: $1B stays 27.
    kept[--n] = 0;
    // 101B arrives here with base 10, loses its B and reads as 5.
    base = 2;
  }
  const char* d = kept;
  // Covers a second prefix after the first one, as in $0x10, where only the dollar sign has been
  // consumed; the result is 16.
  if (base == 16 && d[0] == '0' && (d[1] == 'x' || d[1] == 'X')) d += 2;
  uint64_t value = 0;
  for (; *d; d++) {
    int digit = digit_value(*d);
    if (digit >= base) break;
    value = value * static_cast<uint64_t>(base) + static_cast<uint64_t>(digit);
    if (value > kNumberSaturation) value = kNumberSaturation;
  }
  return static_cast<uint32_t>(value);
}

uint32_t parse_primary(ExprParser& e) {
  skip_spaces(e);
  char c = *e.p;
  if (c == '(') {
    if (!enter(e)) return 0;
    e.p++;
    uint32_t v = parse_or(e);
    e.depth--;
    if (e.failed) return 0;
    skip_spaces(e);
    if (*e.p != ')') {
      fail(e, kAssembleMsgMissingParen);
      return 0;
    }
    e.p++;
    return v;
  }
  if (c == '$' && !ascii_is_hex_digit(e.p[1])) {
    e.p++;
    // The address of the next byte to be emitted, so its value moves on inside a DB list or a
    // fill.
    return static_cast<uint32_t>(e.ctx->location);
  }
  if (c == '\'') {
    // Testing the first character for the end of the text keeps the look at the second within the
    // string. The cast to uint8_t keeps bytes above 127 positive.
    if (e.p[1] != 0 && e.p[2] == '\'') {
      uint32_t v = static_cast<uint8_t>(e.p[1]);
      e.p += 3;
      return v;
    }
    fail(e, kAssembleMsgInvalidExpression);
    return 0;
  }
  if (is_identifier_start(c)) {
    // An identifier longer than the buffer is cut; its remainder then stands where an operator is
    // expected and makes asm_eval_operand report a tail error.
    char name[kAsmMaxSymbolBytes + 1];
    int n = 0;
    while (asm_is_identifier_char(*e.p) && n < kAsmMaxSymbolBytes) name[n++] = ascii_upper(*e.p++);
    name[n] = 0;
    // LOW and HIGH are functions only when a parenthesis follows; without one they are looked up
    // like other symbols.
    if (std::strcmp(name, "LOW") == 0 || std::strcmp(name, "HIGH") == 0) {
      const char* q = e.p;
      while (ascii_is_space(*q)) q++;
      if (*q == '(') {
        e.p = q;
        // Reads just the parenthesised part, so in LOW(1234H)+1 the mask gives 52 before 1 is
        // added. HIGH(1234H) is 18.
        uint32_t v = parse_primary(e);
        return name[0] == 'L' ? (v & 0xFFu) : ((v >> 8) & 0xFFu);
      }
    }
    // Looked up without creating, so that a mere reference does not add to the symbol table and
    // the label count.
    AsmSymbol* sym = asm_symbol_lookup(e.ctx, name, false);
    if (sym && sym->defined) return static_cast<uint32_t>(sym->value);
    e.resolved = false;
    // Before the emit pass an unknown name may simply be a forward reference, so it only marks the
    // expression as unresolved.
    if (e.ctx->passKind == kAsmPassEmit) asm_error(e.ctx, kAssembleMsgUndefinedSymbol, e.ctx->lineNumber, name);
    return 0;
  }
  if (ascii_is_hex_digit(c) || c == '$' || c == '&' || c == '%') return parse_number(e);
  fail(e, kAssembleMsgInvalidExpression);
  return 0;
}

// Signs nest to the right and bind tighter than the binary operators, so -2*3 is (-2)*3.
uint32_t parse_unary(ExprParser& e) {
  skip_spaces(e);
  char c = *e.p;
  if (c == '+' || c == '-' || c == '~') {
    if (!enter(e)) return 0;
    e.p++;
    uint32_t v = parse_unary(e);
    e.depth--;
    if (c == '-') return 0u - v;
    if (c == '~') return ~v;
    return v;
  }
  return parse_primary(e);
}

uint32_t divide(ExprParser& e, uint32_t a, uint32_t b, bool remainder) {
  int32_t divisor = static_cast<int32_t>(b);
  if (divisor == 0) {
    // The divisor becomes 1 after the error because an integer division by zero in C++ would be
    // undefined.
    asm_error(e.ctx, kAssembleMsgDivisionByZero, e.ctx->lineNumber);
    divisor = 1;
  }
  int32_t dividend = static_cast<int32_t>(a);
  if (divisor == -1) return remainder ? 0u : 0u - a;  // INT32_MIN / -1 wraps to INT32_MIN
  // Signed division truncates toward zero: -7/2 is -3 and -7%2 is -1.
  return static_cast<uint32_t>(remainder ? dividend % divisor : dividend / divisor);
}

uint32_t parse_multiplicative(ExprParser& e) {
  uint32_t v = parse_unary(e);
  for (;;) {
    if (e.failed) return 0;
    skip_spaces(e);
    char c = *e.p;
    // After a complete operand a percent sign means remainder, while in front of one it is the
    // binary prefix, so 10 % %11 is 10 % 3 = 1.
    if (c != '*' && c != '/' && c != '%') return v;
    e.p++;
    uint32_t rhs = parse_unary(e);
    // Checked before dividing, since a failed operand returns 0 and would otherwise add a division
    // by zero error.
    if (e.failed) return 0;
    if (c == '*') v *= rhs;
    else v = divide(e, v, rhs, c == '%');
  }
}

uint32_t parse_additive(ExprParser& e) {
  uint32_t v = parse_multiplicative(e);
  for (;;) {
    if (e.failed) return 0;
    skip_spaces(e);
    char c = *e.p;
    if (c != '+' && c != '-') return v;
    e.p++;
    uint32_t rhs = parse_multiplicative(e);
    v = (c == '+') ? v + rhs : v - rhs;
  }
}

// Shifts bind looser than addition, so 1<<2+1 is 1<<3 = 8.
uint32_t parse_shift(ExprParser& e) {
  uint32_t v = parse_additive(e);
  for (;;) {
    if (e.failed) return 0;
    skip_spaces(e);
    bool left = e.p[0] == '<' && e.p[1] == '<';
    bool right = e.p[0] == '>' && e.p[1] == '>';
    if (!left && !right) return v;
    e.p += 2;
    // Only the low five bits of the count are used, because C++ leaves 32-bit shifts by 32 or more
    // undefined; 1<<33 is therefore 2.
    uint32_t count = parse_additive(e) & 31u;
    // The right shift works on the signed value and copies the sign bit, so -8>>1 is -4.
    v = left ? (v << count) : static_cast<uint32_t>(static_cast<int32_t>(v) >> count);
  }
}

// And binds tighter than xor, and xor tighter than or: 1|6&3 is 1|2 = 3.
uint32_t parse_and(ExprParser& e) {
  uint32_t v = parse_shift(e);
  for (;;) {
    if (e.failed) return 0;
    skip_spaces(e);
    if (*e.p != '&') return v;
    e.p++;
    v &= parse_shift(e);
  }
}

uint32_t parse_xor(ExprParser& e) {
  uint32_t v = parse_and(e);
  for (;;) {
    if (e.failed) return 0;
    skip_spaces(e);
    if (*e.p != '^') return v;
    e.p++;
    v ^= parse_and(e);
  }
}

uint32_t parse_or(ExprParser& e) {
  uint32_t v = parse_xor(e);
  for (;;) {
    if (e.failed) return 0;
    skip_spaces(e);
    if (*e.p != '|') return v;
    e.p++;
    v |= parse_xor(e);
  }
}

// ---------------------------------------------------------------------------------------
// Output

bool in_emit_pass_and_resolved(const AsmContext* ctx, int32_t resolved) {
  // Range checks wait for this condition, because values in earlier passes can still be built from
  // undefined symbols.
  return ctx->passKind == kAsmPassEmit && resolved;
}

// ---------------------------------------------------------------------------------------
// Directives

void directive_org(AsmContext* ctx, const char* operand) {
  AsmValue v = asm_eval_operand(ctx, operand);
  // The target must be known in every pass, since it decides the address of everything after it; a
  // forward reference therefore fails already in the sizing pass.
  if (!v.resolved) {
    asm_error(ctx, kAssembleMsgOrgUnresolved, ctx->lineNumber);
    return;
  }
  if (v.value < 0 || v.value > kMaxUnsignedValue) {
    asm_error(ctx, kAssembleMsgOrgRange, ctx->lineNumber);
    return;
  }
  if (!ctx->orgSeen) {
    ctx->orgSeen = 1;
    // The first ORG of a pass has to name the address where the segment starts, which in append
    // mode is the origin plus the number of kept bytes.
    if (v.value != ctx->segmentStart) {
      asm_error(ctx, kAssembleMsgOrgFirst, ctx->lineNumber);
      return;
    }
  }
  // The output is one contiguous run of bytes, so the location cannot go back over addresses
  // already produced.
  if (v.value < ctx->location) {
    asm_error(ctx, kAssembleMsgOrgBackward, ctx->lineNumber);
    return;
  }
  while (ctx->location < v.value) {
    // Going from 8003H to 8010H emits 13 fill bytes. Leaving on failure is essential: a refused
    // byte does not advance the location, and the loop would not end.
    if (!asm_emit_byte(ctx, ctx->fillValue)) return;
  }
}

// Emits the characters between the quotes of a DB text, with backslash escapes.
void emit_quoted_text(AsmContext* ctx, const char* item, size_t length) {
  size_t end = length - 1;  // index of the closing quote
  for (size_t i = 1; i < end; i++) {
    char c = item[i];
    // A backslash directly before the closing quote has nothing to escape and is emitted itself.
    // Letters other than n, r and t stand for themselves, which is how a quote or backslash gets
    // into the text.
    if (c == '\\' && i + 1 < end) {
      char next = item[++i];
      c = next == 'n' ? '\n' : next == 'r' ? '\r' : next == 't' ? '\t' : next;
    }
    if (!asm_emit_byte(ctx, static_cast<uint8_t>(c))) return;
  }
}

void directive_data(AsmContext* ctx, char* operand, bool words) {
  char* items[kAsmMaxDataItems];
  int32_t count = asm_split_operands(operand, items, kAsmMaxDataItems);
  for (int32_t i = 0; i < count; i++) {
    size_t length = std::strlen(items[i]);
    // The length test keeps a lone quote mark from counting as both opening and closing quote. DW
    // has no text form and evaluates the item instead.
    if (!words && length >= 2 && items[i][0] == '"' && items[i][length - 1] == '"') {
      emit_quoted_text(ctx, items[i], length);
      continue;
    }
    AsmValue v = asm_eval_operand(ctx, items[i]);
    // A false result can also mean a value out of range whose byte or word was still emitted; the
    // remaining items are then processed as usual.
    bool ok = words ? asm_emit_word_checked(ctx, v.value, v.resolved) : asm_emit_byte_checked(ctx, v.value, v.resolved);
    if (!ok && ctx->outputLength >= kAsmMaxOutputBytes) return;  // the 64 KiB output is full
  }
}

// DS and ALIGN: fill bytes from the fill operand (evaluated for every byte) or fillValue.
bool emit_fill(AsmContext* ctx, const char* fill) {
  int32_t value = ctx->fillValue;
  // Evaluating again for each byte lets the fill follow the address: DS 4,$ at 8000H emits 00, 01,
  // 02, 03. The value is cut to its low byte without a range check.
  if (fill) value = asm_eval_operand(ctx, fill).value;
  return asm_emit_byte(ctx, value);
}

void directive_reserve(AsmContext* ctx, char* operand) {
  char* items[kAsmMaxReserveItems];
  int32_t count = asm_split_operands(operand, items, kAsmMaxReserveItems);
  // A missing operand is evaluated as empty text, which fails and so ends in the size error below.
  AsmValue size = asm_eval_operand(ctx, count > 0 ? items[0] : "");
  // The size moves later labels, so it must be resolved in every pass; 0 is allowed and emits
  // nothing.
  if (!size.resolved || size.value < 0 || size.value > kMaxReserveCount) {
    asm_error(ctx, kAssembleMsgReserveSize, ctx->lineNumber);
    return;
  }
  const char* fill = count > 1 ? items[1] : nullptr;
  for (int32_t i = 0; i < size.value; i++) {
    if (!emit_fill(ctx, fill)) return;
  }
}

void directive_align(AsmContext* ctx, char* operand) {
  char* items[kAsmMaxReserveItems];
  int32_t count = asm_split_operands(operand, items, kAsmMaxReserveItems);
  AsmValue n = asm_eval_operand(ctx, count > 0 ? items[0] : "");
  if (!n.resolved || n.value < 1 || n.value > kMaxAlignment) {
    asm_error(ctx, kAssembleMsgAlignment, ctx->lineNumber);
    return;
  }
  const char* fill = count > 1 ? items[1] : nullptr;
  // ALIGN 16 at 8003H emits 13 bytes and stops at 8010H, while an aligned location emits none. The
  // alignment need not be a power of two.
  while (static_cast<uint32_t>(ctx->location) % static_cast<uint32_t>(n.value) != 0) {
    if (!emit_fill(ctx, fill)) return;
  }
}

void directive_end(AsmContext* ctx, const char* operand) {
  if (*operand) {
    AsmValue v = asm_eval_operand(ctx, operand);
    // The start address may refer to a later label, so it is taken over in the emit pass only;
    // without an operand the execution address stays at the origin.
    if (in_emit_pass_and_resolved(ctx, v.resolved)) {
      if (v.value >= 0 && v.value <= kMaxUnsignedValue) ctx->executionAddress = v.value;
      else asm_error(ctx, kAssembleMsgEndAddress, ctx->lineNumber);
    }
  }
  // Makes asm_pass leave its line loop, so text after END is not read.
  ctx->endSeen = 1;
}

void parse_statement(AsmContext* ctx, char* text) {
  char* rest = text;
  while (*rest && !ascii_is_space(*rest)) {
    *rest = ascii_upper(*rest);
    rest++;
  }
  // Ends the mnemonic in place and steps past the separator. A statement without operands leaves
  // rest at the terminator, giving an empty operand and not a null one.
  if (*rest) *rest++ = 0;
  char* operand = trim(rest);
  const char* m = text;
  auto is = [m](const char* word) { return std::strcmp(m, word) == 0; };
  if (is("ORG")) directive_org(ctx, operand);
  else if (is("DB") || is("DEFB") || is("BYTE")) directive_data(ctx, operand, false);
  else if (is("DW") || is("DEFW") || is("WORD")) directive_data(ctx, operand, true);
  else if (is("DS") || is("DEFS") || is("RESB")) directive_reserve(ctx, operand);
  else if (is("ALIGN")) directive_align(ctx, operand);
  else if (is("END")) directive_end(ctx, operand);
  else asm_encode_instruction(ctx, m, operand);
}

// Cuts the comment off a line: ";" or an apostrophe outside double quotes, except the
// apostrophe of AF' and a character literal such as ';' or '''.
void strip_comment(char* line) {
  size_t n = std::strlen(line);
  bool quoted = false;
  for (size_t i = 0; i < n; i++) {
    char c = line[i];
    if (quoted) {
      // Steps over the escaped character, so an escaped quote does not close the text and expose a
      // later semicolon.
      if (c == '\\') {
        if (i + 1 < n) i++;
      } else if (c == '"') {
        quoted = false;
      }
      continue;
    }
    if (c == '"') {
      quoted = true;
    } else if (c == ';') {
      line[i] = 0;
      return;
    } else if (c == '\'') {
      // Accepts AF as a whole word only: the character before it must not belong to an identifier.
      bool after_af = i >= 2 && ascii_upper(line[i - 2]) == 'A' && ascii_upper(line[i - 1]) == 'F' &&
                      (i < 3 || !asm_is_identifier_char(line[i - 3]));
      char next = i + 1 < n ? line[i + 1] : 0;
      if (after_af && (next == 0 || ascii_is_space(next) || next == ',' || next == ')')) continue;
      // Jumps to the closing apostrophe, and the loop then moves past it. In LD A,';' ;x the scan
      // goes from index 5 to 7 and cuts at the semicolon at index 9.
      if (i + 2 < n && line[i + 2] == '\'') {
        i += 2;
        continue;
      }
      line[i] = 0;
      return;
    }
  }
}

}  // namespace

bool asm_is_identifier_char(char c) { return is_identifier_start(c) || ascii_is_digit(c); }

// Overwrites the whole structure without freeing anything, so a context that owns buffers must go
// through asm_context_free first.
void asm_context_init(AsmContext* ctx, int32_t origin, int32_t segmentStart, int32_t fillValue) {
  std::memset(ctx, 0, sizeof *ctx);
  ctx->origin = origin;
  ctx->executionAddress = origin;
  ctx->segmentStart = segmentStart;
  ctx->fillValue = fillValue;
}

// May be called again, since pointers and counts are reset. The error count and first message are
// deliberately outside the reset and can still be read.
void asm_context_free(AsmContext* ctx) {
  for (int32_t i = 0; i < ctx->symbolCount; i++) mem_free(ctx->symbols[i].name);
  mem_free(ctx->symbols);
  mem_free(ctx->symbolIndex);
  mem_free(ctx->output);
  ctx->symbols = nullptr;
  ctx->symbolIndex = nullptr;
  ctx->output = nullptr;
  ctx->symbolCount = ctx->symbolCapacity = ctx->symbolIndexCapacity = 0;
  ctx->outputLength = ctx->outputCapacity = 0;
}

void asm_error(AsmContext* ctx, const char* format, ...) {
  // The count stops at the limit, which also ends the line loop in asm_pass.
  if (ctx->errorCount >= kAsmMaxErrors) return;
  ctx->errorCount++;
  // Later errors are counted but not formatted; the first one is what the user sees.
  if (ctx->firstMessage[0]) return;
  va_list ap;
  va_start(ap, format);
  std::vsnprintf(ctx->firstMessage, sizeof ctx->firstMessage, format, ap);
  va_end(ap);
}

// Returns null for a null, empty or overlong name, for an unknown name without create, and when
// the table is full. The pointer is good only until the next symbol is created, because the table
// may move.
AsmSymbol* asm_symbol_lookup(AsmContext* ctx, const char* name, bool create) {
  size_t length = name ? std::strlen(name) : 0;
  if (length == 0 || length > static_cast<size_t>(kAsmMaxSymbolBytes)) return nullptr;
  char upper[kAsmMaxSymbolBytes + 1];
  for (size_t i = 0; i < length; i++) upper[i] = ascii_upper(name[i]);
  upper[length] = 0;
  uint32_t h = hash_name(upper, length);
  if (ctx->symbolIndex) {
    uint32_t mask = static_cast<uint32_t>(ctx->symbolIndexCapacity) - 1;
    // The first free slot proves that the name is absent, as entries are not removed one by one.
    for (uint32_t slot = h & mask; ctx->symbolIndex[slot] >= 0; slot = (slot + 1) & mask) {
      AsmSymbol* s = &ctx->symbols[ctx->symbolIndex[slot]];
      if (std::strcmp(s->name, upper) == 0) return s;
    }
  }
  if (!create || ctx->symbolCount >= kAsmMaxSymbols) return nullptr;
  if (ctx->symbolCount == ctx->symbolCapacity) {
    int32_t capacity = ctx->symbolCapacity ? ctx->symbolCapacity * 2 : kAsmInitialSymbolCapacity;
    // The index holds positions and not pointers, so it stays valid when the array moves.
    ctx->symbols = static_cast<AsmSymbol*>(mem_realloc(ctx->symbols, sizeof(AsmSymbol) * static_cast<size_t>(capacity)));
    ctx->symbolCapacity = capacity;
  }
  // Must run before the new symbol is counted; a rebuild that already included it would insert it
  // twice.
  index_grow_if_needed(ctx);
  AsmSymbol* s = &ctx->symbols[ctx->symbolCount];
  // The table owns this copy, and asm_context_free releases it.
  s->name = mem_strdup(upper);
  s->value = 0;
  s->defined = 0;
  s->definingLine = 0;
  index_insert(ctx, ctx->symbolCount);
  ctx->symbolCount++;
  return s;
}

bool asm_define_label(AsmContext* ctx, const char* name, int32_t value, int32_t line) {
  AsmSymbol* s = asm_symbol_lookup(ctx, name, true);
  if (!s) {
    asm_error(ctx, kAssembleMsgLabel, ctx->lineNumber);
    return false;
  }
  if (s->defined && s->definingLine != line) {
    asm_error(ctx, kAssembleMsgDuplicateLabel, ctx->lineNumber, name);
    return false;
  }
  s->value = value;
  s->defined = 1;
  s->definingLine = line;
  return true;
}

AsmValue asm_eval_operand(AsmContext* ctx, const char* text) {
  ExprParser e{ctx, text, 0, false, true};
  uint32_t v = parse_or(e);
  if (e.failed) return AsmValue{0, 0};
  skip_spaces(e);
  // A comma or closing parenthesis may follow the expression and is left unread; other trailing
  // text is an error.
  if (*e.p != 0 && *e.p != ',' && *e.p != ')') {
    asm_error(ctx, kAssembleMsgExpressionTail, ctx->lineNumber);
    return AsmValue{0, 0};
  }
  return AsmValue{static_cast<int32_t>(v), e.resolved ? 1 : 0};
}

bool asm_reserve_output(AsmContext* ctx) {
  // The size limit holds in all passes, so an overlong program already fails in the sizing pass,
  // before any output is allocated.
  if (ctx->outputLength + 1 > kAsmMaxOutputBytes) {
    asm_error(ctx, kAssembleMsgOutputTooLarge, ctx->lineNumber);
    return false;
  }
  if (ctx->passKind != kAsmPassEmit) return true;
  if (ctx->outputLength + 1 > ctx->outputCapacity) {
    int64_t capacity = ctx->outputCapacity ? ctx->outputCapacity * 2 : kInitialOutputCapacity;
    // Asks for the growth only: going from 256 to 512 bytes requests 256 more.
    if (!z80_memory_allows(static_cast<uint64_t>(capacity - ctx->outputCapacity))) {
      asm_error(ctx, kAssembleMsgOutOfMemory, ctx->lineNumber);
      return false;
    }
    ctx->output = static_cast<uint8_t*>(mem_realloc(ctx->output, static_cast<size_t>(capacity)));
    ctx->outputCapacity = capacity;
  }
  return true;
}

bool asm_emit_byte(AsmContext* ctx, int32_t value) {
  if (!asm_reserve_output(ctx)) return false;
  // Bytes are stored in the emit pass only, but the counters below advance in all passes;
  // otherwise label addresses would not match the final code.
  if (ctx->passKind == kAsmPassEmit) ctx->output[ctx->outputLength] = static_cast<uint8_t>(value & 0xFF);
  ctx->outputLength++;
  // Holds the address of the last byte emitted, not the one after it.
  if (ctx->location != -1) ctx->segmentEnd = ctx->location;
  ctx->location++;
  return true;
}

bool asm_emit_byte_checked(AsmContext* ctx, int32_t value, int32_t resolved) {
  bool ok = true;
  if (in_emit_pass_and_resolved(ctx, resolved) && (value < 0 || value > 255)) {
    asm_error(ctx, kAssembleMsgByteRange, ctx->lineNumber);
    ok = false;
  }
  // The byte is emitted even when out of range, which keeps later addresses in step; the failure
  // shows only in the result.
  return asm_emit_byte(ctx, value) && ok;
}

bool asm_emit_word(AsmContext* ctx, int32_t value) {
  // Low byte first, as the Z80 expects: 1234H becomes 34H, 12H.
  return asm_emit_byte(ctx, value & 0xFF) && asm_emit_byte(ctx, (value >> 8) & 0xFF);
}

bool asm_emit_word_checked(AsmContext* ctx, int32_t value, int32_t resolved) {
  bool ok = true;
  if (in_emit_pass_and_resolved(ctx, resolved) && (value < 0 || value > kMaxUnsignedValue)) {
    asm_error(ctx, kAssembleMsgWordRange, ctx->lineNumber);
    ok = false;
  }
  return asm_emit_word(ctx, value) && ok;
}

bool asm_emit_displacement(AsmContext* ctx, int32_t value, int32_t resolved) {
  bool ok = true;
  if (in_emit_pass_and_resolved(ctx, resolved) && (value < -128 || value > 127)) {
    asm_error(ctx, kAssembleMsgDisplacement, ctx->lineNumber);
    ok = false;
  }
  // Negative displacements take their two's-complement byte, so -1 is emitted as FFH.
  return asm_emit_byte(ctx, value) && ok;
}

// Cuts the text in place, so the items point into the caller's buffer and live as long as it does.
int32_t asm_split_operands(char* text, char** items, int32_t maximum) {
  if (*trim(text) == 0) return 0;
  int32_t count = 0;
  bool quoted = false;
  int depth = 0;
  char* start = text;
  for (char* p = text;; p++) {
    char c = *p;
    // Commas inside quotes or parentheses do not separate, so "a,b",(1,2),',' gives three items.
    // The end of the text closes the last item, and a trailing comma thus yields an empty one.
    if (c == 0 || (c == ',' && !quoted && depth == 0)) {
      *p = 0;
      if (count < maximum) items[count++] = trim(start);
      if (c == 0) break;
      start = p + 1;
      continue;
    }
    if (quoted) {
      if (c == '\\' && p[1]) p++;
      else if (c == '"') quoted = false;
    } else if (c == '"') {
      quoted = true;
    } else if (c == '\'' && p[1] && p[2] == '\'') {
      p += 2;  // a character literal such as ',' stays one item
    } else if (c == '(') {
      depth++;
    } else if (c == ')' && depth > 0) {
      depth--;
    }
  }
  return count;
}

void asm_parse_line(AsmContext* ctx, char* line) {
  strip_comment(line);
  char* text = trim(line);
  if (!*text) return;
  if (is_identifier_start(*text)) {
    char* p = text;
    while (asm_is_identifier_char(*p)) p++;
    size_t length = static_cast<size_t>(p - text);
    // The colon must touch the name; with a space between them the text is not taken as a label.
    if (*p == ':') {
      if (length > static_cast<size_t>(kAsmMaxSymbolBytes)) {
        asm_error(ctx, kAssembleMsgLabelTooLong, ctx->lineNumber);
        return;
      }
      *p = 0;
      // Addresses are settled in the sizing pass. Later passes rely on each statement producing
      // the same number of bytes again.
      if (ctx->passKind == kAsmPassSizing) asm_define_label(ctx, text, ctx->location, ctx->lineNumber);
      char* rest = trim(p + 1);
      if (*rest) parse_statement(ctx, rest);
      return;
    }
    char* q = p;
    while (ascii_is_space(*q)) q++;
    char* expression = nullptr;
    if (*q == '=') {
      expression = q + 1;
    } else if (ascii_upper(q[0]) == 'E' && ascii_upper(q[1]) == 'Q' && ascii_upper(q[2]) == 'U' && (q[3] == 0 || ascii_is_space(q[3]))) {
      expression = q + 3;
    }
    if (expression) {
      *p = 0;
      // Evaluated in the emit pass too, although nothing is defined there, so that symbols still
      // unknown are reported.
      AsmValue v = asm_eval_operand(ctx, trim(expression));
      // With SIZE EQU LAST-FIRST above both labels, the sizing pass leaves SIZE undefined and the
      // equates pass defines it once the labels are known.
      if (ctx->passKind != kAsmPassEmit && v.resolved) asm_define_label(ctx, text, v.value, ctx->lineNumber);
      return;
    }
  }
  parse_statement(ctx, text);
}

// Resets position and flags but keeps symbols and errors, which is how one pass hands its results
// to the next.
bool asm_pass(AsmContext* ctx, const char* source, int64_t length, int32_t passKind) {
  ctx->passKind = passKind;
  ctx->location = ctx->segmentStart;
  ctx->outputLength = 0;
  ctx->lineNumber = 0;
  ctx->endSeen = 0;
  ctx->orgSeen = 0;
  // An empty segment ends one address before its start, except at address 0, where the end stays
  // 0.
  ctx->segmentEnd = ctx->segmentStart ? ctx->segmentStart - 1 : 0;
  rt::vector<char> line;
  int64_t pos = 0;
  while (pos < length && !ctx->endSeen && ctx->errorCount < kAsmMaxErrors) {
    ctx->lineNumber++;
    const void* lf = std::memchr(source + pos, '\n', static_cast<size_t>(length - pos));
    int64_t end = lf ? static_cast<const char*>(lf) - source : length;
    int64_t cut = end;
    // Drops the carriage return of a CR LF line end.
    if (cut > pos && source[cut - 1] == '\r') cut--;
    // Scanning writes terminators and capitals into the line, so it works on a copy and leaves the
    // source intact for the next pass.
    line.assign(source + pos, source + cut);
    line.push_back(0);
    asm_parse_line(ctx, line.data());
    pos = end + 1;
  }
  return ctx->errorCount == 0;
}

bool asm_run_passes(AsmContext* ctx, const char* source, int64_t length) {
  // A pass with errors stops the sequence, so the emit pass runs only on a program whose sizes and
  // equates went through without one.
  return asm_pass(ctx, source, length, kAsmPassSizing) && asm_pass(ctx, source, length, kAsmPassEquates) &&
         asm_pass(ctx, source, length, kAsmPassEmit);
}
