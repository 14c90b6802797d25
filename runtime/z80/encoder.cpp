// The Z80 instruction encoder. Operand classes are recognised by their whole trimmed text
// (registers, conditions, index operands, parenthesised addresses); every expression is
// evaluated before the first byte is emitted so that $ is the instruction's address.
#include "runtime/z80/encoder.h"

#include <cstring>

#include "runtime/core/ascii.h"
#include "runtime/core/memory.h"
#include "runtime/z80/z80_messages.h"

namespace {

constexpr size_t kMinIndexOperandBytes = 4;    // "(IX)"
// Longest index operand accepted, and also the size index_displacement relies on when it copies
// the text after IX or IY into a fixed buffer. Raising one without the other would overrun that
// buffer.
constexpr size_t kMaxIndexOperandBytes = 255;
constexpr size_t kMinAddressOperandBytes = 3;  // "(n)"
constexpr int kPrefixIX = 0xDD;
constexpr int kPrefixIY = 0xFD;

// Whole-text comparison without regard to ASCII case.
bool eq(const char* text, const char* word) {
  // Only text is folded to upper case, so word must already be in capitals.
  for (; *text && *word; text++, word++) {
    if (ascii_upper(*text) != *word) return false;
  }
  // Both strings must end together, otherwise a prefix such as "H" would match "HL".
  return *text == 0 && *word == 0;
}

// Returns the position in the table, or -1. Callers put that position straight into opcode bit
// fields, so the order of the tables below is part of the encoding.
int find_word(const char* text, const char* const* words, int count) {
  for (int i = 0; i < count; i++) {
    if (words[i][0] && eq(text, words[i])) return i;
  }
  return -1;
}

// Index is the 3-bit register field of the opcode. Slot 6 is the memory operand (HL), which
// several forms must exclude by testing for 6.
const char* const kReg8[] = {"B", "C", "D", "E", "H", "L", "(HL)", "A"};
const char* const kReg16[] = {"BC", "DE", "HL", "SP"};
// PUSH and POP use slot 3 for AF where the other 16-bit instructions have SP, hence a separate
// table.
const char* const kReg16Stack[] = {"BC", "DE", "HL", "AF"};
// Index is the 3-bit condition field. "C" is also a register name, so the instruction decides
// which table is consulted.
const char* const kConditions[] = {"NZ", "Z", "NC", "C", "PO", "PE", "P", "M"};

int reg8(const char* t) { return find_word(t, kReg8, 8); }
int reg16(const char* t) { return find_word(t, kReg16, 4); }
int reg16_stack(const char* t) { return find_word(t, kReg16Stack, 4); }
int condition(const char* t) { return find_word(t, kConditions, 8); }
// DD for IX, FD for IY, 0 otherwise.
int index_register(const char* t) { return eq(t, "IX") ? kPrefixIX : eq(t, "IY") ? kPrefixIY : 0; }

bool is_parenthesised(const char* t, size_t minimum) {
  size_t n = std::strlen(t);
  return n >= minimum && t[0] == '(' && t[n - 1] == ')';
}

// Evaluates the inside of "(expression)".
AsmValue eval_inside(AsmContext* ctx, const char* t) {
  // Copies all but the first and last character, so t must have passed is_parenthesised first; a
  // shorter text would make the length wrap.
  rt::string inside(t + 1, std::strlen(t) - 2);
  return asm_eval_operand(ctx, inside.c_str());
}

// An index operand: "(IX+d)" / "(IY-d)" / "(IX)". prefix is 0 when t is none.
struct IndexOperand {
  int prefix;
  AsmValue d;
};

// Only recognises the operand and picks the prefix. It evaluates nothing and records no error, so
// encoders can call it freely as a test before choosing a form; index_displacement does the
// evaluation.
IndexOperand index_operand(const char* t) {
  IndexOperand r{0, {0, 1}};
  size_t n = std::strlen(t);
  if (n < kMinIndexOperandBytes || n > kMaxIndexOperandBytes || t[0] != '(' || t[n - 1] != ')') return r;
  const char* p = t + 1;
  while (ascii_is_space(*p)) p++;
  if (ascii_upper(p[0]) != 'I' || (ascii_upper(p[1]) != 'X' && ascii_upper(p[1]) != 'Y')) return r;
  r.prefix = ascii_upper(p[1]) == 'X' ? kPrefixIX : kPrefixIY;
  return r;
}

// Evaluates the displacement of an index operand (the text after IX/IY, before ")").
AsmValue index_displacement(AsmContext* ctx, const char* t) {
  // Large enough because index_operand has already rejected texts over 255 bytes; call this only
  // for an operand it accepted.
  char rest[kMaxIndexOperandBytes + 1];
  const char* p = t + 1;
  while (ascii_is_space(*p)) p++;
  p += 2;
  size_t n = static_cast<size_t>((t + std::strlen(t) - 1) - p);
  std::memcpy(rest, p, n);
  rest[n] = 0;
  const char* q = rest;
  while (ascii_is_space(*q)) q++;
  // A bare "(IX)" has displacement 0, counted as resolved.
  if (!*q) return AsmValue{0, 1};
  // The sign stays in the text, so "(IX-5)" is evaluated as "-5".
  return asm_eval_operand(ctx, q);
}

// d arrives already evaluated, even when the call to index_displacement is written in the argument
// list, so $ inside it still means the start of the instruction.
void emit_index(AsmContext* ctx, int prefix, int opcode, AsmValue d) {
  asm_emit_byte(ctx, prefix);
  asm_emit_byte(ctx, opcode);
  asm_emit_displacement(ctx, d.value, d.resolved);
}

// A prefix of 0 means that no prefix byte is emitted.
void emit_prefixed_word(AsmContext* ctx, int prefix, int opcode, AsmValue nn) {
  if (prefix) asm_emit_byte(ctx, prefix);
  asm_emit_byte(ctx, opcode);
  asm_emit_word_checked(ctx, nn.value, nn.resolved);
}

void emit_two(AsmContext* ctx, int a, int b) {
  asm_emit_byte(ctx, a);
  asm_emit_byte(ctx, b);
}

struct Ops {
  int count;
  char* item[kAsmMaxInstructionOperands];
};

// ---------------------------------------------------------------------------------------

bool encode_ld(AsmContext* ctx, const Ops& o) {
  if (o.count != 2) return false;
  const char* a = o.item[0];
  const char* b = o.item[1];
  int ra = reg8(a), rb = reg8(b);
  // LD A,B gives 0x40 + 8*7 + 0 = 0x78. The (HL),(HL) pair is excluded because its pattern, 0x76,
  // is HALT.
  if (ra >= 0 && rb >= 0 && !(ra == 6 && rb == 6)) return asm_emit_byte(ctx, 0x40 + 8 * ra + rb), true;
  IndexOperand ia = index_operand(a);
  // Slot 6 is excluded here too, as 0x70 + 6 would again be 0x76. LD (IX+5),A gives DD 77 05.
  if (ia.prefix && rb >= 0 && rb != 6) {
    emit_index(ctx, ia.prefix, 0x70 + rb, index_displacement(ctx, a));
    return true;
  }
  bool a_paren = is_parenthesised(a, kMinAddressOperandBytes);
  bool b_paren = is_parenthesised(b, kMinAddressOperandBytes);
  // (BC) and (DE) have one-byte opcodes and must be tested before the general (nn) form on the
  // next lines.
  if (eq(b, "A") && eq(a, "(BC)")) return asm_emit_byte(ctx, 0x02), true;
  if (eq(b, "A") && eq(a, "(DE)")) return asm_emit_byte(ctx, 0x12), true;
  if (a_paren && eq(b, "A")) return emit_prefixed_word(ctx, 0, 0x32, eval_inside(ctx, a)), true;
  if (eq(a, "SP")) {
    if (eq(b, "HL")) return asm_emit_byte(ctx, 0xF9), true;
    if (int p = index_register(b)) return emit_two(ctx, p, 0xF9), true;
  }
  if (a_paren && eq(b, "HL")) return emit_prefixed_word(ctx, 0, 0x22, eval_inside(ctx, a)), true;
  int pb = reg16(b);
  // HL is left out since the shorter 0x22 form above has taken it. For SP the second byte is 0x43
  // + 16*3 = 0x73.
  if (a_paren && pb >= 0 && pb != 2) return emit_prefixed_word(ctx, 0xED, 0x43 + 16 * pb, eval_inside(ctx, a)), true;
  if (a_paren && index_register(b)) return emit_prefixed_word(ctx, index_register(b), 0x22, eval_inside(ctx, a)), true;
  if (eq(a, "I") && eq(b, "A")) return emit_two(ctx, 0xED, 0x47), true;
  if (eq(a, "R") && eq(b, "A")) return emit_two(ctx, 0xED, 0x4F), true;
  if (eq(a, "A") && eq(b, "I")) return emit_two(ctx, 0xED, 0x57), true;
  if (eq(a, "A") && eq(b, "R")) return emit_two(ctx, 0xED, 0x5F), true;
  if (int p = index_register(a)) {
    // Parentheses round the whole operand select a load from memory; anything else is an immediate
    // word.
    if (b_paren) return emit_prefixed_word(ctx, p, 0x2A, eval_inside(ctx, b)), true;
    return emit_prefixed_word(ctx, p, 0x21, asm_eval_operand(ctx, b)), true;
  }
  int pa = reg16(a);
  if (pa == 2 && b_paren) return emit_prefixed_word(ctx, 0, 0x2A, eval_inside(ctx, b)), true;
  if (pa >= 0 && b_paren) return emit_prefixed_word(ctx, 0xED, 0x4B + 16 * pa, eval_inside(ctx, b)), true;
  // LD DE,1234h gives 0x01 + 16*1 = 0x11, then 34 12, low byte first.
  if (pa >= 0) return emit_prefixed_word(ctx, 0, 0x01 + 16 * pa, asm_eval_operand(ctx, b)), true;
  if (ia.prefix) {
    // Both expressions are evaluated before the first byte goes out, because emitting moves $. LD
    // (IX+2),10 gives DD 36 02 0A, displacement before immediate.
    AsmValue d = index_displacement(ctx, a);
    AsmValue n = asm_eval_operand(ctx, b);
    emit_index(ctx, ia.prefix, 0x36, d);
    asm_emit_byte_checked(ctx, n.value, n.resolved);
    return true;
  }
  // Comes before the A,(nn) form below, which would otherwise take "(IX+1)" for an address.
  if (ra >= 0 && ra != 6) {
    IndexOperand ib = index_operand(b);
    if (ib.prefix) return emit_index(ctx, ib.prefix, 0x46 + 8 * ra, index_displacement(ctx, b)), true;
  }
  if (eq(a, "A") && eq(b, "(BC)")) return asm_emit_byte(ctx, 0x0A), true;
  if (eq(a, "A") && eq(b, "(DE)")) return asm_emit_byte(ctx, 0x1A), true;
  if (eq(a, "A") && b_paren) return emit_prefixed_word(ctx, 0, 0x3A, eval_inside(ctx, b)), true;
  // Immediate byte, including LD (HL),n as 0x06 + 8*6 = 0x36.
  if (ra >= 0) {
    AsmValue n = asm_eval_operand(ctx, b);
    asm_emit_byte(ctx, 0x06 + 8 * ra);
    asm_emit_byte_checked(ctx, n.value, n.resolved);
    return true;
  }
  return false;
}

bool encode_inc_dec(AsmContext* ctx, const Ops& o, bool dec) {
  if (o.count != 1) return false;
  const char* a = o.item[0];
  // "(HL)" is slot 6 here, giving 0x34 or 0x35, while plain "HL" falls to the 16-bit test on the
  // next line.
  if (int r = reg8(a); r >= 0) return asm_emit_byte(ctx, (dec ? 0x05 : 0x04) + 8 * r), true;
  if (int rp = reg16(a); rp >= 0) return asm_emit_byte(ctx, (dec ? 0x0B : 0x03) + 16 * rp), true;
  IndexOperand ia = index_operand(a);
  if (ia.prefix) return emit_index(ctx, ia.prefix, dec ? 0x35 : 0x34, index_displacement(ctx, a)), true;
  if (int p = index_register(a)) return emit_two(ctx, p, dec ? 0x2B : 0x23), true;
  return false;
}

// Index k is the operation field of the opcode, and encode_alu and encode_arith also test it by
// number, so the order must not change.
const char* const kAluOps[] = {"ADD", "ADC", "SUB", "SBC", "AND", "XOR", "OR", "CP"};

// The A operand may be omitted only from k = 2 upwards; ADD and ADC need it written out. XOR A is
// 0x80 + 8*5 + 7 = 0xAF. Once an operand is chosen the result is true, since whatever is not a
// register or index operand is taken as an immediate.
bool encode_alu(AsmContext* ctx, const Ops& o, int k) {
  const char* x = nullptr;
  if (o.count == 2 && eq(o.item[0], "A")) x = o.item[1];
  else if (o.count == 1 && k >= 2) x = o.item[0];  // SUB, SBC, AND, XOR, OR, CP
  if (!x) return false;
  if (int r = reg8(x); r >= 0) return asm_emit_byte(ctx, 0x80 + 8 * k + r), true;
  IndexOperand ix = index_operand(x);
  if (ix.prefix) return emit_index(ctx, ix.prefix, 0x86 + 8 * k, index_displacement(ctx, x)), true;
  AsmValue n = asm_eval_operand(ctx, x);
  asm_emit_byte(ctx, 0xC6 + 8 * k);
  asm_emit_byte_checked(ctx, n.value, n.resolved);
  return true;
}

// ADD/ADC/SUB/SBC/AND/XOR/OR/CP: the 16-bit forms and the 8-bit ALU forms, in order.
bool encode_arith(AsmContext* ctx, const Ops& o, int k) {
  if (o.count != 2) return encode_alu(ctx, o, k);
  const char* a = o.item[0];
  const char* b = o.item[1];
  if (k == 0) {  // ADD IX,rr / ADD IY,rr
    if (int p = index_register(a)) {
      // Slot 2, normally HL, stands for the destination itself: ADD IX,IX gives DD 29, while ADD
      // IX,HL and ADD IX,IY are refused.
      int rr = eq(b, "BC") ? 0 : eq(b, "DE") ? 1 : index_register(b) == p ? 2 : eq(b, "SP") ? 3 : -1;
      if (rr < 0) return false;
      return emit_two(ctx, p, 0x09 + 16 * rr), true;
    }
  }
  // With two operands this fails only when the first is not A, and then nothing has been emitted,
  // so the HL forms can still be tried.
  if (encode_alu(ctx, o, k)) return true;
  int rp = reg16(b);
  if (!eq(a, "HL") || rp < 0) return false;
  if (k == 0) return asm_emit_byte(ctx, 0x09 + 16 * rp), true;
  if (k == 1) return emit_two(ctx, 0xED, 0x4A + 16 * rp), true;
  if (k == 3) return emit_two(ctx, 0xED, 0x42 + 16 * rp), true;
  return false;
}

bool encode_jp_call(AsmContext* ctx, const Ops& o, bool call) {
  if (o.count == 1) {
    const char* a = o.item[0];
    if (!call) {
      // Register jumps are matched by their text before the general case, which would evaluate HL
      // as a symbol.
      if (eq(a, "(HL)")) return asm_emit_byte(ctx, 0xE9), true;
      if (eq(a, "(IX)")) return emit_two(ctx, kPrefixIX, 0xE9), true;
      if (eq(a, "(IY)")) return emit_two(ctx, kPrefixIY, 0xE9), true;
    }
    return emit_prefixed_word(ctx, 0, call ? 0xCD : 0xC3, asm_eval_operand(ctx, a)), true;
  }
  if (o.count == 2) {
    int cc = condition(o.item[0]);
    if (cc < 0) return false;
    // JP C,nn gives 0xC2 + 8*3 = 0xDA.
    return emit_prefixed_word(ctx, 0, (call ? 0xC4 : 0xC2) + 8 * cc, asm_eval_operand(ctx, o.item[1])), true;
  }
  return false;
}

// JR and DJNZ: e = target - ($ + 2).
void emit_relative(AsmContext* ctx, int opcode, const char* target) {
  AsmValue t = asm_eval_operand(ctx, target);
  // Read before the opcode is emitted, because asm_emit_byte advances location. Unsigned
  // arithmetic keeps extreme targets from overflowing. A jump to itself at 0x100 gives 0x100 -
  // 0x102 = -2, stored as FE.
  uint32_t next = static_cast<uint32_t>(ctx->location) + 2u;
  int32_t e = static_cast<int32_t>(static_cast<uint32_t>(t.value) - next);
  asm_emit_byte(ctx, opcode);
  asm_emit_displacement(ctx, e, t.resolved);
}

bool encode_jr(AsmContext* ctx, const Ops& o) {
  if (o.count == 1) return emit_relative(ctx, 0x18, o.item[0]), true;
  if (o.count == 2) {
    int cc = condition(o.item[0]);
    // JR has only NZ, Z, NC and C, the first four conditions.
    if (cc < 0 || cc > 3) return false;
    return emit_relative(ctx, 0x20 + 8 * cc, o.item[1]), true;
  }
  return false;
}

bool encode_rst(AsmContext* ctx, const Ops& o) {
  if (o.count != 1) return false;
  AsmValue v = asm_eval_operand(ctx, o.item[0]);
  // Checked only in the emit pass, as a forward reference may still be unresolved earlier. The
  // byte is emitted even after an error, so the instruction keeps its length of one. RST 56 gives
  // 0xC7 + 0x38 = 0xFF.
  if (ctx->passKind == kAsmPassEmit && v.resolved && (v.value < 0 || v.value > 56 || v.value % 8 != 0)) {
    asm_error(ctx, kAssembleMsgRstVector, ctx->lineNumber);
  }
  asm_emit_byte(ctx, static_cast<int32_t>((0xC7u + static_cast<uint32_t>(v.value)) & 0xFFu));
  return true;
}

bool encode_push_pop(AsmContext* ctx, const Ops& o, bool pop) {
  if (o.count != 1) return false;
  if (int r = reg16_stack(o.item[0]); r >= 0) return asm_emit_byte(ctx, (pop ? 0xC1 : 0xC5) + 16 * r), true;
  if (int p = index_register(o.item[0])) return emit_two(ctx, p, pop ? 0xE1 : 0xE5), true;
  return false;
}

bool encode_ex(AsmContext* ctx, const Ops& o) {
  if (o.count != 2) return false;
  const char* a = o.item[0];
  const char* b = o.item[1];
  if (eq(a, "DE") && eq(b, "HL")) return asm_emit_byte(ctx, 0xEB), true;
  if (eq(a, "AF") && eq(b, "AF'")) return asm_emit_byte(ctx, 0x08), true;
  if (eq(a, "(SP)")) {
    if (eq(b, "HL")) return asm_emit_byte(ctx, 0xE3), true;
    if (int p = index_register(b)) return emit_two(ctx, p, 0xE3), true;
  }
  return false;
}

bool encode_im(AsmContext* ctx, const Ops& o) {
  if (o.count != 1) return false;
  static const int kModes[] = {0x46, 0x56, 0x5E};
  AsmValue v = asm_eval_operand(ctx, o.item[0]);
  // Tested in every pass, unlike the RST vector, because the value indexes kModes.
  if (v.value < 0 || v.value > 2) return false;
  return emit_two(ctx, 0xED, kModes[v.value]), true;
}

bool encode_in_out(AsmContext* ctx, const Ops& o, bool out) {
  if (o.count != 2) return false;
  // IN and OUT name the port on opposite sides; from here on both share the same code.
  const char* port = out ? o.item[0] : o.item[1];
  const char* reg = out ? o.item[1] : o.item[0];
  int r = reg8(reg);
  // Tested before the "(n)" form so that C is taken as the register and not as a symbol. IN A,(C)
  // gives ED 78.
  if (eq(port, "(C)") && r >= 0 && r != 6) return emit_two(ctx, 0xED, (out ? 0x41 : 0x40) + 8 * r), true;
  if (eq(reg, "A") && is_parenthesised(port, kMinAddressOperandBytes)) {
    AsmValue n = eval_inside(ctx, port);
    asm_emit_byte(ctx, out ? 0xD3 : 0xDB);
    asm_emit_byte_checked(ctx, n.value, n.resolved);
    return true;
  }
  return false;
}

// r is the reg8 slot, or negative for an index operand, which the caller must have verified. In
// the indexed form the displacement precedes the final opcode byte: BIT 3,(IX+5) gives DD CB 05
// 5E, where 5E is 0x40 + 8*3 + 6.
void emit_cb(AsmContext* ctx, const char* operand, int base, int r) {
  if (r >= 0) {
    emit_two(ctx, 0xCB, (base + r) & 0xFF);
    return;
  }
  IndexOperand ix = index_operand(operand);
  AsmValue d = index_displacement(ctx, operand);
  asm_emit_byte(ctx, ix.prefix);
  asm_emit_byte(ctx, 0xCB);
  asm_emit_displacement(ctx, d.value, d.resolved);
  asm_emit_byte(ctx, (base + 6) & 0xFF);
}

bool encode_shift(AsmContext* ctx, const Ops& o, int s) {
  if (o.count != 1) return false;
  int r = reg8(o.item[0]);
  if (r < 0 && !index_operand(o.item[0]).prefix) return false;
  emit_cb(ctx, o.item[0], s, r);
  return true;
}

bool encode_bit(AsmContext* ctx, const Ops& o, int t) {
  if (o.count != 2) return false;
  int r = reg8(o.item[1]);
  if (r < 0 && !index_operand(o.item[1]).prefix) return false;
  AsmValue b = asm_eval_operand(ctx, o.item[0]);
  if (ctx->passKind == kAsmPassEmit && b.resolved && (b.value < 0 || b.value > 7)) {
    asm_error(ctx, kAssembleMsgBitNumber, ctx->lineNumber);
  }
  // The bit number goes into bits 3 to 5; the mask keeps the base within a byte when the value is
  // out of range. SET 7,A gives 0xC0 + 56 = 0xF8, to which emit_cb adds 7.
  int base = static_cast<int>((static_cast<uint32_t>(t) + 8u * static_cast<uint32_t>(b.value)) & 0xFFu);
  emit_cb(ctx, o.item[1], base, r);
  return true;
}

// byte is a whole opcode in the two no-operand tables, but in kShifts and kBits a base to which
// the operand fields are added.
struct Simple {
  const char* mnemonic;
  int byte;
};

const Simple kNoOperand[] = {
    {"NOP", 0x00}, {"RLCA", 0x07}, {"RRCA", 0x0F}, {"RLA", 0x17}, {"RRA", 0x1F}, {"SCF", 0x37},
    {"CCF", 0x3F}, {"HALT", 0x76}, {"EXX", 0xD9}, {"CPL", 0x2F}, {"DI", 0xF3},   {"EI", 0xFB},
    {"RET", 0xC9}, {"DAA", 0x27},
};

// Second bytes, emitted after an ED prefix.
const Simple kEdNoOperand[] = {
    {"NEG", 0x44},  {"RETN", 0x45}, {"RETI", 0x4D}, {"RRD", 0x67},  {"RLD", 0x6F},  {"LDI", 0xA0},
    {"INI", 0xA2},  {"LDD", 0xA8},  {"CPD", 0xA9},  {"IND", 0xAA},  {"OUTD", 0xAB}, {"LDIR", 0xB0},
    {"CPI", 0xA1},  {"OUTI", 0xA3}, {"CPIR", 0xB1}, {"INIR", 0xB2}, {"OTIR", 0xB3}, {"LDDR", 0xB8},
    {"CPDR", 0xB9}, {"INDR", 0xBA}, {"OTDR", 0xBB},
};

const Simple kShifts[] = {{"RLC", 0x00}, {"RRC", 0x08}, {"RL", 0x10}, {"RR", 0x18},
                          {"SLA", 0x20}, {"SRA", 0x28}, {"SRL", 0x38}};
const Simple kBits[] = {{"BIT", 0x40}, {"RES", 0x80}, {"SET", 0xC0}};

// False means that no form matched and no byte was emitted. Mnemonics are compared exactly, so m
// must be in capitals.
bool encode(AsmContext* ctx, const char* m, const Ops& o) {
  auto is = [m](const char* word) { return std::strcmp(m, word) == 0; };
  if (o.count == 0) {
    for (const Simple& s : kNoOperand) {
      if (is(s.mnemonic)) return asm_emit_byte(ctx, s.byte), true;
    }
    for (const Simple& s : kEdNoOperand) {
      if (is(s.mnemonic)) return emit_two(ctx, 0xED, s.byte), true;
    }
  }
  if (is("LD")) return encode_ld(ctx, o);
  if (is("INC")) return encode_inc_dec(ctx, o, false);
  if (is("DEC")) return encode_inc_dec(ctx, o, true);
  for (int k = 0; k < 8; k++) {
    if (is(kAluOps[k])) return encode_arith(ctx, o, k);
  }
  if (is("JP")) return encode_jp_call(ctx, o, false);
  if (is("CALL")) return encode_jp_call(ctx, o, true);
  if (is("JR")) return encode_jr(ctx, o);
  if (is("DJNZ")) {
    if (o.count != 1) return false;
    emit_relative(ctx, 0x10, o.item[0]);
    return true;
  }
  if (is("RET")) {
    // Plain RET was already matched in kNoOperand; only a single condition is valid here.
    int cc = o.count == 1 ? condition(o.item[0]) : -1;
    if (cc < 0) return false;
    asm_emit_byte(ctx, 0xC0 + 8 * cc);
    return true;
  }
  if (is("RST")) return encode_rst(ctx, o);
  if (is("PUSH")) return encode_push_pop(ctx, o, false);
  if (is("POP")) return encode_push_pop(ctx, o, true);
  if (is("EX")) return encode_ex(ctx, o);
  if (is("IM")) return encode_im(ctx, o);
  if (is("IN")) return encode_in_out(ctx, o, false);
  if (is("OUT")) return encode_in_out(ctx, o, true);
  for (const Simple& s : kShifts) {
    if (is(s.mnemonic)) return encode_shift(ctx, o, s.byte);
  }
  for (const Simple& s : kBits) {
    if (is(s.mnemonic)) return encode_bit(ctx, o, s.byte);
  }
  return false;
}

}  // namespace

void asm_encode_instruction(AsmContext* ctx, const char* mnemonic, char* operands) {
  Ops o{};
  // Cuts operands in place, so the items point into the caller's text. No instruction takes three
  // operands; the third slot lets a surplus one show in the count and fail the encoders' checks.
  o.count = asm_split_operands(operands, o.item, kAsmMaxInstructionOperands);
  if (!encode(ctx, mnemonic, o)) {
    asm_error(ctx, kAssembleMsgInstruction, ctx->lineNumber, mnemonic);
  }
}
